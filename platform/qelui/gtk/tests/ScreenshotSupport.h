// Comparing a screenshot of the GTK view with the toolkit's own rendering:
// the largest difference of a pixel's colour channels, and a picture written
// as PNG beside the test log when a comparison fails.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qelui/render/Render.h"

namespace qelui::gtk::testing {

inline int Differ(const uint8_t* a, const uint8_t* b)
{
    int d = 0;
    for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int(a[c]) - int(b[c])));
    return d;
}

inline void WritePng(const qelui::render::RenderedImage& image, const std::string& path)
{
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            guchar* o = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * 4;
            const uint8_t* i = image.At(x, y);
            o[0] = i[2], o[1] = i[1], o[2] = i[0], o[3] = 255;
        }
    gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(p);
}

} // namespace qelui::gtk::testing
