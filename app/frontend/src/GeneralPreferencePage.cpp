/*
 * Runs the general page of the preferences dialog: the constructor binds the named controls of the
 * archived layout, loads the stored preferences into them and remembers the starting values. While
 * the page is open, handlers keep dependent controls enabled or disabled and preview the
 * brightness on the live theme. Accept() stores the controls, logs the switches that changed and
 * broadcasts to the listeners of the page's station, while Cancel() puts back a previewed
 * brightness. The time display format takes another path, as its handler stores the choice as soon
 * as it is made.
 */
#include <cmath>
#include <cstdlib>

#include "DrawSupplier.h"
#include "FrontendConstants.h"
#include "LanguagePreference.h"
#include "NamedControls.h"
#include "PreferenceMessages.h"
#include "PreferencePages.h"
#include "UsageLogging.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/Theme.h"
#include "queueshell/Frontend.h"

namespace QVT::Frontend {

using qelui::controls::UI_Checkbox;
using qelui::controls::UI_Popup;
using qelui::controls::UI_StaticText;
using qelui::controls::UI_TextButton;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

foundation::CPreferences& Prefs() { return foundation::CPreferences::GetInstance(); }

// Reads a numeric attribute of a layout element. A missing attribute gives nullopt, so the caller
// can supply its default, but text that is present and malformed raises a LayoutError carrying the
// element's line.
std::optional<double> Setting(const qelui::ui::LayoutElement& element, const char* name)
{
    const UTF16String* text = element.Find(name);
    if (!text)
        return std::nullopt;
    const std::string narrow = zereviz::utility::UTF16to8(*text);
    char* end = nullptr;
    const double value = std::strtod(narrow.c_str(), &end);
    // The whole text has to be a number. For "12px" strtod stops at the p, so *end is not 0 and
    // the text is refused; for an empty text end has not moved from the start.
    if (end == narrow.c_str() || *end != 0)
        throw qelui::ui::LayoutError("the setting " + std::string(name) + " is no number", element.line);
    return value;
}

void SetTheme(double brightness)
{
    // Setting the value and announcing it belong together here: the notification follows, so
    // whoever is told reads the new brightness.
    qelui::ui::Theme::Get().SetBrightness(static_cast<float>(brightness));
    qelui::ui::Theme::Get().NotifyThemeChanged();
}

} // namespace

// Factory callback handed to the page base class for layout elements. It answers for one class
// name and returns an empty reference for others. Absent attributes give a field from 0 to 100, in
// steps of 1, with no decimals and value 0.
qelui::ui::UI_NodeRef MakeArchivedNumberField(const std::string& className, const qelui::ui::LayoutElement& element)
{
    if (className != "UI_HotTextNumber")
        return {};
    qelui::ui::NodeRef<qelui::controls::UI_HotTextNumber> field(new qelui::controls::UI_HotTextNumber);
    field->SetMinValue(Setting(element, "minValue").value_or(0));
    field->SetMaxValue(Setting(element, "maxValue").value_or(100));
    // The cast cuts off a fraction, so "1.9" would mean one decimal place.
    field->SetDecimalPlaces(int32_t(Setting(element, "decimalPlaces").value_or(0)));
    field->SetIncrement(Setting(element, "increment").value_or(1));
    field->SetValue(Setting(element, "value").value_or(0));
    if (const UTF16String* label = element.Find("text"))
        field->SetPostLabelText(qelui::ui::LocalizeLayoutText(*label));
    return qelui::ui::UI_NodeRef(field.get());
}

GeneralPreferencePage::GeneralPreferencePage(uint32_t pageID, qelui::ui::UI_Node* parent)
    : UI_ArchivedPageBase(SupplierOf(parent), GetModuleResourceManager(), "PreferencesDialog", pageID,
                          Localize("$$$/QVT/Preferences/GeneralPageTitle=General"), &MakeArchivedNumberField)
{
    // The station is this page's own message channel. AddListener(), RemoveListener() and the
    // broadcast in Accept() go through it, and the destructor disposes of it.
    mStation = QDR::StationRegistry::RegisterUniqueStation();
    const auto& named = GetNamedNodes();
    mWarn = RequireNamed<UI_Checkbox>(named, "UI_CheckboxWarn");
    mIncrement = RequireNamed<UI_Checkbox>(named, "UI_CheckboxIncrement");
    mRemoveAtExit = RequireNamed<UI_Checkbox>(named, "UI_CheckboxRemoveFiles");
    mUseOutputFolder = RequireNamed<UI_Checkbox>(named, "UI_CheckboxOutputFileLabel");
    mStartWhenIdle = RequireNamed<UI_Checkbox>(named, "UI_CheckboxStartWhenIdle");
    mIdleTime = RequireNamed<qelui::controls::UI_HotTextNumber>(named, "UI_HotTextIdleTime");
    mIdleTime->SetOverwritePostLabel(false);
    mPreview = RequireNamed<UI_Checkbox>(named, "UI_CheckboxDisplayPreview");
    mBrightness = RequireNamed<qelui::controls::UI_Slider>(named, "UI_SliderUIBrightness");
    mOutputFolder = RequireNamed<UI_StaticText>(named, "UI_StaticTextOutputFilePath");
    // The two buttons and two popups from here on are held in locals only. Handlers that need one
    // later look it up again by its layout name.
    auto browse = RequireNamed<UI_TextButton>(named, "UI_TextButtonBrowseOuput");
    auto defaultBrightness = RequireNamed<UI_TextButton>(named, "UI_TextButtonDefaultBrightness");
    auto language = RequireNamed<UI_Popup>(named, "UI_PopupLanguage");
    auto displayFormat = RequireNamed<UI_Popup>(named, "UI_PopupDisplayFormat");

    mUseOutputFolder->NotifyWhenChanged([this](const auto&) { OutputFolderChanged(); });
    mStartWhenIdle->NotifyWhenChanged([this](const auto&) { StartWhenIdleChanged(); });
    browse->NotifyWhenChanged([this](const auto&) { BrowseOutputFolder(); });
    defaultBrightness->NotifyWhenChanged([this](const auto&) { DefaultBrightness(); });

    FillLanguagePopup(*language, ReadLanguageNames());
    // The page says that no other language can be chosen, while none is installed.
    if (GetInstalledLanguageCodes().size() > 1)
        RequireNamed<UI_StaticText>(named, "UI_StaticTextLanguageNote")->UI_Hide();

    // The map is keyed by the localized label, because DisplayFormatChanged() gets only the
    // selected text back from the popup. Labels must therefore stay distinct in each language, or
    // two formats would share one entry.
    for (const auto& [key, code] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"$$$/QVT/Frontend/Prefs/TimeDisplayFormat_24=24 fps Timecode", 100},
             {"$$$/QVT/Frontend/Prefs/TimeDisplayFormat_25=25 fps Timecode", 101},
             {"$$$/QVT/Frontend/Prefs/TimeDisplayFormat_2997=30 fps Drop-Frame Timecode", 102},
             {"$$$/QVT/Frontend/Prefs/TimeDisplayFormat_30=30 fps Non Drop-Frame Timecode", 104},
             {"$$$/QVT/Frontend/Prefs/TimeDisplayFormat_MilliSeconds=Milliseconds", 201}})
        mTimeDisplays[Localize(key)] = code;
    // Preset with the default before the stored value is read into it.
    uint32_t timeBase = kTimeDisplayDefault;
    Prefs().GetULongValue(kPrefTimeBaseKey.c_str(), timeBase);
    // The index is counted along with the map's iteration, which also sets the order of the popup
    // items. If no code equals the stored one, the first item stays selected.
    int32_t selected = 0, index = 0;
    for (const auto& [label, code] : mTimeDisplays) {
        displayFormat->AddItem(label);
        if (uint32_t(code) == timeBase)
            selected = index;
        ++index;
    }
    displayFormat->SetSelectedIndex(selected);
    // Attached after the initial selection, so filling the popup does not write the preference.
    displayFormat->NotifyWhenChanged([this](const auto&) { DisplayFormatChanged(); });
    mBrightness->NotifyWhenChangedInteractively(
        [this](const qelui::controls::UI_InteractiveControlChangedMessage& m) { BrightnessMoving(m); });

    // Starts as the toolkit default and is then overwritten by the stored level. Cancel() compares
    // against this value.
    mBrightnessAtOpen = qelui::ui::GetDefaultBrightness();
    // The order of the keys fixes the meaning of mInitial: 0 warn, 1 increment, 2 remove on exit,
    // 3 output folder, 4 start when idle; 5 is the preview, read separately. The boxes array below
    // and the usage table in Accept() depend on the same positions.
    const UTF8String* keys[] = {&kPrefWarnOnRemove, &kPrefIncrementOutputFilePath, &kPrefRemoveOnExit,
                                &kPrefUseOutputFilePath, &kPrefStartWhenIdle};
    for (size_t i = 0; i < 5; ++i)
        Prefs().GetBoolValue(keys[i]->c_str(), mInitial[i]);
    Prefs().GetDoubleValue(kPrefBrightnessLevel.c_str(), mBrightnessAtOpen);
    UTF16String outputFolder;
    Prefs().GetStringValue(kPrefOutputFilePath.c_str(), outputFolder);
    Prefs().GetBoolValue(kPrefDisplayPreview.c_str(), mInitial[5]);

    UI_Checkbox* boxes[] = {mWarn.get(), mIncrement.get(), mRemoveAtExit.get(), mUseOutputFolder.get(),
                            mStartWhenIdle.get()};
    for (size_t i = 0; i < 5; ++i)
        if (mInitial[i])
            boxes[i]->SetValue(1);
    // The stored idle time is shown only if the feature is on, matching Accept(), which stores the
    // time only while the box is checked.
    if (mInitial[4]) {
        double idle = 0;
        if (Prefs().GetDoubleValue(kPrefIdleTime.c_str(), idle))
            mIdleTime->SetValue(idle);
    }
    if (mInitial[5])
        mPreview->SetValue(1);

    // The slider gets its 0 to 1 extent before its value.
    mBrightness->SetExtent({0.0, 1.0});
    mOutputFolder->SetValue(outputFolder);
    mBrightness->SetValue(mBrightnessAtOpen);

    // Sets the starting state of the dependent controls from the loaded values; afterwards
    // OutputFolderChanged() and StartWhenIdleChanged() maintain it.
    mIdleTime->SetDisabled(!mInitial[4]);
    browse->SetDisabled(!mInitial[3]);
    mOutputFolder->SetDisabled(!mInitial[3]);

    // The start-when-idle row fits its text; the field follows 7 units on.
    const qelui::ui::Size wanted = mStartWhenIdle->UI_GetRecommendedSize();
    // Sizes are rounded up so that the text is not cut by a fraction of a unit. With the box at
    // left 20 and a wanted width of 120.3, the width becomes 121 and the idle field starts at 20 +
    // 121 + 7 = 148.
    qelui::ui::Rect box = mStartWhenIdle->UI_GetLocalRectF(true);
    box.width = std::ceil(wanted.width);
    box.height = std::ceil(wanted.height);
    mStartWhenIdle->UI_SetLocalRectF(box);
    qelui::ui::Rect field = mIdleTime->UI_GetLocalRectF(true);
    field.left = box.left + box.width + 7;
    mIdleTime->UI_SetLocalRectF(field);
}

GeneralPreferencePage::~GeneralPreferencePage()
{
    QDR::StationRegistry::DisposeStation(mStation);
    mTimeDisplays.clear();
}

void GeneralPreferencePage::AddListener(QDR::Listener* listener) { QDR::StationUtils::AddListener(mStation, listener); }

void GeneralPreferencePage::RemoveListener(QDR::Listener* listener)
{
    QDR::StationUtils::RemoveListener(mStation, listener);
}

// Stores the controls first, then reports usage, and broadcasts last, so that a listener reading
// the preferences on the message finds the new values.
void GeneralPreferencePage::Accept()
{
    auto& prefs = Prefs();
    prefs.SetBoolValue(kPrefWarnOnRemove.c_str(), mWarn->IsChecked());
    prefs.SetBoolValue(kPrefIncrementOutputFilePath.c_str(), mIncrement->IsChecked());
    prefs.SetBoolValue(kPrefRemoveOnExit.c_str(), mRemoveAtExit->IsChecked());
    prefs.SetBoolValue(kPrefUseOutputFilePath.c_str(), mUseOutputFolder->IsChecked());
    prefs.SetBoolValue(kPrefStartWhenIdle.c_str(), mStartWhenIdle->IsChecked());
    // With the box unchecked the stored idle time is left as it is, so it is there again when the
    // feature is turned back on.
    if (mStartWhenIdle->IsChecked())
        prefs.SetDoubleValue(kPrefIdleTime.c_str(), mIdleTime->GetValue());
    prefs.SetBoolValue(kPrefDisplayPreview.c_str(), mPreview->IsChecked());
    prefs.SetDoubleValue(kPrefBrightnessLevel.c_str(), mBrightness->GetValue());
    prefs.SetStringValue(kPrefOutputFilePath.c_str(), mOutputFolder->GetValue());

    UsagePairs pairs;
    // Pairs each usage name with its box and the value it had when the page opened. Only switches
    // that differ are reported: a box that was turned on and off again yields no entry.
    const std::pair<const char*, std::pair<UI_Checkbox*, bool>> switches[] = {
        {"WarnOnStop", {mWarn.get(), mInitial[0]}},
        {"IncrementFileName", {mIncrement.get(), mInitial[1]}},
        {"StartOnIdle", {mStartWhenIdle.get(), mInitial[4]}},
        {"RemoveFilesOnExit", {mRemoveAtExit.get(), mInitial[2]}},
        {"PlaceOutputFilesIn", {mUseOutputFolder.get(), mInitial[3]}},
        {"PreviewWhileEncoding", {mPreview.get(), mInitial[5]}},
    };
    for (const auto& [name, state] : switches)
        if (state.first->IsChecked() != state.second)
            pairs.emplace_back(name, TurnedText(state.first->IsChecked()));
    RecordUsagePairs(pairs);

    QDR::StationUtils::BroadcastMessage(mStation, ApplicationPreferenceChanged());
}

// The theme is the one thing previewed live, so it is restored here. An unmoved slider skips the
// restore and its theme notification.
void GeneralPreferencePage::Cancel()
{
    if (mBrightness->GetValue() != mBrightnessAtOpen)
        SetTheme(mBrightnessAtOpen);
}

void GeneralPreferencePage::OutputFolderChanged()
{
    const bool on = mUseOutputFolder->IsChecked();
    // The button is not a member, so it is searched for by name and skipped if it is not found.
    if (auto* browse = FindNodeAs<UI_TextButton>("UI_TextButtonBrowseOuput"))
        browse->SetDisabled(!on);
    mOutputFolder->SetDisabled(!on);
}

void GeneralPreferencePage::StartWhenIdleChanged() { mIdleTime->SetDisabled(!mStartWhenIdle->IsChecked()); }

// Lets the user pick a folder, starting in the current one if there is one. The choice only goes
// into the text control; Accept() is what stores it.
void GeneralPreferencePage::BrowseOutputFolder()
{
    qelui::dialogs::OS_FolderChooserDialog chooser(this, 4);
    if (!mOutputFolder->GetValue().empty())
        chooser.SetDefaultDirectory(mOutputFolder->GetValue());
    chooser.SetWindowTitle(Localize("$$$/QVT/Preferences/ChooseFolder=Choose a Folder"));
    if (chooser.RunModal() != qelui::dialogs::kFileDialogConfirmed)
        return;
    // The directory is normalized to its full path through Dir. It is taken over only if both the
    // chooser's directory and that full path have text.
    const UTF16String folder = zereviz::filesupport::Dir(chooser.GetDirectory()).FullPath();
    if (!folder.empty() && !chooser.GetDirectory().empty())
        mOutputFolder->SetValue(folder);
}

void GeneralPreferencePage::DefaultBrightness()
{
    // The slider and the theme are set separately, because the slider handler reacts only to
    // continuing interactive changes.
    mBrightness->SetValue(qelui::ui::GetDefaultBrightness());
    SetTheme(qelui::ui::GetDefaultBrightness());
}

void GeneralPreferencePage::BrightnessMoving(const qelui::controls::UI_InteractiveControlChangedMessage& message)
{
    // Follows the slider while it is being dragged; other phases of the interaction leave the
    // theme alone.
    if (message.GetChangeMessage() == qelui::controls::kChangeContinue)
        SetTheme(mBrightness->GetValue());
}

void GeneralPreferencePage::DisplayFormatChanged()
{
    auto* popup = FindNodeAs<UI_Popup>("UI_PopupDisplayFormat");
    if (!popup)
        return;
    // Translates the label back to its code and stores it straight away. A text that is not in the
    // map is stored as 0.
    auto it = mTimeDisplays.find(popup->GetSelectedText());
    Prefs().SetULongValue(kPrefTimeBaseKey.c_str(), it == mTimeDisplays.end() ? 0u : uint32_t(it->second));
}

} // namespace QVT::Frontend
