// Layer composites, recomposition of the image from its layers, vector-mask
// rasterising and the conversion of pixels into RGB.
#include "GXLImage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gxl {

// Sets up only the header of a pixel object: no planes exist until the caller runs Allocate. The
// alpha plane comes straight after the colour planes, so with three colour channels transparency
// is index 3; -1 means there is no alpha.
Ref<PixelsObj> NewPixels(ImageObj& image, GXLRect rect, int depth, bool transparency)
{
    auto px = Make<PixelsObj>();
    px->bounds = rect;
    px->depth = depth;
    px->space = image.space;
    px->transparency = transparency ? image.ColorChannels() : -1;
    px->pixelScale = image.pixelAspect;
    px->hasPixelScale = image.hasPixelAspect;
    return px;
}

namespace {

struct Pt {
    double x, y;
};

// Turns every non-empty subpath into one polygon by cutting each cubic segment into 16 chords. A
// closed subpath of 4 points gives 1 + 4 * 16 = 65 vertices, the last falling on the first. The
// component a subpath came from is not kept, so the winding rule later runs over all of them
// together.
void Flatten(const std::vector<std::vector<Subpath>>& path, std::vector<std::vector<Pt>>& polys)
{
    for (auto& comp : path)
        for (auto& sp : comp) {
            std::vector<Pt> poly;
            size_t n = sp.points.size();
            // Without this skip, points[0] would be read from an empty vector, and n - 1 would
            // wrap round to a huge unsigned count for an open subpath.
            if (n == 0)
                continue;
            // An open subpath has no curve from its last point to its first; RasterizePath still
            // joins the two ends with a straight edge when it wraps the vertex index.
            size_t segs = sp.closed ? n : n - 1;
            poly.push_back({sp.points[0].ax, sp.points[0].ay});
            for (size_t i = 0; i < segs; ++i) {
                const PathPoint& a = sp.points[i];
                const PathPoint& b = sp.points[(i + 1) % n];
                const int steps = 16;
                // Starts at 1 because t = 0 is the end of the previous segment, or the first
                // anchor, and is already in the polygon. The curve runs from the anchor of a
                // through its f handle and the b handle of b to the anchor of b.
                for (int s = 1; s <= steps; ++s) {
                    double t = double(s) / steps, u = 1 - t;
                    double x = u * u * u * a.ax + 3 * u * u * t * a.fx + 3 * u * t * t * b.bx + t * t * t * b.ax;
                    double y = u * u * u * a.ay + 3 * u * u * t * a.fy + 3 * u * t * t * b.by + t * t * t * b.ay;
                    poly.push_back({x, y});
                }
            }
            polys.push_back(std::move(poly));
        }
}

} // namespace

// Coverage of the path (non-zero winding) over rect, one float per pixel:
// four sub-scanlines per row, exact horizontal span coverage.
void RasterizePath(const std::vector<std::vector<Subpath>>& path, GXLRect rect, std::vector<float>& coverage)
{
    int64_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    coverage.assign(size_t(std::max<int64_t>(0, w * h)), 0.0f);
    std::vector<std::vector<Pt>> polys;
    Flatten(path, polys);
    std::vector<std::pair<double, int>> xs;
    for (int64_t y = 0; y < h; ++y) {
        for (int k = 0; k < 4; ++k) {
            // The four samples of a row lie at 1/8, 3/8, 5/8 and 7/8 of its height, in the same
            // coordinates as the path.
            double sy = double(rect.top + y) + (k + 0.5) / 4.0;
            xs.clear();
            for (auto& poly : polys) {
                size_t n = poly.size();
                for (size_t i = 0; i < n; ++i) {
                    Pt a = poly[i], b = poly[(i + 1) % n];
                    // The half-open test gives a vertex lying exactly on the scanline to one side,
                    // so a contour passing through it is counted once and not twice. It also drops
                    // horizontal edges, which keeps b.y - a.y in the division below from being
                    // zero.
                    if ((a.y <= sy) == (b.y <= sy))
                        continue;
                    double x = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
                    // Edges going down the image count +1 and edges going up -1, so the running
                    // sum along the sorted crossings is the winding number of the span that
                    // follows.
                    xs.push_back({x, b.y > a.y ? 1 : -1});
                }
            }
            std::sort(xs.begin(), xs.end());
            int wind = 0;
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                wind += xs[i].second;
                if (wind == 0)
                    continue;
                // The span is moved into coordinates of the rectangle and cut to its width;
                // crossings to the left of it still count towards wind, since they were not
                // discarded earlier.
                double x0 = std::max(xs[i].first - double(rect.left), 0.0);
                double x1 = std::min(xs[i + 1].first - double(rect.left), double(w));
                if (x1 <= x0)
                    continue;
                float* row = coverage.data() + y * w;
                int64_t p0 = int64_t(std::floor(x0)), p1 = int64_t(std::ceil(x1));
                // Each pixel gets the part of its width that the span covers, divided by the four
                // sub-scanlines. A span from 1.25 to 3.5 adds 0.75 / 4 to pixel 1, 1 / 4 to pixel
                // 2 and 0.5 / 4 to pixel 3.
                for (int64_t p = p0; p < p1 && p < w; ++p) {
                    double lo = std::max(x0, double(p)), hi = std::min(x1, double(p + 1));
                    if (hi > lo)
                        row[p] += float((hi - lo) / 4.0);
                }
            }
        }
    }
    // Summed float fractions can end slightly above 1, which would make the inverted mask 1 - cov
    // negative.
    for (float& c : coverage)
        c = std::min(c, 1.0f);
}

namespace {

// Opacity and fill opacity are percentages that multiply: 50 and 50 give 0.25. Each is clamped to
// 0-1 before the product, so an excess in one cannot make up for a low value in the other.
double LayerOpacity(const LayerData& layer)
{
    const DictObj* blend = SubDict(SubDict(layer.attributes.get(), "layerSettings"), "blendOptions");
    double o = NumberOr(blend, "opacity", 100) / 100.0;
    double f = NumberOr(blend, "fillOpacity", 100) / 100.0;
    return std::clamp(o, 0.0, 1.0) * std::clamp(f, 0.0, 1.0);
}

// Returns the mode as its raw string because CompositeList has to recognise "passThrough", for
// which the Blend enum has no value.
std::string LayerMode(const LayerData& layer)
{
    const DictObj* blend = SubDict(SubDict(layer.attributes.get(), "layerSettings"), "blendOptions");
    return EnumOr(blend, "mode", "normal");
}

// Takes both the layer's own flag and a "vectorMask" entry in its settings, so taking the entry
// out of the attributes switches the mask off while the path stays in the layer.
bool VectorMaskEnabled(const LayerData& layer)
{
    if (!layer.hasVectorMask)
        return false;
    const DictObj* vm = SubDict(SubDict(layer.attributes.get(), "layerSettings"), "vectorMask");
    if (!vm)
        return false; // a removed "vectorMask" no longer masks
    return BoolOr(vm, "enabled", true);
}

// The layer's own pixels, moved by its offset, with its masks applied and
// optionally its opacity.
Ref<PixelsObj> OwnPixels(ImageObj& image, LayerData& layer, bool withOpacity)
{
    int colour = image.ColorChannels();
    // These layers have no pixels of their own. The empty rectangle makes BlendPixels loop over
    // nothing, so the planes, which are not allocated here, are not read.
    if (layer.IsGroup() || layer.section == 3)
        return NewPixels(image, GXLRect{0, 0, 0, 0}, image.depth, true);
    DecodeLayer(image, layer);
    const PixelsObj& src = *layer.decoded;
    GXLRect r = src.bounds;
    r.top += layer.dy;
    r.bottom += layer.dy;
    r.left += layer.dx;
    r.right += layer.dx;
    auto px = NewPixels(image, r, src.depth, true);
    px->Allocate(colour + 1);
    for (int c = 0; c <= colour; ++c)
        px->planes[size_t(c)] = src.planes[size_t(c)];
    int64_t w = px->Width(), h = px->Height();
    // CompositeList asks for pixels without opacity because it hands the opacity to the blend
    // itself; including it here as well would turn 50% into 25%.
    double scale = withOpacity ? LayerOpacity(layer) : 1.0;
    std::vector<float> alpha(size_t(w * h));
    // Opacity and both masks are multiplied together in this float buffer, and the product is
    // stored in the pixel object once, after the last mask.
    for (int64_t i = 0; i < w * h; ++i)
        alpha[size_t(i)] = float(px->Get(colour, i) * scale);
    // Bit 2 of maskFlags turns the user mask off and bit 4 inverts it. Pixels outside the mask's
    // rectangle take maskDefault, and inversion applies to that value too, so a default of 255
    // becomes 0.
    if (layer.userMask && !(layer.maskFlags & 2)) {
        const PixelsObj& m = *layer.userMask;
        float def = layer.maskDefault / 255.0f;
        bool invert = (layer.maskFlags & 4) != 0;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                // layer.rect is used without dx and dy, so the mask travels with the pixels when
                // the layer is moved. With the layer at 10 and the mask at 15, column 7 of the
                // layer reads column 2 of the mask.
                int64_t mx = layer.rect.left + x - m.bounds.left;
                int64_t my = layer.rect.top + y - m.bounds.top;
                float mv =
                    (mx >= 0 && my >= 0 && mx < m.Width() && my < m.Height()) ? m.Get(0, my * m.Width() + mx) : def;
                if (invert)
                    mv = 1 - mv;
                alpha[size_t(y * w + x)] *= mv;
            }
    }
    if (VectorMaskEnabled(layer)) {
        // Works on a copy, so the path stored in the layer stays unmoved and the offset is not
        // added again on the next call. Anchor and both handles shift together, which keeps the
        // curve's shape.
        auto shape = layer.vectorMask;
        for (auto& comp : shape)
            for (auto& sp : comp)
                for (auto& p : sp.points) {
                    p.ax += double(layer.dx);
                    p.bx += double(layer.dx);
                    p.fx += double(layer.dx);
                    p.ay += double(layer.dy);
                    p.by += double(layer.dy);
                    p.fy += double(layer.dy);
                }
        std::vector<float> cov;
        // Rasterised over r, the moved rectangle that px was made with, so cov and alpha have the
        // same size and index i is the same pixel in both.
        RasterizePath(shape, r, cov);
        bool invert = layer.vectorMaskFlags & 1;
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] *= invert ? 1 - cov[i] : cov[i];
    }
    for (int64_t i = 0; i < w * h; ++i)
        px->Set(colour, i, alpha[size_t(i)]);
    return px;
}

// A new mode needs a row in BlendOf and then either a case in BlendChannel, if it works channel by
// channel, or an entry in NonSeparable and a branch in BlendColour.
enum class Blend {
    Normal,
    Multiply,
    Screen,
    Darken,
    Lighten,
    Overlay,
    HardLight,
    SoftLight,
    ColorDodge,
    ColorBurn,
    LinearDodge,
    LinearBurn,
    VividLight,
    LinearLight,
    PinLight,
    HardMix,
    Difference,
    Exclusion,
    Subtract,
    Divide,
    Hue,
    Saturation,
    Color,
    Luminosity,
    DarkerColor,
    LighterColor
};

// Decides which way BlendColour goes. A whole-pixel mode missing from this list would end up in
// BlendChannel, which just returns the source for it.
bool NonSeparable(Blend m)
{
    return m == Blend::Hue || m == Blend::Saturation || m == Blend::Color || m == Blend::Luminosity ||
           m == Blend::DarkerColor || m == Blend::LighterColor;
}

Blend BlendOf(const std::string& m)
{
    static const std::pair<const char*, Blend> table[] = {{"multiply", Blend::Multiply},
                                                          {"screen", Blend::Screen},
                                                          {"darken", Blend::Darken},
                                                          {"lighten", Blend::Lighten},
                                                          {"overlay", Blend::Overlay},
                                                          {"hardLight", Blend::HardLight},
                                                          {"softLight", Blend::SoftLight},
                                                          {"colorDodge", Blend::ColorDodge},
                                                          {"colorBurn", Blend::ColorBurn},
                                                          {"linearDodge", Blend::LinearDodge},
                                                          {"linearBurn", Blend::LinearBurn},
                                                          {"vividLight", Blend::VividLight},
                                                          {"linearLight", Blend::LinearLight},
                                                          {"pinLight", Blend::PinLight},
                                                          {"hardMix", Blend::HardMix},
                                                          {"difference", Blend::Difference},
                                                          {"exclusion", Blend::Exclusion},
                                                          {"blendSubtraction", Blend::Subtract},
                                                          {"blendDivide", Blend::Divide},
                                                          {"hue", Blend::Hue},
                                                          {"saturation", Blend::Saturation},
                                                          {"color", Blend::Color},
                                                          {"luminosity", Blend::Luminosity},
                                                          {"darkerColor", Blend::DarkerColor},
                                                          {"lighterColor", Blend::LighterColor}};
    for (auto& row : table)
        if (m == row.first)
            return row.second;
    // "normal" has no row and arrives here too, as does "passThrough" on a layer that is not a
    // group.
    return Blend::Normal; // the other modes
}

// Declared ahead because BlendColour calls it before its definition.
float BlendChannel(Blend m, float cb, float cs);

// The non-separable modes of the W3C compositing formulas over RGB.
float Lum(const float* c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// Pulls the channels towards the luminosity l until the lowest is 0 or the highest is 1, leaving
// the luminosity as it was. With l = 0.4 and a lowest channel of -0.1 the factor is 0.4 / 0.5 =
// 0.8: -0.1 becomes 0 and 0.9 becomes 0.8. l, n and x are taken before the loop because it
// overwrites c.
void ClipColor(float* c)
{
    float l = Lum(c);
    float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    for (int k = 0; k < 3; ++k) {
        if (n < 0)
            c[k] = l + (c[k] - l) * l / (l - n);
        if (x > 1)
            c[k] = l + (c[k] - l) * (1 - l) / (x - l);
    }
}

// The luminosity weights add up to 1, so adding d to all three channels moves the luminosity by
// exactly d. That can push a channel out of 0-1, which ClipColor then repairs.
void SetLum(const float* c, float l, float* out)
{
    float d = l - Lum(c);
    for (int k = 0; k < 3; ++k)
        out[k] = c[k] + d;
    ClipColor(out);
}

float Sat(const float* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

// Stretches the colour so that its lowest channel is 0 and its highest is s, the middle one
// keeping its relative place. (0.2, 0.5, 0.8) with s = 0.3 gives 0.3 * 0.3 / 0.6 = 0.15 in the
// middle, so (0, 0.15, 0.3).
void SetSat(const float* c, float s, float* out)
{
    int mx = 0, mn = 0;
    for (int k = 1; k < 3; ++k) {
        if (c[k] > c[mx])
            mx = k;
        if (c[k] < c[mn])
            mn = k;
    }
    // The indices coincide only when all three channels are equal. Such a grey has no hue to
    // stretch, and the division below would be by zero.
    if (mx == mn) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    // The three indices add up to 3, so subtracting the other two leaves the middle one.
    int mid = 3 - mx - mn;
    out[mid] = (c[mid] - c[mn]) * s / (c[mx] - c[mn]);
    out[mx] = s;
    out[mn] = 0;
}

// The blended colour of one pixel: bl[k] for each of the nc channels. The
// non-separable modes need three channels; grey keeps the backdrop for hue,
// saturation and colour and takes the source for luminosity. Darker and
// lighter colour take the whole pixel of lower or higher luminosity (the
// value itself in grey), the backdrop on a tie.
void BlendColour(Blend m, int nc, const float* cb, const float* cs, float* bl)
{
    if (!NonSeparable(m)) {
        for (int k = 0; k < nc; ++k)
            bl[k] = m == Blend::Normal ? cs[k] : BlendChannel(m, cb[k], cs[k]);
        return;
    }
    if (m == Blend::DarkerColor || m == Blend::LighterColor) {
        float ls = nc >= 3 ? Lum(cs) : cs[0], lb = nc >= 3 ? Lum(cb) : cb[0];
        bool source = m == Blend::DarkerColor ? ls < lb : ls > lb;
        for (int k = 0; k < nc; ++k)
            bl[k] = source ? cs[k] : cb[k];
        return;
    }
    if (nc < 3) {
        for (int k = 0; k < nc; ++k)
            bl[k] = m == Blend::Luminosity ? cs[k] : cb[k];
        return;
    }
    float t[3];
    // Hue takes the saturation and luminosity of the backdrop, saturation only the source's
    // saturation, and colour only the backdrop's luminosity. The default case is luminosity, the
    // one whole-pixel mode not yet handled at this point.
    switch (m) {
    case Blend::Hue:
        SetSat(cs, Sat(cb), t);
        SetLum(t, Lum(cb), bl);
        break;
    case Blend::Saturation:
        SetSat(cb, Sat(cs), t);
        SetLum(t, Lum(cb), bl);
        break;
    case Blend::Color: SetLum(cs, Lum(cb), bl); break;
    default: SetLum(cb, Lum(cs), bl); break;
    }
    // The formulas cover three channels; a further one, such as black in CMYK, comes from the
    // source.
    for (int k = 3; k < nc; ++k)
        bl[k] = cs[k];
}

// cb is the backdrop and cs the source, both in 0-1 and additive, so 1 is light in CMYK as well.
// Opacity and alpha play no part here; the callers weigh the result afterwards.
float BlendChannel(Blend m, float cb, float cs)
{
    auto screen = [](float b, float s) { return b + s - b * s; };
    switch (m) {
    case Blend::Multiply: return cb * cs;
    case Blend::Screen: return screen(cb, cs);
    case Blend::Darken: return std::min(cb, cs);
    case Blend::Lighten: return std::max(cb, cs);
    // Hard light with the two inputs swapped: here the backdrop chooses between multiply and
    // screen. cb = 0.75 and cs = 0.5 give screen(0.5, 0.5) = 0.75.
    case Blend::Overlay: return cb <= 0.5f ? 2 * cb * cs : screen(cs, 2 * cb - 1);
    case Blend::HardLight: return cs <= 0.5f ? 2 * cs * cb : screen(cb, 2 * cs - 1);
    case Blend::SoftLight: {
        if (cs <= 0.5f)
            return cb - (1 - 2 * cs) * cb * (1 - cb);
        // The two curves meet at cb = 0.25, where both give 0.5, so there is no step in the
        // result.
        float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    // The order of the tests matters: a black backdrop stays black even under a full source, and
    // only then does cs >= 1 catch the division by zero. Colour burn below mirrors this with a
    // white backdrop.
    case Blend::ColorDodge: return cb <= 0 ? 0 : cs >= 1 ? 1 : std::min(1.0f, cb / (1 - cs));
    case Blend::ColorBurn: return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0f, (1 - cb) / cs);
    case Blend::LinearDodge: return std::min(1.0f, cb + cs);
    case Blend::LinearBurn: return std::max(0.0f, cb + cs - 1);
    // Colour burn by twice the source below half, colour dodge by twice the
    // source less one above.
    case Blend::VividLight:
        // A source of 0.5 leaves the backdrop as it is, since burning by 1 gives 1 - (1 - cb). For
        // cb = 0.75 and cs = 0.25 the burn by 0.5 gives 1 - 0.25 / 0.5 = 0.5.
        return cs <= 0.5f ? BlendChannel(Blend::ColorBurn, cb, 2 * cs)
                          : BlendChannel(Blend::ColorDodge, cb, 2 * cs - 1);
    case Blend::LinearLight: return std::clamp(cb + 2 * cs - 1, 0.0f, 1.0f);
    case Blend::PinLight: return cs <= 0.5f ? std::min(cb, 2 * cs) : std::max(cb, 2 * cs - 1);
    // Full where the two sum to more than one; a sum of exactly one (128 +
    // 127) stays empty, the margin keeping it so through float rounding.
    case Blend::HardMix: return cb + cs > 1 + 1e-6f ? 1.0f : 0.0f;
    case Blend::Difference: return std::fabs(cb - cs);
    case Blend::Exclusion: return cb + cs - 2 * cb * cs;
    case Blend::Subtract: return std::max(0.0f, cb - cs);
    // A zero source cannot divide: black over black stays 0 and any lighter backdrop goes to full.
    case Blend::Divide: return cs <= 0 ? (cb <= 0 ? 0.0f : 1.0f) : std::min(1.0f, cb / cs);
    case Blend::Normal:
    case Blend::Hue:
    case Blend::Saturation:
    case Blend::Color:
    case Blend::Luminosity:
    case Blend::DarkerColor:
    case Blend::LighterColor: break; // the non-separable ones blend whole pixels
    }
    return cs;
}

// A canvas of nc colour channels and alpha in additive form (CMYK as 1 - ink).
struct Canvas {
    // Samples lie at y * w + x in one plane per channel. Colour is not multiplied by alpha, so the
    // blends divide by the resulting alpha before storing it. A new canvas is fully transparent.
    int64_t w = 0, h = 0;
    int nc = 0;
    // Declared before c and a, so the budget is charged before the planes are allocated; members
    // are initialised in the order of their declaration.
    uint64_t charged;
    std::vector<std::vector<float>> c;
    std::vector<float> a;
    // The part that can hold pixels: [x0, x1) x [y0, y1).
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Canvas(int64_t w_, int64_t h_, int nc_)
        : w(w_), h(h_), nc(nc_), charged(Charge(w_, h_, nc_)),
          c(size_t(nc_), std::vector<float>(size_t(w_ * h_), 0.0f)), a(size_t(w_ * h_), 0.0f), x1(w_), y1(h_)
    {
    }
    // A copy owns planes of its own and so charges for them again. With the default copy, both
    // destructors would give back the same single charge.
    Canvas(const Canvas& o)
        : w(o.w), h(o.h), nc(o.nc), charged(Charge(o.w, o.h, o.nc)), c(o.c), a(o.a), x0(o.x0), y0(o.y0), x1(o.x1),
          y1(o.y1)
    {
    }
    // Assignment would overwrite charged and upset the balance between charge and release.
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() { UnchargeMemory(charged); }
    // Working canvases count against the budget like decoded planes.
    static uint64_t Charge(int64_t w, int64_t h, int nc)
    {
        // The + 1 is the alpha plane: 1000 x 1000 with three colours comes to 16,000,000 bytes.
        uint64_t bytes = uint64_t(w) * uint64_t(h) * uint64_t(nc + 1) * sizeof(float);
        ChargeMemory(bytes);
        return bytes;
    }
};

// What clipped layers are masked by: the base layer's pixels, or a group's
// canvas alpha.
struct ClipBase {
    // canvas selects the source of the mask: alpha, in canvas positions, for a group, or px, in
    // layer positions, otherwise. colour is the index of the alpha plane in px. With neither set,
    // At gives 0 and clipped layers show nothing.
    Ref<PixelsObj> px;
    std::vector<float> alpha;
    bool canvas = false;
    int colour = 0;
    float At(int64_t x, int64_t y, int64_t w) const
    {
        if (canvas)
            return alpha[size_t(y * w + x)];
        if (!px)
            return 0;
        // x and y are canvas positions and px covers only its own rectangle, so outside it the
        // base counts as transparent.
        int64_t lx = x - px->bounds.left, ly = y - px->bounds.top;
        if (lx < 0 || ly < 0 || lx >= px->Width() || ly >= px->Height())
            return 0;
        return px->Get(colour, ly * px->Width() + lx);
    }
};

// Source-over with a separable blend (the W3C compositing formula), the
// source given as additive colour and alpha at canvas positions.
void BlendInto(Canvas& dst, const Canvas& src, const std::string& modeName, float opacity, const ClipBase* clip)
{
    Blend mode = BlendOf(modeName);
    const int nc = std::min(dst.nc, 5);
    float cs[5], cb[5], bl[5];
    // One index serves both canvases and is computed from dst.w, so src must have the size of dst,
    // as the one CompositeList creates does.
    for (int64_t y = src.y0; y < src.y1; ++y)
        for (int64_t i = y * dst.w + src.x0; i < y * dst.w + src.x1; ++i) {
            float as = src.a[size_t(i)] * opacity;
            if (clip)
                as *= clip->At(i - y * dst.w, y, dst.w);
            if (as <= 0)
                continue;
            float ab = dst.a[size_t(i)];
            // With as = ab = 0.5, ao is 0.75, and the source, the blended colour and the backdrop
            // each weigh 0.25. Dividing by ao turns that into a third each.
            float ao = as + ab * (1 - as);
            for (int k = 0; k < nc; ++k) {
                cs[k] = src.c[size_t(k)][size_t(i)];
                cb[k] = dst.c[size_t(k)][size_t(i)];
            }
            BlendColour(mode, nc, cb, cs, bl);
            for (int k = 0; k < nc; ++k) {
                float co = (1 - ab) * as * cs[k] + as * ab * bl[k] + (1 - as) * ab * cb[k];
                dst.c[size_t(k)][size_t(i)] = ao > 0 ? co / ao : 0;
            }
            dst.a[size_t(i)] = ao;
        }
}

// How much of a value (0-255) a blend-if range lets through: nothing below
// the black low or above the white high end, all between the black high and
// the white low end, a ramp between the split ends.
float RangeWeight(float v, const uint8_t* r)
{
    float w = 1;
    if (v < r[0])
        return 0;
    if (v < r[1])
        w *= (v - r[0]) / float(r[1] - r[0]);
    if (v > r[3])
        return 0;
    if (v > r[2])
        w *= (r[3] - v) / float(r[3] - r[2]);
    return w;
}

// The first four bytes are the range for the layer's value, the last four the one for the
// underlying value.
bool IsFullRange(const std::array<uint8_t, 8>& r)
{
    return r[0] == 0 && r[1] == 0 && r[2] == 255 && r[3] == 255 && r[4] == 0 && r[5] == 0 && r[6] == 255 && r[7] == 255;
}

// The layer's blend-if weight at one pixel: the composite grey's range on
// the luminosity (the value itself in grey), then each colour channel's, on
// the layer's value and on the underlying one (0-1 samples, additive).
float BlendIfWeight(const LayerData& layer, int nc, const float* cs, const float* cb)
{
    float w = 1;
    // Entry 0 is the composite range and entry n belongs to channel n - 1. The loop ends at
    // whichever runs out first, the stored ranges or the channels, and a missing range does not
    // restrict anything.
    for (size_t n = 0; n < layer.blendRanges.size() && n <= size_t(nc); ++n) {
        const std::array<uint8_t, 8>& r = layer.blendRanges[n];
        if (IsFullRange(r))
            continue;
        float s, d;
        if (n == 0) {
            s = nc >= 3 ? Lum(cs) : cs[0];
            d = nc >= 3 ? Lum(cb) : cb[0];
        } else {
            s = cs[n - 1];
            d = cb[n - 1];
        }
        w *= RangeWeight(s * 255, r.data()) * RangeWeight(d * 255, r.data() + 4);
        if (w <= 0)
            return 0;
    }
    return w;
}

// Blends a layer's own pixels onto the canvas over the layer's rectangle.
void BlendPixels(const ImageObj& image, Canvas& dst, const PixelsObj& px, const LayerData& layer,
                 const std::string& modeName, float opacity, const ClipBase* clip)
{
    Blend mode = BlendOf(modeName);
    bool cmyk = image.mode == GXL_MODE_CMYK;
    int nc = std::min(dst.nc, 5);
    // Worked out once per layer, so a layer with only full ranges skips the weight calculation at
    // every pixel.
    bool ranged = false;
    for (const auto& r : layer.blendRanges)
        ranged = ranged || !IsFullRange(r);
    float cb[5], bl[5];
    int64_t pw = px.Width();
    // The upper clamp starts at x0, so a layer wholly outside the canvas gives an empty loop: -50
    // to -10 becomes 0 to 0, while -20 to 30 becomes 0 to 30.
    int64_t x0 = std::clamp<int64_t>(px.bounds.left, 0, dst.w), x1 = std::clamp<int64_t>(px.bounds.right, x0, dst.w);
    int64_t y0 = std::clamp<int64_t>(px.bounds.top, 0, dst.h), y1 = std::clamp<int64_t>(px.bounds.bottom, y0, dst.h);
    float cs[5];
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            // Counted from the layer's own corner, so columns cut off by the canvas are stepped
            // over: with left = -20, canvas column 0 reads layer column 20.
            int64_t si = (y - px.bounds.top) * pw + (x - px.bounds.left);
            int64_t i = y * dst.w + x;
            float as = px.Get(nc, si) * opacity;
            if (clip)
                as *= clip->At(x, y, dst.w);
            if (as <= 0)
                continue;
            for (int k = 0; k < nc; ++k) {
                float v = px.Get(k, si);
                cs[k] = cmyk ? 1 - v : v;
                cb[k] = dst.c[size_t(k)][size_t(i)];
            }
            // Has to follow the loading of cs and cb, because the weight depends on both colours,
            // and come before ao, which must see the reduced alpha.
            if (ranged) {
                as *= BlendIfWeight(layer, nc, cs, cb);
                if (as <= 0)
                    continue;
            }
            float ab = dst.a[size_t(i)];
            float ao = as + ab * (1 - as);
            BlendColour(mode, nc, cb, cs, bl);
            for (int k = 0; k < nc; ++k) {
                // A restricted channel keeps what lies under the layer.
                float ak = (layer.restrictedChannels >> k) & 1 ? 0 : as;
                // With ak = 0 only ab * cb is left, so over an opaque backdrop the channel stays
                // exactly the same. The pixel's alpha is still computed from as, whatever channels
                // are restricted.
                float co = (1 - ab) * ak * cs[k] + ak * ab * bl[k] + (1 - ak) * ab * cb[k];
                dst.c[size_t(k)][size_t(i)] = ao > 0 ? co / ao : 0;
            }
            dst.a[size_t(i)] = ao;
        }
}

// Draws the list from first to last, each entry over the ones before it, and calls itself for the
// children of groups. base carries the latest unclipped entry forward to the clipped ones that
// follow; each nested list starts with no base of its own.
void CompositeList(ImageObj& image, const std::vector<LayerData*>& list, Canvas& dst)
{
    ClipBase base;
    base.colour = dst.nc;
    bool baseVisible = true;
    bool haveBase = false;
    for (LayerData* l : list) {
        // A clipping layer with no entry before it in its list has nothing to clip to and is drawn
        // as an ordinary one, becoming the base itself.
        bool clipped = l->clipping && haveBase;
        if (!clipped) {
            haveBase = true;
            // Recorded before the visibility test below, so that a hidden base also hides the
            // layers clipped to it and the previous base cannot be used for them.
            baseVisible = l->visible;
            base = ClipBase();
            base.colour = dst.nc;
        }
        if (!l->visible || (clipped && !baseVisible))
            continue;
        std::string mode = LayerMode(*l);
        float opacity = float(LayerOpacity(*l));
        if (l->IsGroup()) {
            if (mode == "passThrough") {
                // The children are drawn on a copy of the canvas, so their blend modes see what
                // lies beneath the group. The original is kept to fade between the two by the
                // group's opacity.
                Canvas through = dst;
                CompositeList(image, l->children, through);
                for (int64_t i = 0; i < dst.w * dst.h; ++i) {
                    float ab = dst.a[size_t(i)], at = through.a[size_t(i)];
                    float ao = ab + (at - ab) * opacity;
                    for (int k = 0; k < dst.nc; ++k) {
                        float& v = dst.c[size_t(k)][size_t(i)];
                        float t = through.c[size_t(k)][size_t(i)];
                        // Colours are mixed weighted by their alphas and then divided by the new
                        // alpha, so a transparent pixel's colour does not bleed in. With both
                        // alphas 1, v = 0.2, t = 0.8 and opacity 0.5, the result is 0.5.
                        v = ao > 0 ? (v * ab + (t * at - v * ab) * opacity) / ao : 0;
                    }
                    dst.a[size_t(i)] = ao;
                }
                if (!clipped) {
                    base.canvas = true;
                    base.alpha = through.a;
                }
                continue;
            }
            // Any other group starts from an empty canvas: its children blend only with each
            // other, and the group's mode and opacity are applied once to the finished result.
            Canvas src(dst.w, dst.h, dst.nc);
            CompositeList(image, l->children, src);
            if (!clipped) {
                base.canvas = true;
                // Taken before the group's opacity is applied, so that opacity does not fade the
                // layers clipped to the group.
                base.alpha = src.a;
            }
            BlendInto(dst, src, mode, opacity, clipped ? &base : nullptr);
            continue;
        }
        // The alpha here includes the masks but not the opacity. As the same pixels become the
        // clip base, a half-transparent base does not thin out the layers clipped to it.
        auto own = OwnPixels(image, *l, false);
        BlendPixels(image, dst, *own, *l, mode, opacity, clipped ? &base : nullptr);
        if (!clipped)
            base.px = own;
    }
}

} // namespace

// Includes masks, opacity and the moved position, but not the blend mode, the blend-if ranges or
// clipping, which only take effect in CompositeList.
Ref<PixelsObj> LayerComposite(ImageObj& image, LayerData& layer) { return OwnPixels(image, layer, true); }

// Returns the stored merged image while nothing has changed, and otherwise draws the layers again.
// An image without layers has nothing to draw from and uses the merged image in either case.
Ref<PixelsObj> ImageComposite(ImageObj& image)
{
    int colour = image.ColorChannels();
    GXLRect rect{0, 0, image.height, image.width};
    bool fromFile = !image.changed && !image.forceRecomposite;
    if (image.layers.empty())
        fromFile = true;
    if (fromFile) {
        DecodeMerged(image);
        auto px = NewPixels(image, rect, image.depth, image.mergedAlpha);
        int n = colour + (image.mergedAlpha ? 1 : 0);
        px->Allocate(n);
        for (int c = 0; c < n; ++c)
            px->planes[size_t(c)] = image.merged->planes[size_t(c)];
        return px;
    }
    // The request holds for one recomposition; image.changed is left alone, so a changed image is
    // composited again on each call.
    image.forceRecomposite = false;
    Canvas canvas(image.width, image.height, colour);
    CompositeList(image, image.top, canvas);
    auto px = NewPixels(image, rect, image.depth, image.mergedAlpha);
    px->Allocate(colour + (image.mergedAlpha ? 1 : 0));
    bool cmyk = image.mode == GXL_MODE_CMYK;
    for (int64_t i = 0; i < image.width * image.height; ++i) {
        float a = canvas.a[size_t(i)];
        for (int k = 0; k < colour; ++k) {
            float v = canvas.c[size_t(k)][size_t(i)];
            // Done while the values are still additive, where white is 1 in CMYK too. v = 0.2 with
            // a = 0.25 gives 0.05 + 0.75 = 0.8.
            if (!image.mergedAlpha)
                v = v * a + (1 - a); // a file without merged transparency is flat on white
            px->Set(k, i, cmyk ? 1 - v : v);
        }
        if (image.mergedAlpha)
            px->Set(colour, i, a);
    }
    return px;
}

namespace {

// The inverse of the CIE Lab curve: a cube above 6/29 and a straight line below it, the two
// meeting at that point.
double LabF(double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); }
// The sRGB transfer curve. Lab can describe colours outside sRGB, and the clamp brings those to
// the nearest end of 0-1 for each channel.
double Gamma(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

} // namespace

// Builds a new object of the requested depth with the same bounds and leaves src as it is. Alpha,
// if there is any, moves from its index in src to plane 3. Pixels without a colour space are read
// as RGB.
Ref<PixelsObj> ConvertToRgb(const PixelsObj& src, int depth)
{
    auto out = Make<PixelsObj>();
    out->bounds = src.bounds;
    out->depth = depth;
    out->space = Make<ColorSpaceObj>();
    out->space->mode = GXL_MODE_RGB;
    out->pixelScale = src.pixelScale;
    out->hasPixelScale = src.hasPixelScale;
    int mode = src.space ? src.space->mode : GXL_MODE_RGB;
    int nc = mode == GXL_MODE_MULTICHANNEL ? int(src.planes.size()) - (src.transparency >= 0 ? 1 : 0)
                                           : ModeColorChannels(mode);
    out->transparency = src.transparency >= 0 ? 3 : -1;
    out->Allocate(src.transparency >= 0 ? 4 : 3);
    int64_t n = src.Width() * src.Height();
    // The palette holds 256 reds, then 256 greens, then 256 blues. With a table of any other size
    // the index itself is used as a grey value.
    const auto* table = src.space && src.space->table.size() == 768 ? src.space->table.data() : nullptr;
    for (int64_t i = 0; i < n; ++i) {
        float r, g, b;
        switch (mode) {
        case GXL_MODE_RGB:
            r = src.Get(0, i);
            g = src.Get(1, i);
            b = src.Get(2, i);
            break;
        case GXL_MODE_CMYK: {
            float c = src.Get(0, i), m = src.Get(1, i), y = src.Get(2, i), k = src.Get(3, i);
            // Equal to (1 - c) * (1 - k): c = 0.2 and k = 0.5 give 1 - (0.1 + 0.5) = 0.4.
            r = 1 - ((1 - k) * c + k);
            g = 1 - ((1 - k) * m + k);
            b = 1 - ((1 - k) * y + k);
            break;
        }
        // An 8-bit sample is the palette index as it stands; at other depths the 0-1 value is
        // scaled back to 0-255 and rounded.
        case GXL_MODE_INDEXED: {
            int idx =
                src.depth == 8 ? src.planes[0][size_t(i)] : int(std::clamp(std::lround(src.Get(0, i) * 255), 0L, 255L));
            r = table ? table[idx] / 255.0f : idx / 255.0f;
            g = table ? table[256 + idx] / 255.0f : idx / 255.0f;
            b = table ? table[512 + idx] / 255.0f : idx / 255.0f;
            break;
        }
        case GXL_MODE_LAB: {
            double L = src.Get(0, i) * 100.0;
            // Both axes are stored with an offset, so a sample of 128/255 means 0, which is
            // neutral.
            double A = src.Get(1, i) * 255.0 - 128.0, B = src.Get(2, i) * 255.0 - 128.0;
            double fy = (L + 16) / 116, fx = fy + A / 500, fz = fy - B / 200;
            // The factors for X and Z are the D50 white point. L = 100 with neutral axes gives fy
            // = 1 and therefore exactly that white.
            double X = 0.9642 * LabF(fx), Y = LabF(fy), Z = 0.8249 * LabF(fz);
            // D50 XYZ to linear sRGB (Bradford-adapted).
            double lr = 3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z;
            double lg = -0.9787684 * X + 1.9161415 * Y + 0.0334540 * Z;
            double lb = 0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z;
            r = float(Gamma(lr));
            g = float(Gamma(lg));
            b = float(Gamma(lb));
            break;
        }
        default: // grey, bitmap, duotone, multichannel: the first channel as grey
            r = g = b = src.Get(0, i);
            break;
        }
        out->Set(0, i, r);
        out->Set(1, i, g);
        out->Set(2, i, b);
        if (src.transparency >= 0)
            out->Set(3, i, src.Get(src.transparency, i));
    }
    (void)nc;
    return out;
}

// Returns a copy of the vector mask moved by the layer's offset, matching the position OwnPixels
// masks with. Changing the result does not change the layer.
Ref<PathObj> MakePath(const LayerData& layer)
{
    auto p = Make<PathObj>();
    p->components = layer.vectorMask;
    for (auto& comp : p->components)
        for (auto& sp : comp)
            for (auto& pt : sp.points) {
                pt.ax += double(layer.dx);
                pt.bx += double(layer.dx);
                pt.fx += double(layer.dx);
                pt.ay += double(layer.dy);
                pt.by += double(layer.dy);
                pt.fy += double(layer.dy);
            }
    return p;
}

// Builds the nested description of a path: the path holds its contents, these the components, each
// component its subpaths and each subpath its points. Order is kept at every level, and
// coordinates go in as they are, so any layer offset must already be applied, as MakePath does.
Ref<DictObj> PathAttributes(const PathObj& path)
{
    auto point = [](double x, double y) {
        auto d = NewDict("paint");
        d->Put("horizontal", RealValue(x));
        d->Put("vertical", RealValue(y));
        return DictValue(d);
    };
    auto comps = Make<ArrayObj>();
    for (auto& comp : path.components) {
        auto subs = Make<ArrayObj>();
        for (auto& sp : comp) {
            auto pts = Make<ArrayObj>();
            for (auto& p : sp.points) {
                auto pd = NewDict("pathPoint");
                pd->Put("anchor", point(p.ax, p.ay));
                // A handle lying on its anchor is left out, so a plain corner has only "anchor"
                // and a reader has to take a missing handle as equal to it.
                if (p.bx != p.ax || p.by != p.ay)
                    pd->Put("backward", point(p.bx, p.by));
                if (p.fx != p.ax || p.fy != p.ay)
                    pd->Put("forward", point(p.fx, p.fy));
                pts->items.push_back(DictValue(pd));
            }
            auto sd = NewDict("subpathsList");
            sd->Put("points", ArrayValue(pts));
            sd->Put("closedSubpath", BoolValue(sp.closed));
            subs->items.push_back(DictValue(sd));
        }
        auto cd = NewDict("pathComponent");
        cd->Put("subpathListKey", ArrayValue(subs));
        comps->items.push_back(DictValue(cd));
    }
    auto contents = NewDict("pathClass");
    contents->Put("pathComponents", ArrayValue(comps));
    auto top = NewDict("path");
    top->Put("pathContents", DictValue(contents));
    return top;
}

} // namespace gxl
