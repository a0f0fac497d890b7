// The bar layout of the colour-bar test signal: 22 rectangles as fractions
// of the frame (left, top, right, bottom, counted from the top line) with
// their colour words for the two offered pixel formats. 'bgra' words hold
// red in bits 0-7, green 8-15, blue 16-23; 'vuya' words Y in 0-7, U 8-15,
// V 16-23.
#pragma once

#include <cstddef>
#include <cstdint>

namespace barstone {

struct BarRect {
    double left, top, right, bottom;
    uint32_t bgra;
    uint32_t vuya;
};

inline constexpr BarRect kBars[] = {
    {0, 0, 0.1428, 0.66, 0x00BFBFBF, 0x008080B4},         {0.1428, 0, 0.2857, 0.66, 0x0000BFBF, 0x008E2CA1},
    {0.2857, 0, 0.4286, 0.66, 0x00BFBF00, 0x002C9C83},    {0.4286, 0, 0.5714, 0.66, 0x0000BF00, 0x003A4870},
    {0.5714, 0, 0.7143, 0.66, 0x00BF00BF, 0x00C6B854},    {0.7143, 0, 0.8571, 0.66, 0x000000BF, 0x00D46441},
    {0.8571, 0, 1, 0.66, 0x00BF0000, 0x0072D423},         {0, 0.66, 0.1428, 0.75, 0x00BF0000, 0x0072D423},
    {0.1428, 0.66, 0.2857, 0.75, 0x00000000, 0x00808010}, {0.2857, 0.66, 0.4286, 0.75, 0x00BF00BF, 0x00C6B854},
    {0.4286, 0.66, 0.5714, 0.75, 0x00000000, 0x00808010}, {0.5714, 0.66, 0.7143, 0.75, 0x00BFBF00, 0x002C9C83},
    {0.7143, 0.66, 0.8571, 0.75, 0x00000000, 0x00808010}, {0.8571, 0.66, 1, 0.75, 0x00BFBFBF, 0x008080B4},
    {0, 0.75, 0.1786, 1, 0x00693F00, 0x00619C3A},         {0.1786, 0.75, 0.3571, 1, 0x00FFFFFF, 0x008080EB},
    {0.3571, 0.75, 0.5358, 1, 0x00780041, 0x0094AB2C},    {0.5358, 0.75, 0.7144, 1, 0x00000000, 0x00808010},
    {0.7144, 0.75, 0.7626, 1, 0x00000000, 0x00808007},    {0.7626, 0.75, 0.8095, 1, 0x00000000, 0x00808010},
    {0.8095, 0.75, 0.8571, 1, 0x000A0A0A, 0x00808019},    {0.8571, 0.75, 1, 1, 0x00000000, 0x00808010},
};
inline constexpr size_t kBarCount = sizeof kBars / sizeof kBars[0];
static_assert(kBarCount == 22);

// One rectangle in pixels of a width x height frame, truncated toward zero.
struct PixelRect {
    int32_t left, top, right, bottom;
};
constexpr PixelRect ToPixels(const BarRect& r, int32_t width, int32_t height)
{
    return PixelRect{int32_t(width * r.left), int32_t(height * r.top), int32_t(width * r.right),
                     int32_t(height * r.bottom)};
}

} // namespace barstone
