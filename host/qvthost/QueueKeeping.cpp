#include "QueueKeeping.h"

#include <set>
#include <string>

#include "QDR/PathUtils.h"
#include "batch/BatchConstants.h"
#include "batch/BatchQueue.h"
#include "batch/PartialOutputs.h"
#include "qelcore/String.h"

namespace qvthost {

namespace {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;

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

QueueKeeper::QueueKeeper(const QVTBatch::IBatchRef& queue, const UTF16String& file) : mQueue(queue), mFile(file)
{
    ForEachItem(mQueue, [this](const QVTBatch::IBatchItemRef& item) {
        mSaved[item.Get_NoThrow()] = item->GetStatus();
    });
    if (mFile.empty())
        return;
    if (auto* impl = dynamic_cast<QVTBatch::Batch*>(mQueue.Get_NoThrow()))
        impl->SetKeepDoneItems(true);
    QVTBatch::PartialOutputs::SetBeforeCommit([this](const QVTBatch::IBatchItemRef&) { Save(); });
}

QueueKeeper::~QueueKeeper()
{
    if (mFile.empty())
        return;
    QVTBatch::PartialOutputs::SetBeforeCommit({});
    if (auto* impl = dynamic_cast<QVTBatch::Batch*>(mQueue.Get_NoThrow()))
        impl->SetKeepDoneItems(false);
}

void QueueKeeper::SaveIfAnItemEnded()
{
    bool changed = false;
    ForEachItem(mQueue, [&](const QVTBatch::IBatchItemRef& item) {
        const int32_t status = item->GetStatus();
        const auto saved = mSaved.find(item.Get_NoThrow());
        changed |= Ended(status) && (saved == mSaved.end() || saved->second != status);
    });
    if (changed)
        Save();
}

int32_t QueueKeeper::Save()
{
    ForEachItem(mQueue, [this](const QVTBatch::IBatchItemRef& item) {
        mSaved[item.Get_NoThrow()] = item->GetStatus();
    });
    return mFile.empty() ? 0 : mQueue->Save(mFile);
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
    std::set<UTF16String> folders;
    ForEachItem(queue, [&](const QVTBatch::IBatchItemRef& item) {
        folders.insert(QDR::PathUtils::RemoveTrailingSlash(
            QDR::PathUtils::GetFullDirectoryPart(item->GetOutputFileName())));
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
    return std::chrono::seconds(seconds > 0 ? seconds : 600);
}

} // namespace qvthost
