/*
 * Keeps a queue's saved file in step with its items, and holds finished outputs back until a save
 * has been made. While a run goes on, QueueKeeper is asked before each output is moved into place:
 * it saves at once if a save is due, or puts the item on a waiting list that a later save
 * releases. SaveIfAnItemEnded is the repeated check, and Flush the unconditional save. For a
 * restored queue, ResumeQueue finishes moves that were cut short, and must come before
 * RemoveLeftPartialOutputs, which deletes the partial outputs it finds.
 */
#include "QueueKeeping.h"

#include <set>
#include <string>

#include "QDR/PathUtils.h"
#include "batch/BatchConstants.h"
#include "batch/BatchItem.h"
#include "batch/BatchQueue.h"
#include "batch/PartialOutputs.h"
#include "qelcore/String.h"

namespace qvthost {

namespace {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;

// Null groups and items are skipped, so f gets a usable item. The counts are read again at each
// step; an f that removed items would shift the indexes and miss some.
template <typename F>
void ForEachItem(const QVTBatch::IBatchRef& queue, F&& f)
{
    for (uint64_t g = 0; g < queue->GetBatchItemGrCount(); ++g)
        if (auto group = queue->GetBatchItemGr(g))
            for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
                if (auto item = group->GetBatchItem(i))
                    f(item);
}

bool Ended(int32_t status)
{
    return status == QVTBatch::kStatusDone || status == QVTBatch::kStatusFailed || status == QVTBatch::kStatusSkip ||
           status == QVTBatch::kStatusStopped;
}

} // namespace

QueueKeeper::QueueKeeper(const QVTBatch::IBatchRef& queue, const UTF16String& file, std::ostream& report)
    : mQueue(queue), mFile(file), mReport(report)
{
    // Statuses at the start are the baseline, so items that ended before this run do not count as
    // changes.
    ForEachItem(mQueue,
                [this](const QVTBatch::IBatchItemRef& item) { mSaved[item.Get_NoThrow()] = item->GetStatus(); });
    if (mFile.empty())
        return;
    if (auto* impl = dynamic_cast<QVTBatch::Batch*>(mQueue.Get_NoThrow()))
        impl->SetKeepDoneItems(true);
    // The hook captures this and is set for PartialOutputs as a whole, not for one queue, so the
    // keeper must stay in place until its destructor clears it.
    QVTBatch::PartialOutputs::SetBeforeCommit(
        [this](const QVTBatch::IBatchItemRef& item) { return BeforeCommit(item); });
}

// Undoes the hook and the flag but neither saves nor commits; call Flush first, or outputs still
// waiting stay unmoved.
QueueKeeper::~QueueKeeper()
{
    if (mFile.empty())
        return;
    QVTBatch::PartialOutputs::SetBeforeCommit({});
    if (auto* impl = dynamic_cast<QVTBatch::Batch*>(mQueue.Get_NoThrow()))
        impl->SetKeepDoneItems(false);
}

bool QueueKeeper::Due() const
{
    // Limits saving to about a tenth of the time: after a save of 2 seconds the next is due 18
    // seconds after its end. The first is due at once.
    return !mEverSaved || std::chrono::steady_clock::now() - mLastSaveEnd >= 9 * mLastSaveTook;
}

bool QueueKeeper::BeforeCommit(const QVTBatch::IBatchItemRef& item)
{
    // A file that cannot be saved keeps no output back: the run says so.
    if (Due()) {
        Save();
        return true;
    }
    // False holds the output in its partial folder; CommitWaiting moves it after a later save.
    mWaiting.push_back(item);
    return false;
}

void QueueKeeper::SaveIfAnItemEnded()
{
    // Waiting outputs need a save even when no status differs from the last one.
    bool changed = !mWaiting.empty();
    // Never while an item encodes: the file would hold it as Skip, and a
    // restart would pass it over.
    bool active = false;
    ForEachItem(mQueue, [&](const QVTBatch::IBatchItemRef& item) {
        const int32_t status = item->GetStatus();
        const auto saved = mSaved.find(item.Get_NoThrow());
        // An item saved as Encoding and now Done is a change; one saved as Done and still Done is
        // not. An ended item the map lacks counts too.
        changed |= Ended(status) && (saved == mSaved.end() || saved->second != status);
        active |= status == QVTBatch::kStatusEncoding || status == QVTBatch::kStatusPaused ||
                  (status == QVTBatch::kStatusWaiting && item->GetPreparing());
    });
    // When this is put off, mSaved keeps its old statuses, so the next call sees the same change
    // again. Saving comes before committing, so the file records an item before its output moves.
    if (changed && !active && Due()) {
        Save();
        CommitWaiting();
    }
}

// Ignores both Due and running items. The result is that of the first save, not of the one
// CommitWaiting may add.
int32_t QueueKeeper::Flush()
{
    const int32_t saved = Save();
    CommitWaiting();
    return saved;
}

int32_t QueueKeeper::Save()
{
    ForEachItem(mQueue,
                [this](const QVTBatch::IBatchItemRef& item) { mSaved[item.Get_NoThrow()] = item->GetStatus(); });
    if (mFile.empty())
        return 0;
    const auto begin = std::chrono::steady_clock::now();
    const int32_t saved = mQueue->Save(mFile);
    mLastSaveEnd = std::chrono::steady_clock::now();
    mLastSaveTook = mLastSaveEnd - begin;
    // Set whatever the save returned, so failing saves are spaced out by Due as well.
    mEverSaved = true;
    return saved;
}

// The files of Done items the file now holds as Done. One that cannot move
// (a file appeared under its name) fails its item, as the encoder would.
void QueueKeeper::CommitWaiting()
{
    std::vector<QVTBatch::IBatchItemRef> waiting;
    // Emptying the member first means no item is committed twice, and one added meanwhile joins a
    // fresh list rather than the one being walked.
    waiting.swap(mWaiting);
    bool failed = false;
    for (const auto& item : waiting) {
        const UTF16String folder =
            QVTBatch::PartialOutputs::FolderFor(item->GetOutputFileName(), item->GetBatchItemId());
        std::string why;
        if (QVTBatch::PartialOutputs::Commit(folder, why))
            continue;
        QVTBatch::PartialOutputs::Remove(folder);
        if (auto* impl = dynamic_cast<QVTBatch::BatchItem*>(item.Get_NoThrow()))
            impl->SetLastEvent({3, u"Export Error",
                                zereviz::utility::UTF8to16("The finished output could not be put in place: " + why),
                                false});
        item->SetOutputFiles({});
        item->SetStatus(QVTBatch::kStatusFailed);
        mReport << "qvthost: " << UTF16to8(item->GetOutputFileName()) << " cannot be put in place: " << why << "\n";
        failed = true;
    }
    // The file still holds these items with their earlier status, so it is written again at once,
    // without asking Due, and once for all failures.
    if (failed)
        Save();
}

void ResumeQueue(const QVTBatch::IBatchRef& queue, std::ostream& report)
{
    ForEachItem(queue, [&](const QVTBatch::IBatchItemRef& item) {
        const int32_t status = item->GetStatus();
        if (status == QVTBatch::kStatusStopped) {
            item->ResetStatus();
            return;
        }
        if (status != QVTBatch::kStatusDone)
            return;
        const UTF16String folder =
            QVTBatch::PartialOutputs::FolderFor(item->GetOutputFileName(), item->GetBatchItemId());
        // A Done item whose partial folder still exists was saved, but the run ended before its
        // output was moved. Without the folder there is nothing left to move.
        if (!QDR::PathUtils::ExistsOnDisk(folder))
            return;
        std::string why;
        if (QVTBatch::PartialOutputs::Commit(folder, why))
            report << "qvthost: put in place " << UTF16to8(item->GetOutputFileName())
                   << ", finished before the last run ended\n";
        else
            report << "qvthost: " << UTF16to8(item->GetOutputFileName())
                   << " was finished before the last run ended but cannot be put in place: " << why << "\n";
    });
}

void RemoveLeftPartialOutputs(const QVTBatch::IBatchRef& queue, std::ostream& report)
{
    // A set, so ten items writing to one folder cause one search; dropping the trailing slash
    // gives equal folders equal text.
    std::set<UTF16String> folders;
    ForEachItem(queue, [&](const QVTBatch::IBatchItemRef& item) {
        folders.insert(
            QDR::PathUtils::RemoveTrailingSlash(QDR::PathUtils::GetFullDirectoryPart(item->GetOutputFileName())));
    });
    for (const auto& folder : folders)
        for (const auto& partial : QVTBatch::PartialOutputs::FindIn(folder)) {
            QVTBatch::PartialOutputs::Remove(partial);
            report << "qvthost: removed " << UTF16to8(partial) << ", left by an earlier run\n";
        }
}

std::chrono::seconds StallTimeout()
{
    const int32_t seconds = QVTBatch::ReadIntPreference("QueueStallSeconds", 600);
    // Zero or a negative preference falls back to 600 seconds: 45 stays 45, while -5 becomes 600.
    return std::chrono::seconds(seconds > 0 ? seconds : 600);
}

} // namespace qvthost
