/*
 * Carries out the edits to the queue's items and groups: changing a status, renaming an output,
 * and removing or moving groups. Each command holds IDs and looks up the live objects whenever it
 * runs, so it does not depend on objects from an earlier run. Execute serves for both the first
 * run and a redo, and where there is something to restore, a flag makes sure the old state is
 * recorded only once. RevertAction uses that record and is therefore meaningful only after
 * Execute.
 */
#include "Commands.h"
#include "CommandSupport.h"

namespace QVT::Frontend {

// ---- ResetStatus and SkipSelection ------------------------------------------------

int32_t ResetStatus::Execute()
{
    QVTBatch::IBatchRef batch = TakeBatch("batch != NULL");
    for (const ItemIDPair& pair : mIDVec) {
        QVTBatch::IBatchItemRef item = LookUp(batch, pair).item;
        // Recorded in the order of mIDVec, since RevertAction matches the two lists by index. A
        // redo must not append again, or the list would outgrow the pairs.
        if (mFirstExecution)
            mOldStatus.push_back(item->GetStatus());
        item->ResetStatus();
    }
    mFirstExecution = false;
    return 0;
}

int32_t SkipSelection::Execute()
{
    QVTBatch::IBatchRef batch = TakeBatch();
    for (const ItemIDPair& pair : mIDVec) {
        QVTBatch::IBatchItemRef item = LookUp(batch, pair).item;
        if (mFirstExecution)
            mOldStatus.push_back(item->GetStatus());
        item->SetStatus(QVTBatch::kStatusSkip);
    }
    mFirstExecution = false;
    return 0;
}

int32_t ResetStatus::RevertAction()
{
    QVTBatch::IBatchRef batch = TakeBatch();
    // Stops at the shorter list, so if the first run broke off partway, only items with a recorded
    // status are set back.
    for (size_t i = 0; i < mIDVec.size() && i < mOldStatus.size(); ++i)
        LookUp(batch, mIDVec[i]).item->SetStatus(mOldStatus[i]);
    return 0;
}

// An item being encoded must not have its status changed underneath it, so a single one among the
// pairs blocks the undo.
bool ResetStatus::IsCurrentlyUndoable() { return NoneEncoding(mIDVec); }
bool ResetStatus::IsCurrentlyRedoable() { return NoneEncoding(mIDVec); }

// ---- OutputNameChangedCmd --------------------------------------------------------------

OutputNameChangedCmd::OutputNameChangedCmd(zereviz::utility::Guid groupID, zereviz::utility::Guid itemID,
                                           UTF16String newPath)
    : mPair{groupID, itemID}, mNewPath(std::move(newPath))
{
    // Tests the member and not the parameter, which has already been moved from at this point.
    CheckCommand(mNewPath.length() > 0, "inNewPath.length()>0", __LINE__);
}

int32_t OutputNameChangedCmd::Execute()
{
    QVTBatch::IBatchItemRef item = LookUp(TakeBatch(), mPair).item;
    // The old path is read before the new one is set, and only once, so that repeated undo and
    // redo return to the name from before the first run.
    if (mFirstExecution) {
        mOldPath = item->GetOutputFileName();
        mFirstExecution = false;
    }
    item->SetOutputFileName(mNewPath, true);
    return 0;
}

int32_t OutputNameChangedCmd::RevertAction()
{
    LookUp(TakeBatch(), mPair).item->SetOutputFileName(mOldPath, true);
    return 0;
}

bool OutputNameChangedCmd::IsCurrentlyUndoable() { return NoneEncoding({mPair}); }
bool OutputNameChangedCmd::IsCurrentlyRedoable() { return NoneEncoding({mPair}); }

// ---- Remove -------------------------------------------------------------------------------

Remove::Remove(const ItemIDVector& pairs) : mIDVec(FirstPairPerGroup(pairs)) {}

int32_t Remove::Execute()
{
    QVTBatch::IBatchRef batch = TakeBatch();
    for (auto pair = mIDVec.rbegin(); pair != mIDVec.rend(); ++pair) {
        // This reference keeps the group alive after it leaves the queue, so it can still be
        // written to text below.
        QVTBatch::IBatchItemGroupRef group = LookUp(batch, *pair).group;
        CheckResult(batch->RemoveBatchItemGr(pair->groupID), __LINE__);
        if (mFirstExecution) {
            std::string text;
            WriteGroupToXMLString(group, text);
            mStored.push_back(std::move(text));
        }
    }
    mFirstExecution = false;
    return 0;
}

int32_t Remove::RevertAction()
{
    QVTBatch::IBatchRef batch = TakeBatch();
    // Puts back new groups read from the text and not the removed objects. A redo looks them up by
    // the IDs in mIDVec, so the text has to carry those IDs.
    for (const std::string& text : mStored)
        CheckResult(batch->Add(ReadGroupFromXMLString(text)), __LINE__);
    return 0;
}

bool Remove::IsCurrentlyUndoable() { return true; }
bool Remove::IsCurrentlyRedoable() { return NoStoredGroupEncoding(mStored); }

// ---- Move ------------------------------------------------------------------------------------

Move::Move(const ItemIDVector& pairs, int32_t position)
    : mIDVec(FirstPairPerGroup(pairs)), mPosition(position), mWorkingPosition(position)
{
}

int32_t Move::Execute()
{
    QVTBatch::IBatchRef batch = TakeBatch();
    // Starts from the given position on each run; otherwise the reductions of an earlier run would
    // add up.
    mWorkingPosition = mPosition;
    std::vector<QVTBatch::IBatchItemGroupRef> moving;
    // Goes from the last pair to the first, so that with pairs in queue order a removal does not
    // shift the index of a group still to be compared with mPosition. It also fills the list in
    // reverse, which the insertion below needs. For groups A at 1 and C at 3 moved to 5, the
    // working position becomes 3; C goes in at 3, then A at 3 pushes C to 4.
    for (auto pair = mIDVec.rbegin(); pair != mIDVec.rend(); ++pair) {
        QVTBatch::IBatchItemGroupRef group = batch->GetBatchItemGr(pair->groupID);
        if (int64_t(group->GetIndex()) < int64_t(mPosition))
            --mWorkingPosition;
        moving.push_back(group);
        batch->RemoveBatchItemGr(pair->groupID);
    }
    // Every group goes in at the same place, so they end up together in
    // their former order.
    for (const QVTBatch::IBatchItemGroupRef& group : moving)
        batch->InsertAt(group, mWorkingPosition);
    return 0;
}

} // namespace QVT::Frontend
