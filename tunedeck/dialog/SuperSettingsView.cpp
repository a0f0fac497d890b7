// The settings side of the dialog: its children, the render switches, the
// dialog's OK and Cancel and the estimated output size.
#include <cmath>

#include "QDR/OperationMessages.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "qelui/ui/TextMetrics.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/ExportSettingsView.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/Messages.h"
#include "tunedeck/ResultCodes.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

using qelui::controls::ChangedMessage;
using qelui::controls::UI_Checkbox;
using qelui::controls::UI_StaticText;
using qelui::controls::UI_TextButton;
using qelui::ui::NodeRef;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {
// Widest a tooltip may get before its text wraps; the checkboxes and the buttons made by AddButton
// share it.
constexpr float kToolTipWidth = 400;
constexpr float kFontSize = 11;
// Validation codes that OnDialogResponse treats specially: this one leads to saving the settings
// as a preset and checking again, the next one keeps the dialog open. Other results let it close.
constexpr uint32_t kResultCustomNotAllowed = 0xA01501C5;
constexpr uint32_t kResultSettingsRefused = 0xA015022B;
// Divisor that turns a TickTime difference into seconds: 508032000000 ticks give 2.0.
constexpr double kTicksPerSecond = 254016000000.0;

// One render switch. The bit is a position in the transcoder's element masks, text and tip are
// localization strings, id names the node, and preference is the key under which OnCheckboxChanged
// stores the state.
struct CheckboxRow {
    int bit;
    const char* text;
    const char* tip;
    const char* id;
    const char* preference;
};
// The node id and the preference key are separate strings that differ slightly in each row.
// Changing the preference string would orphan the value users have already stored under it.
constexpr CheckboxRow kMaxRenderQuality{
    32, "$$$/QVT/TuneDeck/UseMaximumRenderQuality=Use Maximum Render Quality",
    "$$$/QVT/TuneDeck/UseMaximumRenderQualityTip=Gives better quality scaling but increases the encode time.",
    "MaximumRenderQuality", "MaxRenderQuality"};
constexpr CheckboxRow kUsePreviews{
    34, "$$$/QVTTuneDeck/UsePreviewFiles=Use Previews",
    "$$$/QVTTuneDeck/UsePreviewFilesTip=Applicable only for sequence exports from Cutwell Pro. If preview files are "
    "already generated in Cutwell Pro, selecting this option will use those preview files and make rendering faster.",
    "UsePreviewFiles", "UsePreviewFile"};
constexpr CheckboxRow kFrameBlending{
    39, "$$$/QVT/TuneDeck/UseFrameBlending=Use Frame Blending",
    "$$$/QVT/TuneDeck/UseFrameBlendingTip=Creates smoother motion by blending adjacent frames when input frame rate "
    "doesn't match output frame rate.",
    "UseFrameBlending", "FrameBlending"};

UTF16String Number(uint32_t n) { return zereviz::utility::UTF8to16(std::to_string(n)); }
} // namespace

SuperSettingsView::DialogNotFound::DialogNotFound() : QDR::Exception(u"QVT root dialog was not found") {}

// The cast gives null when the parent is not a dialog. Construction still succeeds then; InitUI
// throws DialogNotFound once it needs the dialog.
SuperSettingsView::SuperSettingsView(qelui::ui::UI_Node* parent, boost::shared_ptr<QVT::Transcoder> transcoder)
    : UI_SubView("SuperSettingsView"), mDialog(dynamic_cast<qelui::ui::UI_Dialog*>(parent)),
      mTranscoder(std::move(transcoder))
{
}

SuperSettingsView::~SuperSettingsView()
{
    // The station holds this view as a listener from InitUI on, so it has to be taken off before
    // the object goes, or the next message would reach a destroyed view.
    if (mTranscoder)
        QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), this);
    // The popup is held by a raw pointer rather than a NodeRef, so its reference has to be given
    // back by hand.
    if (mAudiencePopup != nullptr)
        mAudiencePopup->Release();
}

// Tests one bit of the mask: with a mask of 0x8, bit 3 gives true and bit 10 false. Positions run
// past 31 (32, 34, 38 and 39 are asked for), so the mask must stay 64 bits wide.
bool SuperSettingsView::Visible(int bit) const { return (mTranscoder->GetVisibleElements() >> bit) & 1; }

// Builds a visible, focusable button and appends it, so the order of calls is the child order. A
// null tip means no tooltip. The caller keeps the returned reference to attach a handler or to
// hand the button to the dialog.
NodeRef<UI_TextButton> SuperSettingsView::AddButton(const char* identifier, const char* key, const char* tip)
{
    auto button = NodeRef<UI_TextButton>(new UI_TextButton(identifier, Localize(key)));
    if (tip != nullptr)
        button->UI_SetToolTip(Localize(tip), kToolTipWidth);
    button->UI_Show();
    button->SetWantsKeyboardFocus(true);
    ChildPushBack(button);
    return button;
}

// Second stage of construction, run once after the constructor. Elements whose bit is off are not
// created and their members stay null, which is why later code tests a member before using it.
void SuperSettingsView::InitUI()
{
    // Messages can arrive from here on, before the children below exist; UpdateEstimatedFileSize
    // and the media handlers therefore check for missing controls.
    QDR::StationUtils::AddListener(mTranscoder->GetStationID(), this);
    // This mode flag drops both the export settings view and the audience row, whatever bit 25
    // says.
    const bool noFormatView = (mTranscoder->GetDialogMode() & QVT::Transcoder::kModeNoCustomPreset) != 0;
    if (!noFormatView) {
        mExportSettingsView = NodeRef<ExportSettingsView>(new ExportSettingsView(mDialog, mTranscoder));
        mExportSettingsView->Initialize();
        mExportSettingsView->UI_Show();
        ChildPushBack(mExportSettingsView);
    }
    if (Visible(25) && !noFormatView) {
        CreateAudienceRow();
        RefreshAudiencePopup();
    }
    mTabbedSettingsView = NodeRef<TabbedSettingsView>(new TabbedSettingsView(mTranscoder, UI_GetDrawSupplier()));
    mTabbedSettingsView->UI_Show();
    mTabbedSettingsView->BuildTabs();
    ChildPushBack(mTabbedSettingsView);
    if (Visible(38))
        CreateEstimatedFileSizeTexts();

    // Without an encoder, or with one that exports no video, the three switches below are still
    // created but come up disabled and unticked.
    const TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
    const bool exportsVideo = encoder && encoder->GetExportVideo();
    // Leaves the member null when the row's bit is off. The initial value comes from the
    // transcoder, not from the stored preference.
    auto addCheckbox = [&](NodeRef<UI_Checkbox>& member, const CheckboxRow& row, bool checked) {
        if (!Visible(row.bit))
            return;
        member = NodeRef<UI_Checkbox>(new UI_Checkbox(row.id, Localize(row.text)));
        member->UI_SetFontSize(kFontSize);
        member->UI_SetToolTip(Localize(row.tip), kToolTipWidth);
        member->UI_Show();
        member->SetWantsKeyboardFocus(true);
        member->SetValue(checked ? 1 : 0);
        // Only the box is cleared here, so the transcoder's own setting is not written by this
        // step.
        if (!exportsVideo) {
            member->UI_SetDisabled(true);
            member->SetValue(0);
        }
        ChildPushBack(member);
        // Attached last on purpose: the SetValue calls above set the starting state, and with the
        // handler already in place they could be taken for user changes and written to the
        // transcoder and the preferences.
        member->NotifyWhenChanged([this](const ChangedMessage& message) { OnCheckboxChanged(message); });
    };
    addCheckbox(mMaxRenderQualityCheckbox, kMaxRenderQuality, mTranscoder->GetMaxRenderQuality());
    addCheckbox(mUsePreviewsCheckbox, kUsePreviews, mTranscoder->GetUsePreviews());
    addCheckbox(mFrameBlendingCheckbox, kFrameBlending, mTranscoder->GetFrameBlending());
    // Previews have a second condition besides video: bit 34 of the enabled mask. A box can thus
    // be visible yet disabled, and OnVideoMediaAdded checks the same bit before enabling it again.
    if (mUsePreviewsCheckbox && ((mTranscoder->GetEnabledElements() >> 34) & 1) == 0)
        mUsePreviewsCheckbox->UI_SetDisabled(true);

    // Export and OK exclude each other: with bit 3 set there is an Export button and no OK button,
    // otherwise the reverse. Export runs its own handler, while OK is handed to the dialog below.
    if (Visible(3)) {
        mExportButton = AddButton("Export", "$$$/QVTTuneDeck/ExportNow=Export",
                                  "$$$/QVT/TuneDeck/ExportNowTooltip=Export immediately with the current settings.");
        mExportButton->NotifyWhenChanged([this](const ChangedMessage&) { ExportNow(); });
    }
    if (Visible(10))
        mQueueButton = AddButton("Queue", "$$$/QVT/TuneDeck/Queue=Queue",
                                 "$$$/QVT/TuneDeck/QueueToolTip=Add to Tollan Reelmill Queue.");
    if (Visible(21)) {
        mMetadataButton = AddButton("Metadata", "$$$/QVTTuneDeck/MetadataButtonCaption=Metadata...",
                                    "$$$/QVTTuneDeck/MetadataButtonTip=Choose metadata to be written to output.");
        mMetadataButton->NotifyWhenChanged([this](const ChangedMessage&) { OnMetadataButton(); });
    }
    if (!Visible(3))
        mOKButton = AddButton("OK", "$$$/QVTTuneDeck/OK=OK", nullptr);
    mCancelButton = AddButton("Cancel", "$$$/QVTTuneDeck/Cancel=Cancel", nullptr);

    // The null from the constructor's cast surfaces here, as the calls below dereference the
    // dialog.
    if (mDialog == nullptr)
        throw DialogNotFound();
    // Without an OK button the Queue button takes its place in this call; when bit 10 is off too,
    // the pointer passed is null.
    mDialog->SetButtons(mOKButton ? mOKButton.get() : mQueueButton.get(), mCancelButton.get());
    // The result of OnDialogResponse decides the closing: true keeps the dialog open, false lets
    // it go.
    mDialog->SetPostCloseCallback([this](int32_t response) { return OnDialogResponse(response); });
    // Both updates need the controls created above, so they come at the end.
    UpdateEstimatedFileSize();
    UpdateMetadataButton();
}

// Finds out which switch changed by comparing node identifiers, then writes the new state to the
// transcoder and to the preferences. Ticking Use Previews calls SetUsePreviews(true) and stores
// true under UsePreviewFile.
void SuperSettingsView::OnCheckboxChanged(const ChangedMessage& message)
{
    auto* box = dynamic_cast<UI_Checkbox*>(message.GetSender());
    // The code below dereferences box, so this call must not return.
    if (box == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    const bool on = box->GetValue() == 1;
    const char* key = nullptr;
    if (mMaxRenderQualityCheckbox && box->UI_GetIdentifier() == mMaxRenderQualityCheckbox->UI_GetIdentifier()) {
        mTranscoder->SetMaxRenderQuality(on);
        key = kMaxRenderQuality.preference;
    } else if (mUsePreviewsCheckbox && box->UI_GetIdentifier() == mUsePreviewsCheckbox->UI_GetIdentifier()) {
        mTranscoder->SetUsePreviews(on);
        key = kUsePreviews.preference;
    } else if (mFrameBlendingCheckbox && box->UI_GetIdentifier() == mFrameBlendingCheckbox->UI_GetIdentifier()) {
        mTranscoder->SetFrameBlending(on);
        key = kFrameBlending.preference;
    }
    // The key stays null when the sender matches none of the three boxes, and nothing is stored.
    if (key != nullptr)
        QVT::foundation::CPreferences::GetInstance().SetBoolValue(key, on);
}

void SuperSettingsView::OnVideoMediaRemoved(uint32_t kind)
{
    if (kind != 1)
        return;
    // When the enabled bit is off, InitUI has already disabled this box, so there is nothing to
    // take back. Otherwise the transcoder is told first and the box then follows.
    if (mUsePreviewsCheckbox && Visible(34) && ((mTranscoder->GetEnabledElements() >> 34) & 1)) {
        mTranscoder->SetUsePreviews(false);
        mUsePreviewsCheckbox->SetValue(0);
        mUsePreviewsCheckbox->UI_SetDisabled(true);
    }
    // Rows whose element is hidden give null pointers here, hence the test inside the loop.
    for (UI_Checkbox* box : {mMaxRenderQualityCheckbox.get(), mFrameBlendingCheckbox.get()}) {
        if (box != nullptr) {
            box->SetValue(0);
            box->UI_SetDisabled(true);
        }
    }
}

// Lifts the disabling done by OnVideoMediaRemoved, again for kind 1 only. The ticks are not
// brought back: boxes set to 0 on removal stay at 0 until something sets them anew.
void SuperSettingsView::OnVideoMediaAdded(uint32_t kind)
{
    if (kind != 1)
        return;
    if (mUsePreviewsCheckbox && Visible(34) && ((mTranscoder->GetEnabledElements() >> 34) & 1))
        mUsePreviewsCheckbox->UI_SetDisabled(false);
    for (UI_Checkbox* box : {mMaxRenderQualityCheckbox.get(), mFrameBlendingCheckbox.get()})
        if (box != nullptr)
            box->UI_SetDisabled(false);
}

// Expects text that is ready to show; callers localize a key or translate a result code first.
void SuperSettingsView::ShowPresetError(const UTF16String& text)
{
    QVTMessageBox(UI_GetDrawSupplier(), this, Localize("$$$/QVTTuneDeck/PresetGeneralCaption=Preset Error"), text,
                  kMessageBoxType_OK, kIcon_Question);
}

// Returns true to keep the dialog open and false to let it close. It handles three cases in turn:
// the close that follows an export, Cancel, and any other response, which is treated as OK and has
// to pass the host and the validation.
bool SuperSettingsView::OnDialogResponse(int32_t response)
{
    // The flag is used up by one close, so a later response goes through the normal checks again.
    if (mClosingAfterExport) {
        // The close after a finished export keeps the exit state it set.
        mClosingAfterExport = false;
        return false;
    }
    if (response == qelui::ui::kResponseCancel) {
        if (const auto undoer = mTranscoder->GetUndoer()) {
            for (size_t calls = 0; calls < undoer->size(); ++calls)
                undoer->Undo();
        }
        // Comes after the undo steps so that the host receives the settings as those steps left
        // them.
        mTranscoder->PushSettingsToHost();
        return false;
    }
    try {
        // The host has the first say: if OnOK returns false the dialog stays open and nothing is
        // validated or saved. Without callbacks this veto is skipped.
        if (const auto callbacks = mTranscoder->GetCallbacks(); callbacks && !callbacks->OnOK())
            return true;
        uint32_t result = mTranscoder->ValidateForOK(0);
        if (result == kResultCustomNotAllowed) {
            // The settings become a user preset; the dialog closes only when
            // the check now passes (a cancelled name question keeps it open).
            mTranscoder->SaveCurrentAsNewPreset(std::make_unique<Dialogs::QVTSavePresetCallbacks>(UI_GetRootNode()));
            result = mTranscoder->ValidateForOK(0);
            // After the save only a result of 0 closes the dialog. This is stricter than the
            // return below, where a nonzero code other than kResultSettingsRefused still closes
            // it.
            return result != 0;
        }
        return result == kResultSettingsRefused;
    } catch (const QVT::OperationCancelledError&) {
        // The user broke off the operation, so the dialog stays without an error box.
        return true;
    } catch (const QVT::QVTMsgIDException& e) {
        // Handlers are tried from top to bottom, so a general type moved above a more specific one
        // would take its errors. The types differ in where the text comes from: a message key, a
        // result code or what().
        ShowPresetError(Localize(e.GetMessageKey()));
    } catch (const QVT::QVTVRException& e) {
        ShowPresetError(mTranscoder->ResultToErrorString(e.code));
    } catch (const QVT::QVTException& e) {
        ShowPresetError(Localize(e.what()));
    } catch (...) {
        ShowPresetError(u"Unknown Error");
    }
    // Reached after an error box has been shown: the dialog stays open so the settings can be
    // changed.
    return true;
}

// The first matching branch takes the message and other types are ignored. Matches serves where
// only the type counts, dynamic_cast where the message carries a value to pass on.
void SuperSettingsView::HandleMessage(const QDR::Message& message)
{
    if (QVT::DiskSpaceRequirementChanged::Matches(message) || QVT::SettingsChanged::Matches(message)) {
        UpdateEstimatedFileSize();
    } else if (QVT::FormatChanged::Matches(message)) {
        // BuildTabs reads the exporter module and its parameter groups once, so a new format needs
        // a new tab view rather than an update of the old one.
        RebuildTabbedSettingsView();
    } else if (QVT::RefreshPropertyVault::Matches(message)) {
        RefreshAudiencePopup();
    } else if (QVT::SummaryDisclosureStateChanged::Matches(message) ||
               QVT::ExportSettingsDisclosureStateChanged::Matches(message)) {
        OnDisclosureChanged();
    } else if (const auto* added = dynamic_cast<const QVT::MediaAdded*>(&message)) {
        OnVideoMediaAdded(added->GetMediaKind());
    } else if (const auto* removed = dynamic_cast<const QVT::MediaRemoved*>(&message)) {
        OnVideoMediaRemoved(removed->GetMediaKind());
    } else if (QDR::OperationCompleteMessage::Matches(message)) {
        SetExportComplete();
    } else if (const auto* progress = dynamic_cast<const QDR::UpdateOperationProgressMessage*>(&message)) {
        SetExportProgress(progress->GetProgress());
    } else if (const auto* description = dynamic_cast<const QDR::UpdateOperationDescriptionMessage*>(&message)) {
        SetOperationDescription(description->GetDescription());
    } else if (const auto* operation = dynamic_cast<const TranscodeCore::OperationProgressMessage*>(&message)) {
        SetOperationProgress(operation->GetDescription(), operation->GetProgress(), operation->GetFlag());
    }
}

// Replaces the tab view with a freshly built one. The tab in front afterwards is chosen again by
// BuildTabs, from the host's category or the remembered tab.
void SuperSettingsView::RebuildTabbedSettingsView()
{
    // The old view has to leave the child list while the member still points to it; once the
    // member is overwritten, the pointer needed for the removal is gone.
    if (mTabbedSettingsView)
        ChildRemove(mTabbedSettingsView.get());
    mTabbedSettingsView = NodeRef<TabbedSettingsView>(new TabbedSettingsView(mTranscoder, UI_GetDrawSupplier()));
    ChildPushBack(mTabbedSettingsView);
    mTabbedSettingsView->BuildTabs();
    mTabbedSettingsView->UI_Show();
    UpdateMetadataButton();
    RefreshAudiencePopup();
    // Last, because the view just created has not been given its place yet.
    LayoutTabbedArea();
}

bool SuperSettingsView::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    // Takes focus only for a press on the view's own background. A press aimed at a child has
    // another target and is left unhandled here.
    if (event.IsAction(qelui::ui::MouseAction::Press) && event.GetButton() == 1 && target == this) {
        SetWantsKeyboardFocus(true);
        UI_GainKeyboardFocus();
        return true;
    }
    return false;
}

// Carries out a layout that was put off until the view is shown. The flag is cleared before the
// layout runs, so a request made during it is not lost.
void SuperSettingsView::UI_NodeChanged(int32_t kind)
{
    UI_SubView::UI_NodeChanged(kind);
    if (kind == qelui::ui::kNodeChangedShown && mLayoutPending) {
        mLayoutPending = false;
        UI_SizeChanged(UI_GetLocalRectF(false));
    }
}

// ---- estimated size ---------------------------------------------------------

void SuperSettingsView::CreateEstimatedFileSizeTexts()
{
    mEstimatedSizeLabel = NodeRef<UI_StaticText>(new UI_StaticText(
        "EstimatedSizeLabel", Localize("$$$/QVTTuneDeck/EstimatedFileSizeLabel=Estimated File Size:")));
    mEstimatedSizeLabel->UI_Show();
    // Starts without text; UpdateEstimatedFileSize fills it, and shows or hides it together with
    // its label.
    mEstimatedSizeText = NodeRef<UI_StaticText>(new UI_StaticText("EstimatedSize"));
    mEstimatedSizeText->UI_Show();
    ChildPushBack(mEstimatedSizeLabel);
    ChildPushBack(mEstimatedSizeText);
}

// Multiplies the byte rate by the length of the export range. Where that gives less than one whole
// KB, for instance with an empty range, it shows the rate per second instead, and where the number
// would be 0 it hides both texts.
void SuperSettingsView::UpdateEstimatedFileSize()
{
    if (!Visible(38) || !mEstimatedSizeText)
        return;
    uint32_t option = 0;
    qelmediatypes::TickTime in, out;
    // A negative media index, meaning no current item, is asked for as item 0.
    mTranscoder->GetExportRange(uint32_t(std::max(mTranscoder->GetCurrentMediaIndex(), 0)), option, in, out);
    const double seconds = double((out - in).GetTicks()) / kTicksPerSecond;

    uint32_t bitRate = 0;
    uint32_t width = 0, height = 0;
    qelmediatypes::FrameRate rate{};
    qelmediatypes::PixelAspectRatio par{};
    int32_t fieldType = 0, sampleType = 0, channelType = 0;
    double sampleRate = 0;
    // The encoder is asked first and the host stands in when there is none. With neither, bitRate
    // stays 0 and the texts end up hidden.
    if (const TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder()) {
        encoder->QueryOutputSettings(width, height, rate, par, fieldType, sampleRate, sampleType, channelType, bitRate);
    } else if (const auto host = mTranscoder->GetHostObject()) {
        const Zq::IExporterModuleRef module = mTranscoder->GetExporterModule();
        if (!module)
            throw QDR::NullInterfaceException();
        host->QueryOutputSettings(module->DoesVideo(), module->DoesAudio(), mTranscoder->GetSelectedTarget(), width,
                                  height, rate, par, fieldType, sampleRate, sampleType, channelType, bitRate);
    }
    // Bytes per second in 32 bits, as the exporters report kbit/s.
    const uint32_t r = (bitRate * 1000u) >> 3;
    uint32_t n = 0;
    UTF16String text;
    // Whole KB for the range. At 8000 kbit/s, r is 1000000 and r >> 10 is 976, so 10 seconds give
    // 9760 and the size branch is taken.
    const double kib = std::trunc(double(r >> 10) * seconds);
    if (seconds != 0 && uint32_t(uint64_t(kib)) != 0) {
        const double size = double(r) * seconds;
        mEstimatedFileSize = uint64_t(size);
        // In the same example size is 10000000, about 9.54 MB, and the cast cuts it to "9 MB".
        // Exactly 1 MB is not above 1.0 and shows as "1024 KB".
        if (size / 1048576 > 1.0) {
            n = uint32_t(size / 1048576);
            text = Localize("$$$/QVT/libraries/tunedeck/XFileSizeMB=@0 MB");
        } else {
            n = uint32_t(size / 1024);
            text = Localize("$$$/QVT/libraries/tunedeck/XFileSizeKB=@0 KB");
        }
    } else if ((r >> 20) > 1) {
        // MB/Sec starts at 2: 20000 kbit/s is 2500000 bytes and shows "2 MB/Sec", while 12000
        // kbit/s is 1500000 bytes, shifts down to 1 and shows "1464 KB/Sec" from the branch below.
        n = r >> 20;
        text = Localize("$$$/QVT/libraries/tunedeck/XFileSizeMBps=@0 MB/Sec");
    } else {
        n = r >> 10;
        text = Localize("$$$/QVT/libraries/tunedeck/XFileSizeKBps=@0 KB/Sec");
    }
    // A translation may put the @0 mark anywhere in its text; one without the mark is shown
    // unchanged.
    if (const size_t at = text.find(u"@0"); at != UTF16String::npos)
        text.replace(at, 2, Number(n));
    // Zero means there is nothing useful to show: 8 kbit/s is 1000 bytes per second, which shifts
    // down to 0 KB.
    if (n != 0) {
        mEstimatedSizeText->SetValue(text);
        mEstimatedSizeText->UI_Show();
        mEstimatedSizeLabel->UI_Show();
    } else {
        mEstimatedSizeText->UI_Hide();
        mEstimatedSizeLabel->UI_Hide();
    }
}

} // namespace QVTUI
