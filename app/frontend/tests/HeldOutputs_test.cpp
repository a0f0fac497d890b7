#include "FrontendTestSupport.h"
#include "HeldOutputs.h"
#include "ForwardingBatchModel.h"

namespace qstest {
namespace {

using QVT::Frontend::HeldOutputs;

class HeldOutputsTest : public FrontendTest {};

// Targets are held at Skip for the hold's length and go back to Waiting
// after it, a target that was Skip before included.
TEST_F(HeldOutputsTest, HoldsAtSkipAndGivesBackWaiting)
{
    ItemIDVector pairs = AddGroup(2);
    Item(pairs[1])->SetStatus(QVTBatch::kStatusSkip);
    {
        HeldOutputs held(mQueue, pairs);
        EXPECT_TRUE(held.mHeld);
        for (const ItemIDPair& pair : pairs)
            EXPECT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusSkip);
    }
    for (const ItemIDPair& pair : pairs)
        EXPECT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusWaiting);
}

// When the second of three does not read back Skip, the first stays Skip
// until the end, the third is never touched and only the targets at Skip
// go back.
TEST_F(HeldOutputsTest, RefusedTargetEndsTheHold)
{
    ItemIDVector pairs = AddGroup(1);
    const ItemIDVector taken = AddGroup(1);
    const ItemIDVector third = AddGroup(1);
    pairs.push_back(taken[0]);
    pairs.push_back(third[0]);
    Item(taken[0])->SetStatus(QVTBatch::kStatusEncoding);
    Item(third[0])->SetStatus(QVTBatch::kStatusDone);
    QVTBatch::IBatchRef queue(new QueueWithTaken(mQueue, taken[0]));
    {
        HeldOutputs held(queue, pairs);
        EXPECT_FALSE(held.mHeld);
        EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusSkip);
        EXPECT_EQ(Item(pairs[1])->GetStatus(), QVTBatch::kStatusEncoding);
        EXPECT_EQ(Item(pairs[2])->GetStatus(), QVTBatch::kStatusDone);
        // Skipped meanwhile by someone else: given back with the others.
        Item(pairs[2])->SetStatus(QVTBatch::kStatusSkip);
    }
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusWaiting);
    EXPECT_EQ(Item(pairs[1])->GetStatus(), QVTBatch::kStatusEncoding);
    EXPECT_EQ(Item(pairs[2])->GetStatus(), QVTBatch::kStatusWaiting);
}

// A group or item not in the queue is the view's contract error.
TEST_F(HeldOutputsTest, MissingTargetsAreContractErrors)
{
    ItemIDVector pairs = AddGroup(1);
    EXPECT_EQ(ContractCondition([&] {
                  HeldOutputs held(mQueue, {{zereviz::utility::Guid::CreateUnique(), pairs[0].itemID}});
              }),
              "batchGrp!=NULL|BatchUI");
    EXPECT_EQ(ContractCondition([&] {
                  HeldOutputs held(mQueue, {{pairs[0].groupID, zereviz::utility::Guid::CreateUnique()}});
              }),
              "batchItem!=NULL|BatchUI");
    EXPECT_THROW(HeldOutputs(nullptr, pairs), QDR::NullInterfaceException);
}

} // namespace
} // namespace qstest
