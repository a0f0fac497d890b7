// What a headless run does to keep its queue file true to the queue: every
// item with its state, saved after every item, and a restart that goes on
// where the last run stopped.
#pragma once

#include <chrono>
#include <map>
#include <ostream>

#include "batch/BatchModel.h"

namespace qvthost {

// Saves the queue to its file (atomically, Done items kept whatever the
// window's "RemoveOnExit" says) whenever an item has ended, and once more
// when a Done item's files are about to move into place. Without a file it
// saves nothing.
class QueueKeeper {
public:
    QueueKeeper(const QVTBatch::IBatchRef& queue, const zereviz::UTF16String& file);
    ~QueueKeeper();
    QueueKeeper(const QueueKeeper&) = delete;
    QueueKeeper& operator=(const QueueKeeper&) = delete;

    // Saves when an item reached another state than the one last saved
    // (Done, Failed, Skip or Stopped); call it before the encoder picks
    // the next item, so no item is saved while it encodes.
    void SaveIfAnItemEnded();
    // Negative when the file could not be written.
    int32_t Save();

private:
    QVTBatch::IBatchRef mQueue;
    zereviz::UTF16String mFile;
    std::map<void*, int32_t> mSaved;
};

// For a queue restored from its file, before it runs: a Done item whose
// files are still in its partial folder (the run ended between the save
// and the move) gets them put in place; a Stopped item waits again, so
// this run encodes it.
void ResumeQueue(const QVTBatch::IBatchRef& queue, std::ostream& report);

// Removes the partial folders that hosts on this settings folder left in
// the folders of the queue's outputs. The queue has not started: none of
// them is being written.
void RemoveLeftPartialOutputs(const QVTBatch::IBatchRef& queue, std::ostream& report);

// How long an item may go without progress before it fails: the
// preference "QueueStallSeconds", 600 by default.
std::chrono::seconds StallTimeout();

} // namespace qvthost
