// Drawing a view into a surface that also keeps what each drawn image
// shows (its layout, row bytes and rows top-down), beside the plain
// recording of the calls.
#pragma once

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/render/Render.h"

namespace tdtest {

struct DrawnImage {
    int32_t width = 0, height = 0, rowBytes = 0, layout = 0;
    float alpha = 0;
    // Rows as the image shows them, top first.
    std::vector<std::vector<uint8_t>> rows;
};

class CapturingSurface final : public paintrig::SurfaceInterface {
public:
    CapturingSurface() : mRecording(paintrig::Make<paintrig::RecordingSurface>()) {}
    const std::vector<paintrig::DrawCall>& GetCalls() const { return mRecording->GetCalls(); }
    std::vector<DrawnImage> images;

    void PushState() override { mRecording->PushState(); }
    void PopState() override { mRecording->PopState(); }
    void PaintRect(paintrig::Color c, const paintrig::Rect& r) override { mRecording->PaintRect(c, r); }
    void FillPath(const paintrig::Brush& b, const paintrig::Path& p, int32_t f) override
    {
        mRecording->FillPath(b, p, f);
    }
    void StrokePath(const paintrig::Pen& pen, const paintrig::Path& p) override { mRecording->StrokePath(pen, p); }
    void ClipPath(const paintrig::Path& p, int32_t f) override { mRecording->ClipPath(p, f); }
    paintrig::IntRect GetClipBounds() const override { return mRecording->GetClipBounds(); }
    bool IsWithinClipBounds(const paintrig::IntRect& r) const override { return mRecording->IsWithinClipBounds(r); }
    void Transform(const paintrig::Matrix& m) override { mRecording->Transform(m); }
    void DrawString(const paintrig::Brush& b, const paintrig::Font& f, const zereviz::UTF16String& t, paintrig::Point o,
                    int32_t a, int32_t tr, float w) override
    {
        mRecording->DrawString(b, f, t, o, a, tr, w);
    }
    void DrawImage(const paintrig::Image& image, paintrig::Point origin, float alpha) override
    {
        Keep(image, alpha);
        mRecording->DrawImage(image, origin, alpha);
    }
    void DrawImageInRect(const paintrig::Image& i, const paintrig::Rect& r, float o) override
    {
        Keep(i, o);
        mRecording->DrawImageInRect(i, r, o);
    }
    void FillLinearGradient(const paintrig::Path& p, paintrig::Color a, paintrig::Color b, paintrig::Point s,
                            paintrig::Point e) override
    {
        mRecording->FillLinearGradient(p, a, b, s, e);
    }
    void SetInterpolationPolicy(int32_t p) override { mRecording->SetInterpolationPolicy(p); }
    int32_t GetInterpolationPolicy() const override { return mRecording->GetInterpolationPolicy(); }
    void SetAntiAliasPolicy(int32_t p) override { mRecording->SetAntiAliasPolicy(p); }
    int32_t GetAntiAliasPolicy() const override { return mRecording->GetAntiAliasPolicy(); }
    void TrailingCall() override { mRecording->TrailingCall(); }

private:
    void Keep(const paintrig::Image& image, float alpha)
    {
        DrawnImage d{image.GetWidth(), image.GetHeight(), image.GetRowBytes(), image.GetLayout(), alpha, {}};
        // A row holds |row bytes| (three bytes a pixel for a 24-bit frame).
        const size_t bytes = size_t(std::abs(image.GetRowBytes()));
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            if (const uint8_t* row = image.GetRow(y))
                d.rows.emplace_back(row, row + bytes);
        images.push_back(std::move(d));
    }
    paintrig::Ref<paintrig::RecordingSurface> mRecording;
};

// Draws a node into a new capturing surface.
template <class Node>
paintrig::Ref<CapturingSurface> DrawInto(Node& node)
{
    auto surface = paintrig::Make<CapturingSurface>();
    paintrig::Paintrig draw(paintrig::Make<paintrig::Supplier>(), surface);
    node.UI_Draw(draw);
    return surface;
}

// A pixel of a rendered snapshot as red, green, blue.
struct RGB {
    int r = 0, g = 0, b = 0;
};
inline std::ostream& operator<<(std::ostream& o, RGB c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

inline RGB PixelAt(const qelui::render::RenderedImage& image, int32_t x, int32_t y)
{
    const uint8_t* p = image.At(x, y);
    return RGB{p[2], p[1], p[0]};
}

// Each channel within the tolerance (the rounding of blends and filters).
inline bool Near(RGB a, RGB b, int tolerance = 1)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// `top` drawn at `opacity` over `under`.
inline RGB Over(RGB top, float opacity, RGB under)
{
    auto mix = [&](int t, int u) { return int(std::lround(t * opacity + u * (1 - opacity))); };
    return RGB{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b)};
}

// The preview's grey behind the frame.
inline constexpr RGB kPreviewGrey{75, 75, 75};
inline constexpr RGB kWhitePixel{255, 255, 255};

} // namespace tdtest
