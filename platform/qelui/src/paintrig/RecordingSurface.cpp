/*
 * Implements a drawing surface that draws nothing and stores each operation as a DrawCall holding
 * copies of its inputs. A stack of states tracks clip, matrix and policies, so queries get answers
 * during recording and each entry notes the policies in force. ReplayTo later walks the entries in
 * order, rebuilds the brushes, paths, fonts and images they need, and issues the same operations
 * on another surface. MakeRecordingPaintrig wraps a new recording surface in a drawing object.
 */
#include "qelui/paintrig/RecordingSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace paintrig {
namespace {

IntRect Intersect(const IntRect& a, const IntRect& b)
{
    // Edges are computed in 64 bits because left plus width can exceed the 32-bit range. The final
    // width is never more than either input's, so it fits again.
    const int64_t left = std::max<int64_t>(a.left, b.left);
    const int64_t top = std::max<int64_t>(a.top, b.top);
    const int64_t right = std::min<int64_t>(int64_t(a.left) + a.width, int64_t(b.left) + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t(a.top) + a.height, int64_t(b.top) + b.height);
    // Rectangles that only touch count as disjoint. The empty result keeps the larger left and
    // top: {0, 0, 10, 10} with {20, 0, 5, 5} gives {20, 0, 0, 0}.
    if (right <= left || bottom <= top)
        return IntRect{int32_t(left), int32_t(top), 0, 0};
    return IntRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

int32_t ClampToInt(double v)
{
    // Only NaN differs from itself. Converting NaN or an out-of-range double to an integer is
    // undefined, so NaN becomes 0 and the rest is clamped first, for example 3e9 to 2147483647.
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The order matters: with m scaling by 2 and n moving by (5, 0), tx is 2 * 5 = 10; the other way
// round it would be 5.
Matrix Concatenate(const Matrix& m, const Matrix& n)
{
    // Apply n first, then the current matrix m.
    return Matrix{m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,          m.a * n.c + m.c * n.d,
                  m.b * n.c + m.d * n.d, m.a * n.tx + m.c * n.ty + m.tx, m.b * n.tx + m.d * n.ty + m.ty};
}

// Copies the rows without padding, so the entry no longer needs the image. A width of 3 with
// 16-byte rows is stored as 12 bytes per row. Images that fail the checks leave pixels empty, with
// the layout still recorded.
void CopyPixels(const Image& image, DrawCall& call)
{
    call.imageLayout = image.GetLayout();
    const int32_t w = image.GetWidth(), h = image.GetHeight();
    if (w <= 0 || h <= 0 || image.GetPixels() == nullptr || BytesPerPixel(image.GetLayout()) != 4 ||
        std::abs(int64_t(image.GetRowBytes())) < int64_t(w) * 4)
        return;
    const size_t rowSize = size_t(w) * 4;
    call.pixels.resize(rowSize * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(call.pixels.data() + rowSize * size_t(y), image.GetRow(y), rowSize);
}

// Rebuilds a path through its public methods. AddRoundedRect clamps the radius again, which leaves
// an already clamped value unchanged.
Ref<Path> PathOf(const std::vector<PathElement>& elements)
{
    Ref<Path> path = Make<Path>();
    for (const PathElement& e : elements) {
        switch (e.kind) {
        case PathElement::Kind::MoveTo: path->MoveTo(e.points[0]); break;
        case PathElement::Kind::LineTo: path->LineTo(e.points[0]); break;
        case PathElement::Kind::BezierTo: path->BezierTo(e.points[0], e.points[1], e.points[2]); break;
        case PathElement::Kind::AddRect: path->AddRect(e.rect); break;
        case PathElement::Kind::AddArc: path->AddArc(e.points[0], e.radius, e.startAngle, e.sweepAngle); break;
        case PathElement::Kind::Close: path->Close(); break;
        case PathElement::Kind::AddRoundedRect: path->AddRoundedRect(e.rect, e.radius); break;
        }
    }
    return path;
}

} // namespace

// The stack starts with one state and PopState never removes it, so mStates.back() is valid
// throughout the class.
RecordingSurface::RecordingSurface(IntRect bounds) { mStates.push_back(State{bounds, Matrix{}, 0, 0}); }

// Callers fill the returned entry at once, before anything else is recorded, since adding an entry
// may move the earlier ones.
DrawCall& RecordingSurface::Record(DrawCall::Kind kind)
{
    DrawCall& call = mCalls.emplace_back();
    call.kind = kind;
    call.depth = GetStateDepth();
    call.interpolation = mStates.back().interpolation;
    call.antiAlias = mStates.back().antiAlias;
    return call;
}

void RecordingSurface::PushState()
{
    // Recorded before the push, while PopState records after its pop, so both entries carry the
    // outer state's policies.
    Record(DrawCall::Kind::PushState);
    State top = mStates.back();
    mStates.push_back(top);
}

void RecordingSurface::PopState()
{
    // Throws before anything changes, so an unmatched pop leaves neither an entry nor a different
    // state.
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
    // The elements are copied, so later changes to the caller's path do not alter the recording.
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
    // The tracked clip is a rectangle, so the path counts by its bounds, while the entry keeps the
    // exact outline. An empty path has zero bounds and leaves an empty clip.
    const Rect b = path.GetBounds();
    const int32_t left = ClampToInt(std::floor(b.left));
    const int32_t top = ClampToInt(std::floor(b.top));
    // Edges round outwards so that partly covered pixels stay inside. A left of 1.2 and a width of
    // 3.5 give 1 and 5, so the width becomes 4.
    const int32_t right = ClampToInt(std::ceil(double(b.left) + b.width));
    const int32_t bottom = ClampToInt(std::ceil(double(b.top) + b.height));
    // The difference between two 32-bit edges can exceed 32 bits, so it is taken in double and
    // clamped.
    const IntRect pathRect{left, top, ClampToInt(double(right) - left), ClampToInt(double(bottom) - top)};
    mStates.back().clip = Intersect(mStates.back().clip, pathRect);
}

IntRect RecordingSurface::GetClipBounds() const { return mStates.back().clip; }

bool RecordingSurface::IsWithinClipBounds(const IntRect& rect) const
{
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    // A rectangle lies inside the clip if intersecting leaves it unchanged. Against {0, 0, 10,
    // 10}, {8, 8, 5, 5} shrinks to {8, 8, 2, 2} and is refused.
    return Intersect(rect, mStates.back().clip) == rect;
}

void RecordingSurface::Transform(const Matrix& matrix)
{
    // The entry holds the matrix as passed, not the combined one, because the replay target does
    // its own combining.
    Record(DrawCall::Kind::Transform).matrix = matrix;
    mStates.back().matrix = Concatenate(mStates.back().matrix, matrix);
}

void RecordingSurface::DrawString(const Brush& brush, const Font& font, const zereviz::UTF16String& text, Point origin,
                                  int32_t alignment, int32_t truncation, float truncationWidth)
{
    DrawCall& call = Record(DrawCall::Kind::DrawString);
    call.color = brush.GetColor();
    call.fontSize = font.GetSize();
    call.fontName = font.GetName();
    call.fontStyle = font.GetStyle();
    call.text = text;
    call.origin = origin;
    call.alignment = alignment;
    call.truncation = truncation;
    call.truncationWidth = truncationWidth;
}

void RecordingSurface::DrawImage(const Image& image, Point origin, float alpha)
{
    DrawCall& call = Record(DrawCall::Kind::DrawImage);
    // The size is recorded even when CopyPixels takes no pixels, so replay still issues the call
    // with the right dimensions.
    call.imageWidth = image.GetWidth();
    call.imageHeight = image.GetHeight();
    CopyPixels(image, call);
    call.origin = origin;
    call.alpha = alpha;
}

void RecordingSurface::DrawImageInRect(const Image& image, const Rect& rect, float opacity)
{
    DrawCall& call = Record(DrawCall::Kind::DrawImageInRect);
    call.imageWidth = image.GetWidth();
    call.imageHeight = image.GetHeight();
    CopyPixels(image, call);
    call.rect = rect;
    call.alpha = opacity;
}

void RecordingSurface::FillLinearGradient(const Path& path, Color from, Color to, Point start, Point end)
{
    DrawCall& call = Record(DrawCall::Kind::FillLinearGradient);
    call.path = path.GetElements();
    // The gradient shares fields with other kinds: color and origin hold its start, endColor and
    // endPoint its end.
    call.color = from;
    call.endColor = to;
    call.origin = start;
    call.endPoint = end;
}

// Setting a policy adds no entry. The value reaches the recording through the next Record call,
// and popping the state brings the former value back.
void RecordingSurface::SetInterpolationPolicy(int32_t policy) { mStates.back().interpolation = policy; }
int32_t RecordingSurface::GetInterpolationPolicy() const { return mStates.back().interpolation; }
void RecordingSurface::SetAntiAliasPolicy(int32_t policy) { mStates.back().antiAlias = policy; }
int32_t RecordingSurface::GetAntiAliasPolicy() const { return mStates.back().antiAlias; }
void RecordingSurface::TrailingCall() { Record(DrawCall::Kind::TrailingCall); }

// The target must not be this same surface, since its calls would add to the list being walked.
// Clips, transforms and policies applied outside any recorded push are not undone here, so a
// caller who wants them undone must save and restore around the replay.
void RecordingSurface::ReplayTo(SurfaceInterface& target) const
{
    size_t pushed = 0;
    for (const DrawCall& call : mCalls) {
        if (call.kind != DrawCall::Kind::PushState && call.kind != DrawCall::Kind::PopState) {
            // Compared with the target's present value rather than the last one sent, because a
            // pop on the target may have changed it.
            if (target.GetInterpolationPolicy() != call.interpolation)
                target.SetInterpolationPolicy(call.interpolation);
            if (target.GetAntiAliasPolicy() != call.antiAlias)
                target.SetAntiAliasPolicy(call.antiAlias);
        }
        switch (call.kind) {
        case DrawCall::Kind::PushState:
            target.PushState();
            ++pushed;
            break;
        case DrawCall::Kind::PopState:
            // A recording cleared mid-drawing may hold pops of states it
            // never saw pushed; the target's own states stay untouched.
            if (pushed > 0) {
                target.PopState();
                --pushed;
            }
            break;
        case DrawCall::Kind::PaintRect: target.PaintRect(call.color, call.rect); break;
        case DrawCall::Kind::FillPath: target.FillPath(Brush(call.color), *PathOf(call.path), call.fillType); break;
        case DrawCall::Kind::StrokePath: target.StrokePath(Pen(call.color, call.penWidth), *PathOf(call.path)); break;
        case DrawCall::Kind::ClipPath: target.ClipPath(*PathOf(call.path), call.fillType); break;
        case DrawCall::Kind::Transform: target.Transform(call.matrix); break;
        case DrawCall::Kind::DrawString: {
            Font font(call.fontName, call.fontSize, call.fontStyle);
            target.DrawString(Brush(call.color), font, call.text, call.origin, call.alignment, call.truncation,
                              call.truncationWidth);
            break;
        }
        case DrawCall::Kind::DrawImage:
        case DrawCall::Kind::DrawImageInRect: {
            // The row length is width times 4 to match the packing in CopyPixels. With no stored
            // pixels the image gets its size and a null pointer.
            Image image(call.imageWidth, call.imageHeight, call.imageWidth * 4, call.imageLayout,
                        call.pixels.empty() ? nullptr : call.pixels.data());
            if (call.kind == DrawCall::Kind::DrawImage)
                target.DrawImage(image, call.origin, call.alpha);
            else
                target.DrawImageInRect(image, call.rect, call.alpha);
            break;
        }
        case DrawCall::Kind::FillLinearGradient:
            target.FillLinearGradient(*PathOf(call.path), call.color, call.endColor, call.origin, call.endPoint);
            break;
        case DrawCall::Kind::TrailingCall: target.TrailingCall(); break;
        }
    }
    // Pops what the recording left open, so the target ends at the state depth it started with.
    // For pop, push, push, pop the first pop is skipped and one is made here.
    for (; pushed > 0; --pushed)
        target.PopState();
}

Ref<Paintrig> MakeRecordingPaintrig(RecordingSurface** outSurface, IntRect bounds)
{
    Ref<RecordingSurface> surface = Make<RecordingSurface>(bounds);
    // A borrowed pointer with no reference added; the drawing object returned below is what keeps
    // the surface alive.
    if (outSurface != nullptr)
        *outSurface = surface.Get();
    return Make<Paintrig>(Make<Supplier>(), Ref<SurfaceInterface>(surface));
}

} // namespace paintrig
