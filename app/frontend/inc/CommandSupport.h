// What the queue commands share: the contract checks named after the
// source file "Command", look-ups of a selected output by ID, the busy
// cursor, the group's XML form for undo records and the rule that a change
// is not undone or redone while one of its outputs encodes.
#pragma once

#include <string>
#include <string_view>

#include "batch/BatchModel.h"
#include "queueshell/Command.h"

namespace QVT::Frontend {

inline constexpr char kCommandContractFile[] = "Command";

// Raises the contract-violation error for the condition when `ok` is false.
void CheckCommand(bool ok, std::string_view condition, int line);
// A negative queue result raises "QDR::ResultSucceeded(result)".
void CheckResult(int32_t result, int line);

// The queue of the main window ("batch!=NULL", spelt as given).
QVTBatch::IBatchRef TakeBatch(std::string_view condition = "batch!=NULL");

struct LookedUp {
    QVTBatch::IBatchItemGroupRef group;
    QVTBatch::IBatchItemRef item;
};
// The pair's group ("batchGrp!=NULL") and its item ("batchItem!=NULL").
LookedUp LookUp(const QVTBatch::IBatchRef& batch, const ItemIDPair& pair);

// Shows the busy cursor (2) while it lives and the arrow (0) after Done or
// when it goes, also when the command raised: a wait cursor must not stay
// behind a failed call.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    void Done();

private:
    bool mDone = false;
};

// The group written under "BatchItemGroupSerializationKey" into `text`.
int32_t WriteGroupToXMLString(const QVTBatch::IBatchItemGroupRef& group, std::string& text);
// A new group read from the text (the queue's class allow-list applies);
// empty when the text holds none.
QVTBatch::IBatchItemGroupRef ReadGroupFromXMLString(const std::string& text);

// False as soon as one output of the selection encodes.
bool NoneEncoding(const ItemIDVector& pairs);
// False when the first output of a stored group encodes in its stored copy.
bool NoStoredGroupEncoding(const std::vector<std::string>& stored);

// The first pair of every group, in order: commands that act on whole
// groups handle each group once.
ItemIDVector FirstPairPerGroup(const ItemIDVector& pairs);

// Orders a selection by its groups' queue positions, lowest first, keeping
// the order of outputs of one group (the view's rule before it makes an
// editing command).
void SortByGroupPosition(const QVTBatch::IBatchRef& batch, ItemIDVector& pairs);

// The localised text of a key.
zereviz::UTF16String Localized(std::string_view key);

} // namespace QVT::Frontend
