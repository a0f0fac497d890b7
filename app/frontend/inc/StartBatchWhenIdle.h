// The idle starter: while "StartWhenIdle" is on, the queue holds waiting
// outputs and the encoder is stopped, it times how long nothing has changed
// in the queue, its outputs and the watch folders. The main window's
// periodic update asks it whether the idle time is over and how much is
// left, and starts the queue itself.
#pragma once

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
    Stopwatch mIdleWatch;
    bool mEnabled = false;
    uint32_t mIdleSeconds = 0;
    QVTBatch::IBatchRef mBatch;
    QVTBatch::IBatchEncoderRef mEncoder;
    bool mHasWaitingItems = false;
};

using StartBatchWhenIdleRef = zereviz::utility::RefPtr<StartBatchWhenIdle>;

} // namespace QVT::Frontend
