// The item group: insertion and removal with their positions and
// messages, the output names it reserves, a group without a creator, the
// source file, weak references and the lock order against its items.
#include "BatchModelSupport.h"

#include <chrono>
#include <future>
#include <thread>

#include "QDR/Exceptions.h"

namespace batchtest {
namespace {

using namespace QVTBatch;

class BatchItemGroupTest : public BatchModelTest {
protected:
    // A group on a counting creator with `count` items added.
    QDR::InterfaceRef<BatchItemGroup> GroupOf(size_t count)
    {
        auto group = NewGroup(IMediaCreatorRef(new RecordingCreator));
        for (size_t i = 0; i < count; ++i)
            group->Add(NewItem(group)->GetSelf());
        Deliver();
        return group;
    }
    static std::vector<uint64_t> Indices(const QDR::InterfaceRef<BatchItemGroup>& group)
    {
        std::vector<uint64_t> out;
        for (const auto& item : group->GetItems())
            out.push_back(item->GetIndex());
        return out;
    }
};

// At the count InsertAt appends; past it, it raises the contract error and
// reserves nothing; at 0 into three it renumbers all four with one message
// for item 0.
TEST_F(BatchItemGroupTest, InsertAt)
{
    auto group = GroupOf(3);
    group->SetIndex(5);
    Recorder recorder;
    group->AddListener(&recorder);

    auto late = NewItem(group);
    late->SetOutputFileName(U16(mDir.File("late.wav")), false);
    late->ReleaseOutputName();
    EXPECT_ANY_THROW(group->InsertAt(4, late->GetSelf()));
    EXPECT_FALSE(late->IsOutputNameReserved());
    EXPECT_ANY_THROW(group->InsertAt(0, IBatchItemRef()));
    EXPECT_EQ(group->GetBatchItemCount(), 3u);

    auto first = NewItem(group);
    EXPECT_EQ(group->InsertAt(0, first->GetSelf()), kBatchSuccess);
    EXPECT_TRUE(first->IsOutputNameReserved());
    EXPECT_EQ(Indices(group), (std::vector<uint64_t>{0, 1, 2, 3}));
    Deliver();
    ASSERT_EQ(recorder.entries.size(), 1u);
    EXPECT_EQ(recorder.entries[0].id, InsertBatchItemMessage::MessageID());
    EXPECT_EQ(recorder.entries[0].group, 5u);
    EXPECT_EQ(recorder.entries[0].item, 0u);

    EXPECT_EQ(group->InsertAt(4, late->GetSelf()), kBatchSuccess);
    EXPECT_EQ(group->GetBatchItem(4u)->GetBatchItemId(), late->GetBatchItemId());
    group->RemoveListener(&recorder);
}

// RemoveAt of the count fails and posts nothing; RemoveAt(0) posts the
// removing and the removed message for item 0 and renumbers from 0;
// RemoveBatchItem on an empty group and with an unknown ID succeeds.
TEST_F(BatchItemGroupTest, Removal)
{
    auto group = GroupOf(3);
    Recorder recorder;
    group->AddListener(&recorder);
    EXPECT_EQ(group->RemoveAt(3), kBatchIndexOutOfRange);
    EXPECT_EQ(group->RemoveAt(-1), kBatchIndexOutOfRange);
    Deliver();
    EXPECT_TRUE(recorder.entries.empty());

    auto removed = QDR::QueryInterfaceRef<BatchItem>(group->GetBatchItem(0u));
    EXPECT_TRUE(removed->IsOutputNameReserved());
    EXPECT_EQ(group->RemoveAt(0), kBatchSuccess);
    EXPECT_FALSE(removed->IsOutputNameReserved());
    Deliver();
    ASSERT_EQ(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries[0].id, RemovingBatchItemMessage::MessageID());
    EXPECT_EQ(recorder.entries[1].id, RemoveBatchItemMessage::MessageID());
    EXPECT_EQ(recorder.entries[0].item, 0u);
    EXPECT_EQ(recorder.entries[1].item, 0u);
    EXPECT_EQ(Indices(group), (std::vector<uint64_t>{0, 1}));

    const auto id = group->GetBatchItem(1u)->GetBatchItemId();
    EXPECT_EQ(group->RemoveBatchItem(zereviz::utility::Guid::CreateUnique()), kBatchSuccess);
    EXPECT_EQ(group->GetBatchItemCount(), 2u);
    EXPECT_EQ(group->RemoveBatchItem(id), kBatchSuccess);
    EXPECT_EQ(group->GetBatchItemCount(), 1u);
    EXPECT_EQ(GroupOf(0)->RemoveBatchItem(id), kBatchSuccess);
    EXPECT_FALSE(group->GetBatchItem(7u));
    EXPECT_FALSE(group->GetBatchItem(id));
    group->RemoveListener(&recorder);
}

// Without a creator: empty source name, type 0, no overrides, summaries
// untouched, and new overrides raise.
TEST_F(BatchItemGroupTest, WithoutACreator)
{
    auto group = BatchItemGroup::Make();
    group->Initialize();
    EXPECT_TRUE(group->GetSourceName().empty());
    EXPECT_EQ(group->GetMediaCreatorType(), 0u);
    EXPECT_FALSE(group->GetFootageOverrideSettings());
    std::u16string a = u"a", b = u"b";
    group->GetSummaries(a, b);
    EXPECT_EQ(a, u"a");
    EXPECT_EQ(b, u"b");
    EXPECT_THROW(group->SetFootageOverrideSettings({}), QDR::NullInterfaceException);
    EXPECT_EQ(group->GetReservedValue(), 0xFFFFFFFFu);
    EXPECT_FALSE(group->GetBatchItemGrId() == zereviz::utility::Guid());
}

// SetSourceFile keeps XMP data the group already has; a failing source
// leaves the creator that was there.
TEST_F(BatchItemGroupTest, SetSourceFile)
{
    auto group = BatchItemGroup::Make();
    group->Initialize();
    const Kvx::BinaryData mine(std::vector<uint8_t>{'x', 'm', 'p'});
    group->SetXMPData(mine);
    ASSERT_GE(group->SetSourceFile(U16(mWav)), 0);
    Kvx::BinaryData data;
    EXPECT_TRUE(group->GetXMPData(data));
    EXPECT_EQ(data, mine);
    IMediaCreatorRef creator = group->GetMediaCreator();
    EXPECT_LT(group->SetSourceFile(U16(mDir.File("missing.wav"))), 0);
    EXPECT_EQ(group->GetMediaCreator().Get_NoThrow(), creator.Get_NoThrow());
    EXPECT_EQ(group->GetSourceName(), U16(mWav));
}

// A weak reference resolves to nothing after the last release; the block's
// count refuses to be raised from 0.
TEST_F(BatchItemGroupTest, WeakReferenceAfterTheLastRelease)
{
    QDR::WeakReference weak;
    {
        QDR::InterfaceRef<QDR::QDRUnknown> made;
        BatchItemGroup::Create(made);
        auto group = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(made);
        ASSERT_TRUE(group);
        weak = group->GetWeakReference();
        EXPECT_TRUE(weak.Upgrade<IBatchItemGroup>());
    }
    EXPECT_TRUE(weak.Expired());
    EXPECT_FALSE(weak.Upgrade<IBatchItemGroup>());
    EXPECT_EQ(weak.GetRecord()->AddRef(), 0u);
}

// The creator's pending-information notice is passed on as an overrides
// update.
TEST_F(BatchItemGroupTest, PendingNoticeIsRelayed)
{
    auto group = GroupOf(0);
    Recorder recorder;
    group->AddListener(&recorder);
    static_cast<QDR::Listener&>(*group).HandleMessage(MediaInfoPendingStatusChangedMessage());
    Deliver();
    EXPECT_EQ(recorder.Count<FootageOverrideSettingsUpdateMessage>(), 1u);
    group->RemoveListener(&recorder);
}

// One thread inserts and removes the group's items while another changes
// their statuses and output names: 10,000 operations each end without a
// deadlock.
TEST_F(BatchItemGroupTest, LockOrderGroupAgainstItems)
{
    auto group = GroupOf(4);
    std::vector<QDR::InterfaceRef<BatchItem>> items = group->GetItems();
    constexpr int kOperations = 10000;
    auto structure = std::async(std::launch::async, [&] {
        for (int i = 0; i < kOperations; ++i) {
            if (i % 2 == 0)
                group->InsertAt(uint32_t(i % 3), items[size_t(i) % items.size()]->GetSelf());
            else
                group->RemoveAt(0);
        }
    });
    auto changes = std::async(std::launch::async, [&] {
        for (int i = 0; i < kOperations; ++i) {
            auto& item = items[size_t(i) % items.size()];
            if (i % 2 == 0)
                item->SetStatus(i % 4 == 0 ? kStatusDone : kStatusWaiting);
            else
                item->SetOutputFileName(u"/tmp/lock" + std::u16string(1, char16_t(u'a' + i % 7)) + u".wav", true);
        }
    });
    // A watchdog, not a timing: a deadlock never finishes.
    ASSERT_EQ(structure.wait_for(std::chrono::minutes(5)), std::future_status::ready) << "deadlock";
    ASSERT_EQ(changes.wait_for(std::chrono::minutes(5)), std::future_status::ready) << "deadlock";
    structure.get();
    changes.get();
    Deliver();
}

} // namespace
} // namespace batchtest
