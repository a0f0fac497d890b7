// The commands behind the preset buttons, the format pop-up and the
// match-sequence switch of the export-settings view, the preset file
// dialogs and the save-preset callbacks.
#include <memory>

#include "ExportSettingsInternal.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "QDR/Station.h"
#include "QDR/StringUtils.h"
#include "appground/PreferenceKeys.h"
#include "appground/Preferences.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"
#include "transcodecore/EngineConstants.h"
#include "transcodecore/MediaHelpers.h"
#include "tunedeck/ExportSettingsView.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTPresetNameDialog.h"
#include "tunedeck/ScopedCursor.h"

namespace QVTUI {

using namespace ExportSettingsBits;
using namespace exportsettings;
using qelui::controls::ChangedMessage;
using qelui::controls::UI_ButtonChangedMessage;
using qelui::dialogs::FileDialogFilterInfo;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

constexpr uint32_t kModAlternative = 0x10;
constexpr uint32_t kModShortcut = 0x04;
constexpr uint32_t kClassQVT = 0x51565420;     // 'QVT '
constexpr uint32_t kFileTypeFLVN = 0x464C564E; // 'FLVN'
// The top bit is set, so as an int32_t result this value is negative; comparisons cast the result
// to uint32_t first.
constexpr uint32_t kResultNotAPresetFile = 0xA01401C4;

// A message that is not a button change counts as having no modifier keys, which leads the
// commands down their plain path.
uint32_t ModKeys(const ChangedMessage& message)
{
    const auto* button = dynamic_cast<const UI_ButtonChangedMessage*>(&message);
    return button != nullptr ? button->GetModKeys() : 0;
}

// The filter's shown text: the name, then "(*.", the extension and ")".
FileDialogFilterInfo Filter(const UTF16String& name, const UTF16String& extension)
{
    // No space goes before the bracket: the name "Preset" with extension "abc" shows as
    // "Preset(*.abc)".
    return FileDialogFilterInfo{name + u"(*." + extension + u")", extension, extension};
}

// The folder is the one FinishPresetDialog stored after the last confirmed choice; the user's
// documents folder serves until there is one. Import and export share the preference.
UTF16String StartFolder()
{
    UTF16String folder;
    QVT::foundation::CPreferences::GetInstance().GetStringValue(QVT::foundation::prefs::kDefaultPresetFolder, folder);
    if (folder.empty())
        folder = zereviz::filesupport::Dir::UserDocsDir().FullPath();
    return folder;
}

// Keeps the paths of a confirmed choice and the first one's folder.
int32_t FinishPresetDialog(qelui::dialogs::OS_FileDialogBase& dialog, int32_t status, std::vector<UTF16String>& paths)
{
    // Any other status goes back unchanged, with paths and the stored folder left alone.
    if (status != qelui::dialogs::kFileDialogConfirmed)
        return status;
    // Paths are appended, so a caller that reads front() has to pass in an empty vector.
    for (const UTF16String& file : dialog.GetFiles())
        paths.push_back(file);
    // A confirmed dialog may still have no files. Callers therefore test paths for empty as well
    // as the status.
    if (!dialog.GetFiles().empty()) {
        const UTF16String folder =
            QDR::PathUtils::RemoveTrailingSlash(QDR::PathUtils::GetFullDirectoryPart(dialog.GetFiles().front()));
        QVT::foundation::CPreferences::GetInstance().SetStringValue(QVT::foundation::prefs::kDefaultPresetFolder,
                                                                    folder);
    }
    return status;
}

// Tool tips stay suspended while a file dialog is up.
struct SuspendedToolTips {
    // Paired in constructor and destructor so that tool tips come back on every way out, including
    // an exception from the dialog.
    SuspendedToolTips() { qelui::ui::UI_Node::UI_SuspendToolTips(true); }
    ~SuspendedToolTips() { qelui::ui::UI_Node::UI_SuspendToolTips(false); }
};

// A written preset or preset file answers 0 or more; the save's
// "name exists" answer is left by a cancel after a declined overwrite.
bool IsWriteFailure(int32_t result)
{
    // The exists code is unsigned, hence the cast. A result of 0 or 5 is no failure, and a
    // negative one is a failure unless it equals that code.
    return result < 0 && static_cast<uint32_t>(result) != QVT::kResultUserPresetExists;
}

} // namespace

// ---- file dialogs -----------------------------------------------------------------------------

int32_t RunExportPresetDialog(qelui::ui::UI_Node* parent, const UTF16String& defaultName,
                              std::vector<UTF16String>& paths)
{
    const UTF16String folder = StartFolder();
    const UTF16String& extension = TranscodeCore::kPresetFileExtensionOnly;
    std::vector<FileDialogFilterInfo> filters{Filter(Localize(kVideoPresetFile), extension)};
    // Without a base name the dialog proposes the localized file type name.
    const UTF16String name = defaultName.empty() ? Localize(kVideoPresetFile) : defaultName;
    // Declared before the dialog, so it is destroyed after it and tool tips stay off until the
    // dialog is gone.
    SuspendedToolTips suspended;
    qelui::dialogs::OS_FileSaveAsDialog dialog(parent, std::move(filters), 0, name, 14);
    dialog.SetWindowTitle(Localize("$$$/QVTTuneDeck/PresetExportCaption=Export Preset"));
    dialog.SetDefaultDirectory(folder);
    // RunModal is an argument, so it has finished before FinishPresetDialog reads the chosen
    // files.
    return FinishPresetDialog(dialog, dialog.RunModal(), paths);
}

int32_t RunImportPresetDialog(qelui::ui::UI_Node* parent, const std::vector<UTF16String>& extensions,
                              const std::vector<UTF16String>& filterNames, std::vector<UTF16String>& paths)
{
    const UTF16String folder = StartFolder();
    std::vector<FileDialogFilterInfo> filters;
    // Pairs are made only up to the shorter list: three extensions with two names give two
    // filters. The names arrive as UTF-16 and are turned into UTF-8 for Localize.
    for (size_t i = 0; i < extensions.size() && i < filterNames.size(); ++i)
        filters.push_back(Filter(Localize(zereviz::utility::UTF16to8(filterNames[i])), extensions[i]));
    SuspendedToolTips suspended;
    qelui::dialogs::OS_FileOpenDialog dialog(parent, std::move(filters), 0, 4);
    dialog.SetWindowTitle(Localize("$$$/QVTTuneDeck/PresetImportCaption=Import Preset"));
    dialog.SetDefaultDirectory(folder);
    return FinishPresetDialog(dialog, dialog.RunModal(), paths);
}

// ---- save-preset callbacks ------------------------------------------------------------------

namespace Dialogs {

bool QVTSavePresetCallbacks::AskPresetName(UTF16String& name, bool& saveFilters, bool& saveOther)
{
    // The dialog answers 0 when the name was accepted; any other result is reported as false.
    return QVT::DisplayPresetNameDialog(mParent, name, &saveFilters, &saveOther) == 0;
}

bool QVTSavePresetCallbacks::ConfirmOverwrite(const UTF16String&)
{
    namespace dlg = qelui::dialogs;
    const paintrig::Supplier* supplier = mParent != nullptr ? mParent->UI_GetDrawSupplier() : nullptr;
    // No is the default button, and any answer other than Yes counts as a refusal, so nothing is
    // overwritten by accident.
    return dlg::messagebox::Messagebox(
               supplier, Localize("$$$/QVTTuneDeck/PresetSaveCaption=Save Preset"),
               Localize("$$$/QVTTuneDeck/PresetExists=A preset with that name already exists. Do you wish to "
                        "overwrite it?"),
               dlg::kButtonYes | dlg::kButtonNo, dlg::kButtonNo, dlg::kIconWarning, nullptr) == dlg::kButtonYes;
}

} // namespace Dialogs

// ---- the buttons ------------------------------------------------------------------------------

void ExportSettingsView::OnPresetButtonChanged(const ChangedMessage& message)
{
    // The sender's identifier picks the command. The commands report refusals by throwing, so
    // errors such as CantSaveToSystemPreset surface here as shown text, while a cancelled
    // operation ends silently.
    try {
        qelui::ui::UI_Node* node = message.GetSender();
        if (node == nullptr)
            qelui::ui::UI_Node::RaiseInvalidTypeConversion();
        const std::string& id = node->UI_GetIdentifier();
        if (id == "Save")
            SavePresetCommand(message);
        else if (id == "Open")
            ImportPresetCommand(message);
        else if (id == "Delete")
            DeletePresetCommand(message);
    } catch (const QVT::OperationCancelledError&) {
    } catch (...) {
        ShowPresetError(CurrentErrorText(nullptr, true, true));
    }
    // A block of its own, so it also runs after a command that failed or was cancelled. The
    // selection is then set again to the preset in force, and an error in doing so is shown
    // instead of escaping the handler.
    try {
        const QVT::Preset current = mTranscoder->GetCurrentPreset();
        if (auto callbacks = mTranscoder->GetCallbacks())
            callbacks->AllowImportPreset(current.mPreset);
        SelectCurrentPreset();
    } catch (...) {
        ShowPresetError(CurrentErrorText(nullptr, true, true));
    }
}

void ExportSettingsView::SavePresetCommand(const ChangedMessage& message)
{
    int32_t result = 0;
    // With the alternative key held, the current settings go to a file chosen by the user;
    // otherwise they become a new preset in the list.
    if ((ModKeys(message) & kModAlternative) != 0) {
        std::vector<UTF16String> paths;
        if (RunExportPresetDialog(UI_GetRootNode(), mTranscoder->GetBasePresetName(), paths) !=
                qelui::dialogs::kFileDialogConfirmed ||
            paths.empty())
            return;
        // Only the file export takes the comment text along, and a view without a comment field
        // passes an empty one.
        result = mTranscoder->ExportPresetToFile(paths.front(), mCommentsEdit ? mCommentsEdit->GetValue() : u"");
    } else {
        const QVT::Preset current = mTranscoder->GetCurrentPreset();
        // Presets of the user and system kinds are refused by exception before the name dialog can
        // open; OnPresetButtonChanged shows the reason.
        if (current.mKind == QVT::Preset::kKindUser)
            throw QVT::CantSaveToSelectedPreset();
        if (current.mKind == QVT::Preset::kKindSystem)
            throw QVT::CantSaveToSystemPreset();
        result =
            mTranscoder->SaveCurrentAsNewPreset(std::make_unique<Dialogs::QVTSavePresetCallbacks>(UI_GetRootNode()));
    }
    // A preset or file that could not be written is said so.
    if (IsWriteFailure(result)) {
        UTF16String text;
        TranscodeCore::ExportResultToErrorString(result, text);
        ShowPresetError(text);
    }
}

void ExportSettingsView::ImportPresetCommand(const ChangedMessage&)
{
    // The two lists run in parallel and must grow together. Entry 0 is the program's own preset
    // file, and the encoder's native profiles follow.
    std::vector<UTF16String> extensions{TranscodeCore::kPresetFileExtensionOnly};
    std::vector<UTF16String> names{zereviz::utility::UTF8to16(kVideoPresetFile)};
    TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    uint32_t count = 0;
    encoder->CountNativeProfileExtensions(count);
    if (count > 0) {
        Zq::IExporterModuleRef module = mTranscoder->GetExporterModule();
        if (!module)
            throw QDR::NullInterfaceException();
        // Both the file type and the class have to match; one of them alone leaves the module's
        // own name in use.
        const bool legacy = module->GetFileType() == kFileTypeFLVN && module->GetClassID() == kClassQVT;
        // Each native extension gets its own filter, so a count of 2 leads to three filters in
        // all. They share one name and differ only in the extension.
        for (uint32_t i = 0; i < count; ++i) {
            UTF16String extension;
            encoder->GetNativeProfileExtension(i, extension);
            extensions.push_back(extension);
            names.push_back(legacy
                                ? zereviz::utility::UTF8to16(
                                      "$$$/QVTTuneDeck/GlimmerLegacyFilterTypeName=Glimmer Video Encoder Tyr3 Profile")
                                : module->GetName());
        }
    }
    std::vector<UTF16String> paths;
    // A cancelled dialog leaves here, before event recording has been switched off, so there is
    // nothing to restore.
    if (RunImportPresetDialog(UI_GetRootNode(), extensions, names, paths) != qelui::dialogs::kFileDialogConfirmed ||
        paths.empty())
        return;
    auto callbacks = std::make_unique<Dialogs::QVTSavePresetCallbacks>(UI_GetRootNode());
    // From here on recording is off, and every way out has to switch it on again: the handler
    // below for exceptions, the last line for ordinary results.
    mTranscoder->SetRecordExporterEvents(false);
    int32_t result = 0;
    try {
        result = mTranscoder->ImportPreset(paths.front(), std::move(callbacks));
    } catch (...) {
        // Must come before the rethrow, because the exception ends in OnPresetButtonChanged, which
        // knows nothing of the recording state.
        mTranscoder->SetRecordExporterEvents(true);
        throw;
    }
    // This one code gets its own text. Every other result except 0 is turned into a message,
    // positive ones included, whereas SavePresetCommand reports negative results only.
    if (static_cast<uint32_t>(result) == kResultNotAPresetFile) {
        ShowPresetError(Localize("$$$/QVTTuneDeck/PresetCouldNotBeLoaded=Selected Preset could not be imported. "
                                 "Please check if its a valid Preset file."));
    } else if (result != 0) {
        UTF16String text;
        TranscodeCore::ExportResultToErrorString(result, text);
        ShowPresetError(text);
    }
    mTranscoder->SetRecordExporterEvents(true);
}

void ExportSettingsView::DeletePresetCommand(const ChangedMessage& message)
{
    const uint32_t mods = ModKeys(message);
    // Both keys together ask for a reset of the whole list; either one alone falls through to
    // deleting the selected preset.
    if ((mods & kModAlternative) != 0 && (mods & kModShortcut) != 0) {
        // On Yes the none entry is passed to DeletePreset in place of a particular preset; any
        // other answer leaves the list as it is.
        if (QVTMessageBox(UI_GetDrawSupplier(), UI_GetRootNode(),
                          Localize("$$$/QVTTuneDeck/PresetResetListCaption=Reset Presets"),
                          Localize("$$$/QVTTuneDeck/PresetResetList=Reset the preset list? This will delete all "
                                   "custom presets and cannot be undone."),
                          kMessageBoxType_YesNo, kIcon_Warning) == kResponse_Yes)
            mTranscoder->DeletePreset(QVT::Preset::NoneEntry());
        return;
    }
    if (mPresetPopup == nullptr)
        return;
    const QVT::PopUpItem* item = mPresetPopup->GetSelectedItem();
    // Separators and items with ID 0 carry no preset, so this test has to come before the ID is
    // used as an address.
    if (item == nullptr || item->isSeparator || item->id == 0)
        return;
    // The item's ID holds the address of a Preset. It is copied here so that the prompt and the
    // deletion do not depend on the pop-up keeping its items.
    const QVT::Preset entry = *reinterpret_cast<const QVT::Preset*>(static_cast<uintptr_t>(item->id));
    // Refused before the prompt, so the user is never asked about a preset that this command will
    // not delete.
    if (entry.mKind == QVT::Preset::kKindSystem || entry.mKind == QVT::Preset::kKindCustom)
        throw QVT::CantDeleteSystemPreset();
    const UTF16String prompt =
        QDR::ParseString(mTranscoder->GetMessageText(
                             "$$$/QVTTuneDeck/PresetDeletePrompt=Delete the preset \"%1\"? This cannot be undone."),
                         {entry.mName});
    // Only OK deletes; any other answer leaves the preset in place.
    if (QVTMessageBox(UI_GetDrawSupplier(), UI_GetRootNode(),
                      Localize("$$$/QVTTuneDeck/PresetDeleteCaption=Delete Preset"), prompt, kMessageBoxType_OKCancel,
                      kIcon_Warning) == kResponse_OK)
        mTranscoder->DeletePreset(entry);
}

// ---- pop-ups ------------------------------------------------------------------------------------

void ExportSettingsView::OnPopupChanged(QVT::QVTWindow* popup, void* context)
{
    if (popup == nullptr || context == nullptr)
        return;
    // The cast is unchecked, so whoever registers this handler has to pass the ExportSettingsView
    // itself as context.
    auto* view = static_cast<ExportSettingsView*>(context);
    switch (popup->GetID()) {
    case kFormatPopupID: view->OnFormatChosen(); break;
    case kPresetPopupID: view->OnPresetChosen(); break;
    default: break;
    }
}

int32_t ExportSettingsView::OnFormatChosen()
{
    if (mFormatPopup == nullptr)
        return 0;
    const QVT::PopUpItem* item = mFormatPopup->GetSelectedItem();
    if (item == nullptr)
        return 0;
    const UTF16String text = item->text;
    const uint32_t position = mFormatPopup->FindItemByText(text.c_str());
    const Zq::ExporterModuleList modules = mTranscoder->GetExporterModules();
    // Guards the indexing below; a position past the end of the list leaves the format unchanged.
    if (position >= modules.size())
        return 0;
    {
        // The inner block ends the cursor's life before the broadcast, so listeners do not run
        // under it.
        ScopedCursor cursor(2, 0);
        Zq::IExporterModuleRef module = modules[position];
        mTranscoder->SelectExporter(module);
        auto callbacks = mTranscoder->GetCallbacks();
        if (callbacks)
            callbacks->OnSelectFormat(position, text);
        module = modules[position];
        // The selection is made again after the callback, and this second result decides whether
        // the new format stands.
        const int32_t result = mTranscoder->SelectExporter(module);
        if (result < 0) {
            // mFormatPosition still names the last format that was accepted, so the pop-up can go
            // back to it.
            mFormatPopup->SetSelectedIndex(mFormatPosition);
            const char16_t* shown = mFormatPopup->GetItemText(mFormatPosition);
            const UTF16String shownText = shown != nullptr ? shown : u"";
            // The callbacks have already been told of the new format, so they are now told of the
            // old one to match the pop-up.
            if (callbacks)
                callbacks->OnSelectFormat(mFormatPopup->FindItemByText(shownText.c_str()), shownText);
        } else {
            // Moves on success only, which is what makes it usable as the way back after a later
            // failure.
            mFormatPosition = position;
        }
    }
    // Listeners act on the format now in force, also after a failure.
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(),
                                        QVT::SelectedNewFormat(mTranscoder->GetExporterModule()));
    return 0;
}

void ExportSettingsView::FillFormatPopup()
{
    if (!Has(kFormat) || mFormatPopup == nullptr)
        return;
    mFormatPopup->RemoveAllItems();
    const Zq::ExporterModuleList modules = mTranscoder->GetExporterModules();
    auto callbacks = mTranscoder->GetCallbacks();
    uint32_t remembered = 0;
    bool select = false;
    for (size_t i = 0; i < modules.size(); ++i) {
        select = false;
        // The callback decides whether a module is listed and can ask through select for it to be
        // chosen.
        if (callbacks && callbacks->OnListNextEncodingFormat(modules[i], select)) {
            // The item's ID is the module's index in the exporter list, not its place in the
            // pop-up: if module 1 is left out, module 2 is the second item but keeps ID 2.
            mFormatPopup->AddItem(modules[i] ? modules[i]->GetName().c_str() : u"", i, false);
            if (select)
                remembered = static_cast<uint32_t>(i);
        }
    }
    mFormatPopup->SetSelectedIndex(remembered);
    mFormatPosition = remembered;
    if (!select && mFormatPopup->GetItemCount() > 0) {
        Zq::IExporterModuleRef current = mTranscoder->GetExporterModule();
        if (!current)
            throw QDR::NullInterfaceException();
        const UTF16String name = current->GetName();
        for (uint32_t i = 0; i < mFormatPopup->GetItemCount(); ++i) {
            const char16_t* text = mFormatPopup->GetItemText(i);
            // The current exporter is found by its name. Without a match, the selection made above
            // stays.
            if (text != nullptr && name == text) {
                mFormatPopup->SetSelectedIndex(i);
                mFormatPosition = i;
                break;
            }
        }
    }
}

// ---- match sequence ---------------------------------------------------------------------------

void ExportSettingsView::OnMatchSequenceChanged(const ChangedMessage& message)
{
    ScopedCursor cursor(2, 0);
    auto* check = dynamic_cast<qelui::controls::UI_Checkbox*>(message.GetSender());
    if (check == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    const bool on = check->GetValue() == 1;
    // The transcoder has to switch first, because ApplyMatchSequenceState reads the sequence
    // preset and the exporter from it.
    if (mTranscoder->SetMatchSequenceSettings(on) < 0) {
        ShowGeneralError(Localize("$$$/QVT/TuneDeck/MatchSequencePresetError=Unable to load preset."));
        // On failure both the setting and the check box go back to the opposite of the requested
        // value. The other controls have not been touched yet, so they need no repair.
        mTranscoder->SetMatchSequenceSettings(!on);
        check->SetValue(on ? 0 : 1);
        return;
    }
    ApplyMatchSequenceState(on);
}

void ExportSettingsView::ApplyMatchSequenceState(bool on)
{
    if (on) {
        if (mFormatPopup != nullptr)
            mFormatPopup->SetState(3);
        if (mPresetPopup != nullptr) {
            mPresetPopup->SetState(3);
            // The old entries go first, so the sequence preset is the only one in the pop-up while
            // matching is on.
            ClearPresetPopup();
            // The ID is the address of a heap copy, the form in which DeletePresetCommand reads it
            // back, so the copy must live as long as the item.
            mPresetPopup->AddItem(
                Localize("$$$/QVT/TuneDeck/MatchSequencePreset=Sequence Preset").c_str(),
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(new QVT::Preset(mTranscoder->GetSequencePreset()))),
                false);
        }
    } else {
        if (mFormatPopup != nullptr)
            mFormatPopup->SetState(1);
        if (mPresetPopup != nullptr) {
            mPresetPopup->SetState(1);
            ClearPresetPopup();
            // The sequence entry has been cleared, and the ordinary presets take its place.
            FillPresetPopup();
        }
    }
    // Runs before the loop below, so the loop has the last word on whether its six controls are
    // disabled.
    UpdateControls();
    // The members are cast to one base type so that a single loop can serve them; controls this
    // view does not have are null and skipped.
    for (qelui::ui::UI_Node* node :
         {static_cast<qelui::ui::UI_Node*>(mCommentsEdit.get()),
          static_cast<qelui::ui::UI_Node*>(mSaveMarkerButton.get()),
          static_cast<qelui::ui::UI_Node*>(mImportMarkerButton.get()),
          static_cast<qelui::ui::UI_Node*>(mSaveButton.get()), static_cast<qelui::ui::UI_Node*>(mImportButton.get()),
          static_cast<qelui::ui::UI_Node*>(mDeleteButton.get())})
        if (node != nullptr)
            node->UI_SetDisabled(on);
    if (mFormatPopup != nullptr) {
        Zq::IExporterModuleRef current = mTranscoder->GetExporterModule();
        const UTF16String name = current ? current->GetName() : UTF16String();
        const uint32_t found = mFormatPopup->FindItemByText(name.c_str());
        const uint32_t size = static_cast<uint32_t>(mTranscoder->GetExporterModules().size());
        // The pop-up has no entry for the exporter now in force, so one is added. Its ID is the
        // number of modules, one past the last index: with five modules the listed IDs run from 0
        // to 4 and the new one is 5, so they cannot clash.
        if (found >= mFormatPopup->GetItemCount()) {
            mFormatPopup->AddItem(name.c_str(), size, false);
            mFormatPopup->SelectItemByID(size);
        } else {
            FillFormatPopup();
            mFormatPopup->SelectItemByID(found);
        }
    }
    // Sent last, when the controls already show the new state. The message is built without the on
    // or off value, and it goes out in both cases.
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::MatchSequenceStatusChanged());
}

} // namespace QVTUI
