/*
 * Shows how far the current item and the whole queue have come: a bar, the item's text, its
 * elapsed and estimated remaining time, and the queue's elapsed time. Encoder messages arrive in
 * HandleMessage, which shows or clears the texts, keeps the item's wording and hands progress to
 * SetProgress. SetProgress moves the bar and turns a report into a sample for the estimate; a
 * progress of exactly 0 starts a new measurement. The item and the queue each have a stopwatch, so
 * restarting one leaves the other running.
 */
#include "BatchProgressBar.h"

#include <numeric>
#include <string>

#include "appground/AppUtils.h"
#include "batch/BatchEncoder.h"
#include "qelcore/Debug.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"

namespace QVT::Frontend {

namespace {

using zereviz::UTF16String;
using zereviz::config::Localize;

// Only the newest eight samples count, so the estimate follows a change of encoding speed.
constexpr double kMaxSamples = 8;
constexpr double kBarMaximum = 1000;
// The item name gives way at its end.
constexpr int32_t kItemTextTruncation = 3;

UTF16String TimeText(double seconds)
{
    double hours = 0, minutes = 0, secs = 0;
    return QVT::foundation::AppUtils::SecondsToHHMMSSString(seconds, hours, minutes, secs);
}

void TraceProgress(const UTF16String& text, float progress)
{
    if (!zereviz::debug::TraceEnabled("QueueShell", 10))
        return;
    zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
        "QueueShell", 10,
        "Set progress in batch window - " + zereviz::utility::UTF16to8(text) + " - " + std::to_string(progress)));
}

// Scales a progress of 0 to 1 to the bar's range and cuts the fraction: 0.4567 becomes 456.
double BarValue(float progress) { return static_cast<double>(static_cast<int32_t>(progress * kBarMaximum)); }

} // namespace

BatchProgressBar::BatchProgressBar(const qelui::ui::UI_NodeRef& tree)
{
    if (!tree)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    auto subView = FindControl<qelui::ui::UI_SubView>(*tree, "UI_SubView_ProgressBar");
    mProgressBar = FindControl<qelui::controls::UI_ProgressBar>(*subView, "UI_ProgressBar_Batch");
    mItemText = FindControl<qelui::controls::UI_StaticText>(*subView, "UI_StaticText_ItemName");
    mElapsedText = FindControl<qelui::controls::UI_StaticText>(*subView, "UI_StaticText_ElapsedTime");
    mRemainingText = FindControl<qelui::controls::UI_StaticText>(*subView, "UI_StaticText_EstRemaining");
    mQueueElapsedValue = FindControl<qelui::controls::UI_StaticText>(*subView, "UI_StaticText_ElapsedQTimeValue");
    mDivider = FindControl<qelui::controls::UI_Divider>(*subView, "UI_Divider_ProgressBarSubView");

    mItemText->SetTruncation(kItemTextTruncation);
    // The bar and the divider are stretched over the subview's whole width; their top and height
    // stay as laid out.
    const float width = subView->UI_GetLocalRectF(false).width;
    for (qelui::ui::UI_Node* stretched :
         {static_cast<qelui::ui::UI_Node*>(mProgressBar.get()), static_cast<qelui::ui::UI_Node*>(mDivider.get())}) {
        qelui::ui::Rect frame = stretched->UI_GetLocalRectF(true);
        frame.left = 0;
        frame.width = width;
        stretched->UI_SetLocalRectF(frame);
    }
    // LayOut keeps this much room free between the item text and the remaining time.
    mElapsedTextWidth = mElapsedText->UI_GetLocalRectF(true).width;
    mProgressBar->SetMaximum(kBarMaximum);

    // Comes after the controls are found and the maximum is set, since it writes to them. It also
    // starts the item watch.
    SetProgress(0);
    mItemText->UI_Hide();
    mElapsedText->UI_Hide();
    mRemainingText->UI_Hide();
    mQueueElapsedValue->SetValue(TimeText(0));
    mPaused = false;
}

BatchProgressBar::~BatchProgressBar() = default;

void BatchProgressBar::SetProgress(float progress)
{
    // The samples belong to one item, so they go together with the watch; old ones would distort
    // the next item's estimate.
    if (progress == 0) {
        mItemWatch.Reset();
        mItemWatch.Start();
        mSamples.clear();
    }
    TraceProgress(mItemDisplayText, progress);
    mItemText->SetValue(mItemDisplayText);
    mProgressBar->SetValue(BarValue(progress));
    const double itemSeconds = mItemWatch.GetElapsedSeconds();
    mElapsedText->SetValue(Localize("$$$/QVT/Frontend/ElapsedTime=Elapsed Time: @0", {TimeText(itemSeconds)}));
    // Cut to whole seconds, unlike the item's time.
    const uint32_t queueSeconds = static_cast<uint32_t>(mQueueWatch.GetElapsedSeconds());
    mQueueElapsedValue->SetValue(TimeText(queueSeconds));
    if (progress > 0.001f) {
        // Each sample is a guess at the item's total time: 30 seconds at a progress of 0.25 gives
        // 120. The threshold above keeps out a division by zero and the wild guesses of a barely
        // started item.
        mSamples.push_back(itemSeconds / progress);
        while (mSamples.size() > kMaxSamples)
            mSamples.pop_front();
        UpdateEstimatedRemaining();
    }
}

void BatchProgressBar::UpdateEstimatedRemaining()
{
    UTF16String time;
    // One or two samples are too few for a steady mean, so a blank time is shown until the third.
    if (mSamples.size() < 3) {
        time = Localize("$$$/QVT/Frontend/BlankEstimatedTime=__:__:__");
    } else {
        const double mean = std::accumulate(mSamples.begin(), mSamples.end(), 0.0) / mSamples.size();
        // The mean is the expected total, so the time already spent comes off: a mean of 120
        // seconds with 30 elapsed leaves 90. An item that outlasts its estimate shows zero, not a
        // negative time.
        double remaining = mean - mItemWatch.GetElapsedSeconds();
        if (remaining < 0)
            remaining = 0;
        time = TimeText(remaining);
    }
    // While the bar shows an unknown value, the last remaining time is left standing.
    if (!mProgressBar->IsValueUnknown())
        mRemainingText->SetValue(Localize("$$$/QVT/Frontend/EstimatedRemaining=Estimated Remaining: @0", {time}));
}

// Restarts the item's watch alone; the queue's watch and the collected samples are untouched.
void BatchProgressBar::StartItemTimer()
{
    mItemText->UI_Show();
    mItemWatch.Reset();
    mItemWatch.Start();
}

void BatchProgressBar::EndItem()
{
    SetProgress(0);
    mItemText->UI_Hide();
    mElapsedText->UI_Hide();
    mRemainingText->UI_Hide();
    // Has to follow SetProgress(0), which starts this watch again.
    mItemWatch.Stop();
}

void BatchProgressBar::StartTimers()
{
    mItemText->UI_Show();
    mItemWatch.Reset();
    mItemWatch.Start();
    mQueueWatch.Reset();
    mQueueWatch.Start();
}

void BatchProgressBar::Reset()
{
    SetProgress(0);
    mItemText->UI_Hide();
    mElapsedText->UI_Hide();
    mRemainingText->UI_Hide();
    mItemWatch.Stop();
    mQueueWatch.Stop();
}

void BatchProgressBar::LayOut(float width)
{
    qelui::ui::Rect item = mItemText->UI_GetLocalRectF(true);
    // Ends the item text 20 units before the elapsed time, which is taken as centred. With a width
    // of 600 and an elapsed text of 100, the item text ends at 230 and the remaining time begins
    // at 370.
    item.width = (width - mElapsedTextWidth) * 0.5f - 20.0f - item.left;
    mItemText->UI_SetLocalRectF(item);

    qelui::ui::Rect remaining = mRemainingText->UI_GetLocalRectF(true);
    // The right edge stays where it is; only the left edge moves, and the width makes up the
    // difference.
    const float right = remaining.left + remaining.width;
    remaining.left = (width + mElapsedTextWidth) * 0.5f + 20.0f;
    remaining.width = right - remaining.left;
    mRemainingText->UI_SetLocalRectF(remaining);
}

void BatchProgressBar::HandleMessage(const QDR::Message& message)
{
    using namespace QVTBatch;
    if (BatchEncoderStatusMessage::Matches(message)) {
        switch (static_cast<const BatchEncoderStatusMessage&>(message).GetState()) {
        case 0:
            mPaused = false;
            Reset();
            break;
        // Remembered so that the next state 2 counts as a resume and leaves both watches running
        // on.
        case 1: mPaused = true; break;
        case 2:
            // Resuming from a pause restarts nothing.
            if (!mPaused)
                StartTimers();
            mPaused = false;
            break;
        default: break;
        }
    } else if (EncodingItemProgressMessage::Matches(message)) {
        SetProgress(static_cast<const EncodingItemProgressMessage&>(message).GetProgress());
    } else if (NewItemEncodeStartedMessage::Matches(message)) {
        const IBatchItemRef& item = static_cast<const NewItemEncodeStartedMessage&>(message).GetItem();
        if (!item)
            return;
        IBatchItemGroupRef group = item->GetBatchItemGroup();
        if (!group)
            return;
        const UTF16String name = zereviz::filesupport::File(group->GetSourceName()).GetName();
        // The base text is kept apart from the displayed one, so a later description replaces the
        // previous one instead of being added to it.
        mItemBaseText = Localize("$$$/QVT/Frontend/EncodingItem=Encoding \"@0\"", {name});
        mItemDisplayText = mItemBaseText;
        mElapsedText->UI_Show();
        mRemainingText->UI_Show();
        // Empties the former item's times; the next progress report fills them in.
        mElapsedText->SetValue({});
        mRemainingText->SetValue({});
    } else if (EncodingItemTimeLeftMessage::Matches(message)) {
        // The message serves only as a prompt: the time comes from the samples gathered here.
        UpdateEstimatedRemaining();
    } else if (EncodingItemDescriptionMessage::Matches(message)) {
        mItemDisplayText =
            mItemBaseText + u" (" + static_cast<const EncodingItemDescriptionMessage&>(message).GetText() + u")";
    } else if (OperationProgressMessage::Matches(message)) {
        const auto& operation = static_cast<const OperationProgressMessage&>(message);
        TraceProgress(mItemDisplayText, operation.GetProgress());
        // Stands until the next SetProgress, which writes the item's own text back.
        mItemText->SetValue(operation.GetText());
        if (operation.GetFlag())
            mProgressBar->SetValue(BarValue(operation.GetProgress()));
        else
            mProgressBar->SetValueUnknown(true);
    }
}

} // namespace QVT::Frontend
