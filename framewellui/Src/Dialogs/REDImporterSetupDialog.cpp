/*
 * Runs the setup dialog for RED clips. Choices go straight into the settings record reached
 * through the data exchange, at fixed byte offsets, and the preview is rendered from that same
 * record. Sliders and choice popups first mark the state as Custom, then write their field, then
 * refresh the preview. Presets replace the record's block of values, or its first 125 bytes when
 * they come from a file, and UpdateControls brings the controls back in line. SetupView has to run
 * before the handlers, because it assigns the control members they dereference.
 */
#include "Dialogs/REDImporterSetupDialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Dialogs/Runners.h"
#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "QDR/RegistryKey.h"
#include "framewellui/FramewellUI.h"
#include "qelcore/Debug.h"
#include "qelcore/Localizer.h"
#include "qelcore/SafeSave.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/paintrig/Geometry.h"

namespace Frw::UI {
namespace {

constexpr const char* kSource = "Src/Dialogs/REDImporterSetupDialog";
constexpr const char16_t* kAsShot = u"As Shot";
constexpr const char16_t* kDefault = u"Default";
constexpr const char16_t* kDisabled = u"Disabled";
constexpr const char16_t* kCustom = u"Custom";
constexpr const char kSignature[] = "REDPRO";
// Covers the record up to the state name, which starts at byte 125, so a preset file does not
// carry the name. With 6 bytes of signature and 4 of version, a file is 6 + 4 + 125 = 135 bytes
// long.
constexpr size_t kPresetBodySize = 125;
constexpr size_t kPresetFileSize = 6 + 4 + kPresetBodySize;
constexpr int32_t kPixelFormat = 6;

constexpr const char16_t* kBitDepthKey = u"Software\\RED\\CutwellPro4\\ImporterGlobalSettings";
constexpr const char16_t* kBitDepthValue = u"HighBitDepth";

// The adjustments by their place in the record: kelvin, tint, exposure,
// red, green, blue, saturation, contrast, brightness, highlight.
struct Adjustment {
    const char* slider;
    const char* edit;
    const char* sliderMember;
    const char* editMember;
    size_t rangeOffset;
    bool wholeNumber;
};
// The index in this table is also the index into mSliders and mEdits and the place of the float in
// the record, so entries cannot be reordered on their own. Red, green and blue share the range at
// byte 36.
constexpr Adjustment kAdjustments[10] = {
    {"kelvinScrubSlider", "kelvinTextEdit", "mKelvinSlider", "mKelvinEditTextControl", 0, true},
    {"tintScrubSlider", "tintTextEdit", "mTintSlider", "mTintEditTextControl", 12, false},
    {"exposureScrubSlider", "exposureTextEdit", "mExposureSlider", "mExposureEditTextControl", 24, false},
    {"redScrubSlider", "redTextEdit", "mRedSlider", "mRedEditTextControl", 36, false},
    {"greenScrubSlider", "greenTextEdit", "mGreenSlider", "mGreenEditTextControl", 36, false},
    {"blueScrubSlider", "blueTextEdit", "mBlueSlider", "mBlueEditTextControl", 36, false},
    {"saturationScrubSlider", "saturationTextEdit", "mSaturationSlider", "mSaturationEditTextControl", 48, false},
    {"contrastScrubSlider", "contrastTextEdit", "mContrastSlider", "mContrastEditTextControl", 60, false},
    {"brightnessScrubSlider", "brightnessTextEdit", "mBrightnessSlider", "mBrightnessEditTextControl", 72, false},
    {"highlightScrubSlider", "highlightTextEdit", "mHighlightSlider", "mHighlightEditTextControl", 84, false},
};
// The order the sliders and edits are set up and refreshed in.
constexpr size_t kSetupOrder[10] = {0, 1, 6, 2, 3, 4, 5, 8, 7, 9};

// Packed records are read and written through copies: a field may sit at
// any address.
float GetAdjustment(const REDSettingsRecord& s, size_t i)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + 9 + 4 * i, 4);
    return v;
}
void SetAdjustment(REDSettingsRecord& s, size_t i, float v)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&s) + 9 + 4 * i, &v, 4);
}
// The caller vouches for both offset and type: nothing here compares them with the size of the
// record.
template <class T>
T Read(const void* record, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}
template <class T>
void Write(void* record, size_t offset, T v)
{
    std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof v);
}
// Offsets starting with kOff count from the start of the record, those starting with kBlock from
// the start of the values block, except kBlockOffset, which is where the block begins.
constexpr size_t kOffISO = 49, kOffGamma = 53, kOffColorSpace = 57, kOffUserCurve = 73, kOffDebayer = 113,
                 kOffOLPF = 117, kOffChroma = 121, kOffTimecode = 4, kBlockOffset = 9;
// The same curve as kOffUserCurve, seen from inside a block: 9 + 64 = 73. The two must move
// together.
constexpr size_t kBlockUserCurve = 64;

// Whole numbers are cut, not rounded: 5600.9 is shown as "5600". The 16 characters are enough for
// the ten digits of the largest 32-bit value and its terminator.
UTF16String FormatValue(double value, bool wholeNumber)
{
    if (wholeNumber) {
        char text[16];
        std::snprintf(text, sizeof text, "%u", static_cast<uint32_t>(static_cast<int32_t>(value)));
        return zereviz::utility::UTF8to16(text);
    }
    return zereviz::utility::NumberToString(value, 3);
}

// The leading number of the text; 0 when it does not start with one.
float ParseValue(const UTF16String& text)
{
    std::istringstream in(zereviz::utility::UTF16to8(text));
    float v = 0;
    // Reading stops where the number ends, so "12 K" gives 12. A number too large for a float also
    // fails the read and gives 0.
    if (!(in >> v))
        return 0;
    return v;
}

UTF16String TextOf(const char* bytes, size_t room)
{
    // The scan stops at the room given, so a name that fills its field without a terminator is
    // still read within bounds.
    return zereviz::utility::UTF8to16(std::string(bytes, strnlen(bytes, room)));
}

// A preset name that stays a file name inside the preset folder.
bool IsUsablePresetName(const UTF16String& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == 0)
            return false;
    return true;
}

// Finds a control and checks it in one step. The line is passed in so that a contract report
// points at the caller and not at this helper.
template <class T>
qelui::ui::NodeRef<T> Control(qeleve::UI_Eve& eve, const char* name, const char* member, int line)
{
    qelui::ui::NodeRef<T> control = GetControl<T>(eve, name);
    CheckInputContract(control.get() != nullptr, std::string(member) + " != NULL", kSource, line);
    return control;
}

} // namespace

// ---- the preview -------------------------------------------------------------

PreviewSubView::PreviewSubView(const qelui::ui::Rect&) {}
PreviewSubView::~PreviewSubView() = default;

// Stores the frame pointer without copying pixels. UI_Draw follows it again on later repaints, so
// the frame has to stay valid until another one is set.
void PreviewSubView::SetImage(REDFrame** frame, int32_t rowBytes, int32_t width, int32_t height)
{
    mFrame = frame;
    mRowBytes = rowBytes;
    mWidth = width;
    mHeight = height;
    UI_Invalidate();
    UI_UpdateNow(int32_t(0xFFFFFFFF));
}

void PreviewSubView::UI_Draw(paintrig::Paintrig& draw)
{
    // Covers both no frame set yet and a frame whose inner pointer is null. These exits come
    // before PushState, so they leave the surface state balanced.
    if (!mFrame || !*mFrame)
        return;
    paintrig::SurfaceInterface* surface = draw.GetSurface();
    paintrig::Supplier* supplier = draw.GetSupplier();
    if (!surface || !supplier)
        return;
    surface->PushState();
    const qelui::ui::Rect local = UI_GetLocalRectF(false);
    // The height used for the flip below. With a bottom of 200, a row at y = 0 moves to 200 and
    // one at y = 200 moves to 0. The translation has to come before the scaling: the other way
    // round, y = 0 would land at -200.
    const float bottom = local.top + local.height;
    // (x, y) -> (x + 1, bottom - y): the first row lands at the bottom.
    const paintrig::Matrix m =
        paintrig::Multiply(paintrig::Translation(1, -bottom), paintrig::ScaleAbout(1, -1, paintrig::Point{0, 0}));
    surface->Transform(m);
    paintrig::Ref<paintrig::Image> image =
        supplier->NewImage(mWidth, mHeight, mRowBytes, kPixelFormat, (*mFrame)->pixels);
    // An image that could not be made is skipped, but the state pushed above is still popped.
    if (image)
        surface->DrawImageInRect(*image, local, 1.0f);
    surface->PopState();
}

// ---- the dialog --------------------------------------------------------------

REDImporterSetupDialog::REDImporterSetupDialog(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier,
                                               qelui::ui::UI_Node* parent, QDR::InterfaceRef<QDR::QDRUnknown> requester)
    : UI_Eve(std::move(viewName), std::move(supplier), ParentFor(parent)), mRequester(std::move(requester)),
      mParent(parent)
{
    // Queries the member, since the parameter was moved from in the initializer list. The result
    // may be null; DataExchange reports that at the first use.
    mDataExchange =
        QueryDataExchange<IREDImporterSetupDialogDataExchange>(mRequester, IREDImporterSetupDialogDataExchange::kIID);
}

REDImporterSetupDialog::~REDImporterSetupDialog() = default;

// The shared way to the exchange: a missing one becomes an exception here, so callers can use the
// reference without a check of their own.
IREDImporterSetupDialogDataExchange& REDImporterSetupDialog::DataExchange() const
{
    if (!mDataExchange.Get_NoThrow())
        throw QDR::NullInterfaceException();
    return *mDataExchange.Get_NoThrow();
}

// Gives the exchange's own record and not a copy, so a write through this reference takes effect
// at once, before OK is pressed.
REDSettingsRecord& REDImporterSetupDialog::Settings() const { return *DataExchange().GetSettings(); }

// Writes the full 64 units, 128 bytes, so that nothing of a longer earlier name remains. At most
// 63 units are taken from the name, which leaves a zero at the end; a name of 70 units is cut to
// 63.
void REDImporterSetupDialog::SetStateName(const UTF16String& name)
{
    char16_t units[64] = {};
    const size_t n = std::min<size_t>(name.size(), 63);
    std::memcpy(units, name.data(), n * sizeof(char16_t));
    std::memcpy(reinterpret_cast<uint8_t*>(&Settings()) + 125, units, sizeof units);
}

UTF16String REDImporterSetupDialog::StateName() const
{
    char16_t units[64];
    std::memcpy(units, reinterpret_cast<const uint8_t*>(&Settings()) + 125, sizeof units);
    size_t n = 0;
    // The limit comes first in the condition, so a field without a terminating zero ends the loop
    // at 64.
    while (n < 64 && units[n])
        ++n;
    return UTF16String(units, n);
}

void REDImporterSetupDialog::SetupView()
{
    auto view = GetView();
    CheckInputContract(view.get() != nullptr, "dialog != NULL", kSource, __LINE__);
    REDSettingsRecord& settings = Settings(); // no data exchange: nothing is bound
    // Gives the Custom entry something to return to from the start: the values the dialog was
    // opened with, whichever state they belong to.
    std::memcpy(&mCustomBackup, reinterpret_cast<uint8_t*>(&settings) + kBlockOffset, sizeof mCustomBackup);

    using namespace qelui::controls;
    mCancelButton = Control<UI_Button>(*this, "cancelButton", "mCancelButton", __LINE__);
    mCancelButton->NotifyWhenChanged([this](const ChangedMessage&) { OnCancel(); });
    mOkButton = Control<UI_Button>(*this, "okButton", "mOkButton", __LINE__);
    mOkButton->NotifyWhenChanged([this](const ChangedMessage&) { OnOK(); });
    mSavePresetButton = Control<UI_Button>(*this, "savePresetButton", "mSavePresetButton", __LINE__);
    mSavePresetButton->NotifyWhenChanged([this](const ChangedMessage&) { OnSavePreset(); });

    // Binds a popup to the shared handler. The raw pointer is captured so that
    // OnChoicePopupChanged can tell which popup reported. The update call after each use needs the
    // member assigned here.
    auto choice = [this](qelui::ui::NodeRef<UI_Popup>& member, const char* name, const char* memberName) {
        member = Control<UI_Popup>(*this, name, memberName, __LINE__);
        UI_Popup* popup = member.get();
        member->NotifyWhenChanged([this, popup](const ChangedMessage&) { OnChoicePopupChanged(popup); });
    };
    choice(mISOPopup, "ISOPopup", "mISOPopup");
    UpdateISOPopup();
    choice(mGammaCurvePopup, "gammaCurvePopup", "mGammaCurvePopup");
    UpdateGammaCurvePopup();
    choice(mColorSpacePopup, "colorspacePopup", "mColorSpacePopup");
    UpdateColorSpacePopup();
    mPresetPopup = Control<UI_Popup>(*this, "presetPopup", "mPresetPopup", __LINE__);
    mPresetPopup->NotifyWhenChanged([this](const ChangedMessage&) { OnPresetChanged(); });
    UpdatePresetPopup();
    mUserCurvePopup = Control<UI_Popup>(*this, "userCurvePopup", "mUserCurvePopup", __LINE__);
    mUserCurvePopup->NotifyWhenChanged([this](const ChangedMessage&) { OnUserCurveChanged(); });
    UpdateUserCurvePopup();
    choice(mDebayerPopup, "debayerDetailPopup", "mDebayerPopup");
    UpdateDebayerDetailPopup();
    choice(mChromaDenoisePopup, "chromaDenoisePopup", "mChromaDenoisePopup");
    UpdateChromaDenoisePopup();
    choice(mOLPFPopup, "OLPFCompensationPopup", "mOLPFPopup");
    UpdateOLPFPopup();
    mTimecodePopup = Control<UI_Popup>(*this, "TimecodePopup", "mTimecodePopup", __LINE__);
    mTimecodePopup->NotifyWhenChanged([this](const ChangedMessage&) { OnTimecodeChanged(); });
    UpdateTimecodePopup();
    mMaxBitDepthCheckbox = Control<UI_Checkbox>(*this, "maxBitDepthCheckbox", "mMaxBitDepthCheckbox", __LINE__);
    mMaxBitDepthCheckbox->NotifyWhenChanged([this](const ChangedMessage&) { OnMaxBitDepthChanged(); });
    UpdateMaxBitDepthCheckbox();

    const REDOptionsRecord* options = DataExchange().GetOptions();
    for (size_t i : kSetupOrder) {
        const Adjustment& a = kAdjustments[i];
        mSliders[i] = Control<UI_Slider>(*this, a.slider, a.sliderMember, __LINE__);
        mSliders[i]->NotifyWhenChangedInteractively(
            [this, i](const UI_InteractiveControlChangedMessage&) { OnSliderChanged(i); });
        // The range goes in before the value, so that the value is set against the limits of this
        // clip and not those of the layout.
        mSliders[i]->SetExtent({Read<float>(options, a.rangeOffset), Read<float>(options, a.rangeOffset + 4)});
        mSliders[i]->SetValue(GetAdjustment(settings, i));
    }
    // No range is set here, but RefreshPreview divides the value by 1000, so the layout has to
    // give this slider a range of 0 to 1000.
    mScrubSlider = Control<UI_Slider>(*this, "scrubSlider", "mScrubSlider", __LINE__);
    mScrubSlider->NotifyWhenChangedInteractively(
        [this](const UI_InteractiveControlChangedMessage&) { OnScrubChanged(); });
    for (size_t i : kSetupOrder) {
        const Adjustment& a = kAdjustments[i];
        mEdits[i] = Control<UI_TextEdit>(*this, a.edit, a.editMember, __LINE__);
        mEdits[i]->NotifyWhenChanged([this, i](const ChangedMessage&) { OnTextEditChanged(i); });
        // Taken from the slider and not from the record, so that both controls start with the same
        // number. The slider loop above must therefore be finished first.
        mEdits[i]->SetValue(FormatValue(mSliders[i]->GetValue(), a.wholeNumber));
    }
    // This control is a placeholder: it is hidden, and the preview view takes over its rectangle
    // under the same parent.
    mPreviewStaticControl = Control<UI_StaticImage>(*this, "preview", "mPreviewStaticControl", __LINE__);
    mPreviewStaticControl->UI_Show(false);
    mTimecodeStatic = Control<UI_StaticText>(*this, "timecodeStatic", "mTimecodeStatic", __LINE__);

    const qelui::ui::Rect place = mPreviewStaticControl->UI_GetLocalRectF(true);
    qelui::ui::NodeRef<PreviewSubView> preview(new PreviewSubView(place));
    // A plain pointer. The local reference ends with this method, so it is the parent's child list
    // that keeps the view afterwards.
    mPreviewView = preview.get();
    if (qelui::ui::UI_Node* holder = mPreviewStaticControl->UI_GetParentNode())
        holder->ChildPushBack(qelui::ui::UI_NodeRef(preview.get()));
    // Writes the timecode text and reads the scrub slider, so it has to come after both are
    // assigned. The first frame is requested before the view is placed and shown.
    RefreshPreview();
    mPreviewView->UI_SetEnabled(true);
    mPreviewView->UI_SetLocalRectF(place);
    mPreviewView->UI_Show(true);
}

void REDImporterSetupDialog::SetupPostCloseCallback()
{
    InstallPostClosed(*this, [this](int32_t& response) { return OnPostClosed(response); });
}

// The count is capped at the capacity of the name array. With 3 names and a selected index of 5,
// the list is filled but no entry is selected here.
void REDImporterSetupDialog::FillNamePopup(qelui::controls::UI_Popup& popup, uint32_t count,
                                           const char (*names)[kREDNameSize], int32_t selected)
{
    popup.DeleteAllItems();
    const uint32_t shown = std::min<uint32_t>(count, kREDMaxNames);
    for (uint32_t i = 0; i < shown; ++i) {
        popup.AddItem(TextOf(names[i], kREDNameSize));
        if (int32_t(i) == selected)
            popup.SetSelectedIndex(int32_t(i));
    }
}

void REDImporterSetupDialog::UpdateISOPopup()
{
    // A copy: the importer's record is only read.
    auto options = std::make_unique<REDOptionsRecord>();
    std::memcpy(options.get(), DataExchange().GetOptions(), sizeof(REDOptionsRecord));
    const int32_t iso = Read<int32_t>(&Settings(), kOffISO);
    mISOPopup->DeleteAllItems();
    const uint32_t shown = std::min<uint32_t>(options->isoCount, kREDMaxISOValues);
    for (uint32_t i = 0; i < shown; ++i) {
        const int32_t value = options->isoValues[i];
        char text[16];
        std::snprintf(text, sizeof text, "%u", static_cast<uint32_t>(value));
        mISOPopup->AddItem(zereviz::utility::UTF8to16(text));
        // The record holds the ISO value itself, not its place in the list. With the values 200,
        // 400 and 800 and a stored 400, entry 1 is selected.
        if (value == iso)
            mISOPopup->SetSelectedIndex(int32_t(i));
    }
}

void REDImporterSetupDialog::UpdateGammaCurvePopup()
{
    const REDOptionsRecord* o = DataExchange().GetOptions();
    FillNamePopup(*mGammaCurvePopup, o->gammaCurveCount, o->gammaCurveNames, Read<int32_t>(&Settings(), kOffGamma));
}

void REDImporterSetupDialog::UpdateColorSpacePopup()
{
    const REDOptionsRecord* o = DataExchange().GetOptions();
    FillNamePopup(*mColorSpacePopup, o->colorSpaceCount, o->colorSpaceNames,
                  Read<int32_t>(&Settings(), kOffColorSpace));
}

void REDImporterSetupDialog::UpdateUserCurvePopup()
{
    const uint8_t* curve = reinterpret_cast<const uint8_t*>(&Settings()) + kOffUserCurve;
    const uint8_t* asShot = reinterpret_cast<const uint8_t*>(DataExchange().GetAsShotSettings()) + kBlockUserCurve;
    const uint8_t* defaults = reinterpret_cast<const uint8_t*>(DataExchange().GetDefaultSettings()) + kBlockUserCurve;
    // As Shot is compared first, so it is shown when both curves are equal. A curve that matches
    // neither also shows entry 0, but the 40 bytes in the record are left alone.
    if (std::memcmp(curve, asShot, 40) == 0)
        mUserCurvePopup->SetSelectedIndex(0);
    else if (std::memcmp(curve, defaults, 40) == 0)
        mUserCurvePopup->SetSelectedIndex(1);
    else
        mUserCurvePopup->SetSelectedIndex(0);
}

namespace {
void SelectStoredIndex(qelui::controls::UI_Popup& popup, int32_t index)
{
    // The cast to unsigned turns a negative index into a huge one, so a single comparison catches
    // both ends: -1 and an index past the last entry select 0. The stored value is not changed.
    popup.SetSelectedIndex(static_cast<uint32_t>(index) < popup.Size() ? index : 0);
}
} // namespace

void REDImporterSetupDialog::UpdateDebayerDetailPopup()
{
    SelectStoredIndex(*mDebayerPopup, Read<int32_t>(&Settings(), kOffDebayer));
}
void REDImporterSetupDialog::UpdateChromaDenoisePopup()
{
    SelectStoredIndex(*mChromaDenoisePopup, Read<int32_t>(&Settings(), kOffChroma));
}
void REDImporterSetupDialog::UpdateOLPFPopup() { SelectStoredIndex(*mOLPFPopup, Read<int32_t>(&Settings(), kOffOLPF)); }
void REDImporterSetupDialog::UpdateTimecodePopup()
{
    mTimecodePopup->SetSelectedIndex(Read<int32_t>(&Settings(), kOffTimecode));
}

void REDImporterSetupDialog::SetSlidersAndEdits()
{
    const REDSettingsRecord& settings = Settings();
    for (size_t i : kSetupOrder)
        mSliders[i]->SetValue(GetAdjustment(settings, i));
    for (size_t i : kSetupOrder)
        mEdits[i]->SetValue(FormatValue(mSliders[i]->GetValue(), kAdjustments[i].wholeNumber));
}

// Leaves out UpdatePresetPopup on purpose of its design: that method appends the files without
// clearing the list, so a second call would list them twice.
void REDImporterSetupDialog::UpdateControls()
{
    UpdateISOPopup();
    UpdateGammaCurvePopup();
    UpdateColorSpacePopup();
    UpdateUserCurvePopup();
    UpdateDebayerDetailPopup();
    UpdateChromaDenoisePopup();
    UpdateOLPFPopup();
    UpdateTimecodePopup();
    UpdateMaxBitDepthCheckbox();
    SetSlidersAndEdits();
}

// Called before a handler writes its value. The block is left as it is, so the values of the
// preset just left become the starting point of the custom state.
void REDImporterSetupDialog::SwitchToCustom()
{
    if (mPresetPopup->GetSelectedIndex() == 2)
        return;
    mPresetPopup->SetSelectedIndex(2);
    SetStateName(kCustom);
}

void REDImporterSetupDialog::OnOK()
{
    DataExchange().SetCancelled(false);
    GetView()->PostClose();
}

// Changes already made stay in the record; this code does not roll them back. The flag is how the
// exchange learns that they were cancelled.
void REDImporterSetupDialog::OnCancel()
{
    DataExchange().SetCancelled(true);
    GetView()->PostClose();
}

bool REDImporterSetupDialog::OnPostClosed(int32_t& response)
{
    // Passes the pointer as it is, without going through DataExchange, so a missing exchange does
    // not raise that exception while closing.
    return HandlePostClosed(mDataExchange.Get_NoThrow(), response);
}

void REDImporterSetupDialog::OnSliderChanged(size_t i)
{
    SwitchToCustom();
    mEdits[i]->SetValue(FormatValue(mSliders[i]->GetValue(), kAdjustments[i].wholeNumber));
    SetAdjustment(Settings(), i, float(mSliders[i]->GetValue()));
    RefreshPreview();
}

void REDImporterSetupDialog::OnTextEditChanged(size_t i)
{
    const Adjustment& a = kAdjustments[i];
    const REDOptionsRecord* options = DataExchange().GetOptions();
    const float minimum = Read<float>(options, a.rangeOffset), maximum = Read<float>(options, a.rangeOffset + 4);
    float value = ParseValue(mEdits[i]->GetValue());
    // Forces the typed number into the clip's range. With a range of -2 to 2, typing 5 gives 2 and
    // typing -3 gives -2.
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    mSliders[i]->SetValue(value);
    // The text is rewritten if it stands for another number than the one used. A typed "1.50" that
    // is in range keeps its form.
    if (ParseValue(mEdits[i]->GetValue()) != value)
        mEdits[i]->SetValue(FormatValue(value, a.wholeNumber));
    // Read back from the slider, so that the record holds what the slider holds.
    SetAdjustment(Settings(), i, float(mSliders[i]->GetValue()));
    RefreshPreview();
}

// The ISO popup stores the value behind the entry, the others store the index. Choosing the second
// entry writes, say, 400 at byte 49 for ISO, but 1 at byte 53 for the gamma curve.
void REDImporterSetupDialog::OnChoicePopupChanged(qelui::controls::UI_Popup* popup)
{
    SwitchToCustom();
    const int32_t index = popup->GetSelectedIndex();
    REDSettingsRecord& s = Settings();
    if (popup == mISOPopup.get()) {
        const REDOptionsRecord* o = DataExchange().GetOptions();
        // An index of -1, for no selection, must not reach the value array.
        if (index >= 0 && size_t(index) < kREDMaxISOValues)
            Write<int32_t>(&s, kOffISO, o->isoValues[index]);
    } else if (popup == mGammaCurvePopup.get()) {
        Write<int32_t>(&s, kOffGamma, index);
    } else if (popup == mColorSpacePopup.get()) {
        Write<int32_t>(&s, kOffColorSpace, index);
    } else if (popup == mDebayerPopup.get()) {
        Write<int32_t>(&s, kOffDebayer, index);
    } else if (popup == mChromaDenoisePopup.get()) {
        Write<int32_t>(&s, kOffChroma, index);
    } else if (popup == mOLPFPopup.get()) {
        Write<int32_t>(&s, kOffOLPF, index);
    }
    RefreshPreview();
}

void REDImporterSetupDialog::OnUserCurveChanged()
{
    SwitchToCustom();
    // Entry 0 takes the curve of the As Shot block, another entry that of the defaults. Just the
    // 40 bytes of the curve are copied; the rest of the block keeps its values.
    const REDSettingsBlock* source = mUserCurvePopup->GetSelectedIndex() == 0 ? DataExchange().GetAsShotSettings()
                                                                              : DataExchange().GetDefaultSettings();
    std::memcpy(reinterpret_cast<uint8_t*>(&Settings()) + kOffUserCurve,
                reinterpret_cast<const uint8_t*>(source) + kBlockUserCurve, 40);
    // The state name stays "Custom" (SwitchToCustom wrote it): the user's
    // values are then backed up on the next preset change like any other
    // custom change.
    RefreshPreview();
}

void REDImporterSetupDialog::OnTimecodeChanged()
{
    // The timecode choice lies at byte 4, outside the values block, so it does not turn the state
    // into Custom, and choosing As Shot, Default or Custom leaves it alone. It is within the 125
    // bytes of a preset file, so loading one replaces it.
    Write<int32_t>(&Settings(), kOffTimecode, mTimecodePopup->GetSelectedIndex());
    RefreshPreview();
}

void REDImporterSetupDialog::OnScrubChanged() { RefreshPreview(); }

void REDImporterSetupDialog::RefreshPreview()
{
    IREDImporterSetupDialogDataExchange& dx = DataExchange();
    if (!dx.mRenderPreviewFrame)
        return;
    const REDClipInfo* clip = dx.GetClipInfo();
    // The preview is rendered at a quarter of the clip's size in each direction: 4096 by 2160
    // becomes 1024 by 540.
    const int32_t width = Read<int32_t>(clip, offsetof(REDClipInfo, width)) / 4;
    const int32_t height = Read<int32_t>(clip, offsetof(REDClipInfo, height)) / 4;
    char timecode[kREDTimecodeBufferSize] = {};
    const uint32_t frames = Read<uint32_t>(clip, offsetof(REDClipInfo, frameCount));
    // Zero frames are handled apart, because 0 - 1 would wrap to 4294967295. Counting to the last
    // frame keeps the slider's end inside the clip: with 101 frames, a slider at 500 gives 0.5 *
    // 100 = frame 50.
    const double lastFrame = frames ? double(uint32_t(frames - 1)) : 0.0;
    const int64_t frameIndex = int64_t(mScrubSlider->GetValue() / 1000.0 * lastFrame);
    int32_t rowBytes = 0;
    REDSettingsRecord& settings = Settings();
    mPreviewFrame = dx.mRenderPreviewFrame(frameIndex, REDRenderRect{0, 0, width, height}, &settings,
                                           TextOf(clip->clipText, sizeof clip->clipText), Read<int32_t>(clip, 0),
                                           Read<int32_t>(&settings, kOffTimecode), &rowBytes, timecode);
    mTimecodeStatic->SetValue(TextOf(timecode, sizeof timecode));
    // Skips the drawing part while there is no view; the timecode text is updated either way.
    if (mPreviewView)
        mPreviewView->SetImage(mPreviewFrame, rowBytes, width, height);
}

// ---- presets ---------------------------------------------------------------

void REDImporterSetupDialog::UpdatePresetPopup()
{
    // Adds the preset files behind the entries already in the popup, which the code addresses by
    // fixed numbers: 0 As Shot, 1 Default, 2 Custom. OnPresetChanged treats entries from 4 on as
    // files.
    const UTF16String folder = DataExchange().GetPresetFolder();
    for (const UTF16String& path : QDR::Directory::ConstructDirectory(folder).GetContainedFilePaths(false, 0))
        if (QDR::PathUtils::GetExtensionPart(path) == u".rpr")
            mPresetPopup->AddItem(QDR::PathUtils::GetFilePart(path));
    const UTF16String name = StateName();
    if (name == kAsShot) {
        mPresetPopup->SetSelectedIndex(0);
    } else if (name == kDefault) {
        mPresetPopup->SetSelectedIndex(1);
    } else {
        const int32_t found = mPresetPopup->FindStringExact(name);
        // Covers a name that was not found, -1, as well as a match among the first three entries;
        // both are shown as Custom. This selects an entry but loads nothing.
        mPresetPopup->SetSelectedIndex(found < 3 ? 2 : found);
    }
}

void REDImporterSetupDialog::OnPresetChanged()
{
    IREDImporterSetupDialogDataExchange& dx = DataExchange();
    REDSettingsRecord& s = Settings();
    uint8_t* block = reinterpret_cast<uint8_t*>(&s) + kBlockOffset;
    const int32_t v = mPresetPopup->GetSelectedIndex();
    // Has to be read before SetStateName replaces the name. The backup is taken on leaving Custom
    // alone: going Custom, As Shot, Default, Custom saves once, at the first step, and returns the
    // user's values at the last. Saving at each step would overwrite them with a preset's values.
    const bool wasCustom = StateName() == kCustom;
    if (v == 0 || v == 1) {
        if (wasCustom)
            std::memcpy(&mCustomBackup, block, sizeof mCustomBackup);
        std::memcpy(block, v == 0 ? dx.GetAsShotSettings() : dx.GetDefaultSettings(), sizeof(REDSettingsBlock));
        SetStateName(v == 0 ? kAsShot : kDefault);
    } else if (v == 2) {
        std::memcpy(block, &mCustomBackup, sizeof mCustomBackup);
        SetStateName(kCustom);
    } else if (v == 3) {
        mPresetPopup->SetSelectedIndex(0);
    } else if (v >= 4) {
        if (wasCustom)
            std::memcpy(&mCustomBackup, block, sizeof mCustomBackup);
        const UTF16String name = mPresetPopup->GetSelectedText();
        LoadPreset(dx.GetPresetFolder() + name + u".rpr");
        // Comes after LoadPreset, which clears the whole record, the name included.
        SetStateName(name);
    }
    UpdateControls();
    RefreshPreview();
}

// Reads signature, version and body in turn, and touches the record when all three are right. A
// short file, another signature or a version other than 1 leaves the settings as they were.
void REDImporterSetupDialog::LoadPreset(const UTF16String& path)
{
    QDR::File file;
    if (file.Open(path) >= 0 && file.IsOpen()) {
        uint8_t bytes[kPresetFileSize];
        uint32_t got = 0;
        int32_t version = 0;
        bool whole = file.Read(bytes, 6, &got) >= 0 && got == 6 && std::memcmp(bytes, kSignature, 6) == 0;
        // The test of the earlier result comes first, so after a failed step nothing more is read.
        whole = whole && file.Read(&version, 4, &got) >= 0 && got == 4 && version == 1;
        whole = whole && file.Read(bytes, kPresetBodySize, &got) >= 0 && got == kPresetBodySize;
        if (whole) {
            REDSettingsRecord& s = Settings();
            // The body fills just the first 125 bytes; clearing first leaves the state name empty
            // until the caller sets it.
            std::memset(&s, 0, sizeof s);
            std::memcpy(&s, bytes, kPresetBodySize);
            // The first four bytes get a fixed value here, whatever the file had in that place.
            Write<int32_t>(&s, 0, 13);
        }
    }
    if (file.IsOpen())
        file.Close();
    UpdateControls();
    RefreshPreview();
}

// Returns false both when the user declines to overwrite and when writing fails; in either case
// OnSavePreset leaves the popup as it is.
bool REDImporterSetupDialog::SavePreset(const UTF16String& path)
{
    IREDImporterSetupDialogDataExchange& dx = DataExchange();
    if (QDR::PathUtils::ExistsOnDisk(path)) {
        const uint32_t answer = qelui::dialogs::messagebox::Messagebox(
            GetDrawSupplier(),
            zereviz::config::Localize("$$$/FramewellUI/REDImporterSetupDialog/FileExistsTitle=File Exists Error"),
            path + zereviz::config::Localize("$$$/FramewellUI/REDImporterSetupDialog/FileExistsBody= already exists "
                                             "on Disk. Would you like to overwrite it?"),
            0x50, 0x40, 1, GetView().get());
        // Any answer but 0x10 counts as a refusal.
        if (answer != 0x10)
            return false;
    }
    // The length is given so that the terminator of the literal stays out. Signature, version and
    // body must follow in this order, as LoadPreset reads them back one after the other.
    std::string bytes(kSignature, 6);
    const int32_t version = 1;
    bytes.append(reinterpret_cast<const char*>(&version), 4);
    bytes.append(reinterpret_cast<const char*>(dx.GetSettings()), kPresetBodySize);
    // Through the atomic save: a failed write leaves an existing preset whole.
    try {
        zereviz::filesupport::SafeSaveBytes(path, bytes);
    } catch (const std::exception& e) {
        zereviz::debug::Trace(std::string("RED presets: saving failed: ") + e.what() + "\n");
        return false;
    }
    return true;
}

void REDImporterSetupDialog::OnSavePreset()
{
    IREDImporterSetupDialogDataExchange& dx = DataExchange();
    UTF16String name;
    if (!qelui::dialogs::SimpleInputBox(
            GetDrawSupplier(),
            zereviz::config::Localize("$$$/FramewellUI/REDImporterSetupDialog/GetFilenameTitle=Choose Name"),
            zereviz::config::Localize("$$$/FramewellUI/REDImporterSetupDialog/GetFilenameLabel=Please name this "
                                      "preset:"),
            name, 1, mParent, 0, 0, 0))
        return;
    // The name becomes a file name in the preset folder: one that names
    // another folder or no file saves nothing.
    if (!IsUsablePresetName(name)) {
        zereviz::debug::Trace("RED presets: the name \"" + zereviz::utility::UTF16to8(name) +
                              "\" is not a file name; nothing saved\n");
        return;
    }
    if (!SavePreset(dx.GetPresetFolder() + name + u".rpr"))
        return;
    // Saving over an existing preset reuses its entry; a new one is added for a name not yet
    // listed.
    int32_t entry = mPresetPopup->FindStringExact(name);
    if (entry < 0)
        entry = int32_t(mPresetPopup->AddItem(name));
    mPresetPopup->SetSelectedIndex(entry);
    // Takes the same path as a choice by the user: custom values are backed up, the file just
    // written is loaded and its name becomes the state name.
    OnPresetChanged();
}

void REDImporterSetupDialog::UpdateMaxBitDepthCheckbox()
{
    if (DataExchange().IsBitDepthSelectable()) {
        mMaxBitDepthCheckbox->SetValue(ReadHighBitDepth() ? 1 : 0);
    } else {
        // Where the depth cannot be chosen, the box is shown checked and locked, whatever the
        // registry holds.
        mMaxBitDepthCheckbox->SetValue(1);
        mMaxBitDepthCheckbox->SetDisabled(true);
    }
}

// The registry is written as soon as the box changes, not on OK, so Cancel does not undo it. The
// result of the write is dropped.
void REDImporterSetupDialog::OnMaxBitDepthChanged() { (void)WriteHighBitDepth(mMaxBitDepthCheckbox->IsChecked()); }

// A missing key, a missing value and a failed read all count as off; a stored number other than 0
// counts as on.
bool REDImporterSetupDialog::ReadHighBitDepth()
{
    QDR::RegistryKey key;
    if (key.Open(QDR::kRegistryRoot_User, kBitDepthKey) < 0)
        return false;
    uint32_t value = 0;
    const bool on = key.GetValue(kBitDepthValue, value) >= 0 && value != 0;
    key.Close();
    return on;
}

int32_t REDImporterSetupDialog::WriteHighBitDepth(bool on)
{
    QDR::RegistryKey key;
    const QDR::Result opened = key.Create(QDR::kRegistryRoot_User, kBitDepthKey);
    if (opened < 0)
        return opened;
    const QDR::Result set = key.SetValue(kBitDepthValue, uint32_t(on ? 1 : 0));
    key.Close();
    // A failure is passed on as the negative code, and other results become 0, so callers need to
    // test for just one success value.
    return set < 0 ? set : 0;
}

// ---- the runner ------------------------------------------------------------

FRW_DIALOG_RUNNER(RunREDImporterSetupDialog)
{
    CheckInputContract(dialogID == kREDImporterSetupDialogID, "inDialogID == kREDImporterSetupDialogID", kSource,
                       __LINE__);
    // Passes the exchange on unqueried; the dialog's constructor asks for the interface it needs.
    RunScriptedDialog<REDImporterSetupDialog>(u"REDImporterSetup.eve", "REDImporterSetup", SupplierFor(supplier),
                                              parent, dataExchange);
}

} // namespace Frw::UI
