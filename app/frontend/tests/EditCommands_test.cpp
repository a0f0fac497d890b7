// The item editing commands over the real queue: state after the first
// execution, undo and redo, through the undo stack as the window posts them.
#include "FrontendTestSupport.h"

#include "CommandDeed.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using namespace QVTBatch;

class EditCommandsTest : public FrontendTest {
protected:
    // Executes once and posts, as the main window does.
    void ExecuteAndPost(FE::Command* command)
    {
        command->Execute();
        mUndoer->PostDeed(std::make_unique<FE::CommandDeed>(true, true, u" ", FE::CommandRef(command)));
    }
    std::vector<int32_t> Statuses(const ItemIDVector& pairs)
    {
        std::vector<int32_t> out;
        for (const ItemIDPair& pair : pairs)
            out.push_back(Item(pair)->GetStatus());
        return out;
    }
    zeph::undo::MultiUndoerRef mUndoer{new zeph::undo::MultiUndoer(20)};
};

// Reset: a failed output waits, and comes back failed on undo; an encoding
// one is left encoding. Skip: every output gets back exactly its status.
TEST_F(EditCommandsTest, ResetAndSkip)
{
    const ItemIDVector a = AddGroup(3);
    Item(a[0])->SetStatus(kStatusFailed);
    Item(a[1])->SetStatus(kStatusDone);
    ExecuteAndPost(new FE::ResetStatus({a[0], a[1]}));
    EXPECT_EQ(Statuses(a), (std::vector<int32_t>{kStatusWaiting, kStatusWaiting, kStatusWaiting}));
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(Statuses(a), (std::vector<int32_t>{kStatusFailed, kStatusDone, kStatusWaiting}));
    ASSERT_TRUE(mUndoer->Redo());
    EXPECT_EQ(Statuses(a), (std::vector<int32_t>{kStatusWaiting, kStatusWaiting, kStatusWaiting}));

    Item(a[0])->SetStatus(kStatusDone);
    Item(a[1])->SetStatus(kStatusFailed);
    ExecuteAndPost(new FE::SkipSelection(a));
    EXPECT_EQ(Statuses(a), (std::vector<int32_t>{kStatusSkip, kStatusSkip, kStatusSkip}));
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(Statuses(a), (std::vector<int32_t>{kStatusDone, kStatusFailed, kStatusWaiting}));

    // An encoding output stays encoding under a reset, and the reset cannot
    // be undone while it encodes.
    Item(a[2])->SetStatus(kStatusEncoding);
    zereviz::utility::RefPtr<FE::ResetStatus> reset(new FE::ResetStatus({a[2]}));
    reset->Execute();
    EXPECT_EQ(Item(a[2])->GetStatus(), kStatusEncoding);
    EXPECT_FALSE(reset->IsCurrentlyUndoable());
}

// Undo gives the path read at the first execution, even when the path was
// changed in between; redo gives the new one again.
TEST_F(EditCommandsTest, Rename)
{
    const ItemIDVector a = AddGroup(1);
    const std::u16string first = Item(a[0])->GetOutputFileName();
    const std::u16string renamed = U16(mDir.File("renamed.wav"));
    ExecuteAndPost(new FE::OutputNameChangedCmd(a[0].groupID, a[0].itemID, renamed));
    EXPECT_EQ(Item(a[0])->GetOutputFileName(), renamed);
    Item(a[0])->SetOutputFileName(U16(mDir.File("elsewhere.wav")), true);
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(Item(a[0])->GetOutputFileName(), first);
    ASSERT_TRUE(mUndoer->Redo());
    EXPECT_EQ(Item(a[0])->GetOutputFileName(), renamed);
    EXPECT_EQ(ContractCondition([&] { FE::OutputNameChangedCmd(a[0].groupID, a[0].itemID, u""); }),
              "inNewPath.length()>0|Command");
}

// Three groups removed come back at the end, the last selected first, with
// their IDs and statuses; redo removes the same IDs. Two outputs of one
// group remove the group once.
TEST_F(EditCommandsTest, Remove)
{
    const ItemIDVector keep = AddGroup(1);
    const ItemIDVector a = AddGroup(2), b = AddGroup(1), c = AddGroup(1);
    const ItemIDVector last = AddGroup(1);
    Item(b[0])->SetStatus(kStatusDone);
    Item(c[0])->SetStatus(kStatusFailed);
    ExecuteAndPost(new FE::Remove({a[0], a[1], b[0], c[0]}));
    EXPECT_EQ(GroupIDs(), (std::vector<zereviz::utility::Guid>{keep[0].groupID, last[0].groupID}));
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(GroupIDs(), (std::vector<zereviz::utility::Guid>{keep[0].groupID, last[0].groupID, c[0].groupID,
                                                               b[0].groupID, a[0].groupID}));
    EXPECT_EQ(Item(b[0])->GetStatus(), kStatusDone);
    EXPECT_EQ(Item(c[0])->GetStatus(), kStatusFailed);
    EXPECT_EQ(mQueue->GetBatchItemGr(a[0].groupID)->GetBatchItemCount(), 2u);
    ASSERT_TRUE(mUndoer->Redo());
    EXPECT_EQ(GroupIDs(), (std::vector<zereviz::utility::Guid>{keep[0].groupID, last[0].groupID}));
}

// Groups at 1, 4 and 6 moved to position 5 read from position 3 on as the
// old 1, 4 and 6; a second output of a moved group changes nothing.
TEST_F(EditCommandsTest, Move)
{
    std::vector<ItemIDVector> groups;
    groups.reserve(8);
    for (int i = 0; i < 8; ++i)
        groups.push_back(AddGroup(i == 4 ? 2 : 1));
    const auto before = GroupIDs();
    zereviz::utility::RefPtr<FE::Move> move(new FE::Move({groups[1][0], groups[4][0], groups[4][1], groups[6][0]}, 5));
    EXPECT_EQ(move->Execute(), 0);
    EXPECT_EQ(move->GetWorkingPosition(), 3);
    const std::vector<zereviz::utility::Guid> expected{before[0], before[2], before[3], before[1],
                                                       before[4], before[6], before[5], before[7]};
    EXPECT_EQ(GroupIDs(), expected);
    EXPECT_TRUE(move->IsCurrentlyUndoable());
    EXPECT_EQ(move->RevertAction(), 0);
    EXPECT_EQ(GroupIDs(), expected);
}

// A selection is passed in group order, whatever the order the outputs
// were selected in; outputs of one group keep their order.
TEST_F(EditCommandsTest, SelectionOrderIsGroupOrder)
{
    const ItemIDVector a = AddGroup(1), b = AddGroup(2), c = AddGroup(1);
    ItemIDVector picked{c[0], b[1], a[0], b[0]};
    FE::SortByGroupPosition(mQueue, picked);
    EXPECT_EQ(picked, (ItemIDVector{a[0], b[1], b[0], c[0]}));
    ExecuteAndPost(new FE::Remove(picked));
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(GroupIDs(), (std::vector<zereviz::utility::Guid>{c[0].groupID, b[0].groupID, a[0].groupID}));
}

} // namespace
} // namespace qstest
