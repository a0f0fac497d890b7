// Pieces of the watch-folder tests: an executor whose delayed calls run
// when the test moves its clock, a recorder of the library's messages and
// a fixture with the batch library, the fake exporters and the WAV importer
// started and the watch-folder classes registered.
#pragma once

#include "BatchModelSupport.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "Kvx/DirectoryChangeMonitor.h"
#include "appground/Preferences.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchFactory.h"
#include "batch/BatchQueue.h"
#include "dropscanner/DropScannerManager.h"
#include "dropscanner/DropScannerMessages.h"
#include "qelcore/Debug.h"

namespace droptest {

using namespace batchtest;
namespace DS = QVT::QVTDropScanner;
namespace threads = zereviz::threads;

// One clock for every executor made while a test runs: Advance runs the
// calls that fall due, in the order of their due times, on the test thread.
class ManualClock {
public:
    void Add(threads::Function call, uint64_t delayMs)
    {
        std::lock_guard lock(mMutex);
        mCalls.push_back({mNow + delayMs, mSequence++, std::move(call)});
    }
    // Moves the clock by `ms`, running every call due on the way (calls
    // they add run too when they fall due in time).
    void Advance(uint64_t ms)
    {
        const uint64_t until = mNow + ms;
        for (;;) {
            threads::Function call;
            {
                std::lock_guard lock(mMutex);
                auto next = mCalls.end();
                for (auto it = mCalls.begin(); it != mCalls.end(); ++it)
                    if (it->due <= until && (next == mCalls.end() || it->due < next->due ||
                                             (it->due == next->due && it->sequence < next->sequence)))
                        next = it;
                if (next == mCalls.end())
                    break;
                mNow = std::max(mNow, next->due);
                call = std::move(next->call);
                mCalls.erase(next);
            }
            call();
        }
        mNow = until;
    }
    uint64_t Now() const { return mNow; }
    size_t Pending()
    {
        std::lock_guard lock(mMutex);
        return mCalls.size();
    }
    // Drops the waiting calls (they hold references to their folders).
    void Clear()
    {
        std::vector<Call> calls;
        {
            std::lock_guard lock(mMutex);
            calls.swap(mCalls);
        }
    }

private:
    struct Call {
        uint64_t due;
        uint64_t sequence;
        threads::Function call;
    };
    std::mutex mMutex;
    std::vector<Call> mCalls;
    uint64_t mNow = 0;
    uint64_t mSequence = 0;
};

class ManualExecutor : public threads::AsyncThreadedExecutor {
public:
    ManualExecutor(ManualClock& clock, zereviz::UTF16String name) : mClock(clock), mName(std::move(name)) {}
    bool CallAsync(threads::Function call, int) override
    {
        mClock.Add(std::move(call), 0);
        return true;
    }
    bool CallAsyncDelayed(threads::Function call, uint32_t delayMs, int) override
    {
        mClock.Add(std::move(call), delayMs);
        return true;
    }
    zereviz::UTF16String GetName() const override { return mName; }
    size_t GetThreadLimit() const override { return 1; }
    bool WaitUntilIdle(std::chrono::milliseconds) override { return true; }
    void CancelPendingCalls() override {}

private:
    ManualClock& mClock;
    zereviz::UTF16String mName;
};

// The library's messages, in the order they arrived.
struct DropRecorder : QDR::Listener {
    struct Entry {
        uint32_t id = 0;
        uint32_t position = ~0u;
        int32_t value = 0;
        std::u16string text;
        TranscodeCore::IPresetRef preset;
        bool flag = true;
    };
    void HandleMessage(const QDR::Message& m) override
    {
        Entry e;
        e.id = m.GetMessageID();
        if (DS::InsertDropScanner::Matches(m))
            e.position = static_cast<const DS::InsertDropScanner&>(m).GetIndex();
        else if (DS::RemoveDropScanner::Matches(m))
            e.position = static_cast<const DS::RemoveDropScanner&>(m).GetIndex();
        else if (DS::DropScannerStatusMessage::Matches(m)) {
            e.position = static_cast<const DS::DropScannerStatusMessage&>(m).GetPosition();
            e.value = static_cast<const DS::DropScannerStatusMessage&>(m).GetStatus();
        } else if (DS::PresetMessage::Matches(m)) {
            e.position = static_cast<const DS::PresetMessage&>(m).GetPosition();
            e.preset = static_cast<const DS::PresetMessage&>(m).GetValue();
        } else if (DS::FormatNameMessage::Matches(m)) {
            e.position = static_cast<const DS::FormatNameMessage&>(m).GetPosition();
            e.text = static_cast<const DS::FormatNameMessage&>(m).GetValue();
        } else if (DS::PresetNameMessage::Matches(m)) {
            e.position = static_cast<const DS::PresetNameMessage&>(m).GetPosition();
            e.text = static_cast<const DS::PresetNameMessage&>(m).GetValue();
        } else if (DS::SkyloomprojectMessage::Matches(m)) {
            e.position = static_cast<const DS::SkyloomprojectMessage&>(m).GetPosition();
            e.flag = static_cast<const DS::SkyloomprojectMessage&>(m).GetFlag();
        }
        entries.push_back(e);
    }
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const auto& e : entries)
            ids.push_back(e.id);
        return ids;
    }
    std::vector<Entry> entries;
};

// Trace lines of the watch-folder category.
struct TraceCapture {
    TraceCapture()
    {
        zereviz::debug::SetTraceLevel(DS::kTraceCategory, DS::kTraceLevel);
        zereviz::debug::SetTraceSink([this](std::string_view line) {
            std::lock_guard lock(mutex);
            text += line;
        });
    }
    ~TraceCapture()
    {
        zereviz::debug::SetTraceSink({});
        zereviz::debug::SetTraceLevel(DS::kTraceCategory, 0);
    }
    std::string Text()
    {
        std::lock_guard lock(mutex);
        return text;
    }
    std::mutex mutex;
    std::string text;
};

class DropScannerTest : public BatchModelTest {
protected:
    void SetUp() override
    {
        BatchModelTest::SetUp();
        if (HasFatalFailure())
            return;
        QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", false);
        mPreviousFactory =
            DS::testing::SetExecutorFactory([this](const zereviz::UTF16String& name, int) -> threads::AsyncExecutorPtr {
                mExecutorNames.push_back(name);
                return std::make_shared<ManualExecutor>(mClock, name);
            });
        DS::Initialize();
        mQueue = QVTBatch::Batch::GetInstance();
        mWatched = mDir.File("watched");
        std::filesystem::create_directories(mWatched);
    }
    void TearDown() override
    {
        mClock.Clear();
        Deliver();
        mClock.Clear();
        DS::testing::SetExecutorFactory(mPreviousFactory);
        while (mQueue && mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
        mQueue = nullptr;
        BatchModelTest::TearDown();
    }

    // A folder made by class ID, as the list reader makes it.
    QDR::InterfaceRef<DS::DropScanner> NewFolder()
    {
        auto object = QDR::CreateClassInstanceRef(DS::kDropScannerClassID);
        return QDR::QueryInterfaceRef<DS::DropScanner>(object);
    }
    // A started folder on `path` with the WAVE exporter and no preset.
    QDR::InterfaceRef<DS::DropScanner> Watch(const std::string& path)
    {
        auto folder = NewFolder();
        folder->Initialize(U16(path), mWave, {});
        return folder;
    }
    // Moves the clock and delivers what the passes posted to the UI thread.
    void Advance(uint64_t ms)
    {
        mClock.Advance(ms);
        Pump();
    }
    // What the passes handed to the UI thread: posted calls and the calls
    // of the main-thread executor when this thread owns it.
    static void Pump()
    {
        auto main = threads::GetRegisteredMainThread();
        if (main && main->GetOwnerThread() == threads::GetCurrentThreadID())
            main->RunPendingCalls();
        Deliver();
    }
    static void WriteBytes(const std::string& path, size_t count, std::ios::openmode mode = std::ios::trunc)
    {
        std::ofstream out(path, std::ios::binary | mode);
        out << std::string(count, 'x');
    }
    std::vector<std::u16string> QueuedSources()
    {
        std::vector<std::u16string> sources;
        for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g)
            sources.push_back(mQueue->GetBatchItemGr(g)->GetSourceName());
        return sources;
    }

    ManualClock mClock;
    std::vector<zereviz::UTF16String> mExecutorNames;
    DS::ExecutorFactory mPreviousFactory;
    QVTBatch::IBatchRef mQueue;
    std::string mWatched;
};

} // namespace droptest
