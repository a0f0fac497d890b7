// The preset pop-up under the "Custom" rule, choosing a preset, and the
// switches, comments and output name of the export-settings view.
#include <memory>

#include "ExportSettingsInternal.h"
#include "Kvx/ExporterParam.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "QDR/Station.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/NodeManager.h"
#include "transcodecore/MediaHelpers.h"
#include "tunedeck/ExportSettingsView.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/Messages.h"
#include "tunedeck/ScopedCursor.h"
#include "tunedeck/WidgetPropertyItem.h"

namespace QVTUI {

using namespace ExportSettingsBits;
using namespace exportsettings;
using qelui::controls::ChangedMessage;
using qelui::controls::UI_Checkbox;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

constexpr uint32_t kMaxCommentLength = 255;

// Each preset row carries the address of its own heap-allocated QVT::Preset in its id, and this
// turns the id back into that pointer. A null item, such as no selection, and a separator, whose
// id is 0, both give nullptr, so callers must test the result before reading it.
QVT::Preset* EntryOf(const QVT::PopUpItem* item)
{
    if (item == nullptr || item->isSeparator)
        return nullptr;
    return reinterpret_cast<QVT::Preset*>(static_cast<uintptr_t>(item->id));
}

// Copies the entry to the heap and returns its address as an item id. The pop-up row is then the
// sole holder of that copy: ClearPresetPopup or ShowCustomEntry has to delete it, and taking a row
// out without doing so would leak it.
uint64_t NewEntry(const QVT::Preset& entry)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(new QVT::Preset(entry)));
}

} // namespace

void ExportSettingsView::SetPresetToolTip(const UTF16String& tip)
{
    if (mPresetPopup != nullptr)
        mPresetPopup->GetOSWindow()->UI_SetToolTip(tip, kPresetTipWidth);
}

void ExportSettingsView::ShowPresetError(const UTF16String& text)
{
    QVTMessageBox(UI_GetDrawSupplier(), UI_GetRootNode(), Localize(kPresetCaption), text, kMessageBoxType_OK,
                  kIcon_Question);
}

void ExportSettingsView::ShowGeneralError(const UTF16String& text)
{
    QVTMessageBox(UI_GetDrawSupplier(), UI_GetRootNode(), Localize(kGeneralCaption), text, kMessageBoxType_OK,
                  kIcon_Question);
}

// The broadcast of SettingsChanged is what makes the summary rebuild its texts, through
// SummaryView::HandleMessage. UpdateAllSettings goes separately, posted to the UI thread, so
// callers must not count on its effects being there when this returns.
void ExportSettingsView::PostSettingsChanged()
{
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::SettingsChanged());
    QDR::StationUtils::PostMessageToUIThread(mTranscoder->GetStationID(), QVT::UpdateAllSettings(), true);
}

// ---- the pop-up ---------------------------------------------------------------------------

void ExportSettingsView::FillPresetPopup()
{
    // The old rows are cleared first, which frees their entries, so the pop-up can be refilled at
    // any time. Rows go in as custom, user, system, with a separator before a group that has
    // something above it. With a custom preset, two user presets and one system preset the rows
    // are custom 0, separator 1, users 2 and 3, separator 4, system 5. With system presets alone,
    // row 0 is the first of them and there is no separator.
    if (!Has(kPreset) || mPresetPopup == nullptr)
        return;
    ClearPresetPopup();
    const QVT::Preset custom = mTranscoder->GetCustomPreset();
    bool anyAbove = false;
    if (custom.mPreset) {
        mPresetPopup->AddItem(custom.mName.c_str(), NewEntry(custom), false);
        anyAbove = true;
    }
    const std::vector<QVT::Preset> users = mTranscoder->GetUserPresets();
    for (size_t i = 0; i < users.size(); ++i) {
        if (i == 0 && anyAbove)
            mPresetPopup->AddItem(u"", 0, true);
        mPresetPopup->AddItem(users[i].mName.c_str(), NewEntry(users[i]), false);
    }
    // Must be updated before the system loop: it tells that loop whether a custom or a user row
    // stands above and a separator is due.
    anyAbove = anyAbove || !users.empty();
    const std::vector<QVT::Preset> systems = mTranscoder->GetSystemPresets();
    for (size_t i = 0; i < systems.size(); ++i) {
        if (i == 0 && anyAbove)
            mPresetPopup->AddItem(u"", 0, true);
        mPresetPopup->AddItem(systems[i].mName.c_str(), NewEntry(systems[i]), false);
    }
    SelectCurrentPreset();
}

void ExportSettingsView::ClearPresetPopup()
{
    if (!Has(kPreset) || mPresetPopup == nullptr)
        return;
    // The entries go before the rows, because the row ids are the last pointers to them.
    // Separators yield nullptr, which delete accepts. Until RemoveAllItems has run the ids dangle,
    // so nothing may read an entry in between.
    for (uint32_t i = 0; i < mPresetPopup->GetItemCount(); ++i)
        delete EntryOf(mPresetPopup->GetItem(i));
    mPresetPopup->RemoveAllItems();
}

// Brings the pop-up in line with the model's current preset in three attempts: a row with the same
// index and kind, then a row with the same text, and at last a fresh custom row at the top. One of
// them always yields a row to select, and the tool tip follows the attempt that succeeded.
void ExportSettingsView::SelectCurrentPreset()
{
    if (mPresetPopup == nullptr)
        return;
    const QVT::Preset current = mTranscoder->GetCurrentPreset();
    UTF16String tip;
    // Stands for "no row found"; it is tested again below to decide on the next attempt.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t selected = kNone;
    if (current.mIndex != -1 && current.mKind != QVT::Preset::kKindNone) {
        for (uint32_t i = 0; i < mPresetPopup->GetItemCount(); ++i) {
            const QVT::Preset* entry = EntryOf(mPresetPopup->GetItem(i));
            // Index and kind must both agree, as the rows of the custom, user and system groups
            // share one list. Separators come back as nullptr and are passed over.
            if (entry != nullptr && entry->mIndex == current.mIndex && entry->mKind == current.mKind) {
                selected = i;
                if (!current.mPreset)
                    throw QDR::NullInterfaceException();
                tip = current.mPreset->GetPresetComments();
                break;
            }
        }
    }
    if (selected == kNone && !current.mName.empty()) {
        const uint32_t byName = mPresetPopup->FindItemByText(current.mName.c_str());
        // An index at or beyond the item count is taken as "not found", which leaves selected at
        // kNone and leads on to the custom row.
        if (byName < mPresetPopup->GetItemCount())
            selected = byName;
        tip = Localize(kCustomName);
    }
    // Has to run before selected is set to 0 below; after that a missing preset would look like a
    // found one and the button would stay enabled. While the sequence is being matched the button
    // is left as it is.
    if (Has(kDelete) && mDeleteButton && !MatchSequenceOn())
        mDeleteButton->UI_SetDisabled(selected == kNone);
    if (selected == kNone) {
        // A new empty custom entry: the model overwrites its own constant.
        ShowCustomEntry(QVT::Preset(-1, QVT::Preset::kKindCustom, {}));
        tip = Localize(kCustomName);
        selected = 0;
    }
    mPresetPopup->SetSelectedIndex(selected);
    SetPresetToolTip(tip);
}

// Puts a custom row at index 0, replacing the one already there if there is one, and selects it.
// The row gets its own copy of the entry, labelled with the localized custom name and not with
// entry.mName.
void ExportSettingsView::ShowCustomEntry(const QVT::Preset& entry)
{
    if (!Has(kPreset) || mPresetPopup == nullptr)
        return;
    bool hadCustom = false;
    if (mPresetPopup->GetItemCount() > 0) {
        QVT::Preset* first = EntryOf(mPresetPopup->GetItem(0));
        if (first != nullptr && first->mKind == QVT::Preset::kKindCustom) {
            // The row leaves the pop-up before its entry is deleted, so no row is left with an id
            // that points to freed memory.
            mPresetPopup->RemoveItem(0);
            delete first;
            hadCustom = true;
        }
    }
    const UTF16String name = Localize(kCustomName);
    const QVT::PopUpItem custom{name, NewEntry(entry), false};
    mPresetPopup->InsertItem(&custom, 0);
    // A replaced custom row still has its separator below it, so a second one is added neither
    // then nor when there are no presets to set apart. A list of user, separator, system becomes
    // custom, separator, user, separator, system.
    if (!hadCustom && (!mTranscoder->GetUserPresets().empty() || !mTranscoder->GetSystemPresets().empty())) {
        const QVT::PopUpItem separator{u"", 0, true};
        mPresetPopup->InsertItem(&separator, 1);
    }
    SetPresetToolTip(name);
    mPresetPopup->SetSelectedIndex(0);
}

// Rolls the model back after a failed choice, then moves the selection back too, since the pop-up
// still shows the row the user picked.
void ExportSettingsView::ApplyPreviousPreset(const QVT::Preset& previous)
{
    mTranscoder->ApplyPreset(previous, true, true);
    SelectCurrentPreset();
}

void ExportSettingsView::OnPresetChosen()
{
    if (mPresetPopup == nullptr)
        return;
    // Taken before ApplyPreset changes the model; afterwards the preset to roll back to could no
    // longer be asked for.
    const QVT::Preset previous = mTranscoder->GetCurrentPreset();
    const QVT::Preset* entry = EntryOf(mPresetPopup->GetSelectedItem());
    if (entry == nullptr)
        return;
    // A copy, not the pointer: a rollback goes through SelectCurrentPreset, which may call
    // ShowCustomEntry and delete the very row entry that was chosen.
    const QVT::Preset chosen = *entry;
    ScopedCursor cursor(2, 0);
    // Event recording is off while presets are applied, the rollback included, and is switched on
    // again at the end, which the normal path and the handler both reach.
    mTranscoder->SetRecordExporterEvents(false);
    try {
        const int32_t result = mTranscoder->ApplyPreset(chosen, true, false);
        if (result != 0) {
            UTF16String text;
            TranscodeCore::ExportResultToErrorString(result, text);
            ShowPresetError(text);
            ApplyPreviousPreset(previous);
        }
        if (!chosen.mPreset)
            throw QDR::NullInterfaceException();
        SetPresetToolTip(chosen.mPreset->GetPresetComments());
    } catch (...) {
        // The text is fetched before the rollback, so it describes the first failure. The
        // rollback's own exception is swallowed, and the user still gets to see that first
        // message.
        const UTF16String text = CurrentErrorText(mTranscoder.get(), false, false);
        try {
            ApplyPreviousPreset(previous);
        } catch (...) {
        }
        ShowPresetError(text);
    }
    mTranscoder->SetRecordExporterEvents(true);
}

// ---- switches -------------------------------------------------------------------------------

void ExportSettingsView::UpdateControls()
{
    TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    const bool match = MatchSequenceOn();
    if (mExportVideoCheck) {
        mExportVideoCheck->UI_SetDisabled(!(encoder->DoesVideo() && !match));
        mExportVideoCheck->SetValue(encoder->GetExportVideo() ? 1 : 0);
        // Comes after the general rule so that it can override it: without video such an encoder
        // would be left with audio alone, so the switch stays locked even when video is supported
        // and nothing is matched.
        if (encoder->DoesNotSupportAudioOnly())
            mExportVideoCheck->UI_SetDisabled(true);
    }
    if (mExportAudioCheck) {
        mExportAudioCheck->UI_SetDisabled(!(encoder->DoesAudio() && !match));
        mExportAudioCheck->SetValue(encoder->GetExportAudio() ? 1 : 0);
    }
    if (Has(kDelete) && mDeleteButton && !match)
        mDeleteButton->UI_SetDisabled(mTranscoder->GetCurrentPreset().mKind == QVT::Preset::kKindCustom);
    if (Has(kComments) && mCommentsEdit) {
        const QVT::Preset current = mTranscoder->GetCurrentPreset();
        if (!current.mPreset)
            throw QDR::NullInterfaceException();
        const UTF16String comments = current.mPreset->GetPresetUserComments();
        mCommentsEdit->SetValue(comments);
        mCommentsEdit->UI_SetToolTip(comments, 400);
    }
    RefreshOutputName();
    // Reads the video switch, so it depends on the value set from the encoder further up. If video
    // is not exported, the else branch locks the preview and also turns emulation off in the
    // model, not just in the check box.
    if (SupportsDevicePreview() && mExportVideoCheck && mExportVideoCheck->IsChecked()) {
        if (mDevicePreviewCheck) {
            mDevicePreviewCheck->UI_SetDisabled(match);
            mDevicePreviewCheck->SetValue(mTranscoder->GetDoEmulation() ? 1 : 0);
        }
    } else if (mDevicePreviewCheck) {
        mDevicePreviewCheck->UI_SetDisabled(true);
        mTranscoder->SetDoEmulation(false);
        mDevicePreviewCheck->SetValue(0);
    }
}

// True if the mux type parameter exists, has value type 5 and holds 8 or 9. A missing transcoder,
// group or parameter simply means no. The value type is checked first because the value is read as
// an int.
bool ExportSettingsView::SupportsDevicePreview()
{
    if (!mTranscoder)
        return false;
    QVT::TargetRef group = mTranscoder->FindParamGroup(u"KSTVAudienceTabGroup");
    if (!group || !group->GetChildParams())
        return false;
    QVT::ParamRef param;
    QVT::FindParamByIdentifier(group.Get_NoThrow(), u"KSTVVMCMux_Type", param);
    if (!param || param->GetValueType() != 5)
        return false;
    Kvx::ParamValue<int> value;
    param->GetValue(&value);
    return value.GetValue() == 8 || value.GetValue() == 9;
}

// Serves both media switches and tells them apart by the sender's identifier: "Video" is video,
// anything else is treated as audio. At least one medium has to stay exported, so with both on,
// switching audio off passes, but switching video off after that is refused.
void ExportSettingsView::OnExportMediaChanged(const ChangedMessage& message)
{
    auto* changed = dynamic_cast<UI_Checkbox*>(message.GetSender());
    if (changed == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    const bool video = changed->UI_GetIdentifier() == "Video";
    // The state the model keeps for the medium of the switch.
    auto exported = [&](bool forVideo) {
        return forVideo ? mTranscoder->GetExportVideo() : mTranscoder->GetExportAudio();
    };
    try {
        const bool on = changed->GetValue() == 1;
        if (!on) {
            // Switching off needs the other medium exported: its switch
            // checked, or without a switch the model exporting it.
            const auto& other = video ? mExportAudioCheck : mExportVideoCheck;
            const bool otherExported = other ? other->IsChecked() : exported(!video);
            if (!otherExported)
                throw QVT::CantRemoveAllMedia();
        }
        const uint32_t result = video ? mTranscoder->SetExportVideo(on) : mTranscoder->SetExportAudio(on);
        // The unsigned result is read as signed, so one with the top bit set, such as 0x80000001,
        // is a failure and is reported like the refusal above.
        if (static_cast<int32_t>(result) < 0)
            throw QVT::CantRemoveAllMedia();
        PostSettingsChanged();
    } catch (const QVT::CantRemoveAllMedia& refusal) {
        ShowGeneralError(Localize(refusal.GetMessageKey()));
        // The check box has already changed by now, so it is set back from the model. After a
        // refused switch-off the model still exports the medium and the box returns to 1.
        changed->SetValue(exported(video) ? 1 : 0);
    } catch (...) {
        ShowGeneralError(CurrentErrorText(mTranscoder.get(), false, false));
    }
}

void ExportSettingsView::OnDevicePreviewChanged(const ChangedMessage& message)
{
    try {
        auto* check = dynamic_cast<UI_Checkbox*>(message.GetSender());
        if (check == nullptr)
            qelui::ui::UI_Node::RaiseInvalidTypeConversion();
        if (mTranscoder)
            mTranscoder->SetDoEmulation(check->GetValue() == 1);
        PostSettingsChanged();
    } catch (...) {
        ShowGeneralError(CurrentErrorText(mTranscoder.get(), false, false));
    }
}

void ExportSettingsView::OnCommentsChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message)
{
    const int32_t kind = message.GetChangeMessage();
    if (mCommentsEdit && (kind == qelui::controls::kChangeContinue || kind == qelui::controls::kChangeFinish)) {
        // Too long a text is cut and written back, so the field shows what is stored: of 300 units
        // the first 255 remain. The model is written when the text differs from the stored
        // comments, so a finish message after an identical continue message changes nothing.
        UTF16String text = mCommentsEdit->GetValue();
        if (text.size() > kMaxCommentLength) {
            text.resize(kMaxCommentLength);
            mCommentsEdit->SetValue(text);
        }
        const QVT::Preset current = mTranscoder->GetCurrentPreset();
        if (current.mPreset && current.mPreset->GetPresetUserComments() != text)
            mTranscoder->SetPresetUserComments(text);
    }
    // The tool tip waits for the end of the edit and is not renewed on every keystroke.
    if (mCommentsEdit && kind == qelui::controls::kChangeFinish)
        mCommentsEdit->UI_SetToolTip(mCommentsEdit->GetValue(), 400);
}

void ExportSettingsView::RefreshOutputName()
{
    if (!mOutputNameButton)
        return;
    const UTF16String path = mTranscoder->GetOutputFileName();
    // With no output path the button keeps its earlier text and tool tip. Otherwise it shows the
    // file name and the tip shows the full path.
    if (path.empty())
        return;
    mOutputNameButton->SetText(QDR::PathUtils::GetFullFilePart(path));
    mOutputNameButton->UI_SetToolTip(path, 400);
}

void ExportSettingsView::OnOutputNameClicked()
{
    const UTF16String path = mTranscoder->GetOutputFileName();
    UTF16String name, folder, extension;
    // For an invalid path the dialog starts with empty name, folder and extension.
    if (QDR::PathUtils::IsValidPath(path)) {
        name = QDR::PathUtils::GetFullFilePart(path);
        folder = QDR::PathUtils::GetFullDirectoryPart(path);
        extension = QDR::PathUtils::GetExtensionPart(path);
    }
    UTF16String chosen;
    bool accepted = false;
    Dialogs::DisplaySaveAsDialog(UI_GetRootNode(), chosen, folder, name, extension, mTranscoder->GetExporterModule(),
                                 &accepted);
    // The dialog's answer is recorded either way, but the path is set on the strength of chosen
    // alone: it must be non-empty and differ from the current one.
    mTranscoder->SetOutputNameChosen(accepted);
    if (!chosen.empty() && chosen != path)
        mTranscoder->SetOutputFileName(chosen, false);
}

} // namespace QVTUI
