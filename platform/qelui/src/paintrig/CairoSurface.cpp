/*
 * Draws paths, text, images and gradients on a cairo context. Path calls first turn a Path into
 * the context's current path through SetPath() and then fill, stroke or clip it. mStates runs
 * parallel to cairo's own save stack and holds the policies, so PushState() and PopState() must
 * move both together. Images are converted to premultiplied cairo surfaces for each draw and
 * released afterwards.
 */
#include "qelui/paintrig/CairoSurface.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "qelui/paintrig/PangoText.h"

namespace paintrig {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

void SetColor(cairo_t* cr, Color c)
{
    cairo_set_source_rgba(cr, std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
                          std::clamp(c.blue, 0.0f, 1.0f), std::clamp(c.alpha, 0.0f, 1.0f));
}

// Any value other than even-odd means winding.
cairo_fill_rule_t FillRule(int32_t fillType)
{
    return fillType == kFillTypeEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

cairo_filter_t Filter(int32_t policy)
{
    switch (policy) {
    case kInterpolationFast: return CAIRO_FILTER_NEAREST;
    case kInterpolationBest: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_GOOD;
    }
}

// NaN compares unequal to itself and gives 0. The clamp comes before the cast because casting a
// double outside int32_t's range is undefined.
int32_t ClampToInt(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Scales a channel by alpha with rounding, in int so the product cannot overflow: 200 at alpha 128
// gives (25600 + 127) / 255 = 100.
uint8_t Premultiply(uint8_t value, uint8_t alpha) { return uint8_t((value * alpha + 127) / 255); }

} // namespace

// Returns a new surface that the caller must destroy, or nullptr if the image is empty, has no
// pixels, is not four bytes per pixel or cairo cannot allocate.
cairo_surface_t* NewCairoImage(const Image& image)
{
    const int32_t w = image.GetWidth(), h = image.GetHeight();
    const int32_t layout = image.GetLayout();
    if (w <= 0 || h <= 0 || image.GetPixels() == nullptr || BytesPerPixel(layout) != 4)
        return nullptr;
    // Row bytes may be negative for rows stored bottom up, so the size is compared without its
    // sign, in 64 bits.
    if (std::abs(int64_t(image.GetRowBytes())) < int64_t(w) * 4)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo returns an error surface rather than null, and that one has to be destroyed as
        // well.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards;
    // without the mark it may go on using stale contents.
    cairo_surface_flush(surface);
    uint8_t* out = cairo_image_surface_get_data(surface);
    // The stride is cairo's choice and need not equal w * 4, so rows are addressed through it.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = image.GetRow(y);
        uint32_t* row = reinterpret_cast<uint32_t*>(out + ptrdiff_t(y) * stride);
        for (int32_t x = 0; x < w; ++x, in += 4) {
            uint8_t a, r, g, b;
            if (layout == kPixelLayoutARGB) {
                a = in[0], r = in[1], g = in[2], b = in[3];
            } else {
                // Every four-byte layout other than ARGB is read as blue, green, red, alpha.
                b = in[0], g = in[1], r = in[2], a = in[3];
            }
            // Cairo's pixels are native 32-bit words, alpha in the top byte.
            row[x] = uint32_t(a) << 24 | uint32_t(Premultiply(r, a)) << 16 | uint32_t(Premultiply(g, a)) << 8 |
                     uint32_t(Premultiply(b, a));
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Takes its own reference, so the caller keeps theirs. The first state is the base entry, which
// stays until destruction; mStates.back() is therefore valid in every method.
CairoSurface::CairoSurface(cairo_t* context) : mContext(cairo_reference(context)) { mStates.push_back(State{}); }

// Undoes pushes that were never popped, so a context the caller goes on using has its saves
// balanced.
CairoSurface::~CairoSurface()
{
    while (mStates.size() > 1) {
        mStates.pop_back();
        cairo_restore(mContext);
    }
    cairo_destroy(mContext);
}

void CairoSurface::PushState()
{
    cairo_save(mContext);
    mStates.push_back(mStates.back());
}

// The base entry has no matching cairo_save(), so popping it throws before cairo is touched.
void CairoSurface::PopState()
{
    if (mStates.size() < 2)
        throw std::logic_error("PopState without PushState");
    mStates.pop_back();
    cairo_restore(mContext);
}

// Replaces the context's current path. The callers' fill, stroke and clip consume it, so nothing
// carries over to the next drawing.
void CairoSurface::SetPath(const Path& path)
{
    cairo_t* cr = mContext;
    cairo_new_path(cr);
    for (const PathElement& e : path.GetElements()) {
        switch (e.kind) {
        case PathElement::Kind::MoveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
        case PathElement::Kind::LineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
        case PathElement::Kind::BezierTo:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case PathElement::Kind::AddRect:
            cairo_rectangle(cr, e.rect.left, e.rect.top, e.rect.width, e.rect.height);
            break;
        case PathElement::Kind::AddArc: {
            // Angles grow clockwise on screen (y points down); an arc joins
            // the current point with a line, as a path built of pieces wants.
            const double start = double(e.startAngle) * kRadiansPerDegree;
            const double end = double(e.startAngle + e.sweepAngle) * kRadiansPerDegree;
            // cairo_arc() raises an end angle below the start by full turns. A sweep of -90 from
            // 90 would then run from 90 to 360, the long way round, so negative sweeps need the
            // other call.
            if (e.sweepAngle >= 0)
                cairo_arc(cr, e.points[0].x, e.points[0].y, std::fabs(e.radius), start, end);
            else
                cairo_arc_negative(cr, e.points[0].x, e.points[0].y, std::fabs(e.radius), start, end);
            break;
        }
        case PathElement::Kind::Close: cairo_close_path(cr); break;
        case PathElement::Kind::AddRoundedRect: {
            const Rect& r = e.rect;
            // Limited to half the shorter side so that corners cannot overlap: a 100 by 20
            // rectangle with radius 30 gets 10.
            const double radius =
                std::clamp(double(e.radius), 0.0, std::min(std::fabs(r.width), std::fabs(r.height)) / 2.0);
            const double left = r.left, top = r.top, right = r.left + r.width, bottom = r.top + r.height;
            // Without a new sub-path the first arc would be joined by a line to wherever the
            // previous element ended. The straight sides come from cairo linking each arc to the
            // next.
            cairo_new_sub_path(cr);
            cairo_arc(cr, right - radius, top + radius, radius, -std::numbers::pi / 2, 0);
            cairo_arc(cr, right - radius, bottom - radius, radius, 0, std::numbers::pi / 2);
            cairo_arc(cr, left + radius, bottom - radius, radius, std::numbers::pi / 2, std::numbers::pi);
            cairo_arc(cr, left + radius, top + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
            cairo_close_path(cr);
            break;
        }
        }
    }
}

void CairoSurface::PaintRect(Color color, const Rect& rect)
{
    cairo_new_path(mContext);
    cairo_rectangle(mContext, rect.left, rect.top, rect.width, rect.height);
    SetColor(mContext, color);
    cairo_fill(mContext);
}

void CairoSurface::FillPath(const Brush& brush, const Path& path, int32_t fillType)
{
    SetPath(path);
    cairo_set_fill_rule(mContext, FillRule(fillType));
    SetColor(mContext, brush.GetColor());
    cairo_fill(mContext);
}

void CairoSurface::StrokePath(const Pen& pen, const Path& path)
{
    SetPath(path);
    // A negative width counts as 0.
    cairo_set_line_width(mContext, std::max(0.0f, pen.GetWidth()));
    SetColor(mContext, pen.GetColor());
    cairo_stroke(mContext);
}

// Cairo intersects the new clip with the current one, so clipping only ever narrows. To widen it
// again, put PushState() before and PopState() after.
void CairoSurface::ClipPath(const Path& path, int32_t fillType)
{
    SetPath(path);
    cairo_set_fill_rule(mContext, FillRule(fillType));
    cairo_clip(mContext);
}

// Gives the clip in the current user space, rounded outward to whole units. The small tolerance
// absorbs transform noise: a right edge at 20.0000001 yields 20 instead of 21, and a left edge at
// 9.9999999 yields 10 instead of 9.
IntRect CairoSurface::GetClipBounds() const
{
    double x1, y1, x2, y2;
    cairo_clip_extents(mContext, &x1, &y1, &x2, &y2);
    const int32_t left = ClampToInt(std::floor(x1 + 1e-6)), top = ClampToInt(std::floor(y1 + 1e-6));
    const int32_t right = ClampToInt(std::ceil(x2 - 1e-6)), bottom = ClampToInt(std::ceil(y2 - 1e-6));
    return IntRect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// True only if the whole rectangle lies inside the clip's bounding box; an overlap is not enough,
// and an empty rectangle never qualifies. The sums use 64 bits because left plus width can exceed
// int32_t.
bool CairoSurface::IsWithinClipBounds(const IntRect& rect) const
{
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    const IntRect c = GetClipBounds();
    return rect.left >= c.left && rect.top >= c.top && int64_t(rect.left) + rect.width <= int64_t(c.left) + c.width &&
           int64_t(rect.top) + rect.height <= int64_t(c.top) + c.height;
}

// Multiplies onto the current transform. A matrix without an inverse, such as one with a zero
// scale, is ignored.
void CairoSurface::Transform(const Matrix& m)
{
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    // A matrix that cannot be inverted would put the context in error for good.
    if (cairo_matrix_invert(&cm) != CAIRO_STATUS_SUCCESS)
        return;
    // The inversion test overwrote cm with the inverse, so it is filled again.
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_transform(mContext, &cm);
}

// The origin is the top of the text, not its baseline. Horizontally it is the left edge, the
// centre for alignment 1 or the right edge for alignment 2. A negative truncation or a width of
// zero or less draws the full string.
void CairoSurface::DrawString(const Brush& brush, const Font& font, const zereviz::UTF16String& text, Point origin,
                              int32_t alignment, int32_t truncation, float truncationWidth)
{
    zereviz::UTF16String shown = text;
    if (truncation >= 0 && truncationWidth > 0)
        shown = TruncateString(font, text, truncationWidth, truncation);
    if (shown.empty())
        return;
    PangoLayout* layout = NewTextLayout(mContext, font, shown);
    int width = 0, height = 0;
    // Pango measures in units of 1/PANGO_SCALE, which is 1024. A width of 102400 is 100 units
    // here, so centred text starts 50 to the left of the origin.
    pango_layout_get_size(layout, &width, &height);
    double x = origin.x;
    if (alignment == 1)
        x -= double(width) / PANGO_SCALE / 2;
    else if (alignment == 2)
        x -= double(width) / PANGO_SCALE;
    cairo_new_path(mContext);
    cairo_move_to(mContext, x, origin.y);
    SetColor(mContext, brush.GetColor());
    pango_cairo_show_layout(mContext, layout);
    cairo_new_path(mContext);
    g_object_unref(layout);
}

// Draws nothing if the image cannot be converted. The save and restore pair keeps the transform,
// source and clip set here from leaking into later calls.
void CairoSurface::PaintImage(const Image& image, double x, double y, double scaleX, double scaleY, float opacity,
                              bool clipToImage)
{
    cairo_surface_t* pixels = NewCairoImage(image);
    if (pixels == nullptr)
        return;
    cairo_save(mContext);
    // Translating before scaling keeps x and y in the caller's units.
    cairo_translate(mContext, x, y);
    cairo_scale(mContext, scaleX, scaleY);
    cairo_set_source_surface(mContext, pixels, 0, 0);
    // Setting a source surface creates a fresh pattern, so filter and extend have to be set on it
    // after that call.
    cairo_pattern_t* pattern = cairo_get_source(mContext);
    cairo_pattern_set_filter(pattern, Filter(mStates.back().interpolation));
    if (clipToImage) {
        // Padding keeps a scaled image's edges from fading into the clip.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_new_path(mContext);
        cairo_rectangle(mContext, 0, 0, image.GetWidth(), image.GetHeight());
        // Padding repeats the edge pixels without end, so without this clip the paint would cover
        // everything around the image.
        cairo_clip(mContext);
    }
    cairo_paint_with_alpha(mContext, std::clamp(double(opacity), 0.0, 1.0));
    cairo_restore(mContext);
    cairo_surface_destroy(pixels);
}

void CairoSurface::DrawImage(const Image& image, Point origin, float alpha)
{
    PaintImage(image, origin.x, origin.y, 1, 1, alpha, false);
}

// Stretches the image to the rectangle: 50 pixels across a width of 100 give a scale of 2. Zero
// sizes are turned away first, since they would divide by zero or produce a scale that cannot be
// inverted.
void CairoSurface::DrawImageInRect(const Image& image, const Rect& rect, float opacity)
{
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0 || rect.width == 0 || rect.height == 0)
        return;
    PaintImage(image, rect.left, rect.top, double(rect.width) / image.GetWidth(),
               double(rect.height) / image.GetHeight(), opacity, true);
}

// Beyond start and end cairo continues the outer colours, so the whole path is painted. The fill
// rule is set here because an earlier call may have left even-odd in place.
void CairoSurface::FillLinearGradient(const Path& path, Color from, Color to, Point start, Point end)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    cairo_pattern_add_color_stop_rgba(gradient, 0, from.red, from.green, from.blue, from.alpha);
    cairo_pattern_add_color_stop_rgba(gradient, 1, to.red, to.green, to.blue, to.alpha);
    SetPath(path);
    cairo_set_fill_rule(mContext, CAIRO_FILL_RULE_WINDING);
    cairo_set_source(mContext, gradient);
    cairo_fill(mContext);
    // The context holds its own reference to the source, so only the local one is dropped.
    cairo_pattern_destroy(gradient);
}

// Only stored; PaintImage() reads it when it picks the filter.
void CairoSurface::SetInterpolationPolicy(int32_t policy) { mStates.back().interpolation = policy; }
int32_t CairoSurface::GetInterpolationPolicy() const { return mStates.back().interpolation; }

// Applied to cairo at once as well as stored. cairo_save() covers the setting, so PopState()
// brings back both values together.
void CairoSurface::SetAntiAliasPolicy(int32_t policy)
{
    mStates.back().antiAlias = policy;
    cairo_set_antialias(mContext, policy == kAntiAliasOff ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
}
int32_t CairoSurface::GetAntiAliasPolicy() const { return mStates.back().antiAlias; }

// Completes pending drawing so that the target's pixels can be read directly.
void CairoSurface::TrailingCall() { cairo_surface_flush(cairo_get_target(mContext)); }

} // namespace paintrig
