// What a headless run does to keep its queue file true to the queue: every
// item with its state, saved after every item, and a restart that goes on
// where the last run stopped.
#pragma once

#include <chrono>
#include <map>
#include <ostream>
#include <vector>

#include "batch/BatchModel.h"

namespace qvthost {

// Saves the queue to its file (atomically, Done items kept whatever the
// window's "RemoveOnExit" says) whenever an item has ended, and when a Done
// item's files are about to move into place: they move only once the file
// holds the item as Done. A save of a large queue costs time: saves are
// then spaced so that they take at most a tenth of the run, and the files
// of the items done meanwhile wait in their partial folders until the next
// save. A run killed in between so only encodes those items again. Without
// a file nothing is saved and the files move at once.
class QueueKeeper {
public:
    QueueKeeper(const QVTBatch::IBatchRef& queue, const zereviz::UTF16String& file, std::ostream& report);
    ~QueueKeeper();
    QueueKeeper(const QueueKeeper&) = delete;
    QueueKeeper& operator=(const QueueKeeper&) = delete;

    // Saves when an item reached another state than the one last saved
    // (Done, Failed, Skip or Stopped), no item is encoding or preparing and
    // a save is due, then moves the files that waited for it; call it
    // before the encoder picks the next item.
    void SaveIfAnItemEnded();
    // Saves now and moves every file that waits; negative when the file
    // could not be written.
    int32_t Flush();

private:
    bool BeforeCommit(const QVTBatch::IBatchItemRef& item);
    bool Due() const;
    int32_t Save();
    void CommitWaiting();

    QVTBatch::IBatchRef mQueue;
    zereviz::UTF16String mFile;
    std::ostream& mReport;
    std::map<void*, int32_t> mSaved;
    std::vector<QVTBatch::IBatchItemRef> mWaiting;
    std::chrono::steady_clock::time_point mLastSaveEnd;
    std::chrono::steady_clock::duration mLastSaveTook{};
    bool mEverSaved = false;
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
