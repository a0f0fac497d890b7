// Internal frame shared by the font-library modules (C++ side only).
//
// Error frame: a failure deep inside a module throws FontError carrying the
// module's error code; every public C entry point runs its body through
// Guard(), which catches it and returns the code. Nothing longjmps, so
// destructors on the way run normally, and no exception leaves the library.
#ifndef FONTLIBS_SRC_MODCORE_H
#define FONTLIBS_SRC_MODCORE_H

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "fontlibs/absfont.h"
#include "fontlibs/dynarr.h"
#include "fontlibs/fontlib.h"

namespace fontlibs {

struct FontError {
    int code;
};

[[noreturn]] inline void Fail(int code) { throw FontError{code}; }

// True when the version and the six size values are the expected ones.
inline bool CheckCreateArgs(int version, int expected, int s1, int s2, int s3, int s4, int s5, int s6)
{
    return version == expected && s1 == 2 && s2 == 4 && s3 == 4 && s4 == 4 && s5 == 8 && s6 == 24;
}

// Runs fn (returning void or int) and turns a FontError into its code.
// Anything else escaping (it should not) becomes `fallback`.
template <class F>
int Guard(int fallback, F&& fn) noexcept
{
    try {
        if constexpr (std::is_same_v<decltype(fn()), void>) {
            fn();
            return 0;
        } else {
            return fn();
        }
    } catch (const FontError& e) {
        return e.code;
    } catch (...) {
        return fallback;
    }
}

// Float to int truncation toward zero that stays defined for values out of
// range and NaN (hostile charstrings compute such operands).
inline int32_t TruncInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}

// Allocation through the client's manage callback.
inline void* ClientAlloc(FontMemoryCallbacks* mem, size_t size) { return mem->manage(mem, nullptr, size); }
inline void ClientFree(FontMemoryCallbacks* mem, void* p)
{
    if (p)
        mem->manage(mem, p, 0);
}

// Constructs a T in client memory; null when the client has none.
template <class T, class... A>
T* ClientNew(FontMemoryCallbacks* mem, A&&... args)
{
    void* p = ClientAlloc(mem, sizeof(T));
    if (!p)
        return nullptr;
    return new (p) T(std::forward<A>(args)...);
}
template <class T>
void ClientDelete(FontMemoryCallbacks* mem, T* p)
{
    if (!p)
        return;
    p->~T();
    ClientFree(mem, p);
}

// Memory record a module hands to its own dynarr context: forwards to the
// client and throws the module's out-of-memory code when growth fails, so
// an exhausted heap ends the current operation with that error.
struct RaisingMemory {
    FontMemoryCallbacks cb; // must stay first: manage receives &cb
    FontMemoryCallbacks* client;
    int oomCode;

    RaisingMemory(FontMemoryCallbacks* clientMem, int code) : client(clientMem), oomCode(code)
    {
        cb.ctx = this;
        cb.manage = &Manage;
    }
    static void* Manage(FontMemoryCallbacks* cb, void* old, size_t size)
    {
        auto* self = static_cast<RaisingMemory*>(cb->ctx);
        void* p = self->client->manage(self->client, old, size);
        if (!p && size > 0)
            Fail(self->oomCode);
        return p;
    }
};

// A module's dynarr context over its raising memory record. Creation runs
// outside any error frame, so a failed allocation must not throw from here.
inline dynarrCtx NewRaisingDynarr(RaisingMemory& m)
{
    try {
        return dynarr_new(&m.cb, DYNARR_VERSION, 2, 4, 4, 4, 8, 24);
    } catch (const FontError&) {
        return nullptr;
    }
}

// Frees a module context made by ClientNew, after its dynarr context (null
// tolerated); the memory record is copied first since it lives inside.
template <class Ctx>
void DeleteModuleCtx(Ctx* ctx)
{
    dynarr_free(ctx->dna);
    FontMemoryCallbacks mem = ctx->mem;
    ClientDelete(&mem, ctx);
}

// Constructs a module context in client memory together with its raising
// dynarr context; null when either cannot be had.
template <class Ctx, class... A>
Ctx* NewModuleCtx(FontMemoryCallbacks* memory, A&&... args)
{
    auto* ctx = ClientNew<Ctx>(memory, std::forward<A>(args)...);
    if (!ctx)
        return nullptr;
    ctx->dna = NewRaisingDynarr(ctx->dnaMem);
    if (!ctx->dna) {
        DeleteModuleCtx(ctx);
        return nullptr;
    }
    return ctx;
}

// Routes a reader's dictionary-check findings to its message stream.
template <class Ctx>
void BindDictCheck(Ctx* ctx)
{
    ctx->check.ctx = ctx;
    ctx->check.report = [](DictCheckCallbacks* c, int code, int fd) {
        auto* r = static_cast<Ctx*>(c->ctx);
        if (fd < 0)
            r->Message("%s (ignored)", absfont_error_text(code));
        else
            r->Message("%s FD[%d] (ignored)", absfont_error_text(code), fd);
    };
}

// Keeps a CID font's top-level matrix unless it is the unit matrix.
inline void SetCIDFontMatrix(FontMatrixArray& cid, const float m[6])
{
    if (!(m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0)) {
        cid.count = 6;
        std::memcpy(cid.values, m, 6 * sizeof(float));
    }
}

// Sets a dictionary's matrix to `m` after the top-level CID matrix (when
// `cid` has one), count 0 for the default. Returns the largest magnitude of
// the linear part, or -1 for the default.
inline float SetFontMatrix(FontMatrixArray& out, const FontMatrixArray& cid, const float m[6])
{
    float r[6];
    if (cid.count == 6) {
        const float* t = cid.values;
        r[0] = m[0] * t[0] + m[2] * t[1];
        r[1] = m[1] * t[0] + m[3] * t[1];
        r[2] = m[0] * t[2] + m[2] * t[3];
        r[3] = m[1] * t[2] + m[3] * t[3];
        r[4] = m[0] * t[4] + m[2] * t[5] + m[4];
        r[5] = m[1] * t[4] + m[3] * t[5] + m[5];
    } else {
        std::memcpy(r, m, sizeof r);
    }
    if (r[0] == 0.001f && r[1] == 0 && r[2] == 0 && r[3] == 0.001f && r[4] == 0 && r[5] == 0) {
        out.count = 0;
        return -1;
    }
    out.count = 6;
    std::memcpy(out.values, r, sizeof r);
    float mx = 0;
    for (int i = 0; i < 4; ++i)
        mx = std::fmax(mx, std::fabs(r[i]));
    return mx;
}

// Version report of one module, after its dependencies.
inline void ReportVersion(FontVersionCallbacks* cb, uint32_t bit, int version, const char* name)
{
    if (cb->called & bit)
        return;
    cb->report(cb, version, name);
    cb->called |= bit;
}

inline const char* ErrorText(const char* const* table, int count, int code)
{
    if (code < 0 || code >= count)
        return "unknown error";
    return table[code];
}

// printf-style message into a 500-byte buffer, one write of its length;
// dropped when no message stream is open.
void WriteMessage(FontStreamCallbacks* streams, FontStream* dbg, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void WriteMessageV(FontStreamCallbacks* streams, FontStream* dbg, const char* fmt, va_list ap);

// A typed view of a DYNARR_OF(T) with checked element access. The header
// keeps the C layout so a C client can read it.
template <class T>
struct DArray {
    DYNARR_OF(T) da;

    void Init(dynarrCtx ctx, int32_t initial, int32_t increment, bool onlyIfNew = false)
    {
        dynarr_init(ctx, &da, initial, increment, onlyIfNew ? 1 : 0);
    }
    void Free() { dynarr_free_array(&da); }
    int32_t Count() const { return da.count; }
    T* Data() { return da.capacity ? da.elements : nullptr; }
    const T* Data() const { return da.capacity ? da.elements : nullptr; }
    T& operator[](int32_t i) { return da.elements[i]; }
    const T& operator[](int32_t i) const { return da.elements[i]; }
    // The dynarr calls report -1 only with a non-raising memory record.
    void SetCount(int32_t n) { dynarr_set_count(&da, sizeof(T), n); }
    T& Next()
    {
        int32_t i = dynarr_next(&da, sizeof(T));
        return da.elements[i];
    }
    T* Extend(int32_t n)
    {
        int32_t i = dynarr_extend(&da, sizeof(T), n);
        return da.elements + i;
    }
    void Clear() { da.count = 0; }
    T* begin() { return Data(); }
    T* end() { return Data() ? Data() + da.count : nullptr; }
};

// Gives a glyph another code: the first fills the glyph's own slot, later
// ones go on its list, reusing a node of the free list when there is one.
// False when no node could be had; `listed` tells whether a node was used.
inline bool AddGlyphCode(GlyphInfo& g, int code, GlyphEncoding*& freeNodes, FontMemoryCallbacks& mem, bool& listed)
{
    listed = false;
    if (g.encoding.code == -1) {
        g.encoding.code = code;
        return true;
    }
    GlyphEncoding* node = freeNodes;
    if (node) {
        freeNodes = node->next;
    } else {
        node = static_cast<GlyphEncoding*>(mem.manage(&mem, nullptr, sizeof(GlyphEncoding)));
        if (!node)
            return false;
    }
    node->code = code;
    node->next = g.encoding.next;
    g.encoding.next = node;
    listed = true;
    return true;
}

} // namespace fontlibs

#endif
