// Rows the compiler vectorises, built twice from one body: for the baseline
// processor and for AVX2, the form chosen at run time within the QVT_CPU
// cap. A row is written as NameBody (PXR_HOT_BODY) and PXR_HOT_ROW(Name)
// makes Name, which callers use as before.
#pragma once

#include "PixelRender/CpuCap.h"

namespace pxr {

#if defined(__x86_64__) || defined(__i386__)
inline bool HotAvx2()
{
    static const bool on = qvt::CpuAllows(qvt::CpuLevel::Avx2) && [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return on;
}

// The body is inlined into each build, so each vectorises for its own
// processor.
template <auto Body>
struct Hot {
    template <class... A>
    __attribute__((target("avx2"))) static void Avx2(A... a)
    {
        Body(a...);
    }
    template <class... A>
    static void Plain(A... a)
    {
        Body(a...);
    }
    template <class... A>
    static void Run(A... a)
    {
        if (HotAvx2())
            Avx2(a...);
        else
            Plain(a...);
    }
};
#else
template <auto Body>
struct Hot {
    template <class... A>
    static void Run(A... a)
    {
        Body(a...);
    }
};
#endif

} // namespace pxr

#define PXR_HOT_BODY __attribute__((always_inline)) inline
#define PXR_HOT_ROW(name)                   \
    template <class... A>                   \
    inline void name(A... a)                \
    {                                       \
        ::pxr::Hot<&name##Body>::Run(a...); \
    }
