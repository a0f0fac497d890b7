// Drawing a view into a surface that also keeps what each drawn image
// shows (its layout, row bytes and rows top-down), beside the plain
// recording of the calls.
#pragma once

#include <cstdlib>
#include <vector>

#include "qelui/paintrig/RecordingSurface.h"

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
    void FillPath(const paintrig::Brush& b, const paintrig::Path& p, int32_t f) override { mRecording->FillPath(b, p, f); }
    void StrokePath(const paintrig::Pen& pen, const paintrig::Path& p) override { mRecording->StrokePath(pen, p); }
    void ClipPath(const paintrig::Path& p, int32_t f) override { mRecording->ClipPath(p, f); }
    paintrig::IntRect GetClipBounds() const override { return mRecording->GetClipBounds(); }
    bool IsWithinClipBounds(const paintrig::IntRect& r) const override { return mRecording->IsWithinClipBounds(r); }
    void Transform(const paintrig::Matrix& m) override { mRecording->Transform(m); }
    void DrawString(const paintrig::Brush& b, const paintrig::Font& f, const zereviz::UTF16String& t,
                    paintrig::Point o, int32_t a, int32_t tr, float w) override
    {
        mRecording->DrawString(b, f, t, o, a, tr, w);
    }
    void DrawImage(const paintrig::Image& image, paintrig::Point origin, float alpha) override
    {
        DrawnImage d{image.GetWidth(), image.GetHeight(), image.GetRowBytes(), image.GetLayout(), alpha, {}};
        // A row holds |row bytes| (three bytes a pixel for a 24-bit frame).
        const size_t bytes = size_t(std::abs(image.GetRowBytes()));
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            if (const uint8_t* row = image.GetRow(y))
                d.rows.emplace_back(row, row + bytes);
        images.push_back(std::move(d));
        mRecording->DrawImage(image, origin, alpha);
    }
    void DrawImageInRect(const paintrig::Image& i, const paintrig::Rect& r, float o) override
    {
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

} // namespace tdtest
