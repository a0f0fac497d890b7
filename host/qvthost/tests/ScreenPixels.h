// The screen as any X client reads it, for the window tests that check
// what was drawn rather than what the model says. Include it after the
// GTK and toolkit headers: X11 names its macros as they name their types.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace qvthost_test {

// The root window's pixels in a rectangle, 0xRRGGBB row by row; empty
// when the rectangle is empty or off the screen.
inline std::vector<uint32_t> ScreenPixelsIn(Display* display, int x, int y, int width, int height)
{
    std::vector<uint32_t> out;
    if (width <= 0 || height <= 0)
        return out;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;
    out.reserve(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            out.push_back(uint32_t(XGetPixel(image, col, row) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
}

// Rec. 601 luma of a 0xRRGGBB pixel, 0 to 255.
inline int Luminance(uint32_t p)
{
    return int((((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
}

} // namespace qvthost_test
