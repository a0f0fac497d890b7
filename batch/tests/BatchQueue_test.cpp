// The queue: the one instance, its list operations with their positions,
// results and messages, and the output names held by its groups.
#include "BatchModelSupport.h"

#include "QDR/ClassFactory.h"

namespace batchtest {
namespace {

using namespace QVTBatch;

// Exercises the process-wide queue through its own calls and through the messages it posts. The
// fixture takes the queue once the batch library is up, registers a recorder on it, and undoes
// both before the library stops. Messages reach the recorder when Deliver runs, so a case that
// checks them delivers and clears the entries from its preparation, performs the step, and
// delivers again before reading. The cases of the table share one queue, which is emptied between
// them.
class BatchQueueTest : public BatchModelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first because it starts the batch library that the queue
        // belongs to.
        BatchModelTest::SetUp();
        mQueue = Batch::GetInstance();
        mQueue->AddListener(&mRecorder);
    }
    void TearDown() override
    {
        // Unregistering needs the queue reference, so it precedes the release, and both precede
        // the base tear-down, which terminates the library.
        mQueue->RemoveListener(&mRecorder);
        mQueue = nullptr;
        BatchModelTest::TearDown();
    }
    // A group on a counting creator with one item on `output`.
    IBatchItemGroupRef GroupWith(const std::u16string& output = {})
    {
        // Passing a creator makes NewGroup skip the WAV source, so these groups open no file.
        auto group = NewGroup(IMediaCreatorRef(new RecordingCreator));
        auto item = NewItem(group);
        if (!output.empty())
            item->SetOutputFileName(output, false);
        group->Add(item->GetSelf());
        return group->GetSelf();
    }
    // Collects the index each group reports about itself, in list order. Correct numbering
    // therefore reads 0, 1, 2 and so on, and a group left with a stale index after an insertion or
    // removal shows up as a mismatch.
    std::vector<uint64_t> Positions()
    {
        std::vector<uint64_t> out;
        for (uint64_t p = 0; p < mQueue->GetBatchItemGrCount(); ++p)
            out.push_back(mQueue->GetBatchItemGr(p)->GetIndex());
        return out;
    }
    IBatchRef mQueue;
    Recorder mRecorder;
};

// The list operations, case by case.
TEST_F(BatchQueueTest, ListOperations)
{
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"append at the count posts the old count",
         [&] {
             mQueue->Add(GroupWith());
             mQueue->Add(GroupWith());
             Deliver();
             mRecorder.entries.clear();
             // Two groups are present, so position 2 equals the count and is still a valid
             // insertion point.
             EXPECT_EQ(mQueue->InsertAt(GroupWith(), 2), kBatchSuccess);
             Deliver();
             ASSERT_EQ(mRecorder.entries.size(), 1u);
             EXPECT_EQ(mRecorder.entries[0].id, InsertBatchItemGrMessage::MessageID());
             EXPECT_EQ(mRecorder.entries[0].value, 2u);
         }},
        {"insertion at 0 renumbers four groups",
         [&] {
             for (int i = 0; i < 3; ++i)
                 mQueue->Add(GroupWith());
             IBatchItemGroupRef first = GroupWith();
             EXPECT_EQ(mQueue->InsertAt(first, 0), kBatchSuccess);
             EXPECT_EQ(Positions(), (std::vector<uint64_t>{0, 1, 2, 3}));
             EXPECT_EQ(mQueue->GetBatchItemGr(first->GetBatchItemGrId())->GetIndex(), 0u);
         }},
        {"past the end raises and changes nothing",
         [&] {
             mQueue->Add(GroupWith());
             // With one group, positions 0 and 1 can be inserted at, and 2 is the first that
             // raises. RemoveAt reports a bad position by result code instead.
             EXPECT_ANY_THROW(mQueue->InsertAt(GroupWith(), 2));
             EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u);
         }},
        {"RemoveAt of the count fails and posts nothing",
         [&] {
             mQueue->Add(GroupWith());
             Deliver();
             mRecorder.entries.clear();
             EXPECT_EQ(mQueue->RemoveAt(1), kBatchIndexOutOfRange);
             Deliver();
             EXPECT_TRUE(mRecorder.entries.empty());
         }},
        {"removal messages in order, the rest renumbered",
         [&] {
             IBatchItemGroupRef first = GroupWith();
             mQueue->Add(first);
             mQueue->Add(GroupWith());
             mQueue->Add(GroupWith());
             Deliver();
             mRecorder.entries.clear();
             EXPECT_EQ(mQueue->RemoveAt(0), kBatchSuccess);
             Deliver();
             // The two remaining groups move from 1 and 2 to 0 and 1, yet renumbering posts
             // nothing: only the removing and remove messages arrive.
             ASSERT_EQ(mRecorder.entries.size(), 2u);
             EXPECT_EQ(mRecorder.entries[0].id, RemovingBatchItemGrMessage::MessageID());
             EXPECT_EQ(mRecorder.entries[0].value, 0u);
             EXPECT_EQ(mRecorder.entries[1].id, RemoveBatchItemGrMessage::MessageID());
             EXPECT_EQ(Positions(), (std::vector<uint64_t>{0, 1}));
             EXPECT_FALSE(mQueue->GetBatchItemGr(first->GetBatchItemGrId()));
         }},
        {"an unknown ID removes nothing and succeeds",
         [&] {
             mQueue->Add(GroupWith());
             EXPECT_EQ(mQueue->RemoveBatchItemGr(zereviz::utility::Guid::CreateUnique()), kBatchSuccess);
             EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u);
         }},
        {"an empty reference",
         [&] {
             EXPECT_EQ(mQueue->Add({}), kBatchNullArgument);
             EXPECT_EQ(mQueue->InsertAt({}, 0), kBatchNullArgument);
             EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
             // The cast selects the lookup by position, as GetBatchItemGr also accepts an ID. On
             // an empty queue even position 0 gives an empty reference.
             EXPECT_FALSE(mQueue->GetBatchItemGr(uint64_t(0)));
         }},
        {"a removed group's output names can be taken again",
         [&] {
             const std::u16string folder = U16(mDir.Path());
             IBatchItemGroupRef group = GroupWith(folder + u"/taken.wav");
             mQueue->Add(group);
             // This reference and `group` keep the item alive after the removal, so the
             // reservation checked below must be ended by the removal itself, not by the item's
             // destruction.
             auto item = QDR::QueryInterfaceRef<BatchItem>(group->GetBatchItem(0u));
             EXPECT_TRUE(item->IsOutputNameReserved());
             EXPECT_EQ(mQueue->RemoveBatchItemGr(group->GetBatchItemGrId()), kBatchSuccess);
             EXPECT_FALSE(item->IsOutputNameReserved());
             auto& prefs = QVT::foundation::CPreferences::GetInstance();
             prefs.SetBoolValue("IncrementOutputFilePath", true);
             const auto name = QVT::foundation::AppUtils::PathUtils::UniqueName::GenerateAutomaticFileName(
                 u"taken", u".wav", {}, folder);
             // Cleared before the check so that the changed preference does not outlast this case,
             // since SetUp resets preferences only between tests.
             prefs.ClearPreferences();
             EXPECT_EQ(name, folder + u"/taken.wav");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT inside a case returns from its lambda only, so the clean-up below still
        // runs and the next case starts with an empty queue.
        c.run();
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        // Emptying the queue posts removal messages too; they are delivered and dropped here so
        // the next case does not count them.
        Deliver();
        mRecorder.entries.clear();
    }
}

// One instance per process; after the last release the next creation is a
// fresh, empty queue, also through the class ID.
TEST_F(BatchQueueTest, FreshQueueAfterTheLastRelease)
{
    mQueue->Add(GroupWith());
    EXPECT_EQ(Batch::GetInstance().Get_NoThrow(), mQueue.Get_NoThrow());
    auto byClass = QDR::CreateClassInstanceRef<IBatch>(kBatchClassID);
    EXPECT_EQ(byClass.Get_NoThrow(), mQueue.Get_NoThrow());
    // This second reference would keep the old queue alive, so it must go before mQueue is
    // released.
    byClass = nullptr;
    mQueue->RemoveListener(&mRecorder);
    mQueue = nullptr;
    EXPECT_FALSE(QVTBatch::testing::IsQueueBuilt());
    mQueue = QDR::CreateClassInstanceRef<IBatch>(kBatchClassID);
    ASSERT_TRUE(mQueue);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
    // The recorder was registered on the old queue, and TearDown will unregister it from whichever
    // queue mQueue holds, so it is registered again.
    mQueue->AddListener(&mRecorder);
    auto serial = QDR::QueryInterfaceRef<BE::ISerializeable>(mQueue);
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->GetVersion(), 2u);
    EXPECT_EQ(serial->GetClassID(), kBatchClassID);
    EXPECT_TRUE(QDR::QueryInterfaceRef<Batch>(mQueue));
}

} // namespace
} // namespace batchtest
