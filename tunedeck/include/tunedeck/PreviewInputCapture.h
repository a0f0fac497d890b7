// One drag of the crop rectangle in the source preview: from the press on a
// crop zone to the release, every mouse event comes here, moves the edges
// the zone names (or the whole rectangle) within the frame and the source
// preview's rules, and reports each change and the end.
#pragma once

#include "qelui/ui/NodeManager.h"
#include "tunedeck/SourcePreviewWindow.h"

namespace QVTUI {

class PreviewInputCapture : public qelui::ui::InputCapture {
public:
    // `press` in the window's coordinates, as every later event comes.
    PreviewInputCapture(qelui::ui::NodeRef<QVTSourcePreviewWindow> preview, const qelui::ui::MouseEvent& press);
    ~PreviewInputCapture() override;

    void CaptureBegun() override {}
    void CaptureEnded(bool) override {}
    bool HandleMouseEvent(const qelui::ui::MouseEvent& event) override;
    bool HandleKeyboardEvent(const qelui::ui::KeyboardEvent&) override { return false; }
    bool HandleCursor(Point) override;
    bool HandleTimerNotify(int32_t) override { return false; }

    void SetZone(int32_t zone) { mZone = zone; }
    int32_t GetZone() const { return mZone; }
    // Maps view points to frame pixels; also takes the frame bounds and the
    // start point (the press mapped, not rounded).
    void SetViewToFrameMatrix(const Matrix& viewToFrame);
    Point GetStartPoint() const { return mStart; }

private:
    // A window point in frame pixels.
    Point ToFrame(Point windowPoint) const;
    void Drag(const qelui::ui::MouseEvent& event);

    int32_t mZone = kCropZone_None;
    Matrix mViewToFrame{0, 0, 0, 0, 0, 0};
    Rect mFrameBounds;
    qelui::ui::NodeRef<QVTSourcePreviewWindow> mPreview;
    Point mStart;
};

} // namespace QVTUI
