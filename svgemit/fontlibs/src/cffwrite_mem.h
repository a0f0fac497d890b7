// std containers over the client's memory callbacks. An exhausted heap
// throws the owning module's out-of-memory code, which the module's entry
// guard turns into its result.
#ifndef FONTLIBS_SRC_CFFWRITE_MEM_H
#define FONTLIBS_SRC_CFFWRITE_MEM_H

#include <cstddef>
#include <type_traits>
#include <vector>

#include "fontlibs/fontlib.h"
#include "modcore.h"

namespace fontlibs {

template <class T>
struct CAlloc {
    using value_type = T;
    // A moved container takes its storage with the callbacks that made it,
    // so a move never allocates, and never throws.
    using propagate_on_container_move_assignment = std::true_type;
    FontMemoryCallbacks* mem;
    int oomCode;

    CAlloc(FontMemoryCallbacks* m, int code) noexcept : mem(m), oomCode(code) {}
    template <class U>
    CAlloc(const CAlloc<U>& o) noexcept : mem(o.mem), oomCode(o.oomCode)
    {
    }
    T* allocate(size_t n)
    {
        void* p = mem->manage(mem, nullptr, n * sizeof(T));
        if (!p)
            Fail(oomCode);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept
    {
        if (p)
            mem->manage(mem, p, 0);
    }
    template <class U>
    bool operator==(const CAlloc<U>& o) const noexcept
    {
        return mem == o.mem;
    }
};

template <class T>
using Vec = std::vector<T, CAlloc<T>>;

} // namespace fontlibs

#endif
