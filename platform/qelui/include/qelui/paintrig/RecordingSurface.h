// A surface that draws nothing and remembers every call, so tests (and
// anything that wants to inspect a drawing) can read back what was drawn:
// the calls in order, their coordinates, colours, pens and paths.
#pragma once

#include <vector>

#include "qelui/paintrig/Paintrig.h"

namespace paintrig {

struct DrawCall {
    enum class Kind {
        PushState,
        PopState,
        PaintRect,
        FillPath,
        StrokePath,
        ClipPath,
        Transform,
        DrawString,
        DrawImage,
        TrailingCall,
        DrawImageInRect,
        FillLinearGradient,
    };
    Kind kind = Kind::PushState;
    size_t depth = 0;   // saved states below this call
    Color color;        // PaintRect; the brush of FillPath and DrawString; the pen of StrokePath; a gradient's start
    Color endColor;     // FillLinearGradient
    Point endPoint;     // FillLinearGradient (origin is its start)
    float penWidth = 0; // StrokePath
    Rect rect;          // PaintRect, DrawImageInRect
    std::vector<PathElement> path;            // FillPath, StrokePath, ClipPath
    int32_t fillType = 0;                     // FillPath, ClipPath
    Matrix matrix;                            // Transform
    zereviz::UTF16String text;                // DrawString
    float fontSize = 0;                       // DrawString
    zereviz::UTF16String fontName, fontStyle; // DrawString
    Point origin;                             // DrawString, DrawImage
    int32_t alignment = 0, truncation = 0;
    float truncationWidth = 0;
    int32_t imageWidth = 0, imageHeight = 0; // DrawImage
    float alpha = 0;                         // DrawImage, DrawImageInRect
    // DrawImage, DrawImageInRect: a copy of the pixels, rows top-down at
    // four bytes a pixel, in the image's layout (empty for an image
    // without pixels), so a replay never reads the caller's buffer.
    int32_t imageLayout = 0;
    std::vector<uint8_t> pixels;
    // The policies in force when the call was made.
    int32_t interpolation = 0, antiAlias = 0;
};

class RecordingSurface final : public SurfaceInterface {
public:
    // The clip starts as the surface's bounds.
    explicit RecordingSurface(IntRect bounds = {0, 0, 1 << 16, 1 << 16});

    const std::vector<DrawCall>& GetCalls() const { return mCalls; }
    size_t GetStateDepth() const { return mStates.size() - 1; }
    void ClearCalls() { mCalls.clear(); }

    void PushState() override;
    // Throws std::logic_error when no state was pushed.
    void PopState() override;
    void PaintRect(Color color, const Rect& rect) override;
    void FillPath(const Brush& brush, const Path& path, int32_t fillType) override;
    void StrokePath(const Pen& pen, const Path& path) override;
    // Narrows the clip to the path's bounds.
    void ClipPath(const Path& path, int32_t fillType) override;
    IntRect GetClipBounds() const override;
    // True when the rectangle lies wholly inside the clip.
    bool IsWithinClipBounds(const IntRect& rect) const override;
    void Transform(const Matrix& matrix) override;
    void DrawString(const Brush& brush, const Font& font, const zereviz::UTF16String& text, Point origin,
                    int32_t alignment, int32_t truncation, float truncationWidth) override;
    void DrawImage(const Image& image, Point origin, float alpha) override;
    void DrawImageInRect(const Image& image, const Rect& rect, float opacity) override;
    void FillLinearGradient(const Path& path, Color from, Color to, Point start, Point end) override;
    void SetInterpolationPolicy(int32_t policy) override;
    int32_t GetInterpolationPolicy() const override;
    void SetAntiAliasPolicy(int32_t policy) override;
    int32_t GetAntiAliasPolicy() const override;
    void TrailingCall() override;

    const Matrix& GetMatrix() const { return mStates.back().matrix; }

    // Plays the recorded calls in order into the target, with the policies
    // each was made under; states left pushed by the recording are popped.
    void ReplayTo(SurfaceInterface& target) const;

private:
    struct State {
        IntRect clip;
        Matrix matrix;
        int32_t interpolation = 0;
        int32_t antiAlias = 0;
    };
    DrawCall& Record(DrawCall::Kind kind);

    std::vector<State> mStates;
    std::vector<DrawCall> mCalls;
};

// A drawing object over a new supplier and a new recording surface; the
// surface is handed back through outSurface (not counted) for reading.
Ref<Paintrig> MakeRecordingPaintrig(RecordingSurface** outSurface, IntRect bounds = {0, 0, 1 << 16, 1 << 16});

} // namespace paintrig
