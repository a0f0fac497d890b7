// The front end's test fixture: the batch library started with the fake
// exporters and the WAV importer (the batch tests' fixture), the front
// end's slots filled with the real factory, queue and encoder and a test
// window, and the toolkit's driver reset, failing any unscripted modal run.
#pragma once

#include "BatchModelSupport.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "CommandSupport.h"
#include "Commands.h"
#include "batch/BatchFactory.h"
#include "batch/HostConfig.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelui/testing/UIDriver.h"
#include "queueshell/testing/FrontendSlots.h"

namespace qstest {

using namespace batchtest;
using QVT::Frontend::ItemIDPair;
using QVT::Frontend::ItemIDVector;
using qelui::testing::LogEntry;
using qelui::testing::UIDriver;

class FrontendTest : public BatchModelTest {
protected:
    void SetUp() override
    {
        // Each test starts as on a first run: no preferences and no user
        // presets left by an earlier test of the process.
        QVT::foundation::CPreferences::GetInstance().ClearPreferences();
        if (const char* prefs = std::getenv("QVT_PREFS_DIR"))
            std::filesystem::create_directories(prefs);
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(zereviz::utility::UTF16to8(QVTBatch::MakeUserPresetFolder()), ec))
            std::filesystem::remove_all(entry.path(), ec);
        BatchModelTest::SetUp();
        if (HasFatalFailure())
            return;
        // Outputs keep the paths they are given unless a test asks.
        QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", false);
        UIDriver::Reset();
        // The image cache the library has from load; a window released by
        // an earlier test in this process took it along.
        if (QVT::Frontend::GetModuleImageCache() == nullptr)
            QVT::Frontend::ReplaceModuleImageCache();
        mSlots = std::make_unique<QVT::Frontend::testing::FrontendSlots>();
        ASSERT_TRUE(mSlots->Factory());
        mQueue = mSlots->Queue();
    }
    void TearDown() override
    {
        EXPECT_EQ(UIDriver::UnscriptedCount(), 0u) << "a modal run was not scripted";
        if (mSlots && mSlots->Encoder()) {
            mSlots->Encoder()->Stop(false);
            Deliver();
            mSlots->Encoder()->GetProgressCallback()();
        }
        while (mQueue && mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        mQueue = nullptr;
        mSlots.reset();
        BatchModelTest::TearDown();
    }

    // A group on the WAV source with `outputs` outputs of the WAVE exporter,
    // appended to the queue; its pairs in output order.
    ItemIDVector AddGroup(uint32_t outputs = 1)
    {
        QVTBatch::IBatchItemGroupRef group;
        EXPECT_GE(mSlots->Factory()->CreateBatchItemGroup(U16(mWav), group), 0);
        EXPECT_GE(mQueue->Add(group), 0);
        ItemIDVector pairs;
        for (uint32_t i = 0; i < outputs; ++i) {
            const std::string output = mDir.File("out" + std::to_string(mOutputs++) + ".wav");
            auto item = mSlots->Factory()->CreateBatchItem(group, mWave, U16(output), {}, {}, 0, {}, {});
            EXPECT_GE(group->Add(item), 0);
            pairs.push_back({group->GetBatchItemGrId(), item->GetBatchItemId()});
        }
        return pairs;
    }
    QVTBatch::IBatchItemRef Item(const ItemIDPair& pair)
    {
        auto group = mQueue->GetBatchItemGr(pair.groupID);
        return group ? group->GetBatchItem(pair.itemID) : QVTBatch::IBatchItemRef();
    }
    std::vector<zereviz::utility::Guid> GroupIDs()
    {
        std::vector<zereviz::utility::Guid> ids;
        for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g)
            ids.push_back(mQueue->GetBatchItemGr(g)->GetBatchItemGrId());
        return ids;
    }
    // "Condition|File" of the contract error the call raised, or "" when it
    // raised none.
    static std::string ContractCondition(const std::function<void()>& call)
    {
        std::string trace;
        zereviz::debug::SetTraceSink([&trace](std::string_view line) { trace += line; });
        bool raised = false;
        try {
            call();
        } catch (const zereviz::config::Exception& e) {
            raised = e.ID() == zereviz::config::kInputContractViolationID;
        }
        zereviz::debug::SetTraceSink({});
        if (!raised)
            return "";
        const size_t at = trace.find("Condition: ");
        const size_t end = trace.find("\r\n", at);
        const size_t file = trace.find("File: ", end);
        const size_t comma = trace.find(',', file);
        if (at == std::string::npos || end == std::string::npos || file == std::string::npos)
            return "?";
        return trace.substr(at + 11, end - at - 11) + "|" + trace.substr(file + 6, comma - file - 6);
    }
    std::vector<LogEntry> MessageBoxes() const
    {
        std::vector<LogEntry> boxes;
        for (const LogEntry& e : UIDriver::GetLog())
            if (e.kind == LogEntry::Kind::MessageBox)
                boxes.push_back(e);
        return boxes;
    }

    std::unique_ptr<QVT::Frontend::testing::FrontendSlots> mSlots;
    int mOutputs = 0;
    QVTBatch::IBatchRef mQueue;
};

} // namespace qstest
