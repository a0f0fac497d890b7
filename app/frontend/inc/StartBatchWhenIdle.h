// The idle starter: while "StartWhenIdle" is on, the queue holds waiting
// outputs and the encoder is stopped, it times how long nothing has changed
// in the queue, its outputs and the watch folders. The main window's
// periodic update asks it whether the idle time is over and how much is
// left, and starts the queue itself.
#pragma once

#include <unordered_map>
#include <unordered_set>

#include "QDR/Listener.h"
#include "Stopwatch.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchModel.h"
#include "qelcore/RefCountedObject.h"

namespace QVT::Frontend {

class StartBatchWhenIdle : public zereviz::utility::RefCountedObject, public QDR::Listener {
public:
    StartBatchWhenIdle(QVTBatch::IBatchRef batch, QVTBatch::IBatchEncoderRef encoder);
    ~StartBatchWhenIdle() override;

    virtual void OnQueueActivity();
    virtual void OnPreferencesChanged();
    // The queue view reports no waiting outputs (or some, with nothing
    // encoding or paused).
    virtual void Disarm();
    virtual void Arm();
    virtual void OnEncoderStateChanged(int32_t state);
    virtual void OnItemInserted(uint64_t groupIndex, uint64_t itemIndex);
    virtual void OnItemRemoved(uint64_t groupIndex, uint64_t itemIndex);
    virtual void OnGroupInserted(uint64_t groupIndex);
    virtual void OnGroupRemoved(QVTBatch::IBatchItemGroupRef group);
    virtual bool IsIdleTimeOver();
    virtual void ResetWatch();
    virtual bool IsActive();
    virtual void Suspend();
    // Reads the preferences and, with waiting outputs, starts the count.
    virtual void Restart();
    // The idle seconds less the elapsed ones rounded to the nearest second;
    // negative once the time is over.
    virtual int32_t GetRemainingSeconds();
    virtual void RestartWatch();

    void HandleMessage(const QDR::Message& message) override;

    // For tests.
    uint32_t GetIdleSeconds() const { return mIdleSeconds; }
    bool HasWaitingItems() const { return mHasWaitingItems; }

private:
    // Listens to a group not heard of yet and to every output it holds;
    // false when the group was heard of already.
    bool HearGroup(const QVTBatch::IBatchItemGroupRef& group);
    // Listens to an output of a heard group; false when the group is not
    // heard of or the output was heard of already.
    bool HearItem(const QVTBatch::IBatchItemGroupRef& group, const QVTBatch::IBatchItemRef& item);

    Stopwatch mIdleWatch;
    bool mEnabled = false;
    uint32_t mIdleSeconds = 0;
    QVTBatch::IBatchRef mBatch;
    QVTBatch::IBatchEncoderRef mEncoder;
    bool mHasWaitingItems = false;
    // The groups listened to, until their removal is handled, with the IDs
    // of their outputs listened to: those of the queue when the window made
    // the starter (the window listens it to them) and those whose arrival
    // was handled since.
    std::unordered_map<zereviz::utility::Guid, std::unordered_set<zereviz::utility::Guid>> mHeardGroups;
};

using StartBatchWhenIdleRef = zereviz::utility::RefPtr<StartBatchWhenIdle>;

} // namespace QVT::Frontend
