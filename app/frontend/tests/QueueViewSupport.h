// The queue view's test fixture: the front end's fixture with the real
// watch-folder manager in its slot, a view over the slots and a recorder of
// the messages the view broadcasts on its station.
#pragma once

#include <filesystem>

#include "BatchUI.h"
#include "FrontendTestSupport.h"
#include "QueueRows.h"
#include "QueueViewMessages.h"
#include "dropscanner/DropScannerConstants.h"
#include "dropscanner/DropScannerManager.h"
#include "transcodecore/SkyloomManager.h"

namespace qstest {

// The names of the view's messages in the order they came, with payloads.
class ViewMessageRecorder : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& m) override
    {
        using namespace QVT::Frontend;
        if (EncodingItemSelectionChangeMsg::Matches(m))
            names.push_back(
                std::string("EncodingItemSelectionChange(") +
                (static_cast<const EncodingItemSelectionChangeMsg&>(m).mHasEncodingItem ? "true" : "false") + ")");
        else if (OnDropScannerSelectionChange::Matches(m))
            names.push_back("OnDropScannerSelectionChange");
        else if (HasSelectedEditableWaitingItemMsg::Matches(m))
            names.push_back("HasSelectedEditableWaitingItem");
        else if (SelectedWaitingItemMsg::Matches(m)) {
            const auto& s = static_cast<const SelectedWaitingItemMsg&>(m);
            names.push_back(std::string("SelectedWaitingItem(") + (s.mAllSelectedWaiting ? "true" : "false") + ", " +
                            (s.mNoSelectedWaiting ? "true" : "false") + ")");
        } else if (BatchHasNoSelectedItemsMsg::Matches(m))
            names.push_back("BatchHasNoSelectedItems");
        else if (BatchHasEncodingItem::Matches(m))
            names.push_back("BatchHasEncodingItem");
        else if (BatchHasWaitingItemButNoEncodingAndPausedItem::Matches(m))
            names.push_back("BatchHasWaitingItemButNoEncodingAndPausedItem");
        else if (BatchHasNoWaitingEncodingAndPausedItem::Matches(m))
            names.push_back("BatchHasNoWaitingEncodingAndPausedItem");
        else if (ItemAddedToBatch::Matches(m))
            names.push_back("ItemAddedToBatch");
        else if (ItemRemovedFromBatch::Matches(m))
            names.push_back("ItemRemovedFromBatch");
        else if (ItemsMovedMsg::Matches(m))
            names.push_back("ItemsMoved");
    }
    size_t Count(const std::string& name) const { return size_t(std::count(names.begin(), names.end(), name)); }
    std::vector<std::string> names;
};

// The metadata service reported on (and linking as given) while it lives.
struct ServiceOn {
    explicit ServiceOn(bool link)
    {
        manager = TranscodeCore::GetSkyloomManager();
        manager->SetLoggedIn(false);
        manager->SetLinkEnabled(link);
    }
    ~ServiceOn()
    {
        manager->SetLinkEnabled(false);
        manager->SetLoggedIn(true);
    }
    TranscodeCore::ISkyloomManagerRef manager;
};

class QueueViewTest : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        if (HasFatalFailure())
            return;
        QVT::QVTDropScanner::Initialize();
        mManager = QDR::CreateClassInstanceRef<QVT::QVTDropScanner::IDropScannerManager>(
            QVT::QVTDropScanner::kDropScannerManagerClassID);
        ASSERT_TRUE(mManager);
        QVT::Frontend::SetMainWindowSlots(mSlots->Factory(), mQueue, mSlots->Encoder(), mManager,
                                          qelui::ui::UI_NodeRef(mSlots->Window()));
    }
    void TearDown() override
    {
        DropView();
        while (mManager && mManager->GetDropScannerCount() > 0)
            mManager->RemoveDropScanner(0);
        mManager = nullptr;
        FrontendTest::TearDown();
        QVT::QVTDropScanner::Terminate();
    }

    // Sized, the view fits its columns to its width.
    QVT::Frontend::BatchUI& MakeView(bool sized = true)
    {
        mView = qelui::ui::NodeRef<QVT::Frontend::BatchUI>(new QVT::Frontend::BatchUI(21));
        if (sized)
            mView->UI_SetLocalRectF({0, 0, 700, 340});
        mView->AddListener(&mRecorder);
        return *mView;
    }
    void DropView()
    {
        if (mView)
            mView->RemoveListener(&mRecorder);
        mView = {};
        Deliver();
    }
    // Between the cases of a table: no view, an empty queue, no watch folder.
    void ResetView()
    {
        DropView();
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        while (mManager->GetDropScannerCount() > 0)
            mManager->RemoveDropScanner(0);
        Deliver();
    }
    // A watch folder over a new folder of the test's own, appended.
    void AddWatchFolder(const std::string& name)
    {
        const std::string path = mDir.File(name);
        std::filesystem::create_directories(path);
        ASSERT_GE(mManager->InsertDropScanner(U16(path), mWave, {}), 0);
    }
    // The view's rows as "F:<folder>" or "O:<group position>.<item position>".
    std::vector<std::string> RowKeys()
    {
        std::vector<std::string> keys;
        for (size_t i = 0; i < mView->CountRows(false); ++i) {
            QVT::Frontend::BatchItemBase* row = mView->GetItemRow(i);
            if (auto* output = dynamic_cast<QVT::Frontend::BatchItem*>(row))
                keys.push_back("O:" + std::to_string(output->GetGroup()->GetIndex()) + "." +
                               std::to_string(output->GetItem()->GetIndex()));
            else if (auto* folder = dynamic_cast<QVT::Frontend::DropScanner*>(row))
                keys.push_back("F:" +
                               zereviz::utility::UTF16to8(
                                   zereviz::filesupport::File(folder->GetFolder()->GetDropScannerName()).GetName()));
        }
        return keys;
    }
    QVT::Frontend::BatchItem* OutputRow(size_t index)
    {
        return dynamic_cast<QVT::Frontend::BatchItem*>(mView->GetItemRow(index));
    }

    QVT::QVTDropScanner::IDropScannerManagerRef mManager;
    qelui::ui::NodeRef<QVT::Frontend::BatchUI> mView;
    ViewMessageRecorder mRecorder;

public:
    // Changes to the queue, as the tables of changes made before the
    // messages are handled make them.
    void Append(uint32_t outputs) { AddGroup(outputs); }
    void RemoveAt(uint32_t position) { ASSERT_GE(mQueue->RemoveAt(position), 0); }
    // A group of two outputs, made whole before it goes in at the front.
    void InsertGroupAtTheFront()
    {
        QVTBatch::IBatchItemGroupRef group = UnqueuedGroup();
        for (int i = 0; i < 2; ++i)
            ASSERT_GE(group->Add(UnqueuedOutput(group)), 0);
        ASSERT_GE(mQueue->InsertAt(group, 0), 0);
    }
    // An ordinary output appended to the group at `position`.
    void AddOutputTo(uint64_t position)
    {
        QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(position);
        ASSERT_TRUE(group);
        ASSERT_GE(group->Add(UnqueuedOutput(group)), 0);
    }
    // The groups at the positions moved to `position` by the window's command.
    void Move(const std::vector<uint64_t>& positions, int32_t position)
    {
        ItemIDVector pairs;
        for (uint64_t g : positions) {
            QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(g);
            pairs.push_back({group->GetBatchItemGrId(), group->GetBatchItem(0u)->GetBatchItemId()});
        }
        zereviz::utility::RefPtr<QVT::Frontend::Move> move(new QVT::Frontend::Move(pairs, position));
        ASSERT_EQ(move->Execute(), 0);
    }
    QVTBatch::IBatchItemGroupRef UnqueuedGroup()
    {
        QVTBatch::IBatchItemGroupRef group;
        EXPECT_GE(mSlots->Factory()->CreateBatchItemGroup(U16(mWav), group), 0);
        return group;
    }
    QVTBatch::IBatchItemRef UnqueuedOutput(const QVTBatch::IBatchItemGroupRef& group, uint32_t priority = 0)
    {
        const std::string output = mDir.File("late" + std::to_string(mOutputs++) + ".wav");
        return mSlots->Factory()->CreateBatchItem(group, mWave, U16(output), {}, {}, priority, {}, {});
    }
};

} // namespace qstest
