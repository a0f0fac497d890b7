// Layer effects as separate layers (drop shadow, colour overlay, outer
// stroke) and the dropping of unused caches.
#include "GXLImage.h"

#include <algorithm>
#include <cmath>

namespace gxl {

namespace {

struct Rgb {
    float c[4] = {0, 0, 0, 0};
};

// An effect colour in the image's channels (ink amounts for CMYK).
Rgb EffectColour(const ImageObj& image, const DictObj* fx)
{
    const DictObj* col = SubDict(fx, "color");
    float r = float(NumberOr(col, "red", 0) / 255), g = float(NumberOr(col, "green", 0) / 255);
    float b = float(NumberOr(col, "blue", 0) / 255);
    if (col && col->Find("gray"))
        r = g = b = float(1 - NumberOr(col, "gray", 0) / 100);
    Rgb out;
    if (image.mode == GXL_MODE_RGB) {
        out.c[0] = r;
        out.c[1] = g;
        out.c[2] = b;
    } else if (image.mode == GXL_MODE_CMYK) {
        float k = 1 - std::max({r, g, b});
        float rgb[3] = {r, g, b};
        for (int i = 0; i < 3; ++i)
            out.c[i] = k < 1 ? (1 - rgb[i] - k) / (1 - k) : 0;
        out.c[3] = k;
    } else {
        out.c[0] = 0.299f * r + 0.587f * g + 0.114f * b;
    }
    return out;
}

// One effect layer over the canvas: colour everywhere, alpha given.
std::unique_ptr<LayerData> EffectLayer(ImageObj& image, const std::u16string& name, const Rgb& colour,
                                       const std::vector<float>& alpha, double opacity)
{
    auto l = std::make_unique<LayerData>();
    l->rect = {0, 0, image.height, image.width};
    l->name = name;
    int nc = image.ColorChannels();
    auto px = NewPixels(image, l->rect, image.depth, true);
    px->Allocate(nc + 1);
    for (int64_t i = 0; i < image.width * image.height; ++i) {
        for (int c = 0; c < nc; ++c)
            px->Set(c, i, colour.c[std::min(c, 3)]);
        px->Set(nc, i, alpha[size_t(i)]);
    }
    l->decoded = px;
    l->attributes = NewDict("layer");
    l->attributes->Put("name", StringValue(name));
    auto settings = NewDict("layerSettings");
    auto blend = NewDict("blendOptions");
    blend->Put("mode", EnumValue("blendMode", "normal"));
    blend->Put("opacity", UnitValue(opacity * 100, "percentUnit"));
    blend->Put("fillOpacity", UnitValue(100, "percentUnit"));
    settings->Put("blendOptions", DictValue(blend));
    l->attributes->Put("layerSettings", DictValue(settings));
    return l;
}

void BoxBlur(std::vector<float>& a, int64_t w, int64_t h, int radius)
{
    if (radius <= 0)
        return;
    std::vector<float> tmp(a.size());
    double n = 2.0 * radius + 1;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double s = 0;
            for (int64_t k = -radius; k <= radius; ++k) {
                int64_t xx = x + k;
                if (xx >= 0 && xx < w)
                    s += a[size_t(y * w + xx)];
            }
            tmp[size_t(y * w + x)] = float(s / n);
        }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double s = 0;
            for (int64_t k = -radius; k <= radius; ++k) {
                int64_t yy = y + k;
                if (yy >= 0 && yy < h)
                    s += tmp[size_t(yy * w + x)];
            }
            a[size_t(y * w + x)] = float(s / n);
        }
}

bool Enabled(const DictObj* fx) { return fx && BoolOr(fx, "enabled", true); }

} // namespace

// Builds the effects image of a layer; false when the layer has none of
// the effects rendered here.
bool MakeFXImage(ImageObj& image, LayerData& layer, Ref<ImageObj>& out)
{
    const DictObj* effects = SubDict(SubDict(layer.attributes.get(), "layerSettings"), "layerEffects");
    const DictObj* shadow = SubDict(effects, "dropShadow");
    const DictObj* overlay = SubDict(effects, "solidFill");
    const DictObj* stroke = SubDict(effects, "frameFX");
    if (!Enabled(shadow) && !Enabled(overlay) && !Enabled(stroke))
        return false;
    auto fxImage = Make<ImageObj>();
    fxImage->channels = image.channels;
    fxImage->width = image.width;
    fxImage->height = image.height;
    fxImage->depth = image.depth == 1 ? 8 : image.depth;
    fxImage->mode = image.mode;
    fxImage->space = image.space;
    fxImage->mergedAlpha = true;
    fxImage->changed = true;
    int64_t w = image.width, h = image.height;
    // The layer's alpha over the canvas.
    auto own = LayerComposite(image, layer);
    int nc = image.ColorChannels();
    std::vector<float> alpha(size_t(w * h), 0.0f);
    for (int64_t y = std::max<int64_t>(0, own->bounds.top); y < std::min(h, own->bounds.bottom); ++y)
        for (int64_t x = std::max<int64_t>(0, own->bounds.left); x < std::min(w, own->bounds.right); ++x)
            alpha[size_t(y * w + x)] = own->Get(nc, (y - own->bounds.top) * own->Width() + (x - own->bounds.left));
    auto addLayer = [&](std::unique_ptr<LayerData> l) {
        fxImage->layers.push_back(l.get());
        fxImage->top.push_back(l.get());
        fxImage->records.push_back(std::move(l));
    };
    if (Enabled(shadow)) {
        // Offset along the light angle, then a box blur of the blur size.
        double angle = double(ClampToInt(NumberOr(shadow, "localLightingAngle", 120), -3600, 3600)) * M_PI / 180;
        double dist = double(ClampToInt(NumberOr(shadow, "distance", 5), 0, 30000));
        int64_t ox = -ClampToInt(std::round(std::cos(angle) * dist), -30000, 30000);
        int64_t oy = ClampToInt(std::round(std::sin(angle) * dist), -30000, 30000);
        std::vector<float> a(alpha.size(), 0.0f);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                int64_t sx = x - ox, sy = y - oy;
                if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                    a[size_t(y * w + x)] = alpha[size_t(sy * w + sx)];
            }
        BoxBlur(a, w, h, int(ClampToInt(NumberOr(shadow, "blur", 0), 0, 250) / 2));
        addLayer(
            EffectLayer(image, u"Drop Shadow", EffectColour(image, shadow), a, NumberOr(shadow, "opacity", 75) / 100));
    }
    if (Enabled(stroke)) {
        // Outer stroke: the alpha grown by the stroke size.
        int size = int(ClampToInt(NumberOr(stroke, "size", 3), 0, 250));
        std::vector<float> a(alpha.size(), 0.0f);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                float m = 0;
                for (int64_t yy = std::max<int64_t>(0, y - size); yy <= std::min(h - 1, y + size); ++yy)
                    for (int64_t xx = std::max<int64_t>(0, x - size); xx <= std::min(w - 1, x + size); ++xx)
                        m = std::max(m, alpha[size_t(yy * w + xx)]);
                a[size_t(y * w + x)] = m;
            }
        addLayer(EffectLayer(image, u"Stroke", EffectColour(image, stroke), a, NumberOr(stroke, "opacity", 100) / 100));
    }
    auto main = std::make_unique<LayerData>(layer);
    main->parent = nullptr;
    main->children.clear();
    main->attributes = DeepCopy(*layer.attributes);
    if (auto* s = main->attributes->Find("layerSettings"); s && s->dict)
        s->dict->Remove("layerEffects");
    main->decoded = own;
    main->rect = own->bounds;
    main->dx = main->dy = 0;
    main->userMask = Ref<PixelsObj>();
    main->hasMask = false;
    main->hasVectorMask = false;
    main->opacity = 255;
    main->fillOpacity = 255;
    if (auto* s = main->attributes->Find("layerSettings"); s && s->dict)
        if (auto* b = s->dict->Find("blendOptions"); b && b->dict) {
            b->dict->Put("opacity", UnitValue(100, "percentUnit"));
            b->dict->Put("fillOpacity", UnitValue(100, "percentUnit"));
        }
    addLayer(std::move(main));
    if (Enabled(overlay))
        addLayer(EffectLayer(image, u"Color Overlay", EffectColour(image, overlay), alpha,
                             NumberOr(overlay, "opacity", 100) / 100));
    for (auto* l : fxImage->layers)
        l->id = int64_t(fxImage->layers.size()) + 1;
    int64_t id = 1;
    for (auto* l : fxImage->layers)
        l->id = id++;
    out = fxImage;
    return true;
}

} // namespace gxl
