/*
 * Copies four-channel pictures with one alpha set throughout, and fills pictures with opaque
 * black, for 8-bit pixels and for 16-bit ones whose full scale is 32768. Both picture functions
 * take the pixel size from pixelBytes and test strides with rowsFit before they touch memory,
 * answering -1 on bad input and 0 otherwise. Alpha is the last channel of a pixel, at byte 3 or
 * byte 6.
 */
#include "PixelRender/ImageRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bytes per pixel and full scale of a four-channel format; 0 when unknown.
int pixelBytes(int32_t format, uint32_t& full)
{
    if (format == 4) {
        full = 255;
        return 4;
    }
    if (format == 132 || format == -7) {
        full = 32768;
        return 8;
    }
    return 0;
}

// A zero width passes; a negative stride never does, so bottom-up pictures are refused.
bool rowsFit(int64_t rowBytes, int64_t width, int bytes) { return width >= 0 && rowBytes >= width * bytes; }

} // namespace

extern "C" int32_t IR_CopyAndSetAlpha(const void* source, int64_t sourceRowBytes, void* destination,
                                      int64_t destinationRowBytes, int32_t format, int64_t width, int64_t height,
                                      float alpha)
{
    uint32_t full = 0;
    const int bytes = pixelBytes(format, full);
    if (!bytes || !source || !destination || height < 0 || !rowsFit(sourceRowBytes, width, bytes) ||
        !rowsFit(destinationRowBytes, width, bytes))
        return -1;
    // clamp hands a NaN through, and lround has no specified result for it, so NaN becomes 0
    // first. An alpha of 0.5 then gives 128 of 255 or 16384 of 32768.
    const float a = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    const uint32_t value = uint32_t(std::lround(a * float(full)));
    for (int64_t y = 0; y < height; ++y) {
        const auto* s = static_cast<const unsigned char*>(source) + y * sourceRowBytes;
        auto* d = static_cast<unsigned char*>(destination) + y * destinationRowBytes;
        // In-place calls skip the copy and rewrite the alpha alone.
        if (s != d)
            std::memmove(d, s, size_t(width * bytes));
        if (bytes == 4) {
            for (int64_t x = 0; x < width; ++x)
                d[x * 4 + 3] = uint8_t(value);
        } else {
            for (int64_t x = 0; x < width; ++x) {
                const uint16_t v = uint16_t(value);
                std::memcpy(d + x * 8 + 6, &v, 2);
            }
        }
    }
    return 0;
}

extern "C" int32_t IR_FillWithOpaqueBlack(void* destination, int64_t rowBytes, int64_t width, int64_t height,
                                          int32_t format)
{
    uint32_t full = 0;
    const int bytes = pixelBytes(format, full);
    if (!bytes || !destination || height < 0 || !rowsFit(rowBytes, width, bytes))
        return -1;
    for (int64_t y = 0; y < height; ++y) {
        auto* d = static_cast<unsigned char*>(destination) + y * rowBytes;
        std::memset(d, 0, size_t(width * bytes));
        if (bytes == 4) {
            for (int64_t x = 0; x < width; ++x)
                d[x * 4 + 3] = 255;
        } else {
            const uint16_t v = 32768;
            for (int64_t x = 0; x < width; ++x)
                std::memcpy(d + x * 8 + 6, &v, 2);
        }
    }
    return 0;
}

extern "C" void IR_CopyMemory(void* destination, const void* source, size_t count)
{
    if (destination && source && count)
        std::memmove(destination, source, count);
}
