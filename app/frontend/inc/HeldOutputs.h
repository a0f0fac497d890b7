// Holds outputs at Skip while the front end changes them through a dialog,
// so the batch encoder does not take them meanwhile; the ones still at Skip
// go back to Waiting when the hold ends.
#pragma once

#include "batch/BatchModel.h"
#include "queueshell/Command.h"

namespace QVT::Frontend {

// The contract checks of the queue view and its services name this file.
inline constexpr char kBatchUIContractFile[] = "BatchUI";

class HeldOutputs {
public:
    // Sets each target to Skip in order and reads it back; the first that
    // does not read Skip (the encoder took it) clears mHeld and ends the
    // walk. A group or item missing from the queue is a contract error.
    HeldOutputs(QVTBatch::IBatchRef queue, ItemIDVector targets);
    ~HeldOutputs();
    HeldOutputs(const HeldOutputs&) = delete;
    HeldOutputs& operator=(const HeldOutputs&) = delete;

    QVTBatch::IBatchRef mQueue;
    ItemIDVector mTargets;
    bool mHeld = true;
};

} // namespace QVT::Frontend
