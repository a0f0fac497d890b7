// The source preview with the crop overlay: outside the crop rectangle the
// frame is dimmed, a white outline and four handles mark the rectangle, the
// cursor shows what a press would drag and a label shows the size. Every
// edit of the rectangle goes through ConstrainCropRect.
#pragma once

#include "qelcore/Geometry.h"
#include "tunedeck/PreviewWindow.h"
#include "tunedeck/TuneDeckConstants.h"

namespace QVTUI {

using CropRect = zereviz::geom::RectT<float>;

// The part of the overlay under the mouse.
enum CropZone : int32_t {
    kCropZone_None = 0,
    kCropZone_Move = 1,
    kCropZone_Left = 2,
    kCropZone_Top = 3,
    kCropZone_Right = 4,
    kCropZone_Bottom = 5,
    kCropZone_TopLeft = 6,
    kCropZone_TopRight = 7,
    kCropZone_BottomLeft = 8,
    kCropZone_BottomRight = 9,
};

// The library's crop cursors: resource names and numbers.
inline constexpr char kCursorNameScaleVertical[] = "MZScaleVertical";
inline constexpr char kCursorNameScaleHorizontal[] = "MZScaleHorizontal";
inline constexpr char kCursorNameScaleNW_SE[] = "MZScaleNW_SE";
inline constexpr char kCursorNameScaleNE_SW[] = "MZScaleNE_SW";
inline constexpr int32_t kCursorScaleVertical = 22000;
inline constexpr int32_t kCursorScaleHorizontal = 22001;
inline constexpr int32_t kCursorScaleNW_SE = 22002;
inline constexpr int32_t kCursorScaleNE_SW = 22003;

// Dimming of the frame outside the crop rectangle.
inline constexpr float kCropDimOpacity = 0.3725f;

class QVTSourcePreviewWindow : public QVTPreviewWindow {
public:
    using CropCallback = void (*)(const CropRect* crop, void* context);

    QVTSourcePreviewWindow(qelui::ui::UI_Node* pane, const boost::shared_ptr<QVT::Transcoder>& transcoder);
    ~QVTSourcePreviewWindow() override;
    const char* UI_GetClassName() const override { return "QVTSourcePreviewWindow"; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoCursor(Point local) override;
    bool UI_InvalidateOnMouseOverChange() const override { return true; }
    void UI_SizeChanged(const Rect& bounds) override;
    void OnFrameLayoutChanged() override;

    void SetCropEnabled(bool enabled);
    bool GetCropEnabled() const { return mCropEnabled; }
    void SetCropRect(const CropRect& rect);
    CropRect GetCropRect() const { return mCropRect; }
    void SetCropProportions(CropProportions proportions);
    CropProportions GetCropProportions() const { return mCropProportions; }
    // The rule every edit goes through: minimum 40 pixels a side, inside
    // the frame, held to the proportions; a rejected edit gives `oldRect`.
    static CropRect ConstrainCropRect(const CropRect& oldRect, const CropRect& newRect, float frameWidth,
                                      float frameHeight, uint32_t aspectNumerator, uint32_t aspectDenominator,
                                      CropProportions proportions);
    void SetCropChangingCallback(CropCallback callback, void* context);
    void SetCropChangedCallback(CropCallback callback, void* context);
    void SetShowCropSize(bool show);
    bool GetShowCropSize() const { return mShowCropSize; }
    const zereviz::UTF16String& GetCropSizeText() const { return mCropSizeText; }
    void SetCropCursor(int32_t zone, bool pressed);
    // The zone under a point of the window; `viewToFrame` gets the inverse
    // of the frame-to-view transform when the point is near the rectangle.
    int32_t HitTestCrop(Point point, Matrix& viewToFrame);

    // For the drag capture: the callbacks, and where the size label goes
    // (a point of the window).
    void SetCropMousePosition(Point local) { mMouse = local; }
    void RaiseCropChanging();
    void RaiseCropChanged();

private:
    void UpdateCropSizeText();
    void DrawCropHandle(paintrig::Paintrig& draw, Point corner, float side);
    void DrawCropSizeLabel(paintrig::Paintrig& draw);
    void OnCropMouseDown(const qelui::ui::MouseEvent& event);
    void OnCropMouseMove(const qelui::ui::MouseEvent& event);

    CropRect mCropRect{0, 0, 720, 480};
    zereviz::UTF16String mCropSizeText;
    bool mCropEnabled = false;
    CropCallback mChanging = nullptr;
    void* mChangingContext = nullptr;
    CropCallback mChanged = nullptr;
    void* mChangedContext = nullptr;
    CropProportions mCropProportions = kNoCropProportions;
    bool mShowCropSize = false;
    // Where the size label goes: the last mouse position over the window.
    Point mMouse;
};

} // namespace QVTUI
