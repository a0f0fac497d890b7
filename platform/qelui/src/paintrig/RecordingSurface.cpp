#include "qelui/paintrig/RecordingSurface.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace paintrig {
namespace {

IntRect Intersect(const IntRect& a, const IntRect& b)
{
    const int64_t left = std::max<int64_t>(a.left, b.left);
    const int64_t top = std::max<int64_t>(a.top, b.top);
    const int64_t right = std::min<int64_t>(int64_t(a.left) + a.width, int64_t(b.left) + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t(a.top) + a.height, int64_t(b.top) + b.height);
    if (right <= left || bottom <= top)
        return IntRect{int32_t(left), int32_t(top), 0, 0};
    return IntRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

int32_t ClampToInt(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

Matrix Concatenate(const Matrix& m, const Matrix& n)
{
    // Apply n first, then the current matrix m.
    return Matrix{m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,     m.a * n.c + m.c * n.d,
                  m.b * n.c + m.d * n.d, m.a * n.tx + m.c * n.ty + m.tx, m.b * n.tx + m.d * n.ty + m.ty};
}

} // namespace

RecordingSurface::RecordingSurface(IntRect bounds) { mStates.push_back(State{bounds, Matrix{}, 0, 0}); }

DrawCall& RecordingSurface::Record(DrawCall::Kind kind)
{
    DrawCall& call = mCalls.emplace_back();
    call.kind = kind;
    call.depth = GetStateDepth();
    return call;
}

void RecordingSurface::PushState()
{
    Record(DrawCall::Kind::PushState);
    State top = mStates.back();
    mStates.push_back(top);
}

void RecordingSurface::PopState()
{
    if (mStates.size() < 2)
        throw std::logic_error("PopState without PushState");
    mStates.pop_back();
    Record(DrawCall::Kind::PopState);
}

void RecordingSurface::PaintRect(Color color, const Rect& rect)
{
    DrawCall& call = Record(DrawCall::Kind::PaintRect);
    call.color = color;
    call.rect = rect;
}

void RecordingSurface::FillPath(const Brush& brush, const Path& path, int32_t fillType)
{
    DrawCall& call = Record(DrawCall::Kind::FillPath);
    call.color = brush.GetColor();
    call.path = path.GetElements();
    call.fillType = fillType;
}

void RecordingSurface::StrokePath(const Pen& pen, const Path& path)
{
    DrawCall& call = Record(DrawCall::Kind::StrokePath);
    call.color = pen.GetColor();
    call.penWidth = pen.GetWidth();
    call.path = path.GetElements();
}

void RecordingSurface::ClipPath(const Path& path, int32_t fillType)
{
    DrawCall& call = Record(DrawCall::Kind::ClipPath);
    call.path = path.GetElements();
    call.fillType = fillType;
    const Rect b = path.GetBounds();
    const int32_t left = ClampToInt(std::floor(b.left));
    const int32_t top = ClampToInt(std::floor(b.top));
    const int32_t right = ClampToInt(std::ceil(double(b.left) + b.width));
    const int32_t bottom = ClampToInt(std::ceil(double(b.top) + b.height));
    const IntRect pathRect{left, top, ClampToInt(double(right) - left), ClampToInt(double(bottom) - top)};
    mStates.back().clip = Intersect(mStates.back().clip, pathRect);
}

IntRect RecordingSurface::GetClipBounds() const { return mStates.back().clip; }

bool RecordingSurface::IsWithinClipBounds(const IntRect& rect) const
{
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    return Intersect(rect, mStates.back().clip) == rect;
}

void RecordingSurface::Transform(const Matrix& matrix)
{
    Record(DrawCall::Kind::Transform).matrix = matrix;
    mStates.back().matrix = Concatenate(mStates.back().matrix, matrix);
}

void RecordingSurface::DrawString(const Brush& brush, const Font& font, const zereviz::UTF16String& text, Point origin,
                                  int32_t alignment, int32_t truncation, float truncationWidth)
{
    DrawCall& call = Record(DrawCall::Kind::DrawString);
    call.color = brush.GetColor();
    call.fontSize = font.GetSize();
    call.text = text;
    call.origin = origin;
    call.alignment = alignment;
    call.truncation = truncation;
    call.truncationWidth = truncationWidth;
}

void RecordingSurface::DrawImage(const Image& image, Point origin, float alpha)
{
    DrawCall& call = Record(DrawCall::Kind::DrawImage);
    call.imageWidth = image.GetWidth();
    call.imageHeight = image.GetHeight();
    call.origin = origin;
    call.alpha = alpha;
}

void RecordingSurface::DrawImageInRect(const Image& image, const Rect& rect, float opacity)
{
    DrawCall& call = Record(DrawCall::Kind::DrawImageInRect);
    call.imageWidth = image.GetWidth();
    call.imageHeight = image.GetHeight();
    call.rect = rect;
    call.alpha = opacity;
}

void RecordingSurface::FillLinearGradient(const Path& path, Color from, Color to, Point start, Point end)
{
    DrawCall& call = Record(DrawCall::Kind::FillLinearGradient);
    call.path = path.GetElements();
    call.color = from;
    call.endColor = to;
    call.origin = start;
    call.endPoint = end;
}

void RecordingSurface::SetInterpolationPolicy(int32_t policy) { mStates.back().interpolation = policy; }
int32_t RecordingSurface::GetInterpolationPolicy() const { return mStates.back().interpolation; }
void RecordingSurface::SetAntiAliasPolicy(int32_t policy) { mStates.back().antiAlias = policy; }
int32_t RecordingSurface::GetAntiAliasPolicy() const { return mStates.back().antiAlias; }
void RecordingSurface::TrailingCall() { Record(DrawCall::Kind::TrailingCall); }

Ref<Paintrig> MakeRecordingPaintrig(RecordingSurface** outSurface, IntRect bounds)
{
    Ref<RecordingSurface> surface = Make<RecordingSurface>(bounds);
    if (outSurface != nullptr)
        *outSurface = surface.Get();
    return Make<Paintrig>(Make<Supplier>(), Ref<SurfaceInterface>(surface));
}

} // namespace paintrig
