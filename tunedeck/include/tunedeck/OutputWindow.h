// The "Output" pane of the preview tab: the "Crop Setting" label and pop-up
// (what a crop does to the output picture) and the switch to the source
// pane, above the output preview. The pane keeps no settings of its own:
// its owner loads and reads them; a user's choice is announced on the
// transcoder's station.
#pragma once

#include <boost/shared_ptr.hpp>

#include "QDR/Listener.h"
#include "qelui/controls/HotText.h"
#include "tunedeck/PreviewWindow.h"
#include "writerhost/ExporterModule.h"

namespace QVTUI {

// The crop types of the pop-up, by value.
inline constexpr int32_t kCropTypeScaleToFit = 0;
inline constexpr int32_t kCropTypeBlackBorders = 1;
inline constexpr int32_t kCropTypeChangeOutputSize = 2;

// The output preview: the base preview as the output pane's own class.
class QVTOutputPreviewWindow : public QVTPreviewWindow {
public:
    using QVTPreviewWindow::QVTPreviewWindow;
    const char* UI_GetClassName() const override { return "QVTOutputPreviewWindow"; }
};

class QVTOutputWindow : public qelui::ui::UI_SubView, public QDR::Listener {
public:
    using FlagCallback = void (*)(bool flag, void* context);
    using SwitchCallback = void (*)(void* context);

    // The owner is not kept.
    QVTOutputWindow(qelui::ui::UI_Node* owner, boost::shared_ptr<QVT::Transcoder> transcoder);
    ~QVTOutputWindow() override;
    const char* UI_GetClassName() const override { return "QVTOutputWindow"; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const Rect& bounds) override;
    // Once, right after construction.
    virtual void CreateControls();
    void HandleMessage(const QDR::Message& message) override;

    void SetZoomLevel(uint32_t level);
    uint32_t GetZoomLevel() const;
    int32_t SetFrameData(const void* pixels, int32_t stride, uint64_t byteCount, Kvx::PixelFormat format);
    void SetFrameSize(float width, float height);
    void SetPixelAspectRatio(uint32_t numerator, uint32_t denominator);
    void SetBitsPerPixel(uint32_t bits);
    void SetAspectMode(int32_t mode);
    void SetCropType(int32_t type);
    int32_t GetCropType() const;
    void SetCropEnabled(bool enabled);
    bool IsCropEnabled() const { return mCropEnabled; }
    void SetDeinterlace(bool on) { mDeinterlace = on; }
    bool GetDeinterlace() const { return mDeinterlace; }
    void SetFlagCallbackA(FlagCallback callback, void* context);
    void SetFlagCallbackB(FlagCallback callback, void* context);
    void SetSwitchToSourceCallback(SwitchCallback callback, void* context);
    qelui::ui::NodeRef<QVTOutputPreviewWindow> GetPreviewWindow() const { return mPreview; }
    float GetMinimumWidth() const { return mMinimumWidth; }
    // Item 2 ("Change Output Size") only for the product's two FLV
    // exporters. Raises QDR::NullInterfaceException for an empty module.
    void UpdateCropTypeItems(const Zq::IExporterModuleRef& module);

    static std::string SwitchButtonImageName(uint32_t stateFlags, int32_t iconType);

    qelui::controls::UI_StaticText* GetCropLabel() const { return mCropLabel.get(); }
    qelui::controls::UI_Popup* GetCropTypePopUp() const { return mCropPopUp.get(); }
    qelui::controls::UI_PictureButton* GetSwitchButton() const { return mSwitchButton.get(); }

private:
    void OnSwitchButton();

    qelui::ui::NodeRef<QVTOutputPreviewWindow> mPreview;
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    bool mDeinterlace = false;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mCropLabel;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mCropPopUp;
    bool mCropEnabled = false;
    FlagCallback mFlagA = nullptr;
    void* mFlagAContext = nullptr;
    FlagCallback mFlagB = nullptr;
    void* mFlagBContext = nullptr;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mSwitchButton;
    SwitchCallback mSwitch = nullptr;
    void* mSwitchContext = nullptr;
    float mMinimumWidth = 0;
};

} // namespace QVTUI
