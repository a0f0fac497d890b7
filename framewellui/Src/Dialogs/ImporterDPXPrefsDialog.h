// The DPX importer's settings dialog: the 10-bit points, the conversion
// points in a choice of units, gamma, roll-off, log conversion and the
// presets that match them.
#pragma once

#include <string>

#include "DialogSupport.h"
#include "framewellui/RequesterDataExchanges.h"
#include "qelui/controls/Controls.h"

namespace Frw::UI {

class ImporterDPXPrefsDialogImpl : public qeleve::UI_Eve {
public:
    ImporterDPXPrefsDialogImpl(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier,
                               qelui::ui::UI_Node* parent,
                               QDR::InterfaceRef<IImporterDPXPrefsDialogDataExchange> exchange);
    ~ImporterDPXPrefsDialogImpl() override;

    void SetupView() override;

    void UpdateControls();
    void UpdatePresetPopup();
    // The unit's full scale: the display value of 1.0.
    float FullScale() const;
    float ToDisplay(float value) const;
    float FromDisplay(double value) const;

    void OnConvBlackPointChanged();
    void OnConvWhitePointChanged();
    void OnGammaChanged();
    void On10bitBlackPointChanged();
    void On10bitWhitePointChanged();
    void OnHighlightRolloffChanged();
    void OnCbLogConversionChanged();
    void OnFormatChanged();
    void OnPresetChanged();
    void OnUnitsChanged();
    void OnOK();
    void OnCancel();

private:
    void ApplyPreset(const DPXImportSettings& preset);

    QDR::InterfaceRef<IImporterDPXPrefsDialogDataExchange> mDataExchange;
    DPXImportSettings mSettings{};
    bool mReady = false;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mPreset, mUnits;
    qelui::ui::NodeRef<qelui::controls::UI_NumberEdit> mConvBlack, mConvWhite, mTenBitBlack, mTenBitWhite, mGamma,
        mRolloff;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mLogConversion;
    qelui::ui::NodeRef<qelui::controls::UI_RadioButton> mDPX, mFIDO;
    qelui::ui::NodeRef<qelui::controls::UI_Button> mOkButton, mCancelButton;
};

} // namespace Frw::UI
