/*
 * Gives the queue commands their common steps: fetching the queue, finding a group and item by
 * their IDs, and reporting a failed condition through one contract check. Groups can be turned
 * into XML text and read back, which lets a command keep a removed group without holding the
 * object. Other helpers answer whether encoding blocks an undo or redo, and reduce or order lists
 * of ID pairs. Most work on the queue as it is at the time of the call, so commands keep IDs and
 * look the objects up anew on each run.
 */
#include "CommandSupport.h"

#include <algorithm>
#include <set>

#include "BE/Catalogue.h"
#include "BE/XMLFile.h"
#include "FrontendConstants.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "batch/BatchQueue.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/NodeManager.h"
#include "queueshell/Frontend.h"

namespace QVT::Frontend {

void CheckCommand(bool ok, std::string_view condition, int line)
{
    zereviz::config::CheckInputContract(ok, condition, kCommandContractFile, line);
}

// Only negative results count as failure; zero and positive values pass.
void CheckResult(int32_t result, int line) { CheckCommand(result >= 0, "QDR::ResultSucceeded(result)", line); }

QVTBatch::IBatchRef TakeBatch(std::string_view condition)
{
    QVTBatch::IBatchRef batch = GetBatch();
    CheckCommand(bool(batch), condition, __LINE__);
    return batch;
}

// The item is sought inside the group found first, so a pair must name an item of that very group.
// Both lookups are checked, and the condition text tells which one failed.
LookedUp LookUp(const QVTBatch::IBatchRef& batch, const ItemIDPair& pair)
{
    LookedUp found;
    found.group = batch->GetBatchItemGr(pair.groupID);
    CheckCommand(bool(found.group), "batchGrp!=NULL", __LINE__);
    found.item = found.group->GetBatchItem(pair.itemID);
    CheckCommand(bool(found.item), "batchItem!=NULL", __LINE__);
    return found;
}

namespace {
void ShowCursor(int32_t cursor)
{
    // Without a node manager the cursor is left alone, so a command can also run where there is no
    // user interface.
    if (auto* manager = qelui::ui::UI_NodeManager::Get(false))
        manager->GetResourceManager()->DisplayCursor(cursor);
}
} // namespace

BusyCursor::BusyCursor() { ShowCursor(2); }
BusyCursor::~BusyCursor() { Done(); }
// May be called early to end the busy state before the object goes out of scope. The flag keeps
// the destructor from setting the cursor again, which could override one set in between.
void BusyCursor::Done()
{
    if (!mDone) {
        mDone = true;
        ShowCursor(0);
    }
}

int32_t WriteGroupToXMLString(const QVTBatch::IBatchItemGroupRef& group, std::string& text)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLStringWriter>(BE::kXMLStringWriterClassID);
    if (!writer)
        throw QDR::NullInterfaceException();
    auto serializeable = QDR::QueryInterfaceRef<BE::ISerializeable>(group);
    return writer->WriteObjectToString(kBatchItemGroupSerializationKey, serializeable, text);
}

// Text that cannot be read, or that yields no object, gives an empty reference, so callers must
// test the result. Only a reader that cannot be created raises an exception here.
QVTBatch::IBatchItemGroupRef ReadGroupFromXMLString(const std::string& text)
{
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLStringReader>(BE::kXMLStringReaderClassID);
    if (!reader)
        throw QDR::NullInterfaceException();
    // The text names the classes it makes: only the queue file's may be made.
    reader->SetAllowedClasses(QVTBatch::Batch::AllowedClasses());
    QDR::InterfaceRef<QDR::QDRUnknown> object;
    if (reader->ReadObjectFromString(text, kBatchItemGroupSerializationKey, object) < 0 || !object)
        return {};
    return QDR::QueryInterfaceRef<QVTBatch::IBatchItemGroup>(object);
}

// An empty list gives true. A pair whose group or item is no longer in the queue fails the
// contract check in LookUp instead of giving an answer.
bool NoneEncoding(const ItemIDVector& pairs)
{
    QVTBatch::IBatchRef batch = TakeBatch();
    for (const ItemIDPair& pair : pairs)
        if (LookUp(batch, pair).item->GetStatus() == QVTBatch::kStatusEncoding)
            return false;
    return true;
}

bool NoStoredGroupEncoding(const std::vector<std::string>& stored)
{
    // The returned queue is not used; the call only checks that there is one.
    TakeBatch();
    for (const std::string& text : stored) {
        QVTBatch::IBatchItemGroupRef group = ReadGroupFromXMLString(text);
        CheckCommand(bool(group), "batchGrpRef!= NULL", __LINE__);
        // Only the first item of each stored group is looked at, and a group without items fails
        // the check below.
        QVTBatch::IBatchItemRef item = group->GetBatchItem(0u);
        CheckCommand(bool(item), "batchItem!=NULL", __LINE__);
        if (item->GetStatus() == QVTBatch::kStatusEncoding)
            return false;
    }
    return true;
}

// Keeps the first pair of each group and the order of the list: (A,1), (B,2), (A,3) becomes (A,1),
// (B,2). Commands that act on whole groups need this so as not to handle a group twice.
ItemIDVector FirstPairPerGroup(const ItemIDVector& pairs)
{
    ItemIDVector out;
    std::set<zereviz::utility::Guid> seen;
    for (const ItemIDPair& pair : pairs)
        if (seen.insert(pair.groupID).second)
            out.push_back(pair);
    return out;
}

void SortByGroupPosition(const QVTBatch::IBatchRef& batch, ItemIDVector& pairs)
{
    auto position = [&batch](const ItemIDPair& pair) {
        QVTBatch::IBatchItemGroupRef group = batch->GetBatchItemGr(pair.groupID);
        // A group that is not in the queue gets the largest value and sorts to the end.
        return group ? group->GetIndex() : UINT64_MAX;
    };
    // The sort is stable, so pairs of the same group keep their order among themselves. Positions
    // are looked up at each comparison, so the queue must not change during the sort.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [&](const ItemIDPair& a, const ItemIDPair& b) { return position(a) < position(b); });
}

zereviz::UTF16String Localized(std::string_view key) { return zereviz::config::Localize(key); }

} // namespace QVT::Frontend
