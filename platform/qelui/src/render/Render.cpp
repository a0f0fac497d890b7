/*
 * Draws a node tree offscreen with Cairo and returns it as raw pixels or saves it as a PNG. Both
 * entry points call Draw, which checks the scale, creates an image surface filled with the window
 * background and lets the node paint into it. The caller's Canvas owns that surface and releases
 * it when the function ends, by return or by exception. RenderToPng encodes into memory first, so
 * a failed encoding throws before the target path is touched.
 */
#include "qelui/render/Render.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "qelcore/SafeSave.h"
#include "qelui/paintrig/CairoSurface.h"
#include "qelui/ui/Theme.h"

namespace qelui::render {
namespace {

constexpr double kMaxSide = 16384;

// Destroying a null surface does nothing in Cairo, so a Canvas is fine even if Draw throws before
// creating one.
struct Canvas {
    cairo_surface_t* surface = nullptr;
    ~Canvas() { cairo_surface_destroy(surface); }
};

void Draw(qelui::ui::UI_Node& node, float scale, Canvas& canvas)
{
    if (!(scale > 0) || !std::isfinite(scale))
        throw std::invalid_argument("render scale " + std::to_string(scale) + " is not above 0");
    const paintrig::Rect local = node.UI_GetLocalRectF(false);
    // A negative side counts as 0. Taking off 1e-6 before rounding up absorbs rounding noise: a
    // product of 110.0000005 gives 110 pixels, not 111.
    const double w = std::ceil(double(std::max(0.0f, local.width)) * scale - 1e-6);
    const double h = std::ceil(double(std::max(0.0f, local.height)) * scale - 1e-6);
    // Must precede the casts to int below, which an infinite or huge side would overflow.
    if (!(w <= kMaxSide && h <= kMaxSide))
        throw std::invalid_argument("rendered image " + std::to_string(w) + " x " + std::to_string(h) +
                                    " exceeds 16384 a side");
    canvas.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, int(w)), std::max(1, int(h)));
    cairo_t* cr = cairo_create(canvas.surface);
    const paintrig::Color background = qelui::ui::GetColor(qelui::ui::kColorWindowBackground);
    cairo_set_source_rgba(cr, background.red, background.green, background.blue, 1);
    cairo_paint(cr);
    // Scaling comes first, so the translation is in node units and the local rectangle's corner
    // lands on pixel 0, 0.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -local.left, -local.top);
    {
        auto surface = paintrig::Make<paintrig::CairoSurface>(cr);
        auto draw = paintrig::Make<paintrig::Paintrig>(paintrig::Make<paintrig::Supplier>(),
                                                       paintrig::Ref<paintrig::SurfaceInterface>(surface));
        surface->PushState();
        qelui::ui::UI_Node::UI_ClipToRect(*draw, local);
        node.UI_Draw(*draw);
        surface->PopState();
        surface->TrailingCall();
    }
    cairo_destroy(cr);
    cairo_surface_flush(canvas.surface);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

RenderedImage RenderToImage(qelui::ui::UI_Node& node, float scale)
{
    Canvas canvas;
    Draw(node, scale, canvas);
    RenderedImage image;
    image.width = cairo_image_surface_get_width(canvas.surface);
    image.height = cairo_image_surface_get_height(canvas.surface);
    const int stride = cairo_image_surface_get_stride(canvas.surface);
    const uint8_t* data = cairo_image_surface_get_data(canvas.surface);
    // The surface's stride can exceed the pixel bytes, so rows are copied singly into a packed
    // buffer; 3 pixels take 12 bytes.
    const size_t rowSize = size_t(image.width) * 4;
    image.pixels.resize(rowSize * size_t(image.height));
    // Cairo's 32-bit words are B, G, R, A in memory on this little-endian target.
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(image.pixels.data() + rowSize * size_t(y), data + ptrdiff_t(y) * stride, rowSize);
    return image;
}

void RenderToPng(qelui::ui::UI_Node& node, const zereviz::UTF16String& path, float scale)
{
    Canvas canvas;
    Draw(node, scale, canvas);
    std::string png;
    if (cairo_surface_write_to_png_stream(canvas.surface, AppendBytes, &png) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("PNG encoding failed for " + zereviz::utility::UTF16to8(path));
    zereviz::filesupport::SafeSaveBytes(path, png);
}

} // namespace qelui::render
