// Comparing a rendering of the toolkit's Cairo back end with a picture a
// test drew with Cairo itself: at least 99.5 % of the compared pixels within
// 2 levels a channel; on a failure the two pictures and their difference are
// written beside the test log.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qelui/render/Render.h"
#include "qelui/ui/Node.h"

namespace tdtest::render {

inline bool Inside(const std::vector<qelui::ui::Rect>& boxes, int x, int y)
{
    for (const qelui::ui::Rect& r : boxes)
        if (x + 0.5f >= r.left && x + 0.5f < r.left + r.width && y + 0.5f >= r.top && y + 0.5f < r.top + r.height)
            return true;
    return false;
}

inline void WritePng(const std::string& name, int w, int h, const std::function<const uint8_t*(int, int)>& at)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, at(x, y), 4);
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, name.c_str());
    cairo_surface_destroy(s);
}

inline bool Near(const uint8_t* a, const uint8_t* b)
{
    return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
}

// The first `rows` rows, the boxes in `skipped` left out; `want` answers
// At(x, y) with its pixel's four bytes.
template <class Picture>
void Compare(const qelui::render::RenderedImage& got, const Picture& want, int rows,
             const std::vector<qelui::ui::Rect>& skipped, const std::string& name)
{
    size_t compared = 0, close = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < got.width; ++x) {
            if (Inside(skipped, x, y))
                continue;
            ++compared;
            close += Near(got.At(x, y), want.At(x, y));
        }
    const double fraction = compared ? double(close) / double(compared) : 0;
    EXPECT_GE(fraction, 0.995) << name;
    if (fraction < 0.995) {
        std::vector<uint8_t> diff(4);
        WritePng(name + "-rendered.png", got.width, rows, [&](int x, int y) { return got.At(x, y); });
        WritePng(name + "-expected.png", got.width, rows, [&](int x, int y) { return want.At(x, y); });
        WritePng(name + "-difference.png", got.width, rows, [&](int x, int y) {
            for (int k = 0; k < 3; ++k)
                diff[k] = uint8_t(std::min(255, 4 * std::abs(got.At(x, y)[k] - want.At(x, y)[k])));
            diff[3] = 255;
            return diff.data();
        });
    }
}

} // namespace tdtest::render
