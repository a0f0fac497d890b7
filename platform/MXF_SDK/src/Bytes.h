// Big-endian reads and writes over checked buffers.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "MXF_SDK/Exceptions.h"

namespace MXF::SDK::detail {

// Reads the most significant byte first: 01 02 with n = 2 gives 1, then 1 * 256 + 2 = 258. `n` may
// be at most 8, as further bytes would shift the first ones out.
inline uint64_t getBE(const uint8_t* p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

inline void putBE(std::vector<uint8_t>& out, uint64_t v, size_t n)
{
    // Writes the low `n` bytes, highest first: 258 in four bytes is 00 00 01 02.
    for (size_t i = 0; i < n; ++i)
        out.push_back(uint8_t(v >> (8 * (n - 1 - i))));
}

inline void putBytes(std::vector<uint8_t>& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }

// A cursor that throws NotEnoughData instead of reading past the end.
struct Cursor {
    const uint8_t* p;
    size_t size;
    size_t at = 0;
    const char* what;
    void need(size_t n) const
    {
        // `at` never passes `size` through these methods, so the subtraction cannot wrap, whereas
        // `at + n` could.
        if (size - at < n)
            throw Exceptions::NotEnoughData(std::string(what) + " is cut short");
    }
    uint64_t u(size_t n)
    {
        need(n);
        uint64_t v = getBE(p + at, n);
        at += n;
        return v;
    }
    // Points into the caller's buffer without a copy, so it lasts as long as that buffer.
    const uint8_t* bytes(size_t n)
    {
        need(n);
        const uint8_t* q = p + at;
        at += n;
        return q;
    }
    size_t left() const { return size - at; }
};

} // namespace MXF::SDK::detail
