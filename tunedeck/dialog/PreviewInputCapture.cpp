/*
 * Turns a mouse drag over the source preview into changes of its crop rectangle.
 * SetViewToFrameMatrix has to run before the first drag, because it supplies the matrix, the frame
 * bounds and the starting point that Drag works with. Each drag event maps the mouse into frame
 * coordinates, moves the edges that belong to the zone, and stores and announces the result if it
 * lies inside the frame and differs in whole pixels. The end of the drag announces the final crop
 * and ends the capture.
 */
#include "tunedeck/PreviewInputCapture.h"

#include <algorithm>
#include <cmath>

#include "qelui/paintrig/Geometry.h"

namespace QVTUI {

namespace {
// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2.
float R(float v) { return std::floor(v + 0.5f); }

// Left, top, width and height in whole pixels.
CropRect WholePixels(const CropRect& r)
{
    // The edges are rounded and the size is taken from them, so the right and bottom edges land on
    // their nearest pixel. With x 10.4 and width 5.3 the edges become 10 and 16 and the width 6,
    // where rounding the width alone would give 5.
    return CropRect{R(r.x), R(r.y), R(r.x + r.width) - R(r.x), R(r.y + r.height) - R(r.y)};
}
} // namespace

PreviewInputCapture::PreviewInputCapture(qelui::ui::NodeRef<QVTSourcePreviewWindow> preview,
                                         const qelui::ui::MouseEvent& press)
    : InputCapture(qelui::ui::UI_NodeRef(preview), press), mPreview(std::move(preview))
{
}

PreviewInputCapture::~PreviewInputCapture() = default;

Point PreviewInputCapture::ToFrame(Point windowPoint) const
{
    return paintrig::Apply(mViewToFrame, mPreview->UI_GlobalToLocalF(windowPoint));
}

void PreviewInputCapture::SetViewToFrameMatrix(const Matrix& viewToFrame)
{
    mViewToFrame = viewToFrame;
    mFrameBounds = Rect{0, 0, mPreview->GetFrameWidth(), mPreview->GetFrameHeight()};
    // ToFrame uses the matrix stored above, so this has to come after it.
    mStart = ToFrame(GetInitialMouseEvent().GetPosition());
}

bool PreviewInputCapture::HandleCursor(Point)
{
    mPreview->SetCropCursor(mZone, true);
    return true;
}

bool PreviewInputCapture::HandleMouseEvent(const qelui::ui::MouseEvent& event)
{
    if (event.IsAction(qelui::ui::MouseAction::Drag)) {
        Drag(event);
        return true;
    }
    if (event.IsEndDragEvent(GetInitialMouseEvent())) {
        // Ending the capture deletes it: keep the preview.
        const qelui::ui::NodeRef<QVTSourcePreviewWindow> preview = mPreview;
        preview->RaiseCropChanged();
        qelui::ui::UI_NodeManager::Get(false)->EndInputCapture(false);
        preview->SetShowCropSize(false);
        preview->GetContentView()->UI_Invalidate();
    }
    return true;
}

void PreviewInputCapture::Drag(const qelui::ui::MouseEvent& event)
{
    QVTSourcePreviewWindow& preview = *mPreview;
    preview.SetCropMousePosition(preview.UI_GlobalToLocalF(event.GetPosition()));
    const float W = mFrameBounds.width, H = mFrameBounds.height;
    Point p = ToFrame(event.GetPosition());
    // Clamping keeps a dragged edge on the frame when the mouse leaves it: in a frame 1920 wide,
    // 1935.2 becomes 1920.
    p.x = std::clamp(R(p.x), 0.0f, W);
    p.y = std::clamp(R(p.y), 0.0f, H);

    const CropRect r = preview.GetCropRect();
    const float right = r.x + r.width, bottom = r.y + r.height;
    CropRect n = r;
    switch (mZone) {
    case kCropZone_Move:
        // The offset counts from the last accepted point, and fractions round up: from 100.3 to
        // 105 the crop moves by 5.
        n.x = r.x + std::ceil(p.x - mStart.x);
        n.y = r.y + std::ceil(p.y - mStart.y);
        n.x = std::max(n.x, 0.0f);
        n.y = std::max(n.y, 0.0f);
        // The size stays fixed in a move, so the limit for x is the frame width less the crop
        // width. A crop as wide as the frame gets a limit of 0 and can't move sideways.
        n.x = std::min(n.x, W - n.width);
        n.y = std::min(n.y, H - n.height);
        break;
    case kCropZone_Left:
        n.x = p.x;
        // The opposite edge stays where it was: a crop from 100 to 300 whose left edge goes to 150
        // becomes 150 wide. The other zones apply the same rule to their own edges.
        n.width = right - p.x;
        break;
    case kCropZone_Top:
        n.y = p.y;
        n.height = bottom - p.y;
        break;
    case kCropZone_Right: n.width = p.x - r.x; break;
    case kCropZone_Bottom: n.height = p.y - r.y; break;
    case kCropZone_TopLeft:
        n.x = p.x;
        n.width = right - p.x;
        n.y = p.y;
        n.height = bottom - p.y;
        break;
    case kCropZone_TopRight:
        n.y = p.y;
        n.height = bottom - p.y;
        n.width = p.x - r.x;
        break;
    case kCropZone_BottomLeft:
        n.x = p.x;
        n.width = right - p.x;
        n.height = p.y - r.y;
        break;
    case kCropZone_BottomRight:
        n.width = p.x - r.x;
        n.height = p.y - r.y;
        break;
    default: break;
    }

    const bool inside = n.x >= 0 && n.y >= 0 && n.x + n.width <= W && n.y + n.height <= H;
    if (!inside || WholePixels(r) == WholePixels(n)) {
        preview.SetShowCropSize(true);
        return;
    }
    // The start moves only on a real change, so a move blocked at the
    // frame's edge waits for the mouse to come back.
    mStart = p;
    // A move keeps the size and was limited above. Resizing also has to respect the crop
    // proportions and pixel aspect, so the old and new rectangles both go through the constraint.
    if (mZone != kCropZone_Move)
        n = QVTSourcePreviewWindow::ConstrainCropRect(r, n, W, H, preview.GetPixelAspectNumerator(),
                                                      preview.GetPixelAspectDenominator(),
                                                      preview.GetCropProportions());
    // Stored before the change is raised, so whoever reacts to it reads the new rectangle.
    preview.SetCropRect(WholePixels(n));
    preview.RaiseCropChanging();
    preview.SetShowCropSize(true);
}

} // namespace QVTUI
