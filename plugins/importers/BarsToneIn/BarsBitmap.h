// Bitmap resource 2000: the bar layout as a 640 x 480 device-independent
// bitmap with 4 bits per pixel, made at compile time from the bar table: a
// 40-byte information header, 14 palette entries (blue, green, red, 0) and
// the rows bottom-up, each 320 bytes. The palette holds the 13 levels of
// the signal (one per 'vuya' word, in first use, shown in its 'bgra'
// colour) and a mid grey that the picture does not use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BarsTable.h"

namespace barstone {

inline constexpr int32_t kBitmapWidth = 640;
inline constexpr int32_t kBitmapHeight = 480;
inline constexpr uint32_t kBitmapColours = 14;
inline constexpr size_t kBitmapRowBytes = kBitmapWidth / 2;
inline constexpr size_t kBitmapHeaderBytes = 40 + 4 * kBitmapColours;
inline constexpr size_t kBitmapBytes = kBitmapHeaderBytes + kBitmapRowBytes * kBitmapHeight;

struct BitmapBytes {
    unsigned char data[kBitmapBytes] = {};
};

constexpr BitmapBytes MakeBarsBitmap()
{
    BitmapBytes b;
    size_t at = 0;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.data[at++] = uint8_t(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        b.data[at++] = uint8_t(v);
        b.data[at++] = uint8_t(v >> 8);
    };
    u32(40);
    u32(uint32_t(kBitmapWidth));
    u32(uint32_t(kBitmapHeight)); // positive: bottom-up rows
    u16(1);
    u16(4);
    u32(0); // uncompressed
    u32(uint32_t(kBitmapRowBytes * kBitmapHeight));
    u32(2835);
    u32(2835);
    u32(kBitmapColours);
    u32(kBitmapColours);

    uint32_t levels[kBitmapColours] = {};
    uint32_t colours[kBitmapColours] = {};
    uint32_t used = 0;
    uint8_t index[kBarCount] = {};
    for (size_t i = 0; i < kBarCount; ++i) {
        uint32_t k = 0;
        while (k < used && levels[k] != kBars[i].vuya)
            ++k;
        if (k == used) {
            levels[used] = kBars[i].vuya;
            colours[used] = kBars[i].bgra;
            ++used;
        }
        index[i] = uint8_t(k);
    }
    colours[used] = 0x00808080;
    for (uint32_t k = 0; k < kBitmapColours; ++k) {
        const uint32_t c = colours[k]; // red in the low byte
        b.data[at++] = uint8_t(c >> 16);
        b.data[at++] = uint8_t(c >> 8);
        b.data[at++] = uint8_t(c);
        b.data[at++] = 0;
    }
    for (int32_t y = 0; y < kBitmapHeight; ++y) {
        unsigned char* row = b.data + kBitmapHeaderBytes + size_t(kBitmapHeight - 1 - y) * kBitmapRowBytes;
        for (size_t i = 0; i < kBarCount; ++i) {
            const PixelRect r = ToPixels(kBars[i], kBitmapWidth, kBitmapHeight);
            if (y < r.top || y >= r.bottom)
                continue;
            for (int32_t x = r.left; x < r.right; ++x) {
                unsigned char& byte = row[x / 2];
                byte = (x & 1) ? uint8_t((byte & 0xF0) | index[i]) : uint8_t((byte & 0x0F) | (index[i] << 4));
            }
        }
    }
    return b;
}

} // namespace barstone
