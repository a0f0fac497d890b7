// Small pictures for the PixelRender tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "PixelRender/PixelRender.h"

namespace pxrtest {

// Holds a picture whose vector owns its bytes, fills one with seeded noise, and hands pairs of
// them to PXR_Convert.
struct Buffer {
    PixelRenderPixelFormat format;
    int32_t width, height, rowBytes;
    std::vector<uint8_t> bytes;
    // The bytes start at zero and run past PXR_GetBufferSize by twice the padding per row plus 64,
    // so bytes.size() exceeds the picture's own size.
    Buffer(PixelRenderPixelFormat f, int32_t w, int32_t h, int32_t pad = 0)
        : format(f), width(w), height(h), rowBytes(PXR_GetRowBytes(f, w) + pad),
          bytes(size_t(PXR_GetBufferSize(f, w, h) + int64_t(pad) * h * 2 + 64), 0)
    {
    }
    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    uint8_t* Row(int32_t y) { return bytes.data() + size_t(y) * rowBytes; }
};

inline Buffer RandomBGRA(int32_t w, int32_t h, uint32_t seed)
{
    Buffer b(kPXR_BGRA_8u, w, h);
    std::mt19937 rng(seed);
    for (auto& v : b.bytes)
        v = uint8_t(rng());
    return b;
}

// Only the source's width and height are passed, so d must be made at the same size.
inline int32_t Convert(const Buffer& s, Buffer& d, int32_t quality = 4)
{
    return PXR_Convert(s.data(), s.rowBytes, s.format, d.data(), d.rowBytes, d.format, s.width, s.height, quality);
}

// Needs four floats per pixel: x = 2, c = 1 reads 36 bytes into the row.
inline float PixelF(const Buffer& b, int32_t x, int32_t y, int c)
{
    float v;
    std::memcpy(&v, b.data() + size_t(y) * b.rowBytes + size_t(x) * 16 + size_t(c) * 4, 4);
    return v;
}

} // namespace pxrtest
