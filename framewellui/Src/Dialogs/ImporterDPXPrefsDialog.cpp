// The DPX importer's settings dialog: edits a copy of the importer's record
// and hands it back on OK only.
#include "Dialogs/ImporterDPXPrefsDialog.h"

#include <algorithm>

#include "Dialogs/Runners.h"
#include "qelcore/Localizer.h"

namespace Frw::UI {
namespace {

// Edits one DPXImportSettings record, mSettings, which the constructor fills from the data
// exchange. SetupView finds the controls, fills the popups and shows the record. After that each
// edit handler writes its own field and asks UpdatePresetPopup which preset, if any, the record
// now equals. Choosing a preset runs the other way: ApplyPreset replaces the record and
// UpdateControls shows it. Conversion points are stored as 0 to 1 and scaled to the chosen unit
// only for display.
constexpr const char* kSource = "Src/Dialogs/ImporterDPXPrefsDialog";

constexpr uint32_t kFractionFormat = 4;

// The values are given by position, so these four presets must follow any change in the order of
// the record's fields.
constexpr DPXImportSettings kStandard{1, 95, 685, 0.0f, 1.0f, 1.7f, 20, 1, 0};
// Differs from kStandard only in the conversion points, which read 16 and 235 in the 0-255 unit.
constexpr DPXImportSettings kVideo{1, 95, 685, float(16.0 / 255.0), float(235.0 / 255.0), 1.7f, 20, 1, 0};
constexpr DPXImportSettings kFullRange{1, 0, 1023, 0.0f, 1.0f, 1.0f, 0, 0, 0};
constexpr DPXImportSettings kOverRange{1, 95, 685, 0.0f, 1.0f, 1.7f, 0, 1, 0};

// Rows of the preset popup in the order SetupView adds them. Row 1 is the empty item, so no
// constant has the value 1.
constexpr int32_t kPresetCustom = 0, kPresetStandard = 2, kPresetVideo = 3, kPresetFullRange = 4, kPresetOverRange = 5;

bool SameValues(const DPXImportSettings& a, const DPXImportSettings& b)
{
    // Floats are compared exactly, so a typed value matches only if it converts to the preset's
    // very float. isDPX is left out because a preset does not set it.
    return a.tenBitBlackPoint == b.tenBitBlackPoint && a.tenBitWhitePoint == b.tenBitWhitePoint &&
           a.convBlackPoint == b.convBlackPoint && a.convWhitePoint == b.convWhitePoint && a.gamma == b.gamma &&
           a.highlightRolloff == b.highlightRolloff && a.logConversion == b.logConversion;
}

} // namespace

ImporterDPXPrefsDialogImpl::ImporterDPXPrefsDialogImpl(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier,
                                                       qelui::ui::UI_Node* parent,
                                                       QDR::InterfaceRef<IImporterDPXPrefsDialogDataExchange> exchange)
    : UI_Eve(std::move(viewName), std::move(supplier), ParentFor(parent)), mDataExchange(std::move(exchange))
{
    Use(mDataExchange).GetSettings(&mSettings);
}

ImporterDPXPrefsDialogImpl::~ImporterDPXPrefsDialogImpl() = default;

// With no unit popup, or with its third row chosen, the scale is 1. A stored 0.5 thus shows as
// 127.5, 16384 or 0.5.
float ImporterDPXPrefsDialogImpl::FullScale() const
{
    switch (mUnits ? mUnits->GetValue() : -1) {
    case 0: return 255.0f;
    case 1: return 32768.0f;
    default: return 1.0f;
    }
}

float ImporterDPXPrefsDialogImpl::ToDisplay(float value) const { return FullScale() * std::clamp(value, 0.0f, 1.0f); }

// Divides in double before narrowing, so 16 typed in the 0-255 unit gives the same float as
// kVideo's 16.0 / 255.0 and the preset is recognised. Clamping comes last: 300 in that unit is
// stored as 1.0.
float ImporterDPXPrefsDialogImpl::FromDisplay(double value) const
{
    return std::clamp(float(value / double(FullScale())), 0.0f, 1.0f);
}

void ImporterDPXPrefsDialogImpl::SetupView()
{
    auto view = GetView();
    CheckInputContract(view.get() != nullptr, "dialog != NULL", kSource, __LINE__);

    using namespace qelui::controls;
    // Takes the control type from the member, looks the control up by its view name and routes its
    // changes to the handler. A control that is not found leaves the member empty and gets no
    // handler. The callback holds a plain this, so it must not run after the dialog is gone.
    auto bind = [this](auto& member, const char* name, auto handler) {
        using Control = std::remove_pointer_t<decltype(member.get())>;
        member = GetControl<Control>(*this, name);
        if (member)
            member->NotifyWhenChanged([this, handler](const ChangedMessage&) { (this->*handler)(); });
    };
    bind(mPreset, "pmPreset", &ImporterDPXPrefsDialogImpl::OnPresetChanged);
    bind(mConvBlack, "enConvBlackPoint", &ImporterDPXPrefsDialogImpl::OnConvBlackPointChanged);
    if (mConvBlack)
        mConvBlack->SetNumberFormat(kFractionFormat);
    bind(mConvWhite, "enConvWhitePoint", &ImporterDPXPrefsDialogImpl::OnConvWhitePointChanged);
    if (mConvWhite)
        mConvWhite->SetNumberFormat(kFractionFormat);
    bind(mTenBitWhite, "en10bitWhitePoint", &ImporterDPXPrefsDialogImpl::On10bitWhitePointChanged);
    bind(mTenBitBlack, "en10bitBlackPoint", &ImporterDPXPrefsDialogImpl::On10bitBlackPointChanged);
    bind(mGamma, "enGamma", &ImporterDPXPrefsDialogImpl::OnGammaChanged);
    if (mGamma)
        mGamma->SetNumberFormat(kFractionFormat);
    bind(mRolloff, "enHighlightRolloff", &ImporterDPXPrefsDialogImpl::OnHighlightRolloffChanged);
    bind(mLogConversion, "cbLogConversion", &ImporterDPXPrefsDialogImpl::OnCbLogConversionChanged);
    bind(mUnits, "pmUnits", &ImporterDPXPrefsDialogImpl::OnUnitsChanged);
    bind(mDPX, "rbDPX", &ImporterDPXPrefsDialogImpl::OnFormatChanged);
    bind(mFIDO, "rbFIDO", &ImporterDPXPrefsDialogImpl::OnFormatChanged);
    bind(mCancelButton, "cancelButton", &ImporterDPXPrefsDialogImpl::OnCancel);
    bind(mOkButton, "okButton", &ImporterDPXPrefsDialogImpl::OnOK);

    using zereviz::config::Localize;
    mPreset->DeleteAllItems();
    mPreset->AddItem(Localize("$$$/FramewellUI/ImporterDPXPrefs/Custom=Custom"));
    mPreset->AddItem(u"");
    mPreset->AddItem(Localize("$$$/FramewellUI/ImporterDPXPrefs/Standard=Standard"));
    mPreset->AddItem(Localize("$$$/FramewellUI/ImporterDPXPrefs/Video=Video"));
    mPreset->AddItem(Localize("$$$/FramewellUI/ImporterDPXPrefs/FullRange=Full Range"));
    mPreset->AddItem(Localize("$$$/FramewellUI/ImporterDPXPrefs/OverRange=Over Range"));
    // Selects by row number, so the items must have been added already.
    UpdatePresetPopup();
    mUnits->DeleteAllItems();
    mUnits->AddItem(Localize("$$$/FramewellUI/ImporterDPXPrefs/8bpc=8-bpc (0-255)"));
    mUnits->AddItem(Localize("$$$/FramewellUI/ImporterDPXPrefs/16bpc=16-bpc (0-32768)"));
    mUnits->AddItem(Localize("$$$/FramewellUI/ImporterDPXPrefs/Decimal=Decimal (0.0-1.0)"));
    // Must come before UpdateControls, which reads the unit through FullScale; the dialog
    // therefore opens on the 0-255 scale.
    mUnits->SetSelectedIndex(0);
    UpdateControls();
    if (mSettings.isDPX)
        mDPX->SetValue(1);
    else
        mFIDO->SetValue(1);
    // Until this is set, the conversion point and gamma handlers return at once, so values put in
    // the fields during setup are not read back into mSettings.
    mReady = true;

    // Only the view is hidden. The radio buttons stay bound and set, and isDPX still travels with
    // the record.
    if (auto format = GetControl<qelui::controls::UI_ControlView>(*this, "gbFormat"))
        format->UI_Show(false);
    view->SetOkButton(mOkButton.get());
    view->SetCancelButton(mCancelButton.get());
}

// Copies record to controls, one way. Each maximum is set before its value: going from 0-255 to
// 0-32768, a stored 0.5 becomes 16384, which lies outside the old maximum.
void ImporterDPXPrefsDialogImpl::UpdateControls()
{
    const double scale = FullScale();
    mConvBlack->SetMinMax(mConvBlack->GetMinimum(), scale);
    mConvBlack->SetValue(ToDisplay(mSettings.convBlackPoint));
    mConvWhite->SetMinMax(mConvWhite->GetMinimum(), scale);
    mConvWhite->SetValue(ToDisplay(mSettings.convWhitePoint));
    mTenBitBlack->SetIntValue(mSettings.tenBitBlackPoint);
    mTenBitWhite->SetIntValue(mSettings.tenBitWhitePoint);
    mGamma->SetValue(mSettings.gamma);
    mRolloff->SetIntValue(mSettings.highlightRolloff);
    mLogConversion->SetValue(mSettings.logConversion ? 1 : 0);
}

// The presets differ from each other in at least one compared value, so at most one can match.
// Changing Standard's gamma from 1.7 to 1.8 matches none and selects Custom.
void ImporterDPXPrefsDialogImpl::UpdatePresetPopup()
{
    struct Candidate {
        const DPXImportSettings* preset;
        int32_t index;
    };
    static constexpr Candidate kOrder[] = {{&kFullRange, kPresetFullRange},
                                           {&kStandard, kPresetStandard},
                                           {&kVideo, kPresetVideo},
                                           {&kOverRange, kPresetOverRange}};
    int32_t selected = kPresetCustom;
    for (const Candidate& c : kOrder)
        if (SameValues(mSettings, *c.preset)) {
            selected = c.index;
            break;
        }
    mPreset->SetSelectedIndex(selected);
}

void ImporterDPXPrefsDialogImpl::ApplyPreset(const DPXImportSettings& preset)
{
    // Saved before the whole record is overwritten, since the presets carry an isDPX of their own
    // that must not replace the user's format.
    const uint8_t isDPX = mSettings.isDPX ? 1 : 0;
    mSettings = preset;
    mSettings.isDPX = isDPX;
}

void ImporterDPXPrefsDialogImpl::OnConvBlackPointChanged()
{
    if (!mReady)
        return;
    mSettings.convBlackPoint = FromDisplay(mConvBlack->GetValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnConvWhitePointChanged()
{
    if (!mReady)
        return;
    mSettings.convWhitePoint = FromDisplay(mConvWhite->GetValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnGammaChanged()
{
    if (!mReady)
        return;
    mSettings.gamma = float(mGamma->GetValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::On10bitBlackPointChanged()
{
    mSettings.tenBitBlackPoint = uint16_t(mTenBitBlack->GetIntValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::On10bitWhitePointChanged()
{
    mSettings.tenBitWhitePoint = uint16_t(mTenBitWhite->GetIntValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnHighlightRolloffChanged()
{
    mSettings.highlightRolloff = uint16_t(mRolloff->GetIntValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnCbLogConversionChanged()
{
    // Only the value 1 counts as on; any other state is stored as 0.
    mSettings.logConversion = mLogConversion->GetValue() == 1 ? 1 : 0;
    UpdatePresetPopup();
}

// Serves both radio buttons but reads only mDPX, so the answer is the same whichever of them
// reported the change.
void ImporterDPXPrefsDialogImpl::OnFormatChanged() { mSettings.isDPX = mDPX->GetValue() == 1 ? 1 : 0; }

void ImporterDPXPrefsDialogImpl::OnPresetChanged()
{
    switch (mPreset->GetValue()) {
    case kPresetStandard: ApplyPreset(kStandard); break;
    case kPresetVideo: ApplyPreset(kVideo); break;
    case kPresetFullRange: ApplyPreset(kFullRange); break;
    case kPresetOverRange: ApplyPreset(kOverRange); break;
    // Custom and the empty row leave the record as it is.
    default: break;
    }
    UpdateControls();
}

// The record does not depend on the unit, so showing it again is enough.
void ImporterDPXPrefsDialogImpl::OnUnitsChanged() { UpdateControls(); }

void ImporterDPXPrefsDialogImpl::OnOK()
{
    // The one place where the edited record leaves the dialog; it is handed over before the close
    // is posted.
    Use(mDataExchange).SetSettings(&mSettings);
    GetView()->PostClose();
}

void ImporterDPXPrefsDialogImpl::OnCancel()
{
    Use(mDataExchange).Cancel();
    GetView()->PostClose();
}

FRW_DIALOG_RUNNER(RunImporterDPXPrefsDialog)
{
    CheckInputContract(dialogID == kImporterDPXPrefsDialogID, "inDialogID == kImporterDPXPrefsDialogID", kSource,
                       __LINE__);
    auto exchange =
        QueryDataExchange<IImporterDPXPrefsDialogDataExchange>(dataExchange, IImporterDPXPrefsDialogDataExchange::kIID);
    // Checked before the dialog is made, because its constructor calls GetSettings straight away.
    CheckInputContract(exchange.Get_NoThrow() != nullptr, "dataExchange != NULL", kSource, __LINE__);
    RunScriptedDialog<ImporterDPXPrefsDialogImpl>(u"ImporterDPXPrefs.eve", "CineonSettings", SupplierFor(supplier),
                                                  parent, exchange);
}

} // namespace Frw::UI
