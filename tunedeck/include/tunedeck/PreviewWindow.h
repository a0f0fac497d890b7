// One video frame of the export in a scroll view: fitted to the window or
// at a fixed zoom, with the pixel aspect ratio applied, on a dark grey
// background; a "Rendering..." box while a requested frame is late. The
// window keeps its own copy of the last frame, so it repaints without the
// engine. The base of the source and output previews.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "Kvx/MediaTypes.h"
#include "qelcore/String.h"
#include "qelmediatypes/TickTime.h"
#include "qelui/controls/Views.h"

namespace QVT {
class Transcoder;
}

namespace QVTUI {

using qelui::ui::Rect;
using qelui::ui::Point;
using qelui::ui::Matrix;

// Zoom levels: 0 fit, 1 to 9 for 800 % down to 10 %.
inline constexpr uint32_t kZoomLevelFit = 0;
// Aspect modes: square pixels (the ratio ignored), or the ratio applied.
inline constexpr int32_t kAspectModeSquarePixels = -255;
inline constexpr int32_t kAspectModeCorrected = -254;
// Image layout codes of the drawing layer the frame is shown with.
inline constexpr uint32_t kFrameImageARGB = 2;
inline constexpr uint32_t kFrameImageBGRA = 3;

class QVTPreviewWindow : public qelui::controls::UI_ScrollView {
public:
    // Neither argument is kept.
    QVTPreviewWindow(qelui::ui::UI_Node* pane, const boost::shared_ptr<QVT::Transcoder>& transcoder);
    ~QVTPreviewWindow() override;
    const char* UI_GetClassName() const override { return "QVTPreviewWindow"; }
    // The frame and its overlays are the preview's own drawing.
    bool UI_SupportsPaintrig() const override { return true; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoTimerNotify(int32_t timerID) override;
    void UI_SizeChanged(const Rect& bounds) override;

    // The window's own operations, in this order.
    // Called once by the owning pane before it shows the window.
    virtual void OnAttached();
    // Called at the end of every LayoutFrame that lays the frame out.
    virtual void OnFrameLayoutChanged();
    virtual void DrawCaptions(paintrig::Paintrig& draw);

    // Operations that return an integer answer 1 for success.
    int32_t SetZoomLevel(uint32_t level);
    uint32_t GetZoomLevel() const { return mZoomLevel; }
    int32_t SetFrameSize(float width, float height);
    // Lays the frame out again without asking for a repaint.
    int32_t SetPixelAspectRatio(uint32_t numerator, uint32_t denominator);
    int32_t SetBitsPerPixel(uint32_t bits);
    void SetAspectMode(int32_t mode);
    void SetFrameOpacity(float opacity) { mFrameOpacity = opacity; }
    // Copies a frame into the buffer row by row; 0 (nothing changed) for a
    // null pointer, a zero stride or byte count, or no buffer. A positive
    // stride gives the picture's bottom line first.
    int32_t SetFrameData(const void* pixels, int32_t stride, uint64_t byteCount, Kvx::PixelFormat format);
    void BeginFrameRequest(qelmediatypes::TickTime time);
    void EndFrameRequest(qelmediatypes::TickTime time);
    // A request is pending and its second is over.
    bool IsFrameOverdue() const;
    void LayoutFrame();
    void AllocateFrameBuffer();
    void DrawPendingIndicator(paintrig::Paintrig& draw);

    // State, read by the derived previews and by tests.
    const Rect& GetDisplayRect() const { return mDisplay; }
    float GetFrameWidth() const { return mFrameWidth; }
    float GetFrameHeight() const { return mFrameHeight; }
    uint32_t GetRowBytes() const;
    uint32_t GetFrameBufferSize() const { return mFrameBufferSize; }
    const uint8_t* GetFrameBuffer() const { return mFrameBuffer.get(); }
    uint32_t GetBitsPerPixel() const { return mBitsPerPixel; }
    uint32_t GetImageFormatCode() const { return mImageFormat; }
    bool IsBottomUp() const { return mBottomUp; }
    uint32_t GetPixelAspectNumerator() const { return mPixelAspectNum; }
    uint32_t GetPixelAspectDenominator() const { return mPixelAspectDen; }
    qelmediatypes::TickTime GetPendingTime() const { return mPendingTime; }
    int32_t GetPendingTimer() const { return mPendingTimer; }
    bool IsFit() const { return mFit; }
    double GetZoom() const { return mZoom; }
    int32_t GetAspectMode() const { return mAspectMode; }
    float GetFrameOpacity() const { return mFrameOpacity; }
    // The part of the window that shows content, in the window's coordinates.
    Rect GetViewableRect() const;

protected:
    // Maps frame pixels to the window's coordinates: the content view's
    // transform, scaled to the displayed size and centred in the content.
    // False when the content's scale or the displayed size is (nearly) zero.
    bool GetFrameToViewMatrix(Matrix& out);
    // The buffer as an image of the frame's size, bottom-up when the buffer
    // holds the bottom line first.
    paintrig::ImageP MakeFrameImage(const paintrig::SupplierInterface& supplier) const;
    // The frame image's place in frame pixels: at (0, 0), its own size.
    static paintrig::Rect FrameImageRect(const paintrig::Image& image)
    {
        return paintrig::Rect{0, 0, float(image.GetWidth()), float(image.GetHeight())};
    }
    void Repaint();

private:
    Rect mDisplay;
    float mFrameWidth = 720, mFrameHeight = 480;
    uint32_t mFrameBufferSize = 0;
    std::unique_ptr<uint8_t[]> mFrameBuffer;
    uint32_t mBitsPerPixel = 24;
    uint32_t mImageFormat = 1;
    bool mBottomUp = false;
    uint32_t mPixelAspectNum = 10, mPixelAspectDen = 11;
    qelmediatypes::TickTime mPendingTime = qelmediatypes::kTime_Invalid;
    bool mFit = true;
    double mZoom = 10000.0;
    uint32_t mZoomLevel = 0;
    int32_t mAspectMode = kAspectModeCorrected;
    float mFrameOpacity = 1.0f;
    zereviz::UTF16String mLeftCaption, mRightCaption;
    int32_t mPendingTimer = -1;
};

} // namespace QVTUI
