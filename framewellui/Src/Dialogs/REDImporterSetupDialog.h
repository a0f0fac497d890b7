// The RED importer setup dialog: the importer's live settings on ten
// slider-and-text pairs and the popups, a preview of the clip, presets and
// the global bit-depth choice.
#pragma once

#include <array>
#include <string>

#include "DialogSupport.h"
#include "framewellui/REDImporterSetupDialogDataExchange.h"
#include "qelui/controls/Controls.h"

namespace Frw::UI {

// Draws the importer's last preview frame, upside down (its first row at
// the bottom).
class PreviewSubView : public qelui::ui::UI_SubView {
public:
    // The view starts with no frame and with row size, width and height at 0, and SetImage later
    // brings all four together.
    explicit PreviewSubView(const qelui::ui::Rect& ignored);
    ~PreviewSubView() override;
    bool UI_SupportsPaintrig() const override { return true; }
    void UI_Draw(paintrig::Paintrig& draw) override;

    // The row size comes separately from the width, in bytes against a pixel count, so neither can
    // stand in for the other.
    void SetImage(REDFrame** frame, int32_t rowBytes, int32_t width, int32_t height);

private:
    REDFrame** mFrame = nullptr;
    int32_t mRowBytes = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

class REDImporterSetupDialog : public qeleve::UI_Eve {
public:
    REDImporterSetupDialog(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier, qelui::ui::UI_Node* parent,
                           QDR::InterfaceRef<QDR::QDRUnknown> requester);
    ~REDImporterSetupDialog() override;

    void SetupView() override;
    void SetupPostCloseCallback() override;
    // The popup and checkbox updates are virtual so that a derived dialog can replace one of them,
    // while the shared steps further down, such as UpdateControls, are not.
    virtual void UpdateISOPopup();
    virtual void UpdateGammaCurvePopup();
    virtual void UpdateColorSpacePopup();
    virtual void UpdatePresetPopup();
    virtual void UpdateUserCurvePopup();
    virtual void UpdateDebayerDetailPopup();
    virtual void UpdateChromaDenoisePopup();
    virtual void UpdateOLPFPopup();
    virtual void UpdateTimecodePopup();
    virtual void UpdateMaxBitDepthCheckbox();

    void UpdateControls();
    void SwitchToCustom();
    void RefreshPreview();
    void LoadPreset(const UTF16String& path);
    bool SavePreset(const UTF16String& path);

    // The handlers, public for the tests' drive through the toolkit.
    void OnOK();
    void OnCancel();
    // The response is passed by reference, so the handler can change it as well as read it.
    bool OnPostClosed(int32_t& response);
    // The number picks one of the ten pairs: the same index serves mSliders and mEdits, so it must
    // stay from 0 to 9.
    void OnSliderChanged(size_t adjustment);
    void OnTextEditChanged(size_t adjustment);
    void OnChoicePopupChanged(qelui::controls::UI_Popup* popup);
    void OnUserCurveChanged();
    void OnTimecodeChanged();
    void OnScrubChanged();
    void OnPresetChanged();
    void OnSavePreset();
    void OnMaxBitDepthChanged();

    // Both are static, so the bit-depth choice can be read or written without a dialog being open.
    static bool ReadHighBitDepth();
    static int32_t WriteHighBitDepth(bool on);

private:
    IREDImporterSetupDialogDataExchange& DataExchange() const;
    // The reference is writable although the method is const, so a change made through it lands in
    // the settings themselves and not in a copy.
    REDSettingsRecord& Settings() const;
    void SetStateName(const UTF16String& name);
    UTF16String StateName() const;
    void SetSlidersAndEdits();
    // The names come as rows of kREDNameSize characters each, and count says how many rows there
    // are.
    void FillNamePopup(qelui::controls::UI_Popup& popup, uint32_t count, const char (*names)[kREDNameSize],
                       int32_t selected);

    QDR::InterfaceRef<QDR::QDRUnknown> mRequester;
    QDR::InterfaceRef<IREDImporterSetupDialogDataExchange> mDataExchange;
    qelui::ui::NodeRef<qelui::controls::UI_Button> mOkButton, mCancelButton, mSavePresetButton;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mISOPopup, mGammaCurvePopup, mColorSpacePopup, mPresetPopup,
        mUserCurvePopup, mDebayerPopup, mChromaDenoisePopup, mOLPFPopup, mTimecodePopup;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mMaxBitDepthCheckbox;
    std::array<qelui::ui::NodeRef<qelui::controls::UI_Slider>, 10> mSliders;
    // Kept apart from the ten adjustment sliders: it has no text field beside it and its own
    // handler, which takes no index.
    qelui::ui::NodeRef<qelui::controls::UI_Slider> mScrubSlider;
    std::array<qelui::ui::NodeRef<qelui::controls::UI_TextEdit>, 10> mEdits;
    qelui::ui::NodeRef<qelui::controls::UI_StaticImage> mPreviewStaticControl;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mTimecodeStatic;
    // Value-initialised, so it starts out zeroed and not with stray bytes.
    REDSettingsBlock mCustomBackup{};
    REDFrame** mPreviewFrame = nullptr;
    // A plain pointer, unlike the NodeRef members above, so this member itself keeps no hold on
    // the view.
    PreviewSubView* mPreviewView = nullptr;
    qelui::ui::UI_Node* mParent = nullptr;
};

} // namespace Frw::UI
