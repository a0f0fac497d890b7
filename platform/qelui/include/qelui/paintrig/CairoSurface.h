// A drawing-layer surface over a Cairo context: what the PNG snapshots and
// the windowed view draw through. The context stays the caller's; the
// surface saves and restores its states and never leaves one pushed.
#pragma once

#include <vector>

#include "qelui/paintrig/Paintrig.h"

struct _cairo;
typedef struct _cairo cairo_t;
struct _cairo_surface;
typedef struct _cairo_surface cairo_surface_t;

namespace paintrig {

// Fill types: 0 the non-zero winding rule, 1 the even-odd rule.
inline constexpr int32_t kFillTypeWinding = 0;
inline constexpr int32_t kFillTypeEvenOdd = 1;
// Interpolation policies for scaled images: 0 good (bilinear), 1 fast
// (nearest pixel), 2 best.
inline constexpr int32_t kInterpolationGood = 0;
inline constexpr int32_t kInterpolationFast = 1;
inline constexpr int32_t kInterpolationBest = 2;
// Anti-alias policies for shapes: 0 on, 1 off.
inline constexpr int32_t kAntiAliasOn = 0;
inline constexpr int32_t kAntiAliasOff = 1;

class CairoSurface final : public SurfaceInterface {
public:
    // Takes a reference on the context; states pushed and not popped are
    // popped when the surface goes.
    explicit CairoSurface(cairo_t* context);
    ~CairoSurface() override;

    cairo_t* GetContext() const { return mContext; }
    size_t GetStateDepth() const { return mStates.size() - 1; }

    void PushState() override;
    // Throws std::logic_error when no state was pushed.
    void PopState() override;
    void PaintRect(Color color, const Rect& rect) override;
    void FillPath(const Brush& brush, const Path& path, int32_t fillType) override;
    void StrokePath(const Pen& pen, const Path& path) override;
    void ClipPath(const Path& path, int32_t fillType) override;
    // The clip's extent in the current coordinates, rounded outwards.
    IntRect GetClipBounds() const override;
    bool IsWithinClipBounds(const IntRect& rect) const override;
    void Transform(const Matrix& matrix) override;
    // The origin is the top of the text at its anchor: the left end, the
    // centre or the right end for alignments 0, 1 and 2. A truncation mode
    // of 0 or more with a width above 0 shortens the text to fit.
    void DrawString(const Brush& brush, const Font& font, const zereviz::UTF16String& text, Point origin,
                    int32_t alignment, int32_t truncation, float truncationWidth) override;
    void DrawImage(const Image& image, Point origin, float alpha) override;
    void DrawImageInRect(const Image& image, const Rect& rect, float opacity) override;
    void FillLinearGradient(const Path& path, Color from, Color to, Point start, Point end) override;
    void SetInterpolationPolicy(int32_t policy) override;
    int32_t GetInterpolationPolicy() const override;
    void SetAntiAliasPolicy(int32_t policy) override;
    int32_t GetAntiAliasPolicy() const override;
    // Flushes the target, so its pixels can be read.
    void TrailingCall() override;

private:
    struct State {
        int32_t interpolation = kInterpolationGood;
        int32_t antiAlias = kAntiAliasOn;
    };
    void SetPath(const Path& path);
    void PaintImage(const Image& image, double x, double y, double scaleX, double scaleY, float opacity,
                    bool clipToImage);

    cairo_t* mContext;
    std::vector<State> mStates;
};

// The image's pixels as a Cairo image surface (premultiplied ARGB32, rows
// top-down as the image's row order says), or null for an image without
// pixels or of a layout this layer does not know. The caller destroys it.
cairo_surface_t* NewCairoImage(const Image& image);

} // namespace paintrig
