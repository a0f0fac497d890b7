// The command base, the undo deed and the posting rule; the group's XML
// form for undo records; the contract errors of commands whose outputs
// went away; the not-while-encoding rule.
#include "FrontendTestSupport.h"

#include <fstream>

#include "CommandDeed.h"
#include "batch/BatchConstants.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;

// Counts each operation; answers and raises as told.
class CountingCommand : public FE::Command {
public:
    int32_t Execute() override
    {
        ++executes;
        if (raise)
            throw std::runtime_error("raised by Execute");
        return 7;
    }
    int32_t RevertAction() override
    {
        ++reverts;
        return 9;
    }
    bool IsCurrentlyUndoable() override { return undoable; }
    bool IsCurrentlyRedoable() override { return redoable; }
    int executes = 0, reverts = 0;
    bool undoable = true, redoable = true, raise = false;
};

class BaseOnly : public FE::Command {
public:
    int32_t Execute() override { return 0; }
};

// The base's three operations, and the deed's hooks passing each answer on
// unchanged and in slot order.
TEST(CommandDeed, HooksForwardToTheCommand)
{
    zereviz::utility::RefPtr<BaseOnly> base(new BaseOnly);
    EXPECT_EQ(base->RevertAction(), 0);
    EXPECT_FALSE(base->IsCurrentlyUndoable());
    EXPECT_FALSE(base->IsCurrentlyRedoable());

    zereviz::utility::RefPtr<CountingCommand> command(new CountingCommand);
    FE::CommandDeed deed(true, true, u" ", FE::CommandRef(command.get()));
    EXPECT_EQ(command->GetRefCount(), 2);
    EXPECT_EQ(deed.Perform(), 7);
    EXPECT_EQ(deed.Revert(), 9);
    command->undoable = false;
    EXPECT_FALSE(deed.IsUndoableNow());
    command->redoable = false;
    EXPECT_FALSE(deed.IsRedoableNow());
    command->raise = true;
    EXPECT_THROW(deed.Perform(), std::runtime_error);
}

// Posting never runs the command; only redo does, and undo reverts.
TEST(CommandDeed, PostingRule)
{
    zereviz::utility::RefPtr<CountingCommand> command(new CountingCommand);
    zeph::undo::MultiUndoerRef undoer(new zeph::undo::MultiUndoer(10));
    command->Execute();
    undoer->PostDeed(std::make_unique<FE::CommandDeed>(true, true, u" ", FE::CommandRef(command.get())));
    EXPECT_EQ(command->executes, 1);
    EXPECT_EQ(command->reverts, 0);
    EXPECT_TRUE(undoer->Undo());
    EXPECT_EQ(command->executes, 1);
    EXPECT_EQ(command->reverts, 1);
    EXPECT_TRUE(undoer->Redo());
    EXPECT_EQ(command->executes, 2);
    undoer = nullptr;
    EXPECT_EQ(command->GetRefCount(), 1);
}

// A group of two outputs written and read back is a new group with the
// same IDs and statuses, in the property format's schema; a text naming a
// class outside the queue's allow-list reads no group.
TEST_F(FrontendTest, GroupXMLRoundTrip)
{
    const ItemIDVector pairs = AddGroup(2);
    Item(pairs[0])->SetStatus(QVTBatch::kStatusDone);
    Item(pairs[1])->SetStatus(QVTBatch::kStatusFailed);
    auto group = mQueue->GetBatchItemGr(pairs[0].groupID);
    std::string text;
    ASSERT_GE(FE::WriteGroupToXMLString(group, text), 0);
    ASSERT_NE(text.find("BatchItemGroupSerializationKey"), std::string::npos);

    auto read = FE::ReadGroupFromXMLString(text);
    ASSERT_TRUE(read);
    EXPECT_FALSE(QDR::IsSameObject(read.Get(), group.Get()));
    EXPECT_EQ(read->GetBatchItemGrId(), pairs[0].groupID);
    ASSERT_EQ(read->GetBatchItemCount(), 2u);
    EXPECT_EQ(read->GetBatchItem(0u)->GetBatchItemId(), pairs[0].itemID);
    EXPECT_EQ(read->GetBatchItem(1u)->GetBatchItemId(), pairs[1].itemID);
    EXPECT_EQ(read->GetBatchItem(0u)->GetStatus(), QVTBatch::kStatusDone);
    EXPECT_EQ(read->GetBatchItem(1u)->GetStatus(), QVTBatch::kStatusFailed);

    const std::string path = mDir.File("group.xml");
    std::ofstream(path) << text;
    const std::string check =
        std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" + path + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);

    const std::string groupClass = "{" + QVTBatch::kBatchItemGrClassID.AsStdString() + "}";
    const size_t at = text.find(groupClass);
    ASSERT_NE(at, std::string::npos);
    std::string foreign = text;
    foreign.replace(at, groupClass.size(), "{" + QVTBatch::kBatchClassID.AsStdString() + "}");
    EXPECT_FALSE(FE::ReadGroupFromXMLString(foreign));
}

// A command run after one of its outputs was removed by other means stops
// at the look-up's contract condition, named after the source "Command".
TEST_F(FrontendTest, RemovedOutputsRaiseTheLookUpConditions)
{
    const ItemIDVector one = AddGroup(2);
    const ItemIDVector two = AddGroup(1);
    zereviz::utility::RefPtr<FE::ResetStatus> reset(new FE::ResetStatus({one[0], two[0]}));
    reset->Execute();
    mQueue->GetBatchItemGr(one[0].groupID)->RemoveBatchItem(one[0].itemID);
    EXPECT_EQ(ContractCondition([&] { reset->Execute(); }), "batchItem!=NULL|Command");
    mQueue->RemoveBatchItemGr(two[0].groupID);
    zereviz::utility::RefPtr<FE::SkipSelection> skip(new FE::SkipSelection({two[0]}));
    EXPECT_EQ(ContractCondition([&] { skip->Execute(); }), "batchGrp!=NULL|Command");
    // Without a queue.
    mSlots.reset();
    EXPECT_EQ(ContractCondition([&] { reset->Execute(); }), "batch != NULL|Command");
    EXPECT_EQ(ContractCondition([&] { skip->Execute(); }), "batch!=NULL|Command");
    mSlots = std::make_unique<FE::testing::FrontendSlots>();
}

// Undo and redo of every status, path, preset, format and project change
// are refused while one of its outputs encodes, and allowed after.
TEST_F(FrontendTest, NoUndoOrRedoWhileEncoding)
{
    const ItemIDVector a = AddGroup(1);
    const ItemIDVector b = AddGroup(1);
    const ItemIDVector both{a[0], b[0]};
    auto preset = Item(a[0])->GetPreset();
    std::vector<FE::CommandRef> commands{
        new FE::ResetStatus(both),
        new FE::SkipSelection(both),
        new FE::OutputNameChangedCmd(b[0].groupID, b[0].itemID, U16(mDir.File("renamed.wav"))),
        new FE::PresetChangeCmd(both, preset, mWave),
        new FE::FormatChangeCmd(both, mWave, {}),
        new FE::ProjectChangeCmd(both, {}),
    };
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        commands[i]->Execute();
        Item(b[0])->SetStatus(QVTBatch::kStatusEncoding);
        EXPECT_FALSE(commands[i]->IsCurrentlyUndoable());
        EXPECT_FALSE(commands[i]->IsCurrentlyRedoable());
        Item(b[0])->SetStatus(QVTBatch::kStatusDone);
        EXPECT_TRUE(commands[i]->IsCurrentlyUndoable());
        EXPECT_TRUE(commands[i]->IsCurrentlyRedoable());
        Item(b[0])->SetStatus(QVTBatch::kStatusWaiting);
    }
}

} // namespace
} // namespace qstest
