// The "Source" pane of the preview tab: a 26-pixel strip of crop controls
// (the crop switch, the four edge fields, the proportions pop-up and the
// switch to the output pane) above the source preview. It owns the crop
// state while the user edits it, keeps the fields and the preview's
// rectangle in step, and reports to its owner through three callbacks and
// to the encoder as the parameter change "CropSettingsChanged".
#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "QDR/Listener.h"
#include "qelui/controls/HotText.h"
#include "tunedeck/SourcePreviewWindow.h"

namespace QVT {
class Transcoder;
class QVTPopUpWindow;
class QVTWindow;
} // namespace QVT

namespace QVTUI {

// The pop-up's control identifier and the value of its "None" item.
inline constexpr uint32_t kCropProportionsPopUpID = 1206;
inline constexpr uint64_t kCropProportionsNoneValue = 1000;
// The strip's height above the preview.
inline constexpr float kSourceStripHeight = 26;
// Enabled-elements bit of the crop button.
inline constexpr uint64_t kEnabledCropButton = uint64_t(1) << 40;
// The installation's proportions file in the application folder.
inline constexpr char kCropProportionsFileName[] = "qvtconfig.txt";

class QVTSourceWindow : public qelui::ui::UI_SubView, public QDR::Listener {
public:
    using CropChangingCallback = void (*)(bool cropEnabled, const CropRect* crop, void* context);
    using CropChangedCallback = void (*)(bool cropEnabled, const CropRect* crop, void* context, bool notify);
    using SwitchCallback = int32_t (*)(void* context);

    // The parent is not kept; the preview tab adds the pane as its page.
    QVTSourceWindow(qelui::ui::UI_Node* parent, boost::shared_ptr<QVT::Transcoder> transcoder);
    ~QVTSourceWindow() override;
    const char* UI_GetClassName() const override { return "QVTSourceWindow"; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const Rect& bounds) override;
    // Once, right after construction.
    virtual void CreateControls();
    void HandleMessage(const QDR::Message& message) override;

    void SetCropEnabled(bool enabled, bool notify);
    bool IsCropEnabled() const { return mCropEnabled; }
    void SetCropRect(const CropRect& rect);
    CropRect GetCropRect() const { return CropRect{mLeft, mTop, mRight - mLeft, mBottom - mTop}; }
    void SetFrameSize(float width, float height);
    void SetPixelAspectRatio(uint32_t numerator, uint32_t denominator);
    void SetCropProportions(CropProportions proportions);
    CropProportions GetCropProportions() const { return mCurrentProportions; }
    void SetZoomLevel(uint32_t level);
    uint32_t GetZoomLevel() const;
    int32_t SetFrameData(const void* pixels, int32_t stride, uint64_t byteCount, Kvx::PixelFormat format);
    void SetBitsPerPixel(uint32_t bits);
    void SetAspectMode(int32_t mode);
    // A new reference.
    qelui::ui::NodeRef<QVTSourcePreviewWindow> GetPreviewWindow() const { return mPreview; }
    float GetMinimumWidth() const { return mReservedWidth; }
    void SetCropChangingCallback(CropChangingCallback callback, void* context);
    void SetCropChangedCallback(CropChangedCallback callback, void* context);
    void SetSwitchToOutputCallback(SwitchCallback callback, void* context);
    // The switch button's handler: the callback's answer, 0 without one.
    int32_t OnSwitchToOutput();
    void UpdateCropButtonEnabled();

    // The proportions offered, in pop-up order ("None" last once the
    // controls are made).
    const std::vector<CropProportions>& GetProportionsList() const { return mProportions; }
    // Parses a proportions file's text (Part of ReadCropProportions): the
    // entries between the start and end lines, built-ins not included.
    static std::vector<CropProportions> ParseCropProportions(const std::string& text);
    // The picture names of the two buttons for a picture request's state
    // flags and the toolkit's icon type.
    static std::string CropButtonImageName(uint32_t stateFlags, int32_t iconType);
    static std::string SwitchButtonImageName(uint32_t stateFlags, int32_t iconType);

    // The controls, for the owner's tests and the layout.
    qelui::controls::UI_PictureButton* GetCropButton() const { return mCropButton.get(); }
    qelui::controls::UI_PictureButton* GetSwitchButton() const { return mSwitchButton.get(); }
    qelui::controls::UI_HotTextNumber* GetField(int32_t edge) const;
    QVT::QVTPopUpWindow* GetProportionsPopUp() const { return mPopUp; }
    float GetPopUpWidth() const { return mPopUpWidth; }
    // The measured widths of "Left:", "Top:", "Right:", "Bottom:",
    // "Crop Proportions:" and "pix".
    const float* GetLabelWidths() const { return mLabelWidths; }

    enum Edge : int32_t { kEdgeLeft = 0, kEdgeTop = 1, kEdgeRight = 2, kEdgeBottom = 3 };

private:
    void ReadCropProportions();
    void OnCropFieldChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);
    void OnCropButtonChanged();
    static void OnProportionsChanged(QVT::QVTWindow* window, void* context);
    static void OnPreviewCropChanging(const CropRect* crop, void* context);
    static void OnPreviewCropChanged(const CropRect* crop, void* context);
    void SupplyCropButtonImage(const qelui::controls::UI_PictureSupplyMessage& message);
    void SupplySwitchButtonImage(const qelui::controls::UI_PictureSupplyMessage& message);
    void SetEdges(const CropRect& rect);
    void RefreshFields();
    void ResetProportions();
    void NotifyEncoder();
    // The label rule of the layout and the drawing.
    struct Rule {
        float L, T, R, B, P, X, S, F, avail;
    };
    Rule MakeRule(float width) const;

    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    qelui::ui::NodeRef<QVTSourcePreviewWindow> mPreview;
    qelui::ui::NodeRef<qelui::controls::UI_HotTextNumber> mFields[4];
    float mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
    QVT::QVTPopUpWindow* mPopUp = nullptr;
    std::vector<CropProportions> mProportions;
    CropProportions mCurrentProportions = kNoCropProportions;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mCropButton;
    bool mCropEnabled = false;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mSwitchButton;
    float mFrameWidth = 0, mFrameHeight = 0;
    uint32_t mAspectNumerator = 1, mAspectDenominator = 1;
    float mLabelWidths[6] = {};
    float mReservedWidth = 0;
    float mPopUpWidth = 55;
    CropChangingCallback mChanging = nullptr;
    void* mChangingContext = nullptr;
    CropChangedCallback mChanged = nullptr;
    void* mChangedContext = nullptr;
    SwitchCallback mSwitch = nullptr;
    void* mSwitchContext = nullptr;
};

} // namespace QVTUI
