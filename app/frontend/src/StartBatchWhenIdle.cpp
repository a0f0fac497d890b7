#include "StartBatchWhenIdle.h"

#include <cmath>

#include "FrontendConstants.h"
#include "PreferenceMessages.h"
#include "QDR/Exceptions.h"
#include "QueueViewMessages.h"
#include "appground/Preferences.h"
#include "dropscanner/DropScannerMessages.h"

namespace QVT::Frontend {

StartBatchWhenIdle::StartBatchWhenIdle(QVTBatch::IBatchRef batch, QVTBatch::IBatchEncoderRef encoder)
    : mBatch(std::move(batch)), mEncoder(std::move(encoder))
{
    // The window listens the starter to these groups and their outputs
    // right after making it; later ones it hears of by their inserts.
    if (!mBatch)
        return;
    for (uint64_t g = 0; g < mBatch->GetBatchItemGrCount(); ++g) {
        QVTBatch::IBatchItemGroupRef group = mBatch->GetBatchItemGr(g);
        if (!group)
            continue;
        auto& items = mHeardGroups[group->GetBatchItemGrId()];
        for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
            if (QVTBatch::IBatchItemRef item = group->GetBatchItem(i))
                items.insert(item->GetBatchItemId());
    }
}

StartBatchWhenIdle::~StartBatchWhenIdle()
{
    mEncoder = nullptr;
    mBatch = nullptr;
}

void StartBatchWhenIdle::OnQueueActivity()
{
    if (mEnabled)
        RestartWatch();
}

void StartBatchWhenIdle::OnPreferencesChanged()
{
    if (!mEncoder)
        throw QDR::NullInterfaceException();
    if (mEncoder->GetState() == 0)
        Restart();
}

void StartBatchWhenIdle::Disarm()
{
    Suspend();
    mHasWaitingItems = false;
}

void StartBatchWhenIdle::Arm()
{
    mHasWaitingItems = true;
    if (!mEncoder)
        throw QDR::NullInterfaceException();
    if (mEncoder->GetState() == 0)
        Restart();
}

void StartBatchWhenIdle::OnEncoderStateChanged(int32_t state)
{
    if (state == 0) {
        if (mHasWaitingItems)
            Restart();
    } else if (state == 1 || state == 2) {
        Suspend();
    }
}

bool StartBatchWhenIdle::HearGroup(const QVTBatch::IBatchItemGroupRef& group)
{
    auto [heard, added] = mHeardGroups.try_emplace(group->GetBatchItemGrId());
    if (!added)
        return false;
    group->AddListener(this);
    // Outputs put in before the group joined the queue were announced on
    // its station before anyone here listened to it.
    for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
        if (QVTBatch::IBatchItemRef item = group->GetBatchItem(i)) {
            heard->second.insert(item->GetBatchItemId());
            item->AddListener(this);
        }
    return true;
}

bool StartBatchWhenIdle::HearItem(const QVTBatch::IBatchItemGroupRef& group, const QVTBatch::IBatchItemRef& item)
{
    if (!group || !item)
        return false;
    auto heard = mHeardGroups.find(group->GetBatchItemGrId());
    if (heard == mHeardGroups.end() || !heard->second.insert(item->GetBatchItemId()).second)
        return false;
    item->AddListener(this);
    return true;
}

void StartBatchWhenIdle::OnItemInserted(uint64_t groupIndex, uint64_t itemIndex)
{
    if (!mBatch)
        throw QDR::NullInterfaceException();
    // The message names the places of when it was posted; the queue may
    // have changed since. An output found there that was heard of already,
    // or none, means every output of a heard group not heard of yet is
    // taken as arrived. A group not heard of yet brings its outputs with its
    // own insert.
    if (QVTBatch::IBatchItemGroupRef group = mBatch->GetBatchItemGr(groupIndex))
        if (itemIndex < group->GetBatchItemCount() && HearItem(group, group->GetBatchItem(uint32_t(itemIndex))))
            return;
    for (uint64_t g = 0; g < mBatch->GetBatchItemGrCount(); ++g) {
        QVTBatch::IBatchItemGroupRef group = mBatch->GetBatchItemGr(g);
        if (!group || !mHeardGroups.contains(group->GetBatchItemGrId()))
            continue;
        for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
            HearItem(group, group->GetBatchItem(i));
    }
}

void StartBatchWhenIdle::OnItemRemoved(uint64_t /*groupIndex*/, uint64_t /*itemIndex*/) {}

void StartBatchWhenIdle::OnGroupInserted(uint64_t groupIndex)
{
    if (!mBatch)
        throw QDR::NullInterfaceException();
    // As with an output: a group inserted before it or removed since moves
    // it, and the group found at its old place is then one heard of
    // already, or none; every group of the queue not heard of yet is taken
    // as arrived.
    const uint64_t count = mBatch->GetBatchItemGrCount();
    if (groupIndex < count)
        if (QVTBatch::IBatchItemGroupRef group = mBatch->GetBatchItemGr(groupIndex); group && HearGroup(group))
            return;
    for (uint64_t g = 0; g < count; ++g)
        if (QVTBatch::IBatchItemGroupRef group = mBatch->GetBatchItemGr(g))
            HearGroup(group);
}

void StartBatchWhenIdle::OnGroupRemoved(QVTBatch::IBatchItemGroupRef group)
{
    if (!mBatch)
        throw QDR::NullInterfaceException();
    bool waiting = false;
    // The whole queue is read: no early stop at the first waiting output.
    for (uint64_t g = 0; g < mBatch->GetBatchItemGrCount(); ++g) {
        QVTBatch::IBatchItemGroupRef each = mBatch->GetBatchItemGr(g);
        if (!each)
            throw QDR::NullInterfaceException();
        for (uint32_t i = 0; i < each->GetBatchItemCount(); ++i) {
            QVTBatch::IBatchItemRef item = each->GetBatchItem(i);
            if (!item)
                throw QDR::NullInterfaceException();
            if (item->GetStatus() == QVTBatch::kStatusWaiting)
                waiting = true;
        }
    }
    mHasWaitingItems = waiting;
    // Heard again should it come back (a move takes a group out and puts it
    // back in).
    if (group)
        mHeardGroups.erase(group->GetBatchItemGrId());
    group = nullptr;
}

bool StartBatchWhenIdle::IsIdleTimeOver()
{
    return mEnabled && mIdleWatch.GetElapsedSeconds() > static_cast<double>(mIdleSeconds);
}

void StartBatchWhenIdle::ResetWatch() { mIdleWatch.Reset(); }

bool StartBatchWhenIdle::IsActive() { return mEnabled && mHasWaitingItems; }

void StartBatchWhenIdle::Suspend()
{
    mEnabled = false;
    ResetWatch();
}

void StartBatchWhenIdle::Restart()
{
    mIdleWatch.Reset();
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.GetBoolValue(kPrefStartWhenIdle.c_str(), mEnabled);
    if (mEnabled && mHasWaitingItems) {
        double minutes = 2.0;
        prefs.GetDoubleValue(kPrefIdleTime.c_str(), minutes);
        const float single = static_cast<float>(minutes);
        // A negative idle time counts as none at all.
        if (single == 0.0f || single < 0.0f)
            mIdleSeconds = 2;
        else
            mIdleSeconds = static_cast<uint32_t>(std::trunc(double(single) * 60.0));
        mIdleWatch.Reset();
        mIdleWatch.Start();
    }
}

int32_t StartBatchWhenIdle::GetRemainingSeconds()
{
    return static_cast<int32_t>(mIdleSeconds) - static_cast<int32_t>(std::lround(mIdleWatch.GetElapsedSeconds()));
}

void StartBatchWhenIdle::RestartWatch()
{
    mIdleWatch.Reset();
    mIdleWatch.Start();
}

void StartBatchWhenIdle::HandleMessage(const QDR::Message& m)
{
    namespace B = QVTBatch;
    namespace D = QVT::QVTDropScanner;
    if (B::InsertBatchItemMessage::Matches(m)) {
        const auto& msg = static_cast<const B::InsertBatchItemMessage&>(m);
        OnItemInserted(msg.GetGroupIndex(), msg.GetItemIndex());
    } else if (B::RemoveBatchItemMessage::Matches(m)) {
        const auto& msg = static_cast<const B::RemoveBatchItemMessage&>(m);
        OnItemRemoved(msg.GetGroupIndex(), msg.GetItemIndex());
    } else if (B::InsertBatchItemGrMessage::Matches(m)) {
        OnGroupInserted(static_cast<const B::InsertBatchItemGrMessage&>(m).GetPosition());
    } else if (B::RemoveBatchItemGrMessage::Matches(m)) {
        OnGroupRemoved(static_cast<const B::RemoveBatchItemGrMessage&>(m).GetBatchItemGroup());
    } else if (B::BatchEncoderStatusMessage::Matches(m)) {
        OnEncoderStateChanged(static_cast<const B::BatchEncoderStatusMessage&>(m).GetState());
    } else if (B::FormatNameMessage::Matches(m) || B::PresetNameMessage::Matches(m) ||
               B::PresetListUpdateMessage::Matches(m) || B::PresetMessage::Matches(m) ||
               B::BatchItemErrorEventMessage::Matches(m) || B::OutputFileNameMessage::Matches(m) ||
               B::BatchItemStatusMessage::Matches(m)) {
        OnQueueActivity();
    } else if (D::InsertDropScanner::Matches(m) || D::RemoveDropScanner::Matches(m) ||
               D::FormatNameMessage::Matches(m) || D::PresetListUpdateMessage::Matches(m) ||
               D::PresetMessage::Matches(m) || D::DropScannerStatusMessage::Matches(m)) {
        OnQueueActivity();
    } else if (ItemsMovedMsg::Matches(m)) {
        OnQueueActivity();
    } else if (ApplicationPreferenceChanged::Matches(m)) {
        OnPreferencesChanged();
    } else if (BatchHasNoWaitingEncodingAndPausedItem::Matches(m)) {
        Disarm();
    } else if (BatchHasWaitingItemButNoEncodingAndPausedItem::Matches(m)) {
        Arm();
    }
}

} // namespace QVT::Frontend
