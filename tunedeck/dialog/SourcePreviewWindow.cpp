/*
 * Draws the source frame with a crop rectangle over it and turns mouse input on that rectangle
 * into a crop drag. The rectangle is kept in frame pixels; drawing and hit testing map it through
 * the frame-to-view matrix, so zooming leaves it unchanged. A press goes through the hit test to
 * an input capture, which gets the later events, while plain moves only pick the cursor and show
 * the size label. The constraint step is shared with the owner's number fields. The crop setters
 * store and repaint without raising the crop callbacks, which have raise calls of their own.
 */
#include "tunedeck/SourcePreviewWindow.h"

#include <algorithm>
#include <cmath>

#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelui/paintrig/Geometry.h"
#include "qelui/ui/NodeManager.h"
#include "tunedeck/PreviewInputCapture.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

namespace {
constexpr float kMinimumCropSide = 40;
// Edges and corners grip this far outside the rectangle; the move zone
// starts this far inside it (view pixels, whatever the zoom).
constexpr float kGripOutside = 8;
constexpr float kMoveInside = 7;
// Measured from the outer grip corner, so it reaches 16 - 8 = 8 pixels inside the crop, one more
// than where the move zone starts; the move zone therefore has to be tested first.
constexpr float kCornerSquare = 16;
// In view pixels; UI_Draw converts it to frame pixels.
constexpr float kHandleSide = 6;
constexpr float kTiny = 1e-6f;

const paintrig::Color kWhite{1, 1, 1, 1};
const paintrig::Color kLabelGrey{0.5f, 0.5f, 0.5f, 1};

constexpr char kNonInvertableMatrix[] = "$$$/zereviz/geom/matrix/Error/NonInvertableMatrix=Matrix cannot be inverted.";
constexpr int kNonInvertableMatrixID = 40;

float RoundHalfUp(float v) { return std::floor(v + 0.5f); }

// The larger of the two axis distances, so a limit on it describes a square around the point.
float Distance(Point a, Point b) { return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)); }

// The default takes the top-right and bottom-left corners. It would also take none and move, which
// the caller keeps out.
int32_t LibraryCursorOfZone(int32_t zone)
{
    switch (zone) {
    case kCropZone_Top:
    case kCropZone_Bottom: return kCursorScaleVertical;
    case kCropZone_Left:
    case kCropZone_Right: return kCursorScaleHorizontal;
    case kCropZone_TopLeft:
    case kCropZone_BottomRight: return kCursorScaleNW_SE;
    default: return kCursorScaleNE_SW;
    }
}
} // namespace

QVTSourcePreviewWindow::QVTSourcePreviewWindow(qelui::ui::UI_Node* pane,
                                               const boost::shared_ptr<QVT::Transcoder>& transcoder)
    : QVTPreviewWindow(pane, transcoder)
{
}

QVTSourcePreviewWindow::~QVTSourcePreviewWindow() = default;

void QVTSourcePreviewWindow::UI_SizeChanged(const Rect& bounds) { QVTPreviewWindow::UI_SizeChanged(bounds); }

void QVTSourcePreviewWindow::OnFrameLayoutChanged() {}

void QVTSourcePreviewWindow::SetCropEnabled(bool enabled)
{
    mCropEnabled = enabled;
    SetFrameOpacity(enabled ? kCropDimOpacity : 1.0f);
    Repaint();
}

// Takes the rectangle as given, without fitting it to the frame or the proportions. The size text
// is rebuilt here because the label draws a stored string.
void QVTSourcePreviewWindow::SetCropRect(const CropRect& rect)
{
    mCropRect = rect;
    UpdateCropSizeText();
    Repaint();
}

void QVTSourcePreviewWindow::SetCropProportions(CropProportions proportions)
{
    mCropProportions = proportions;
    // With the current rectangle as both old and proposed, no edge counts as moved: for a crop
    // within the frame, a ratio recomputes the width from the height and holds the top-left
    // corner.
    mCropRect = ConstrainCropRect(mCropRect, mCropRect, GetFrameWidth(), GetFrameHeight(), GetPixelAspectNumerator(),
                                  GetPixelAspectDenominator(), mCropProportions);
    UpdateCropSizeText();
    Repaint();
}

void QVTSourcePreviewWindow::SetCropChangingCallback(CropCallback callback, void* context)
{
    mChanging = callback;
    mChangingContext = context;
}

void QVTSourcePreviewWindow::SetCropChangedCallback(CropCallback callback, void* context)
{
    mChanged = callback;
    mChangedContext = context;
}

void QVTSourcePreviewWindow::RaiseCropChanging()
{
    if (mChanging)
        mChanging(&mCropRect, mChangingContext);
}

void QVTSourcePreviewWindow::RaiseCropChanged()
{
    if (mChanged)
        mChanged(&mCropRect, mChangedContext);
}

void QVTSourcePreviewWindow::SetShowCropSize(bool show)
{
    mShowCropSize = show;
    Repaint();
}

void QVTSourcePreviewWindow::UpdateCropSizeText()
{
    using zereviz::utility::NumberToString;
    mCropSizeText = zereviz::config::Localize("$$$/QVTTuneDeck/CropSize=@0 x @1 pixels",
                                              {NumberToString(int64_t(RoundHalfUp(mCropRect.width))),
                                               NumberToString(int64_t(RoundHalfUp(mCropRect.height)))});
}

// Fits a proposed crop to the rules, or returns the old crop when it cannot. Moved edges are found
// by comparing the proposal with the old rectangle o, so a caller must leave the unmoved edges
// exactly equal. The order is minimum side, frame limits, ratio, then the minimum again because
// the ratio can shrink a side.
CropRect QVTSourcePreviewWindow::ConstrainCropRect(const CropRect& o, const CropRect& proposed, float frameWidth,
                                                   float frameHeight, uint32_t n, uint32_t d, CropProportions p)
{
    const float fw = std::trunc(frameWidth), fh = std::trunc(frameHeight);
    float x = proposed.x, y = proposed.y, w = proposed.width, h = proposed.height;
    const float oRight = o.x + o.width, oBottom = o.y + o.height;

    // A side under the minimum keeps the edge opposite the one that moved.
    if (w < kMinimumCropSide) {
        if (x == o.x && x + kMinimumCropSide < fw) {
            w = kMinimumCropSide;
        } else if (x + w == oRight && x + w - kMinimumCropSide > 0) {
            // In a 640 wide frame with a full-width crop, a left edge dragged to 620 proposes x
            // 620 and width 20. The right edge is still 640, so x becomes 600 and the width 40.
            x = x + w - kMinimumCropSide;
            w = kMinimumCropSide;
        } else {
            // Neither edge stayed put, or there is no room for 40 pixels: the whole change is
            // refused, on both axes.
            return o;
        }
    }
    if (h < kMinimumCropSide) {
        if (y == o.y && y + kMinimumCropSide < fh) {
            h = kMinimumCropSide;
        } else if (y + h == oBottom && y + h - kMinimumCropSide > 0) {
            y = y + h - kMinimumCropSide;
            h = kMinimumCropSide;
        } else {
            return o;
        }
    }

    if (x < 0) {
        // The right edge holds: x -10 and width 100 become 0 and 90.
        w = x + w;
        x = 0;
    }
    if (y < 0) {
        h = y + h;
        y = 0;
    }
    if (x + w > fw)
        w = fw - x;
    if (y + h > fh)
        h = fh - y;

    // The ratio in frame pixels that shows as p.first : p.second on screen.
    // A zero pixel aspect (or proportion) has no finite ratio: the step is
    // left out rather than giving the rectangle an infinite or zero side.
    const uint32_t across = uint32_t(p.first) * d, down = uint32_t(p.second) * n;
    if (p != kNoCropProportions && across != 0 && down != 0) {
        const float r = float(across) / float(down);
        // Taken after the clamps, so an edge pushed back to its old place no longer counts as
        // moved.
        const bool leftMoved = x != o.x, topMoved = y != o.y;
        const bool rightMoved = x + w != oRight, bottomMoved = y + h != oBottom;
        // An unchanged width means that the height was dragged, or nothing was, so width follows
        // height. Choosing 16:9 on a full 640 by 480 frame first gives a width of 853.8; the limit
        // below cuts it to 640 and the height becomes 360.5.
        if (w == o.width)
            w = h * r + 0.5f;
        else
            h = w / r + 0.5f;
        // One corner of the old rectangle stays; only the first limit that
        // applies is used.
        if (leftMoved && bottomMoved) {
            if (oRight - w < 0) {
                w = oRight;
                h = w / r + 0.5f;
            } else if (o.y + h > fh) {
                h = fh - o.y;
                w = h * r + 0.5f;
            }
            x = oRight - w;
            y = o.y;
        } else if (rightMoved && topMoved) {
            if (o.x + w > fw) {
                w = fw - o.x;
                h = w / r + 0.5f;
            } else if (oBottom - h < 0) {
                h = oBottom;
                w = h * r + 0.5f;
            }
            x = o.x;
            y = oBottom - h;
        } else if (!leftMoved && !topMoved) {
            // Reached for a right, bottom or bottom-right drag and when nothing moved: the
            // top-left corner holds.
            if (o.x + w > fw) {
                w = fw - o.x;
                h = w / r + 0.5f;
            } else if (o.y + h > fh) {
                h = fh - o.y;
                w = h * r + 0.5f;
            }
            x = o.x;
            y = o.y;
        } else {
            // Left, top and top-left drags end here: the bottom-right corner holds.
            if (oRight - w < 0) {
                w = oRight;
                h = w / r + 0.5f;
            } else if (oBottom - h < 0) {
                h = oBottom;
                w = h * r + 0.5f;
            }
            x = oRight - w;
            y = oBottom - h;
        }
    }

    if (w < kMinimumCropSide || h < kMinimumCropSide)
        return o;
    // Edges are rounded, not sizes, so both land on whole pixels: x 10.4 with width 50.4 gives 10
    // and 61, hence a width of 51.
    const float left = RoundHalfUp(x), top = RoundHalfUp(y);
    const float right = RoundHalfUp(x + w), bottom = RoundHalfUp(y + h);
    return CropRect{left, top, right - left, bottom - top};
}

// Tells which part of the crop lies under a point in view coordinates. Callers may use viewToFrame
// only when a zone is returned, as the early exits leave it unset. With a crop shown from
// (100,100) to (300,200), (105,105) is the top-left corner, (104,150) the left edge and (150,150)
// a move.
int32_t QVTSourcePreviewWindow::HitTestCrop(Point point, Matrix& viewToFrame)
{
    const Rect& display = GetDisplayRect();
    if (std::fabs(display.width) < kTiny || std::fabs(display.height) < kTiny)
        return kCropZone_None;
    Matrix frameToView;
    if (!GetFrameToViewMatrix(frameToView))
        return kCropZone_None;
    const Point tl = paintrig::Apply(frameToView, {mCropRect.x, mCropRect.y});
    const Point br = paintrig::Apply(frameToView, {mCropRect.x + mCropRect.width, mCropRect.y + mCropRect.height});
    const float X = tl.x, Y = tl.y, W = br.x - tl.x, H = br.y - tl.y;
    const float px = point.x, py = point.y;
    if (px < X - kGripOutside || px >= X + W + kGripOutside || py < Y - kGripOutside || py >= Y + H + kGripOutside)
        return kCropZone_None;
    const auto inverse = paintrig::Inverse(frameToView);
    if (!inverse)
        zereviz::config::ThrowError(kNonInvertableMatrix, 1, zereviz::config::kUtilityErrorPackage,
                                    kNonInvertableMatrixID);
    viewToFrame = *inverse;

    if (X + kMoveInside <= px && px < X + W - kMoveInside && Y + kMoveInside <= py && py < Y + H - kMoveInside)
        return kCropZone_Move;
    const float l = X - kGripOutside, t = Y - kGripOutside, r = X + W + kGripOutside, b = Y + H + kGripOutside;
    // Corners come before edges, because the edge bands run through the corner squares and would
    // take them.
    if (Distance(point, {l, t}) < kCornerSquare)
        return kCropZone_TopLeft;
    if (Distance(point, {r, t}) < kCornerSquare)
        return kCropZone_TopRight;
    if (Distance(point, {l, b}) < kCornerSquare)
        return kCropZone_BottomLeft;
    if (Distance(point, {r, b}) < kCornerSquare)
        return kCropZone_BottomRight;
    // A point that gets here is at most 15 pixels from some outer edge, the 8 of the grip plus the
    // 7 up to the move zone, so one of these four tests matches.
    if (std::fabs(px - l) < kCornerSquare)
        return kCropZone_Left;
    if (std::fabs(py - t) < kCornerSquare)
        return kCropZone_Top;
    if (std::fabs(r - px) < kCornerSquare)
        return kCropZone_Right;
    if (std::fabs(b - py) < kCornerSquare)
        return kCropZone_Bottom;
    return kCropZone_None;
}

// The range test relies on the edge and corner zones being numbered between kCropZone_Left and
// kCropZone_BottomRight. The pressed flag matters for the move zone only.
void QVTSourcePreviewWindow::SetCropCursor(int32_t zone, bool pressed)
{
    qelui::utility::OS_ResourceManager* toolkit = qelui::ui::UI_NodeManager::Get(false)->GetResourceManager();
    if (zone == kCropZone_Move) {
        toolkit->DisplayCursor(pressed ? qelui::ui::kCursorGrip : qelui::ui::kCursorHand);
    } else if (zone >= kCropZone_Left && zone <= kCropZone_BottomRight) {
        // Outside an acquired period the library has no cursors: the arrow.
        if (qelui::utility::OS_ResourceManager* library = GetModuleResourceManager())
            library->DisplayCursor(LibraryCursorOfZone(zone));
        else
            toolkit->DisplayCursor(qelui::ui::kCursorArrow);
    } else {
        toolkit->DisplayCursor(qelui::ui::kCursorArrow);
    }
}

// Starts a drag. The matrix and zone found at the press are set on the capture before it is moved
// into the manager; a press outside the grips starts nothing.
void QVTSourcePreviewWindow::OnCropMouseDown(const qelui::ui::MouseEvent& event)
{
    Matrix viewToFrame;
    const int32_t zone = HitTestCrop(event.GetPosition(), viewToFrame);
    if (zone == kCropZone_None)
        return;
    SetCropCursor(zone, true);
    // The capture gets every later event in the window's coordinates; its
    // press is given the same way.
    qelui::ui::MouseEvent press = event;
    press.SetPosition(UI_LocalToGlobalF(event.GetPosition()));
    auto capture = std::make_unique<PreviewInputCapture>(qelui::ui::NodeRef<QVTSourcePreviewWindow>(this), press);
    capture->SetViewToFrameMatrix(viewToFrame);
    capture->SetZone(zone);
    qelui::ui::UI_NodeManager::Get(false)->BeginInputCapture(std::move(capture));
}

void QVTSourcePreviewWindow::OnCropMouseMove(const qelui::ui::MouseEvent& event)
{
    Matrix viewToFrame;
    mMouse = event.GetPosition();
    const int32_t zone = HitTestCrop(event.GetPosition(), viewToFrame);
    SetCropCursor(zone, false);
    if (zone != kCropZone_None) {
        mShowCropSize = true;
        Repaint();
    } else {
        // Only a label that was visible needs wiping, so moves off the crop do not ask for a
        // repaint each time.
        if (mShowCropSize)
            Repaint();
        mShowCropSize = false;
    }
}

bool QVTSourcePreviewWindow::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    using qelui::ui::MouseAction;
    if (mCropEnabled) {
        if (event.IsAction(MouseAction::Press) && event.GetButton() == 1) {
            OnCropMouseDown(event);
        } else if (event.IsAction(MouseAction::Move) || event.IsAction(MouseAction::Drag)) {
            OnCropMouseMove(event);
        } else if (event.IsAction(MouseAction::Leave)) {
            mShowCropSize = false;
            Repaint();
        }
    }
    // The base class gets the event whether or not the crop code acted on it.
    return QVTPreviewWindow::UI_DoMouseEvent(target, event);
}

bool QVTSourcePreviewWindow::UI_DoCursor(Point local)
{
    if (mCropEnabled && paintrig::Contains(GetViewableRect(), local)) {
        Matrix viewToFrame;
        SetCropCursor(HitTestCrop(local, viewToFrame), false);
        return true;
    }
    return QVTPreviewWindow::UI_DoCursor(local);
}

void QVTSourcePreviewWindow::DrawCropHandle(paintrig::Paintrig& draw, Point corner, float side)
{
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const paintrig::Ref<paintrig::Path> path = supplier.NewPath();
    path->AddRect(Rect{corner.x - side / 2, corner.y - side / 2, side, side});
    draw.GetSurface()->FillPath(*supplier.NewBrush(kWhite), *path, 0);
}

void QVTSourcePreviewWindow::DrawCropSizeLabel(paintrig::Paintrig& draw)
{
    paintrig::SurfaceInterface* s = draw.GetSurface();
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const paintrig::FontP font = supplier.NewDefaultFont(11);
    const Rect r = GetViewableRect();
    // Eight pixels before the text and five after it; the height adds three above and three below.
    const float bw = std::ceil(font->GetTextWidth(mCropSizeText)) + 13;
    const float bh = font->GetAscent() + 6 + font->GetDescent();
    float x = mMouse.x, y = mMouse.y;
    // Pulls the box back inside: at x 350, a box 120 wide in an area 400 wide moves to 280. The
    // left and top limits come last, so a box too large for the area shows its start.
    if (x + bw >= r.width)
        x -= x + bw - r.width;
    if (y + bh >= r.height)
        y -= y + bh - r.height;
    x = std::max(x, r.left);
    y = std::max(y, r.top);
    const paintrig::Ref<paintrig::Path> path = supplier.NewPath();
    path->AddRoundedRect(Rect{x, y, bw, bh}, 3);
    s->FillPath(*supplier.NewBrush(kWhite), *path, 0);
    // The toolkit's text origin is the top of the line: ascent + 3 below the
    // box's top is the baseline.
    s->DrawString(*supplier.NewBrush(kLabelGrey), *font, mCropSizeText, Point{x + 8, y + 3},
                  qelui::controls::kAlignLeft, -1, 0);
}

// Layers go on in a fixed order: what the base class draws, the handles and the bright crop area,
// the outline, captions, pending indicator and size label. Each PushState needs its PopState,
// because the clip and transform set between them must not reach later drawing.
void QVTSourcePreviewWindow::UI_Draw(paintrig::Paintrig& draw)
{
    if (!UI_IsShown())
        return;
    QVTPreviewWindow::UI_Draw(draw);
    paintrig::SurfaceInterface* s = draw.GetSurface();
    const Rect viewable = GetViewableRect();
    s->PushState();
    UI_ClipToRect(draw, viewable);
    if (mCropEnabled) {
        Matrix frameToView;
        bool placed = false;
        s->PushState();
        qelui::ui::UI_TransformSubView* content = GetContentView();
        const Matrix contentToView = content->UI_GetSelfToSpecificParentMatrix(this);
        const Rect c = content->UI_GetLocalRectF(false);
        const Rect whole{std::floor(c.left), std::floor(c.top), std::ceil(c.left + c.width) - std::floor(c.left),
                         std::ceil(c.top + c.height) - std::floor(c.top)};
        if (contentToView.a > kTiny && contentToView.d > kTiny &&
            !paintrig::IsEmpty(paintrig::Intersect(paintrig::MapRect(contentToView, whole), viewable)) &&
            GetFrameToViewMatrix(frameToView)) {
            placed = true;
            s->Transform(frameToView);
            // Drawn under the frame transform, so the 6 view pixels are divided by the zoom: a 640
            // wide frame shown 320 wide needs 12 frame pixels.
            const float side = kHandleSide / (GetDisplayRect().width / GetFrameWidth());
            const float l = mCropRect.x, t = mCropRect.y;
            const float rr = mCropRect.x + mCropRect.width, b = mCropRect.y + mCropRect.height;
            for (Point corner : {Point{l, t}, Point{rr, t}, Point{l, b}, Point{rr, b}})
                DrawCropHandle(draw, corner, side);
            // The handles had to be filled first, as this clip would leave only the quarter of
            // each that lies inside the crop. The image painted next covers that quarter.
            UI_ClipToRect(draw, Rect{mCropRect.x, mCropRect.y, mCropRect.width, mCropRect.height});
            if (paintrig::ImageP image = MakeFrameImage(*draw.GetSupplier()))
                s->DrawImageInRect(*image, FrameImageRect(*image), 1.0f);
        }
        s->PopState();
        if (placed) {
            const Point tl = paintrig::Apply(frameToView, {mCropRect.x, mCropRect.y});
            const Point br =
                paintrig::Apply(frameToView, {mCropRect.x + mCropRect.width, mCropRect.y + mCropRect.height});
            // Back in view coordinates, so the pen stays one pixel wide at any zoom. Edges are
            // rounded outwards, then moved half a pixel in to put the line on pixel centres: 10.3
            // to 50.2 gives a stroke from 10.5 to 50.5.
            const float left = std::floor(tl.x), top = std::floor(tl.y);
            const float right = std::ceil(br.x), bottom = std::ceil(br.y);
            const paintrig::Supplier& supplier = *draw.GetSupplier();
            const paintrig::Ref<paintrig::Path> outline = supplier.NewPath();
            outline->AddRect(Rect{left + 0.5f, top + 0.5f, right - left - 1, bottom - top - 1});
            s->StrokePath(*supplier.NewPen(kWhite, 1), *outline);
        }
    }
    DrawCaptions(draw);
    if (IsFrameOverdue())
        DrawPendingIndicator(draw);
    if (mShowCropSize && mCropEnabled)
        DrawCropSizeLabel(draw);
    s->PopState();
}

} // namespace QVTUI
