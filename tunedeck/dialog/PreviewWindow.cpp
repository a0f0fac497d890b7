/*
 * Shows one picture frame inside a scrolling view, either fitted to the view or at a fixed zoom,
 * with captions along the bottom and a notice when a requested frame is late. The frame size and
 * bits per pixel decide the size of an owned pixel buffer; SetFrameData copies rows into it and
 * UI_Draw wraps it in an image. LayoutFrame turns frame size, pixel aspect, zoom and view size
 * into a display size and a scrollable content area, from which the drawing matrix is derived. The
 * request calls work beside this: a pending time and a timer together decide whether the late
 * notice is drawn.
 */
#include "tunedeck/PreviewWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "qelcore/Localizer.h"
#include "qelui/paintrig/Geometry.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/Window.h"

namespace QVTUI {

namespace {
// Kept free on each of the four sides when the frame is fitted to the view.
constexpr float kLayoutMargin = 25;
// Added to the display size to get the content size. The frame is centred in the content, so a
// frame larger than the view has about 20 on each side when scrolled to its edge.
constexpr float kContentSlack = 40;
constexpr double kPendingSeconds = 1.0;
// Scales and display sizes at or below this count as zero, so a collapsed view or an empty layout
// draws no frame.
constexpr float kTiny = 1e-6f;

const paintrig::Color kBackground{75.0f / 255, 75.0f / 255, 75.0f / 255, 1};
const paintrig::Color kCaptionGrey{176.0f / 255, 176.0f / 255, 176.0f / 255, 1};
const paintrig::Color kBlack{0, 0, 0, 1};
const paintrig::Color kWhite{1, 1, 1, 1};

// Frame sizes are whole pixels for the buffer.
uint64_t Whole(float v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }
} // namespace

QVTPreviewWindow::QVTPreviewWindow(qelui::ui::UI_Node*, const boost::shared_ptr<QVT::Transcoder>&)
    : UI_ScrollView(qelui::controls::kScrollVertical)
{
    SetWantsKeyboardFocus(true);
    AllocateFrameBuffer();
}

QVTPreviewWindow::~QVTPreviewWindow()
{
    // Takes back a timer that BeginFrameRequest installed and that has not fired yet; -1 means
    // none is running.
    if (mPendingTimer != -1)
        UI_RemoveTimer(mPendingTimer);
}

void QVTPreviewWindow::OnAttached() {}

// Called at the very end of LayoutFrame, after the content rectangle and scroll view are updated.
// When LayoutFrame returns early this is not reached.
void QVTPreviewWindow::OnFrameLayoutChanged() {}

// Rounds the bits of a row up to whole bytes, then up to a multiple of 4. A width of 101 at 24
// bits is 2424 bits, so 303 bytes, so 304 per row. AllocateFrameBuffer, SetFrameData and
// MakeFrameImage all take the row length from here, which keeps writing and reading of the buffer
// in step.
uint32_t QVTPreviewWindow::GetRowBytes() const
{
    const uint64_t bytes = (Whole(mFrameWidth) * mBitsPerPixel + 7) / 8;
    return static_cast<uint32_t>(std::min<uint64_t>((bytes + 3) & ~uint64_t(3), std::numeric_limits<uint32_t>::max()));
}

Rect QVTPreviewWindow::GetViewableRect() const { return UI_GetLocalRectF(false); }

void QVTPreviewWindow::Repaint() { UI_Invalidate(nullptr, 0); }

int32_t QVTPreviewWindow::SetZoomLevel(uint32_t level)
{
    // Zoom factors in ten-thousandths, indexed by level: level 5 is 10000, one view unit per frame
    // pixel, and level 2 is 40000, four times that size.
    static constexpr double kZooms[] = {0, 80000, 40000, 20000, 15000, 10000, 7500, 5000, 2500, 1000};
    mFit = false;
    mZoomLevel = level;
    if (level == kZoomLevelFit)
        mFit = true;
    else if (level < std::size(kZooms))
        mZoom = kZooms[level];
    // Levels past the table leave fit off and the zoom as it was.
    LayoutFrame();
    Repaint();
    return 1;
}

int32_t QVTPreviewWindow::SetFrameSize(float width, float height)
{
    // An unchanged size keeps the buffer and the picture in it. A changed size replaces the buffer
    // with a zeroed one, so the old picture is gone until the next SetFrameData.
    if (width != mFrameWidth || height != mFrameHeight) {
        mFrameWidth = width;
        mFrameHeight = height;
        LayoutFrame();
        AllocateFrameBuffer();
    }
    return 1;
}

int32_t QVTPreviewWindow::SetPixelAspectRatio(uint32_t numerator, uint32_t denominator)
{
    if (numerator != mPixelAspectNum || denominator != mPixelAspectDen) {
        mPixelAspectNum = numerator;
        mPixelAspectDen = denominator;
        LayoutFrame();
    }
    return 1;
}

int32_t QVTPreviewWindow::SetBitsPerPixel(uint32_t bits)
{
    // Reallocates even when the value is the same, so each call drops the current picture.
    mBitsPerPixel = bits;
    AllocateFrameBuffer();
    return 1;
}

void QVTPreviewWindow::SetAspectMode(int32_t mode)
{
    mAspectMode = mode;
    LayoutFrame();
    Repaint();
}

void QVTPreviewWindow::AllocateFrameBuffer()
{
    // Frees the old buffer before the new one is made and leaves null and 0 behind on the early
    // returns below. SetFrameData and MakeFrameImage take a null buffer as having no frame to fill
    // or show.
    mFrameBuffer.reset();
    mFrameBufferSize = 0;
    if (mBitsPerPixel == 0)
        return;
    const uint64_t size = uint64_t(GetRowBytes()) * Whole(mFrameHeight);
    // A size the 32-bit byte count cannot hold gets no buffer: frames are refused.
    if (size == 0 || size > std::numeric_limits<uint32_t>::max())
        return;
    mFrameBufferSize = static_cast<uint32_t>(size);
    mFrameBuffer.reset(new uint8_t[mFrameBufferSize]());
}

// Copies as many whole rows as the caller's bytes, the frame height and the buffer allow, and
// returns 1, or 0 when there is nothing to copy or nowhere to put it. Rows beyond those supplied
// keep their earlier content.
int32_t QVTPreviewWindow::SetFrameData(const void* pixels, int32_t stride, uint64_t byteCount, Kvx::PixelFormat format)
{
    if (pixels == nullptr || stride == 0 || byteCount == 0 || !mFrameBuffer)
        return 0;
    // Widened to 64 bits first, because the most negative 32-bit stride has no positive
    // counterpart in 32 bits.
    const uint64_t absStride = static_cast<uint64_t>(std::llabs(int64_t(stride)));
    const uint32_t rowBytes = GetRowBytes();
    uint64_t rows = byteCount / absStride;
    if (static_cast<double>(rows) > static_cast<double>(mFrameHeight))
        rows = static_cast<uint64_t>(std::ceil(mFrameHeight));
    // Never past the buffer, whatever the height's fraction.
    rows = std::min<uint64_t>(rows, mFrameBufferSize / rowBytes);
    // The shorter of the two row lengths: padding in a longer source row is dropped, and a shorter
    // source row leaves the rest of the buffer row as it was.
    const size_t copy = static_cast<size_t>(std::min<uint64_t>(absStride, rowBytes));
    uint8_t* to = mFrameBuffer.get();
    const auto* from = static_cast<const uint8_t*>(pixels);
    for (uint64_t i = 0; i < rows; ++i) {
        std::memcpy(to, from, copy);
        to += rowBytes;
        // A negative stride walks backwards through the caller's memory.
        if (i + 1 < rows)
            from += stride;
    }
    // The sign of the stride also carries the orientation: data with a positive stride is taken as
    // starting with the bottom line. MakeFrameImage turns it over when the image is made, so the
    // rows are stored here in the order read.
    mBottomUp = stride >= 0;
    mImageFormat = format == Kvx::kPixelFormat_ARGB_4444_8u ? kFrameImageARGB : kFrameImageBGRA;
    Repaint();
    return 1;
}

void QVTPreviewWindow::BeginFrameRequest(qelmediatypes::TickTime time)
{
    // One timer serves a run of requests. A newer request while one is pending only replaces the
    // awaited time, so steady scrubbing does not keep pushing the notice back, and a request that
    // is already overdue stays so until its frame arrives.
    if (mPendingTimer == -1 && mPendingTime == qelmediatypes::kTime_Invalid &&
        dynamic_cast<qelui::ui::OS_Window*>(UI_GetRootNode()) != nullptr) {
        mPendingTimer = qelui::ui::UI_NodeManager::Get(false)->GetUniqueTimerID();
        UI_InstallTimer(kPendingSeconds, mPendingTimer);
    }
    mPendingTime = time;
}

void QVTPreviewWindow::EndFrameRequest(qelmediatypes::TickTime time)
{
    // Only the end of the latest request counts: after requests for A and then B, ending A changes
    // nothing. The timer is left running; if it fires with no request pending, it causes a repaint
    // without the notice.
    if (mPendingTime == time)
        mPendingTime = qelmediatypes::kTime_Invalid;
}

bool QVTPreviewWindow::IsFrameOverdue() const
{
    // There is no stored flag: a request is overdue when it is still pending and its timer no
    // longer runs.
    return mPendingTime != qelmediatypes::kTime_Invalid && mPendingTimer == -1;
}

bool QVTPreviewWindow::UI_DoTimerNotify(int32_t timerID)
{
    // The second test matters when no timer runs, since an ID of -1 would otherwise match.
    if (timerID != mPendingTimer || mPendingTimer == -1)
        return false;
    UI_RemoveTimer(mPendingTimer);
    // Has to be reset before the repaint, because IsFrameOverdue reads -1 as time elapsed.
    mPendingTimer = -1;
    Repaint();
    return true;
}

// Computes the display size, then the content rectangle. A zero in the pixel aspect, outside
// square mode, keeps the previous layout; a view too small for the margins or a frame without size
// leaves the display size at zero, which stops GetFrameToViewMatrix and so the drawing of the
// frame.
void QVTPreviewWindow::LayoutFrame()
{
    double num = mPixelAspectNum, den = mPixelAspectDen;
    if (mAspectMode == kAspectModeSquarePixels)
        num = den = 1;
    else if (mPixelAspectNum == 0 || mPixelAspectDen == 0)
        return;
    mDisplay = Rect{};
    const Rect v = GetViewableRect();
    const Rect a{kLayoutMargin, kLayoutMargin, v.width - 2 * kLayoutMargin, v.height - 2 * kLayoutMargin};
    if (a.width <= 0 || a.height <= 0)
        return;
    const double w = mFrameWidth, h = mFrameHeight;
    // A frame without size has nothing to show.
    if (w <= 0 || h <= 0)
        return;
    // Tries the full width first and falls back to the full height. With a 1440 by 1080 frame,
    // pixel aspect 4:3 and an area of 800 by 360, full width needs a height of 450, so the height
    // becomes 360 and the width 640.
    if (mFit) {
        mDisplay = a;
        mDisplay.height = static_cast<float>(h * a.width * den / (num * w));
        if (mDisplay.height > a.height) {
            mDisplay = a;
            mDisplay.width = static_cast<float>(w * a.height * num / (den * h));
        }
    } else {
        // The pixel aspect stretches the width only: 1440 by 1080 at 4:3 and zoom 5000 becomes 960
        // by 540.
        mDisplay =
            Rect{0, 0, static_cast<float>(w * mZoom * num / (den * 10000.0)), static_cast<float>(h * mZoom / 10000.0)};
    }
    // Never smaller than the view, so that a small frame can be centred in it. A fitted frame is
    // at most the view less 50, and adding 40 stays below the view size, so fit mode needs no
    // scrolling.
    SetContentRectF(Rect{0, 0, std::max(std::ceil(mDisplay.width) + kContentSlack, v.width),
                         std::max(std::ceil(mDisplay.height) + kContentSlack, v.height)});
    UpdateScrollView();
    OnFrameLayoutChanged();
}

// Maps frame pixels to view coordinates, or returns false and leaves the result untouched when a
// scale or size is practically zero.
bool QVTPreviewWindow::GetFrameToViewMatrix(Matrix& out)
{
    qelui::ui::UI_TransformSubView* content = GetContentView();
    const Matrix toView = content->UI_GetSelfToSpecificParentMatrix(this);
    if (std::fabs(toView.a) <= kTiny || std::fabs(toView.d) <= kTiny)
        return false;
    const float dw = mDisplay.width, dh = mDisplay.height;
    if (std::fabs(dw) <= kTiny || std::fabs(dh) <= kTiny || mFrameWidth <= 0 || mFrameHeight <= 0)
        return false;
    const Rect c = content->UI_GetLocalRectF(false);
    const Matrix scale{dw / mFrameWidth, 0, 0, dh / mFrameHeight, 0, 0};
    // The centring offset is in content units, so it has to follow the scaling. With 1440 pixels
    // shown 960 wide in a content of 1000, pixel 720 goes to 480 and then to 500, the middle.
    out = paintrig::Multiply(paintrig::Multiply(scale, paintrig::Translation((c.width - dw) / 2, (c.height - dh) / 2)),
                             toView);
    return true;
}

paintrig::ImageP QVTPreviewWindow::MakeFrameImage(const paintrig::SupplierInterface& supplier) const
{
    if (!mFrameBuffer)
        return {};
    const auto rowBytes = static_cast<int32_t>(GetRowBytes());
    const auto width = static_cast<int32_t>(Whole(mFrameWidth));
    const auto height = static_cast<int32_t>(Whole(mFrameHeight));
    if (!mBottomUp)
        return supplier.NewImage(width, height, rowBytes, static_cast<int32_t>(mImageFormat), mFrameBuffer.get());
    // The buffer's first row is the picture's bottom line: start at its last.
    const uint8_t* last = mFrameBuffer.get() + size_t(rowBytes) * size_t(std::max(height - 1, 0));
    // The negative row length makes the image step upwards: with 4 rows of 16 bytes it starts at
    // byte 48 and ends with the row at 0.
    return supplier.NewImage(width, height, -rowBytes, static_cast<int32_t>(mImageFormat), last);
}

void QVTPreviewWindow::UI_Draw(paintrig::Paintrig& draw)
{
    if (!UI_IsShown())
        return;
    paintrig::SurfaceInterface* s = draw.GetSurface();
    const Rect viewable = GetViewableRect();
    s->PaintRect(kBackground, viewable);
    // The clip and the frame transform apply only up to PopState. Captions and the late notice are
    // placed in plain view coordinates, so they must come after it.
    s->PushState();
    UI_ClipToRect(draw, viewable);
    Matrix frameToView;
    qelui::ui::UI_TransformSubView* content = GetContentView();
    const Matrix contentToView = content->UI_GetSelfToSpecificParentMatrix(this);
    if (std::fabs(contentToView.a) > kTiny && std::fabs(contentToView.d) > kTiny) {
        const Rect c = content->UI_GetLocalRectF(false);
        // Rounded outwards to whole units, so that a partly covered edge still counts as showing.
        const Rect whole{std::floor(c.left), std::floor(c.top), std::ceil(c.left + c.width) - std::floor(c.left),
                         std::ceil(c.top + c.height) - std::floor(c.top)};
        // Painted when any of it shows in the viewable part.
        const bool needsPaint =
            !paintrig::IsEmpty(paintrig::Intersect(paintrig::MapRect(contentToView, whole), viewable));
        if (needsPaint && GetFrameToViewMatrix(frameToView)) {
            s->Transform(frameToView);
            // Into its own rectangle: a scaled frame keeps its edge pixels up
            // to its border instead of fading past it.
            if (paintrig::ImageP image = MakeFrameImage(*draw.GetSupplier()))
                s->DrawImageInRect(*image, FrameImageRect(*image), mFrameOpacity);
        }
    }
    s->PopState();
    DrawCaptions(draw);
    if (IsFrameOverdue())
        DrawPendingIndicator(draw);
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the preview draws its own frame, without the scroll bars
    UI_Node::UI_Draw(draw);
}

void QVTPreviewWindow::DrawPendingIndicator(paintrig::Paintrig& draw)
{
    paintrig::SurfaceInterface* s = draw.GetSurface();
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const paintrig::FontP font = supplier.NewDefaultFont(20);
    const zereviz::UTF16String text = zereviz::config::Localize("$$$/QVT/TuneDeck/PreviewFramePending=Rendering...");
    const float tw = std::ceil(font->GetTextWidth(text));
    const float th = std::ceil(font->GetAscent() + font->GetDescent());
    const Rect v = GetViewableRect();
    const float bw = tw + 12, bh = th + 2;
    const Rect box{std::ceil(v.left + v.width / 2 - bw / 2), std::ceil(v.top + v.height / 2 - bh / 2), bw, bh};
    const paintrig::Ref<paintrig::Path> path = supplier.NewPath();
    path->AddRoundedRect(box, 6);
    s->FillPath(*supplier.NewBrush(kBlack), *path, 0);
    // The toolkit's text origin is the top of the line; centred on the box.
    s->DrawString(*supplier.NewBrush(kWhite), *font, text, Point{box.left + box.width / 2, box.top + 1},
                  qelui::controls::kAlignCentre, -1, 0);
}

void QVTPreviewWindow::DrawCaptions(paintrig::Paintrig& draw)
{
    if (mLeftCaption.empty() && mRightCaption.empty())
        return;
    paintrig::SurfaceInterface* s = draw.GetSurface();
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const paintrig::FontP font = supplier.NewDefaultFont(11);
    const paintrig::BrushP brush = supplier.NewBrush(kCaptionGrey);
    const Rect v = GetViewableRect();
    const float top = v.top + v.height - 15;
    Rect left{v.left + 15, top, std::ceil(font->GetTextWidth(mLeftCaption) + 1), 15};
    const float rightWidth = std::ceil(font->GetTextWidth(mRightCaption) + 1);
    Rect right{v.left + v.width - 15 - rightWidth, top, rightWidth, 15};
    // When the captions collide the left one keeps its width and the right one gives way, its
    // right edge fixed. In a view 300 wide with widths 200 and 120, the left ends at 215 and the
    // right would start at 165, so it is cut to 215 through 285.
    if (left.left + left.width > right.left) {
        const float end = right.left + right.width;
        right.left = left.left + left.width;
        right.width = end - right.left;
    }
    if (!mLeftCaption.empty())
        s->DrawString(*brush, *font, mLeftCaption, Point{left.left, left.top}, qelui::controls::kAlignLeft,
                      paintrig::kTruncateEndEllipsis, left.width);
    if (!mRightCaption.empty())
        s->DrawString(*brush, *font, mRightCaption, Point{right.left + right.width, right.top},
                      qelui::controls::kAlignRight, paintrig::kTruncateEndEllipsis, std::max(right.width, 0.0f));
}

bool QVTPreviewWindow::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    // A press of button 1 on the view, its content or its first child takes the keyboard focus and
    // ends there; other events go on to the scroll view.
    if (event.IsAction(qelui::ui::MouseAction::Press) && event.GetButton() == 1 &&
        (target == this || target == GetContentView() || target == UI_GetChild(0))) {
        UI_GainKeyboardFocus();
        return true;
    }
    return UI_ScrollView::UI_DoMouseEvent(target, event);
}

void QVTPreviewWindow::UI_SizeChanged(const Rect& bounds)
{
    UpdateScrollView();
    // The fitted size and the minimum content size both depend on the view, so each resize needs a
    // new layout.
    LayoutFrame();
    UI_ScrollView::UI_SizeChanged(bounds);
    Repaint();
    UI_UpdateNow();
}

} // namespace QVTUI
