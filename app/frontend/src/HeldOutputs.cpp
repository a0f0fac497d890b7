#include "HeldOutputs.h"

#include "QDR/Exceptions.h"
#include "qelcore/Error.h"

namespace QVT::Frontend {

namespace {
QVTBatch::IBatchItemRef LookUpHeld(const QVTBatch::IBatchRef& queue, const ItemIDPair& pair)
{
    QVTBatch::IBatchItemGroupRef group = queue->GetBatchItemGr(pair.groupID);
    zereviz::config::CheckInputContract(bool(group), "batchGrp!=NULL", kBatchUIContractFile, __LINE__);
    if (!group)
        throw QDR::NullInterfaceException();
    QVTBatch::IBatchItemRef item = group->GetBatchItem(pair.itemID);
    zereviz::config::CheckInputContract(bool(item), "batchItem!=NULL", kBatchUIContractFile, __LINE__);
    if (!item)
        throw QDR::NullInterfaceException();
    return item;
}
} // namespace

HeldOutputs::HeldOutputs(QVTBatch::IBatchRef queue, ItemIDVector targets)
    : mQueue(std::move(queue)), mTargets(std::move(targets))
{
    if (!mQueue)
        throw QDR::NullInterfaceException();
    for (const ItemIDPair& pair : mTargets) {
        QVTBatch::IBatchItemRef item = LookUpHeld(mQueue, pair);
        item->SetStatus(QVTBatch::kStatusSkip);
        if (item->GetStatus() != QVTBatch::kStatusSkip) {
            mHeld = false;
            break;
        }
    }
}

HeldOutputs::~HeldOutputs()
{
    // Every target is looked at, also those after a refused one: only the
    // ones at Skip go back.
    try {
        for (const ItemIDPair& pair : mTargets) {
            QVTBatch::IBatchItemRef item = LookUpHeld(mQueue, pair);
            if (item->GetStatus() == QVTBatch::kStatusSkip)
                item->SetStatus(QVTBatch::kStatusWaiting);
        }
    } catch (...) {
        // A destructor raises nothing; the contract error has been reported.
    }
}

} // namespace QVT::Frontend
