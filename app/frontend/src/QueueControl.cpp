// The main window's control of the queue: the Start/Stop and Pause buttons,
// the stop question, the delayed start, the reactions to the encoder's
// state and to the queue view's reports, the message line, the summaries,
// the throttled preview, the periodic update and the selection-driven
// command states.
#include <cmath>

#include "Commands.h"
#include "CommandSupport.h"
#include "FrameKit/VideoFrame.h"
#include "FrontendConstants.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QVTWindowImpl.h"
#include "UsageLogging.h"
#include "appground/LogFile.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/utility/ImageCache.h"
#include "queueshell/Dialogs.h"
#include "queueshell/Frontend.h"
#include "zeph/app/App.h"
#include "zeph/uisupport/Menus.h"

namespace QVT::Frontend {

namespace {

using zereviz::UTF16String;
using zereviz::config::Localize;

// RefreshMessageLine puts this on the message line while a priority 1 item encodes.
// OnEncodeComplete undoes it by copying the audio value's text colour.
constexpr qelui::paintrig::Color kHighPriorityColor{0.6f, 0.0f, 0.0f, 0.7f};

// Digits are plain ASCII, so the widening loses nothing. The argument is unsigned: a caller with a
// signed count must rule out negatives before the cast, as RefreshMessageLine and OnIdle do.
UTF16String Decimal(uint64_t n) { return zereviz::utility::AsciiToUTF16(std::to_string(n)); }

// For paths that cannot go on without the encoder. OnIdle and OnQueueHasWaitingItem call
// GetBatchEncoder themselves because for them a missing encoder is an ordinary case.
QVTBatch::IBatchEncoderRef EncoderOrThrow()
{
    QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    return encoder;
}

// Moves the left edge and keeps the right edge where it is. A frame at 0 with width 300 moved to
// 20 gets width 280, and moving it back to 0 gives 300 again, so repeated calls do not drift. The
// new left must not pass the right edge, or the width turns negative.
void SetFrameLeft(qelui::ui::UI_Node& node, float left)
{
    qelui::ui::Rect r = node.UI_GetLocalRectF(true);
    const float right = r.left + r.width;
    r.left = left;
    r.width = right - left;
    node.UI_SetLocalRectF(r);
}

} // namespace

// One flag for the whole process, handed out by reference so that OnIdle can write it. It is true
// from the idle pass that suspended the countdown for a modal window until the first pass that
// finds no modal window.
bool& QVTWindowImpl::IdleSuspendedByModal()
{
    static bool sIdleSuspendedByModal = false;
    return sIdleSuspendedByModal;
}

// The focus has to be read before the control is disabled, since disabling may take it away. It
// then moves to the queue view, so that keyboard input does not stay with a dead button.
void QVTWindowImpl::DisableControl(qelui::controls::UI_ControlView& control)
{
    const bool focused = control.UI_HasKeyboardFocus();
    control.SetDisabled(true);
    if (focused && mBatchUI)
        mBatchUI->UI_GainKeyboardFocus();
}

qelui::paintrig::Ref<qelui::paintrig::Image> QVTWindowImpl::SupplyMessageImage(qelui::controls::UI_StaticImage& image)
{
    auto* cache = GetModuleImageCache();
    auto* resources = GetModuleResourceManager();
    if (!cache || !resources)
        return {};
    return cache->GetImage(image.UI_GetDrawSupplier(), resources, kImageEncodingError, qelui::utility::kImageFilePNG);
}

void QVTWindowImpl::LogQueueNotice(const char* key)
{
    if (QVT::foundation::LogFile* log = QVT::foundation::LogFile::GetInstance()) {
        log->AddNewLineSeperator(1);
        log->WriteToLog(Localized(key), true, 1);
    }
}

// Removes the old entry and inserts the new one at the same position, so the order of the menu is
// kept. `found` is cleared first: no application or no old entry both report false, and
// OnEncoderStateChanged uses that answer to decide whether the queue has really just started.
void QVTWindowImpl::ReplaceMenuEntry(int32_t oldCommand, const char* newText, int32_t newCommand, bool& found)
{
    found = false;
    zeph::app::AppBase* app = zeph::app::App::GetApp();
    if (!app)
        return;
    qelui::utility::OS_MenuRef menu = zeph::uisupport::GetSubMenu(app->GetMainMenu(), 0);
    const int32_t position = zeph::uisupport::GetItemPosition(menu, oldCommand);
    if (position < 0)
        return;
    zeph::uisupport::RemoveItem(menu, position);
    zeph::uisupport::InsertItem(menu, position, Localized(newText), newCommand);
    found = true;
}

// The encoder states used throughout are 0 for stopped, 1 for paused and 2 for running. A paused
// queue counts as started here, so the button stops it; resuming is the Pause button's work.
void QVTWindowImpl::OnStartStopButton()
{
    const int32_t state = EncoderOrThrow()->GetState();
    if (state == 1 || state == 2)
        OnStopQueue();
    else if (state == 0)
        OnStartQueue();
}

void QVTWindowImpl::OnPauseButton()
{
    const int32_t state = EncoderOrThrow()->GetState();
    // Resuming runs the StartQueue command directly and not OnStartQueue, so the delayed start
    // dialog does not come up when a paused queue continues.
    if (state == 2)
        ExecuteQueueCommand(new PauseQueue());
    else if (state == 1)
        ExecuteQueueCommand(new StartQueue());
}

void QVTWindowImpl::OnStartQueue()
{
    bool delayed = false;
    mPreferences->GetBoolValue(kPrefDelayedStart.c_str(), delayed);
    if (mMessageValue)
        mMessageValue->SetValue(UTF16String());
    // Paints the emptied message line now, before a modal dialog or the start command can hold up
    // normal repainting.
    UI_Invalidate();
    UI_UpdateNow();
    if (!delayed) {
        // The largest uint32_t means that no delayed start is pending. Setting it here drops an
        // earlier countdown, which OnIdle would otherwise still use to start the queue a second
        // time.
        mDelayedStartDelay = uint32_t(-1);
        ExecuteQueueCommand(new StartQueue());
        return;
    }
    mDelayedStartDialog = DelayedStartDialogRef(new DelayedStartDialog(this));
    mDelayedStartDialog->UI_Show(true);
    const int32_t response = mDelayedStartDialog->RunModal();
    RecordUsagePairs({{"Feature", "DelayedStart"}});
    if (response == qelui::ui::kResponseOK) {
        // The delay is in milliseconds, as the comparison in OnIdle shows. The watch is reset and
        // started after the dialog closes, so the time spent in the dialog does not count. Any
        // answer but OK leaves delay and watch as they were.
        mDelayedStartDelay = mDelayedStartDialog->GetDelay();
        mDelayedStartWatch.Reset();
        mDelayedStartWatch.Start();
    }
}

// With the warning on, Yes only sets a flag and lets the current file finish, No stops at once,
// and Cancel or closing the box changes nothing. With the warning off the queue stops at once.
void QVTWindowImpl::OnStopQueue()
{
    bool warn = true;
    mPreferences->GetBoolValue(kPrefWarnOnRemove.c_str(), warn);
    if (warn) {
        using namespace QVT::Frontend::Dialogs;
        const Response answer = DisplayMessageBox(
            Localized("$$$/QVT/Frontend/TollanReelmill=Tollan Reelmill"),
            Localized("$$$/QVT/Frontend/StopQueueMessage=You have chosen to stop the encoding queue. Would you like "
                      "to finish the current file before the queue stops?"),
            kMessageBoxYesNoCancel, kIcon2);
        if (answer == kResponseYes) {
            // OnEncodeComplete reads this flag, issues the stop command and clears it.
            mStopAfterCurrentFile = true;
            return;
        }
        if (answer != kResponseNo && answer != kResponseOK)
            return;
    }
    ExecuteQueueCommand(new StopQueue());
}

// Brings button texts, the menu entry, the command flags and the log in line with the new encoder
// state. Without both buttons nothing is updated, not even the flags. In state 0
// mStartQueueEnabled is left alone, because whether there is something to start is reported by the
// queue view.
void QVTWindowImpl::OnEncoderStateChanged(int32_t state)
{
    if (!mStartStopButton || !mPauseButton)
        return;
    bool found = false;
    switch (state) {
    case 0:
        mStartStopButton->SetText(Localized("$$$/QVT/Frontend/Start=Start Queue"));
        DisableControl(*mPauseButton);
        // Command 50127 is the Stop Queue entry and 50003 the Start Queue entry. They take turns
        // in one menu position, so a swap finds nothing when the wanted entry is already there.
        ReplaceMenuEntry(50127, "$$$/QVT/Frontend/Menu_Item_StartQueue=Start Queue", 50003, found);
        mStopQueueEnabled = false;
        mStopCurrentFileEnabled = false;
        LogQueueNotice("$$$/QVT/Frontend/QueueStoppedMsg=Queue Stopped");
        break;
    case 1:
        mPauseButton->SetText(Localized("$$$/QVT/Frontend/Continue=Continue"));
        mStopCurrentFileEnabled = true;
        mStopQueueEnabled = true;
        mStartQueueEnabled = false;
        LogQueueNotice("$$$/QVT/Frontend/QueuePausedMsg=Queue Paused");
        break;
    case 2:
        mStartStopButton->SetText(Localized("$$$/QVT/Frontend/Stop=Stop Queue"));
        mPauseButton->SetText(Localized("$$$/QVT/Frontend/Pause=Pause"));
        mPauseButton->SetDisabled(false);
        // A disabled Start/Stop button at this point is taken as a resume, and the menu is left
        // alone. Otherwise the menu decides about the log: after a pause the entry is still Stop
        // Queue, so 50003 is not found and no second "Queue Started" is written.
        if (mStartStopButton->IsDisabled()) {
            mStartStopButton->SetDisabled(false);
            LogQueueNotice("$$$/QVT/Frontend/QueueResumedMsg=Queue Resumed");
        } else {
            ReplaceMenuEntry(50003, "$$$/QVT/Frontend/Menu_Item_StopQueue=Stop Queue", 50127, found);
            if (found)
                LogQueueNotice("$$$/QVT/Frontend/QueueStartedMsg=Queue Started");
        }
        mStartQueueEnabled = false;
        mStopQueueEnabled = true;
        mStopCurrentFileEnabled = true;
        // Starts the preview interval afresh, so the first preview waits one full interval from
        // here.
        mPreviewWatch.Reset();
        mPreviewWatch.Start();
        break;
    default: break;
    }
}

void QVTWindowImpl::OnQueueHasEncodingItem()
{
    if (mStartStopButton)
        mStartStopButton->SetDisabled(false);
    if (mPauseButton)
        mPauseButton->SetDisabled(false);
    mStartQueueEnabled = false;
    mStopQueueEnabled = true;
    mStopCurrentFileEnabled = true;
}

// A paused encoder also has waiting items. Returning early keeps the Continue button and the stop
// commands that state 1 has set; otherwise this would disable them and the pause could not be
// ended from the button.
void QVTWindowImpl::OnQueueHasWaitingItem()
{
    QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder();
    if (encoder && encoder->GetState() == 1)
        return;
    if (mStartStopButton)
        mStartStopButton->SetDisabled(false);
    if (mPauseButton)
        DisableControl(*mPauseButton);
    mStartQueueEnabled = true;
    mStopQueueEnabled = false;
    mStopCurrentFileEnabled = false;
}

void QVTWindowImpl::OnQueueHasNothingToDo()
{
    if (mStartStopButton)
        DisableControl(*mStartStopButton);
    if (mPauseButton)
        DisableControl(*mPauseButton);
    mStartQueueEnabled = false;
    mStopQueueEnabled = false;
    mStopCurrentFileEnabled = false;
    if (mMessageValue)
        mMessageValue->SetValue(UTF16String());
}

void QVTWindowImpl::OnItemRemoved()
{
    // An empty list leaves nothing to start or stop. With rows left, only the message line needs
    // work, since the item count in it has changed.
    if (mBatchUI && mBatchUI->CountRows(false) == 0) {
        if (mStartStopButton)
            DisableControl(*mStartStopButton);
        mStartQueueEnabled = false;
        mStopQueueEnabled = false;
    }
    RefreshMessageLine();
}

// A move can change the "item @0 of @1" numbers. The high priority message has no numbers and a
// stopped encoder shows none, so both cases skip the refresh.
void QVTWindowImpl::OnItemsMoved()
{
    if (mHighPriorityEncoding)
        return;
    if (EncoderOrThrow()->GetState() != 0)
        RefreshMessageLine();
}

// Shows one of three things: the high priority notice with its image, a blank, or the position of
// the encoding item. The blank is a single space.
void QVTWindowImpl::RefreshMessageLine()
{
    if (!mMessageValue || !mBatchUI)
        return;
    if (mHighPriorityEncoding) {
        // Moving the text 20 to the right makes room for the image; the other path moves it back
        // to 0.
        SetFrameLeft(*mMessageValue, 20.0f);
        if (mMessageImage)
            mMessageImage->UI_Show(true);
        mMessageValue->SetValue(Localized("$$$/QVT/Frontend/SummaryMessagePriorityEncoding=High priority encode in "
                                          "progress, current encode will resume"));
        mMessageValue->SetCustomTextColor(kHighPriorityColor);
        return;
    }
    SetFrameLeft(*mMessageValue, 0.0f);
    if (mMessageImage)
        mMessageImage->UI_Hide();
    if (EncoderOrThrow()->GetState() == 0) {
        mMessageValue->SetValue(u" ");
        return;
    }
    // Watch folder rows are taken out of both numbers, which relies on them standing above the
    // output rows. With 7 rows, 2 of them folders, and the encoding row at index 4, n is 5 and k
    // is 4 + 1 - 2 = 3, so the line reads "Encoding item 3 of 5".
    const int64_t folders = mBatchUI->GetDropScannerCount();
    const int64_t n = int64_t(mBatchUI->CountRows(false)) - folders;
    const int64_t k = int64_t(mBatchUI->FindEncodingRow()) + 1 - folders;
    // Rejects a position outside the list before the casts to unsigned, where a negative value
    // would turn into a huge number.
    if (k < 1 || k > n || n < 0) {
        mMessageValue->SetValue(u" ");
        return;
    }
    mMessageValue->SetValue(Localize("$$$/QVT/Frontend/SummaryMessageNormalEncoding=Encoding item @0 of @1",
                                     {Decimal(uint64_t(k)), Decimal(uint64_t(n))}));
}

void QVTWindowImpl::OnNewItemEncodeStarted(const QVTBatch::IBatchItemRef& item)
{
    if (mProgressBar)
        mProgressBar->StartItemTimer();
    QVTBatch::IBatchEncoderRef encoder = EncoderOrThrow();
    if (!item)
        throw QDR::NullInterfaceException();
    // The call fills six strings; the first three are not used here.
    UTF16String a, b, c, video, audio, bitrate;
    encoder->GetOutputSummary(a, b, c, video, audio, bitrate);
    const UTF16String none = Localized("$$$/QVT/Frontend/SummaryNone=No Summary Available");
    if (mVideoValue)
        mVideoValue->SetValue(video.empty() ? none : video);
    if (mAudioValue)
        mAudioValue->SetValue(audio.empty() ? none : audio);
    if (mBitrateValue)
        mBitrateValue->SetValue(bitrate.empty() ? none : bitrate);
    const int32_t priority = item->GetPriority();
    if (priority == 1) {
        // Remembers buttons and command flags before they are switched off. The order matters:
        // after the disabling below there would be nothing left to save. OnEncodeComplete puts the
        // values back when the high priority item is done.
        mSavedStartStopDisabled = mStartStopButton && mStartStopButton->IsDisabled();
        mSavedPauseDisabled = mPauseButton && mPauseButton->IsDisabled();
        mSavedStartQueueEnabled = mStartQueueEnabled;
        mSavedStopCurrentFileEnabled = mStopCurrentFileEnabled;
        mSavedStopQueueEnabled = mStopQueueEnabled;
        if (mStartStopButton)
            DisableControl(*mStartStopButton);
        if (mPauseButton)
            DisableControl(*mPauseButton);
        mStartQueueEnabled = mStopCurrentFileEnabled = mStopQueueEnabled = false;
        mHighPriorityEncoding = true;
    } else if (priority == 0) {
        mHighPriorityEncoding = false;
    }
    // The new summaries stay hidden until the encoder reports progress. OnEncodingProgress takes
    // the hidden video text as the sign of a first report and then also refreshes the message
    // line, which by then sees the right mHighPriorityEncoding.
    for (auto* text : {mVideoValue.get(), mAudioValue.get(), mBitrateValue.get()})
        if (text)
            text->UI_Hide();
}

void QVTWindowImpl::OnEncodingProgress()
{
    if (mVideoValue && !mVideoValue->UI_IsShown()) {
        for (auto* text : {mVideoValue.get(), mAudioValue.get(), mBitrateValue.get()})
            if (text)
                text->UI_Show(true);
        RefreshMessageLine();
    }
    QVTBatch::IBatchEncoderRef encoder = EncoderOrThrow();
    bool display = true;
    mPreferences->GetBoolValue(kPrefDisplayPreview.c_str(), display);
    // Limits how often a preview is rendered: with a rate of 5 more than 200 ms must have passed.
    // The test for a rate above 0 stands before the division and also turns the preview off for a
    // rate of 0.
    if (display && encoder->GetExportVideo() && mPreviewRate > 0 &&
        mPreviewWatch.GetElapsedMilliseconds() > 1000.0 / double(mPreviewRate)) {
        QVTBatch::IBatchItemRef current = encoder->GetCurrentItem();
        if (!(current == mPreviewItem))
            mPreviewItem = current;
        // No preview is drawn for a high priority item. The return also skips the frame pick-up
        // below.
        if (current && current->GetPriority() == 1) {
            mPreviewNeedsRefresh = false;
            return;
        }
        if (mPreviewView) {
            const qelui::ui::Rect r = mPreviewView->UI_GetLocalRectF(false);
            // Rounds outward to whole pixels so that no edge is cut off: left 0.4 with width 99.3
            // becomes 0 to 100. The last two values are the right and bottom edges, not width and
            // height.
            const QVTBatch::Rect32 bounds{int32_t(std::floor(r.left)), int32_t(std::floor(r.top)),
                                          int32_t(std::ceil(r.left + r.width)), int32_t(std::ceil(r.top + r.height))};
            encoder->RenderPreviewFrame(bounds, 1.0);
        }
        mPreviewWatch.Reset();
        mPreviewWatch.Start();
    }
    QDR::InterfaceRef<QDR::QDRUnknown> source(
        QDR::QueryInterfaceRef<Kvx::IVideoFrame>(encoder->GetPreviewFrame().Get_NoThrow()));
    // Frames are compared by pointer. The preview is repainted only for a new one, so progress
    // reports between two frames cost no drawing.
    if (source.Get_NoThrow() != mPreviewSource.Get_NoThrow()) {
        mPreviewSource = source;
        mPreviewNeedsRefresh = true;
        if (mPreviewView)
            mPreviewView->UI_Invalidate();
    }
}

void QVTWindowImpl::OnEncodeComplete()
{
    // Carries out the Yes answer given in OnStopQueue. Clearing the flag keeps the next completed
    // item from stopping the queue again.
    if (mStopAfterCurrentFile) {
        ExecuteQueueCommand(new StopQueue());
        mStopAfterCurrentFile = false;
    }
    // Lets go of the last frame and item, so the window does not keep them alive between encodes.
    mPreviewSource = nullptr;
    mPreviewItem = nullptr;
    if (mProgressBar)
        mProgressBar->EndItem();
    mPreviewNeedsRefresh = false;
    for (auto* text : {mVideoValue.get(), mAudioValue.get(), mBitrateValue.get(), mMessageValue.get()})
        if (text)
            text->SetValue(UTF16String());
    if (mMessageImage)
        mMessageImage->UI_Hide();
    // Undoes what OnNewItemEncodeStarted did for a high priority item. The saved values mean
    // something only while mHighPriorityEncoding is set, so the flag is cleared last.
    if (mHighPriorityEncoding) {
        if (mStartStopButton)
            mSavedStartStopDisabled ? DisableControl(*mStartStopButton) : mStartStopButton->SetDisabled(false);
        if (mPauseButton)
            mSavedPauseDisabled ? DisableControl(*mPauseButton) : mPauseButton->SetDisabled(false);
        mStartQueueEnabled = mSavedStartQueueEnabled;
        mStopCurrentFileEnabled = mSavedStopCurrentFileEnabled;
        mStopQueueEnabled = mSavedStopQueueEnabled;
        if (mMessageValue && mAudioValue) {
            mMessageValue->SetCustomTextColor(mAudioValue->GetTextColor(false));
            SetFrameLeft(*mMessageValue, 0.0f);
        }
        mHighPriorityEncoding = false;
    }
    UI_Invalidate();
}

void QVTWindowImpl::ClearIdleCountdown()
{
    // -1 never equals a remaining time, which is clamped to 0 or more, so the next countdown pass
    // writes its text again.
    mIdleShownSeconds = -1;
    if (mIdleCountdownText)
        mIdleCountdownText->SetValue(u" ");
}

// Drives two timers from the idle loop: the automatic start after idle time, with its countdown
// line, and the delayed start chosen in the dialog. A modal window suspends the first; the second
// is checked on each pass regardless.
void QVTWindowImpl::OnIdle()
{
    auto* nodes = qelui::ui::UI_NodeManager::Get(false);
    const bool modal = nodes && nodes->HasModalWindow();
    if (IdleSuspendedByModal()) {
        if (!modal) {
            QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder();
            // Once the modal window is gone, the idle time begins again from the full span, but
            // only if the queue is stopped. In either case the flag is cleared.
            if (mIdleStarter && encoder && encoder->GetState() == 0)
                mIdleStarter->Restart();
            IdleSuspendedByModal() = false;
        }
    } else if (mIdleStarter && mIdleStarter->IsActive() && mIdleCountdownText) {
        if (modal) {
            mIdleStarter->Suspend();
            IdleSuspendedByModal() = true;
            ClearIdleCountdown();
        } else if (mIdleStarter->IsIdleTimeOver()) {
            mIdleStarter->ResetWatch();
            ExecuteQueueCommand(new StartQueue());
            ClearIdleCountdown();
        } else {
            // Clamping at 0 keeps the cast below valid. 125 remaining seconds read as 2 min 5 sec.
            const int64_t remaining = std::max<int64_t>(0, mIdleStarter->GetRemainingSeconds());
            // Only a new second changes the line; the text repaints itself.
            if (remaining != mIdleShownSeconds) {
                mIdleShownSeconds = remaining;
                const uint32_t s = static_cast<uint32_t>(remaining);
                const UTF16String text = Localize("$$$/QVT/Frontend/SummaryMessageIdleQueueStart=Queue encoding will "
                                                  "start in @0 min @1 sec or press Start Queue to start now.",
                                                  {Decimal(s / 60), Decimal(s % 60)});
                float width = qelui::ui::MeasureText(text, qelui::ui::GetFontSize(0)).width;
                if (mStartStopButton && mMessageLabel) {
                    const qelui::ui::Rect button = mStartStopButton->UI_GetLocalRectF(true);
                    const qelui::ui::Rect label = mMessageLabel->UI_GetLocalRectF(true);
                    // The text may reach from the label's right edge to the button's right edge,
                    // less 4. With a label ending at 100 and a button ending at 380 the limit is
                    // 276.
                    width = std::min(width, (button.left + button.width) - (label.left + label.width) - 4.0f);
                }
                qelui::ui::Rect frame = mIdleCountdownText->UI_GetLocalRectF(true);
                // The frame only grows, so a shorter text does not make it jump. A frame at 20
                // with width 100 and a needed width of 150 becomes 0 to 151.
                if (frame.left != 0.0f || frame.width < width) {
                    const float right = std::max(frame.left + frame.width, width + 1.0f);
                    frame.left = 0.0f;
                    frame.width = right;
                    mIdleCountdownText->UI_SetLocalRectF(frame);
                }
                if (mIdleCountdownText->GetValue() != text)
                    mIdleCountdownText->SetValue(text);
            }
        }
    } else {
        // Not counting: the next countdown shows its first second.
        mIdleShownSeconds = -1;
    }
    if (mDelayedStartDelay != uint32_t(-1) &&
        mDelayedStartWatch.GetElapsedSeconds() * 1000.0 > double(mDelayedStartDelay)) {
        // The pending mark is cleared before the command runs, so the delayed start fires once.
        mDelayedStartDelay = uint32_t(-1);
        ExecuteQueueCommand(new StartQueue());
    }
}

// ---- selection-driven command states -------------------------------------------------------------

void QVTWindowImpl::OnDropScannerSelected()
{
    // Sets the starting point for a selected watch folder: it can be removed, reset or skipped,
    // but not duplicated or given settings. Buttons and command flags are changed together so that
    // menu and window agree. The buttons must exist by the time a selection is reported.
    mRemoveButton->SetDisabled(false);
    DisableControl(*mDuplicateButton);
    DisableControl(*mSettingsButton);
    mRemoveEnabled = mResetStatusEnabled = mSkipSelectionEnabled = true;
    mDuplicateEnabled = mSettingsEnabled = false;
}

// The starting point for selected outputs. An item being encoded blocks remove, reset and skip but
// may be duplicated. Settings begin switched off and are turned on by
// OnEditableWaitingItemSelected, which therefore has to come later.
void QVTWindowImpl::OnEncodingItemSelection(bool hasEncodingItem)
{
    if (hasEncodingItem)
        DisableControl(*mRemoveButton);
    else
        mRemoveButton->SetDisabled(false);
    mDuplicateButton->SetDisabled(false);
    DisableControl(*mSettingsButton);
    mRemoveEnabled = mResetStatusEnabled = mSkipSelectionEnabled = !hasEncodingItem;
    mDuplicateEnabled = true;
    mSettingsEnabled = false;
}

void QVTWindowImpl::OnEditableWaitingItemSelected()
{
    mSettingsButton->SetDisabled(false);
    mSettingsEnabled = true;
}

// Only switches commands off, so it has an effect only after a method that has set the starting
// point. Waiting items have no status to reset, and without a waiting item there is nothing to
// skip.
void QVTWindowImpl::OnWaitingSelection(bool allSelectedWaiting, bool noSelectedWaiting)
{
    if (allSelectedWaiting)
        mResetStatusEnabled = false;
    if (noSelectedWaiting)
        mSkipSelectionEnabled = false;
}

void QVTWindowImpl::OnNoSelection()
{
    DisableControl(*mRemoveButton);
    DisableControl(*mDuplicateButton);
    DisableControl(*mSettingsButton);
    mRemoveEnabled = mResetStatusEnabled = mSkipSelectionEnabled = mDuplicateEnabled = mSettingsEnabled = false;
}

} // namespace QVT::Frontend
