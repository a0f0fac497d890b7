// The batch encoder over the real queue, items, engine and the fake
// exporter's WAVE module: the next-item rule, the state machine, whole runs
// into real files, failures, the log lines, and the small pieces (dispatch
// tester, stopwatch, power request).
#include "BatchModelSupport.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "appground/LogFile.h"
#include "appground/Preferences.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchFactory.h"
#include "batch/PartialOutputs.h"
#include "BE/XMLFile.h"
#include "HoneybellSupport/SDKErrors.h"
#include "HotlinkRunMedia/HotlinkRunMedia.h"
#include "IngestHost/MediaUtils.h"
#include "QDR/SystemLibrary.h"
#include "qelcore/Clock.h"
#include "qelcore/Debug.h"
#include "qelcore/String.h"
#include "sdk/Importer.h"
#include "ThreadState.h"
#include "transcodecore/MediaHelpers.h"

namespace batchtest {
namespace {

using namespace QVTBatch;

std::string ReadUTF16File(const zereviz::UTF16String& path)
{
    std::ifstream in(zereviz::utility::UTF16to8(path), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return zereviz::utility::UTF16to8(text);
}

class BatchEncoderTest : public BatchModelTest {
protected:
    void SetUp() override
    {
        BatchModelTest::SetUp();
        if (HasFatalFailure())
            return;
        // The first-run preferences rename existing outputs; these tests
        // choose per case.
        QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", false);
        mQueue = Batch::GetInstance();
        mEncoder = BatchEncoder::GetInstance();
        mEncoder->SetBatch(mQueue);
        mEncoder->AddListener(&mRecorder);
        mLog = QVT::foundation::LogFile::GetInstance();
        mLog->ClearLog();
        mLog->ClearErrorLog();
    }
    void TearDown() override
    {
        if (mEncoder) {
            mEncoder->Stop(false);
            Deliver();
            mEncoder->GetProgressCallback()();
            mEncoder->RemoveListener(&mRecorder);
        }
        while (mQueue && mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
        mEncoder = nullptr;
        mQueue = nullptr;
        BatchModelTest::TearDown();
    }
    BatchEncoder* Impl() { return static_cast<BatchEncoder*>(mEncoder.Get()); }

    // An item of a new group on `source` (the WAV by default), in the queue.
    QDR::InterfaceRef<BatchItem> QueueItem(const std::string& output, const std::string& source = {})
    {
        auto group = BatchItemGroup::Make();
        group->Initialize();
        group->SetSourceFile(U16(source.empty() ? mWav : source));
        auto item = NewItem(group);
        EXPECT_EQ(item->AssignExporterModule(mWave, true), 0);
        item->SetOutputFileName(U16(mDir.File(output)), true);
        group->Add(item->GetSelf());
        mQueue->Add(group->GetSelf());
        return item;
    }

    // A priority item of a new group on the WAV, added to the queue.
    QDR::InterfaceRef<BatchItem> QueuePriorityItem(const std::string& output)
    {
        auto group = BatchItemGroup::Make();
        group->Initialize();
        group->SetSourceFile(U16(mWav));
        auto item = NewItem(group);
        EXPECT_EQ(item->AssignExporterModule(mWave, true), 0);
        item->SetOutputFileName(U16(mDir.File(output)), true);
        item->SetPriority(1);
        group->Add(item->GetSelf());
        mQueue->Add(group->GetSelf());
        return item;
    }
    // Runs the host's loop with the next-item callback until the encoder
    // is stopped with nothing waiting, paused or encoding.
    bool RunQueue()
    {
        auto next = mEncoder->GetProgressCallback();
        for (int round = 0; round < 20000; ++round) {
            QDR::UILoop::RunFor(std::chrono::milliseconds(2));
            next();
            bool pending = false;
            for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g) {
                auto group = mQueue->GetBatchItemGr(g);
                for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i) {
                    const int32_t s = group->GetBatchItem(i)->GetStatus();
                    pending |= s == kStatusWaiting || s == kStatusEncoding || s == kStatusPaused;
                }
            }
            if (!pending && mEncoder->GetState() == BatchEncoder::kStopped) {
                Deliver();
                next();
                return true;
            }
        }
        return false;
    }
    std::vector<int32_t> States() const
    {
        std::vector<int32_t> states;
        for (const auto& e : mRecorded)
            states.push_back(e);
        return states;
    }

    struct StateRecorder : QDR::Listener {
        void HandleMessage(const QDR::Message& m) override
        {
            if (BatchEncoderStatusMessage::Matches(m))
                states.push_back(static_cast<const BatchEncoderStatusMessage&>(m).GetState());
        }
        std::vector<int32_t> states;
    } mRecorder;
    std::vector<int32_t> mRecorded;
    IBatchRef mQueue;
    IBatchEncoderRef mEncoder;
    QVT::foundation::LogFile* mLog = nullptr;
};

// ---- next-item rule ----------------------------------------------------------------------

TEST_F(BatchEncoderTest, NextItemRule)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> items; // status, priority
        int expected;                                   // index, -1 none
    };
    const Case cases[] = {
        {"paused A and B after waiting items gives B",
         {{kStatusWaiting, 0}, {kStatusWaiting, 0}, {kStatusPaused, 0}, {kStatusPaused, 0}},
         3},
        {"waiting only gives the first", {{kStatusWaiting, 0}, {kStatusWaiting, 0}}, 0},
        {"a priority item comes first", {{kStatusPaused, 0}, {kStatusWaiting, 0}, {kStatusWaiting, 1}}, 2},
        {"of two priority items the first", {{kStatusWaiting, 0}, {kStatusWaiting, 1}, {kStatusPaused, 1}}, 1},
        {"finished items are never picked",
         {{kStatusDone, 0}, {kStatusFailed, 0}, {kStatusSkip, 0}, {kStatusEncoding, 1}, {kStatusStopped, 1}},
         -1},
    };
    for (const Case& c : cases) {
        std::vector<QDR::InterfaceRef<BatchItem>> items;
        for (size_t i = 0; i < c.items.size(); ++i) {
            auto item = QueueItem("next" + std::to_string(i) + ".wav");
            item->SetStatus(c.items[i].first);
            item->SetPriority(c.items[i].second);
            items.push_back(item);
        }
        IBatchItemRef found = Impl()->FindNextItem();
        if (c.expected < 0)
            EXPECT_FALSE(found) << c.name;
        else
            EXPECT_EQ(found.Get_NoThrow(), items[size_t(c.expected)]->GetSelf().Get_NoThrow()) << c.name;
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
    }
}

// ---- state machine ------------------------------------------------------------------------

TEST_F(BatchEncoderTest, StartOnAnEmptyQueuePostsRunningThenStopped)
{
    EXPECT_EQ(mEncoder->Start(), 0);
    Deliver();
    EXPECT_EQ(mRecorder.states, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kStopped);
}

TEST_F(BatchEncoderTest, StartWhileRunningAndSecondSetBatch)
{
    QueueItem("running.wav");
    EXPECT_EQ(mEncoder->Start(), 0);
    Deliver();
    mRecorder.states.clear();
    EXPECT_EQ(mEncoder->Start(), 0);
    Deliver();
    EXPECT_TRUE(mRecorder.states.empty());
    // A second queue is ignored: the encoder still walks the first.
    mEncoder->SetBatch(mQueue);
    EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kRunning);
    ASSERT_TRUE(RunQueue());
}

// Recording power functions, installed as the system library's.
struct PowerRecord {
    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    static int a, b, made;
    static std::string Name(PowerHandle h) { return h == &a ? "a" : h == &b ? "b" : "?"; }
    static PowerHandle Create(PowerReasonContext* reason)
    {
        Calls().push_back("create " + std::to_string(reason->version) + " " + std::to_string(reason->flags) + " " +
                          zereviz::utility::UTF16to8(reason->simpleReasonString));
        return made++ ? &b : &a;
    }
    static int32_t Set(PowerHandle h, int32_t type)
    {
        Calls().push_back("set " + Name(h) + " " + std::to_string(type));
        return 1;
    }
    static int32_t Clear(PowerHandle h, int32_t type)
    {
        Calls().push_back("clear " + Name(h) + " " + std::to_string(type));
        return 1;
    }
    static int32_t Close(PowerHandle h)
    {
        Calls().push_back("close " + Name(h));
        return 1;
    }
    // Installs the named functions of the four.
    static void Install(std::initializer_list<std::string> names)
    {
        const std::map<std::string, void*> all{{"PowerCreateRequest", reinterpret_cast<void*>(&Create)},
                                               {"PowerSetRequest", reinterpret_cast<void*>(&Set)},
                                               {"PowerClearRequest", reinterpret_cast<void*>(&Clear)},
                                               {"CloseHandle", reinterpret_cast<void*>(&Close)}};
        std::map<std::string, void*> chosen;
        for (const std::string& name : names)
            chosen[name] = all.at(name);
        Calls().clear();
        made = 0;
        QDR::SystemLibrary::testing::InstallLibrary(kPowerLibrary, chosen);
    }
    static void Remove() { QDR::SystemLibrary::testing::RemoveLibrary(kPowerLibrary); }
};
int PowerRecord::a = 0;
int PowerRecord::b = 0;
int PowerRecord::made = 0;

TEST_F(BatchEncoderTest, PauseWhenStoppedOnlyClearsThePowerRequest)
{
    PowerRecord::Install({"PowerCreateRequest", "PowerSetRequest", "PowerClearRequest", "CloseHandle"});
    EXPECT_EQ(mEncoder->Pause(), 0);
    Deliver();
    EXPECT_TRUE(mRecorder.states.empty());
    EXPECT_TRUE(PowerRecord::Calls().empty()); // no handle held: nothing to clear

    QueueItem("power.wav");
    mEncoder->Start();
    mEncoder->Pause();
    EXPECT_EQ(PowerRecord::Calls(),
              (std::vector<std::string>{"create 0 1 QVT is doing an Encode Now.", "set a 1", "clear a 1", "close a"}));
    PowerRecord::Remove();
}

TEST_F(BatchEncoderTest, PowerRequestHeldIsClearedBeforeANewOne)
{
    PowerRecord::Install({"PowerCreateRequest", "PowerSetRequest", "PowerClearRequest", "CloseHandle"});
    PowerHandle handle = nullptr;
    EXPECT_TRUE(SetEncodePowerRequest(true, handle));
    EXPECT_TRUE(SetEncodePowerRequest(true, handle));
    EXPECT_TRUE(SetEncodePowerRequest(false, handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(PowerRecord::Calls(),
              (std::vector<std::string>{"create 0 1 QVT is doing an Encode Now.", "set a 1", "clear a 1", "close a",
                                        "create 0 1 QVT is doing an Encode Now.", "set b 1", "clear b 1", "close b"}));
    PowerRecord::Remove();
}

// ---- exports under way ---------------------------------------------------------------------

// Holds every export after its first chunk while the hold file exists, so
// the tests act on an export surely under way.
class HeldExportTest : public BatchEncoderTest {
protected:
    void SetUp() override
    {
        BatchEncoderTest::SetUp();
        mHold = mDir.File("hold");
        std::ofstream(mHold).put('1');
        setenv("FAKEEXPORTER_HOLD", mHold.c_str(), 1);
    }
    void TearDown() override
    {
        Release();
        unsetenv("FAKEEXPORTER_HOLD");
        BatchEncoderTest::TearDown();
    }
    void Release() { std::filesystem::remove(mHold); }
    // Runs the loop until an export waits on the hold file.
    bool WaitUntilHeld() { return WaitFor(mHold + ".waiting"); }
    bool WaitFor(const std::string& path)
    {
        return WaitUntil([&] { return std::filesystem::exists(path); });
    }
    // Runs the loop and the next-item callback until `done` answers true.
    bool WaitUntil(const std::function<bool()>& done)
    {
        auto next = mEncoder->GetProgressCallback();
        for (int round = 0; round < 20000; ++round) {
            if (done())
                return true;
            QDR::UILoop::RunFor(std::chrono::milliseconds(2));
            next();
        }
        return false;
    }
    // Runs the posted calls one at a time until `item` is parked, so the
    // media step of the priority item that parked it is not handled yet.
    static void DeliverUntilParked(const QDR::InterfaceRef<BatchItem>& item)
    {
        while (item->GetStatus() != kStatusPaused && QDR::UILoop::PumpOnce()) {
        }
    }
    // True once an export has written its first chunk to a file of this
    // name, in place or in its partial folder: it has opened its output.
    bool Writing(const std::string& name)
    {
        const auto folder = std::filesystem::path(mDir.File(name)).parent_path();
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->path().filename() == name && Size(it->path().string()) > 0)
                return true;
        return false;
    }
    static uintmax_t Size(const std::string& path)
    {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
    }
    std::string mHold;
};

TEST_F(HeldExportTest, PriorityItemInterruptsThePausedExportWhichResumesAfterIt)
{
    auto first = QueueItem("interrupted.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    ASSERT_EQ(first->GetStatus(), kStatusEncoding);

    // A priority item arrives: the running export is parked, not dropped.
    auto urgent = QueuePriorityItem("urgent.wav");
    DeliverUntilParked(first);
    EXPECT_EQ(first->GetStatus(), kStatusPaused);
    EXPECT_TRUE(Impl()->HasPausedEncoder());
    // The way is free for the priority item's media step: an encoder held
    // now is the priority item's own (its media step may already be done).
    EXPECT_TRUE(!Impl()->HasEncoder() || urgent->GetStatus() == kStatusEncoding) << urgent->GetStatus();

    Release();
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(urgent->GetStatus(), kStatusDone);
    EXPECT_EQ(first->GetStatus(), kStatusDone);
    EXPECT_EQ(Size(mDir.File("urgent.wav")), 4096u);
    EXPECT_EQ(Size(mDir.File("interrupted.wav")), 4096u); // resumed, not started again
    EXPECT_FALSE(Impl()->HasPausedEncoder());
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
    // Priority items are not logged; the interrupted one is.
    const std::string log = ReadUTF16File(mLog->GetLogFilePath());
    EXPECT_EQ(log.find("urgent.wav"), std::string::npos);
    EXPECT_NE(log.find("interrupted.wav"), std::string::npos);
}

// The queue posts the position a group had when it arrived or left, and it
// may change before that is handled: the priority output still interrupts
// the running export, and no handler ends in an exception.
struct QueueChange {
    const char* name;
    // Makes the change and the priority output's arrival around it.
    QDR::InterfaceRef<BatchItem> (*arrive)(class StaleQueuePositionTest& test);
};
void PrintTo(const QueueChange& change, std::ostream* out) { *out << change.name; }
class StaleQueuePositionTest : public HeldExportTest, public ::testing::WithParamInterface<QueueChange> {
public:
    IBatchRef Queue() const { return mQueue; }
    QDR::InterfaceRef<BatchItem> AddPriorityGroup() { return QueuePriorityItem("urgent.wav"); }
    // A group of one output inserted at the front of the queue.
    void InsertGroupAtTheFront()
    {
        auto group = NewGroup();
        auto item = NewItem(group);
        EXPECT_EQ(item->AssignExporterModule(mWave, true), 0);
        item->SetOutputFileName(U16(mDir.File("front.wav")), true);
        group->Add(item->GetSelf());
        mQueue->InsertAt(group->GetSelf(), 0);
    }
    // A priority output added to the group at `position`.
    QDR::InterfaceRef<BatchItem> AddPriorityOutput(uint64_t position)
    {
        IBatchItemGroupRef group = mQueue->GetBatchItemGr(position);
        auto item = MakeOutput(group, "urgent.wav");
        item->SetPriority(1);
        group->Add(item->GetSelf());
        return item;
    }
    // An ordinary output inserted at the front of the group at `position`.
    void InsertOutputAtTheFront(uint64_t position)
    {
        IBatchItemGroupRef group = mQueue->GetBatchItemGr(position);
        group->InsertAt(0, MakeOutput(group, "spare-front.wav")->GetSelf());
    }

private:
    QDR::InterfaceRef<BatchItem> MakeOutput(const IBatchItemGroupRef& group, const std::string& name)
    {
        QDR::InterfaceRef<BatchItem> item(new BatchItem);
        item->Initialize(group);
        EXPECT_EQ(item->AssignExporterModule(mWave, true), 0);
        item->SetOutputFileName(U16(mDir.File(name)), true);
        return item;
    }
};

TEST_P(StaleQueuePositionTest, PriorityOutputInterruptsTheRunningExport)
{
    auto first = QueueItem("interrupted.wav");
    QueueItem("spare.wav");
    auto later = QueueItem("later.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    ASSERT_EQ(first->GetStatus(), kStatusEncoding);
    const size_t escaped = QDR::UILoop::EscapedExceptionCount();

    auto urgent = GetParam().arrive(*this);
    DeliverUntilParked(first);
    EXPECT_EQ(first->GetStatus(), kStatusPaused);
    EXPECT_TRUE(Impl()->HasPausedEncoder());
    EXPECT_EQ(QDR::UILoop::EscapedExceptionCount(), escaped);

    Release();
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(urgent->GetStatus(), kStatusDone);
    EXPECT_EQ(first->GetStatus(), kStatusDone);
    EXPECT_EQ(later->GetStatus(), kStatusDone);
    EXPECT_EQ(Size(mDir.File("urgent.wav")), 4096u);
    EXPECT_EQ(Size(mDir.File("interrupted.wav")), 4096u); // resumed, not started again
    EXPECT_EQ(QDR::UILoop::EscapedExceptionCount(), escaped);
}

INSTANTIATE_TEST_SUITE_P(Changes, StaleQueuePositionTest,
                         ::testing::Values(
                             // Its insert names position 3, where the spare group is by then.
                             QueueChange{"GroupInsertedBeforeIt",
                                         [](StaleQueuePositionTest& t) {
                                             auto urgent = t.AddPriorityGroup();
                                             t.InsertGroupAtTheFront();
                                             return urgent;
                                         }},
                             // Its insert names position 3, past the end by then.
                             QueueChange{"GroupBeforeItRemoved",
                                         [](StaleQueuePositionTest& t) {
                                             auto urgent = t.AddPriorityGroup();
                                             t.Queue()->RemoveAt(1);
                                             return urgent;
                                         }},
                             // The removal names position 1, where the last group is by then: it
                             // must still be heard when a priority output is added to it.
                             QueueChange{"PriorityOutputAddedAfterAnEarlierGroupLeft",
                                         [](StaleQueuePositionTest& t) {
                                             t.Queue()->RemoveAt(1);
                                             Deliver();
                                             return t.AddPriorityOutput(1);
                                         }},
                             // The output's insert names group 1, where the first group is by
                             // then, and its output 1, which that group does not have.
                             QueueChange{"PriorityOutputAddedThenAGroupInsertedBeforeIt",
                                         [](StaleQueuePositionTest& t) {
                                             auto urgent = t.AddPriorityOutput(1);
                                             t.InsertGroupAtTheFront();
                                             return urgent;
                                         }},
                             // The output's insert names group 2, past the end by then.
                             QueueChange{"PriorityOutputAddedThenAGroupBeforeItRemoved",
                                         [](StaleQueuePositionTest& t) {
                                             auto urgent = t.AddPriorityOutput(2);
                                             t.Queue()->RemoveAt(1);
                                             return urgent;
                                         }},
                             // The output's insert names output 1 of its group, where the
                             // group's ordinary output is by then.
                             QueueChange{"PriorityOutputAddedThenAnOutputInsertedBeforeIt",
                                         [](StaleQueuePositionTest& t) {
                                             auto urgent = t.AddPriorityOutput(1);
                                             t.InsertOutputAtTheFront(1);
                                             return urgent;
                                         }}),
                         [](const ::testing::TestParamInfo<QueueChange>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HeldExportTest, StopWithoutKeepingAbortsTheParkedExportAndItsItemStartsAgain)
{
    auto item = QueueItem("parked.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    auto urgent = QueuePriorityItem("urgent.wav");
    DeliverUntilParked(item); // the priority item stays in its media step
    ASSERT_EQ(item->GetStatus(), kStatusPaused);
    ASSERT_TRUE(Impl()->HasPausedEncoder());
    ASSERT_FALSE(Impl()->HasEncoder());

    Release(); // the parked export goes on to its pause
    EXPECT_EQ(mEncoder->Stop(false), 0);
    Deliver();
    mEncoder->GetProgressCallback()(); // the host's idle call takes the stopped item
    EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kStopped);
    // The parked export was aborted, not left waiting for ever.
    ASSERT_TRUE(WaitFor(mHold + ".ended"));
    std::ifstream ended(mHold + ".ended");
    int answer = 0;
    ended >> answer;
    EXPECT_EQ(answer, 1); // the exporter's answer to an abort
    EXPECT_FALSE(Impl()->HasPausedEncoder());
    EXPECT_FALSE(Impl()->HasEncoder());
    EXPECT_EQ(urgent->GetStatus(), kStatusStopped);
    EXPECT_EQ(item->GetStatus(), kStatusPaused);

    // Picked again without an encoder: its partial output goes and it is
    // encoded whole from the start.
    ASSERT_EQ(mEncoder->Start(), 0);
    EXPECT_TRUE(RunQueue()) << item->GetStatus() << " " << urgent->GetStatus() << " " << mEncoder->GetState();
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_EQ(Size(mDir.File("parked.wav")), 4096u);
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
}

// A stopped output set back to Waiting starts again: what its stopped
// export had begun to write is not taken for an older output in the way.
TEST_F(HeldExportTest, AStoppedOutputSetBackToWaitingEncodesWhole)
{
    auto item = QueueItem("restarted.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    EXPECT_EQ(mEncoder->Stop(false), 0);
    Release();
    ASSERT_TRUE(WaitFor(mHold + ".ended"));
    ASSERT_TRUE(WaitUntil([&] { return !Impl()->HasEncoder(); }));
    ASSERT_EQ(item->GetStatus(), kStatusStopped);

    std::filesystem::remove(mHold + ".ended");
    std::filesystem::remove(mHold + ".waiting");
    item->ResetStatus();
    ASSERT_EQ(item->GetStatus(), kStatusWaiting);
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(item->GetStatus(), kStatusDone) << zereviz::utility::UTF16to8(item->GetLastEvent().description);
    EXPECT_EQ(item->GetOutputFileName(), U16(mDir.File("restarted.wav")));
    EXPECT_EQ(Size(mDir.File("restarted.wav")), 4096u);
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
}

// A priority item paused or stopped during its export no longer keeps the
// queue from starting: Start resumes it, or goes on with the next item.
TEST_F(HeldExportTest, APausedOrStoppedPriorityItemDoesNotBlockStart)
{
    struct Starts : QDR::Listener {
        void HandleMessage(const QDR::Message& m) override
        {
            fresh += NewItemEncodingMessage::Matches(m);
            resumed += PausedItemStartedMessage::Matches(m);
        }
        int fresh = 0, resumed = 0;
    };
    for (const bool stop : {false, true}) {
        Starts starts;
        mEncoder->AddListener(&starts);
        std::ofstream(mHold).put('1');
        auto first = QueueItem(stop ? "first-stop.wav" : "first-pause.wav");
        ASSERT_EQ(mEncoder->Start(), 0);
        ASSERT_TRUE(WaitUntilHeld());
        auto urgent = QueuePriorityItem(stop ? "urgent-stop.wav" : "urgent-pause.wav");
        for (int i = 0; i < 20000 && urgent->GetStatus() != kStatusEncoding; ++i)
            QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        ASSERT_EQ(urgent->GetStatus(), kStatusEncoding); // its export waits on the hold file
        if (stop) {
            EXPECT_EQ(mEncoder->Stop(false), 0);
            EXPECT_EQ(urgent->GetStatus(), kStatusStopped);
        } else {
            EXPECT_EQ(mEncoder->Pause(), 0);
            EXPECT_EQ(urgent->GetStatus(), kStatusPaused);
        }
        Deliver();
        ASSERT_EQ(mEncoder->Start(), 0);
        EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kRunning) << (stop ? "stopped" : "paused");
        Release();
        ASSERT_TRUE(RunQueue()) << first->GetStatus() << " " << urgent->GetStatus();
        EXPECT_EQ(urgent->GetStatus(), stop ? kStatusStopped : kStatusDone);
        EXPECT_EQ(first->GetStatus(), kStatusDone);
        EXPECT_EQ(Size(zereviz::utility::UTF16to8(first->GetOutputFileName())), 4096u);
        EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
        Deliver();
        mEncoder->RemoveListener(&starts);
        if (!stop) {
            // Both exports resumed, neither started again: the parked one was
            // not dropped when the priority item was paused.
            EXPECT_EQ(starts.fresh, 2);
            EXPECT_EQ(starts.resumed, 2);
        }
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
    }
}

TEST_F(HeldExportTest, StopWithoutKeepingDuringThePriorityExportLetsTheParkedItemStartAgain)
{
    auto item = QueueItem("parked.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    auto urgent = QueuePriorityItem("urgent.wav");
    // Encoding is set before the export thread opens its file; a stop before
    // that removes the folder it would open, and it answers "create failed".
    ASSERT_TRUE(WaitUntil([&] { return urgent->GetStatus() == kStatusEncoding && Writing("urgent.wav"); }));
    ASSERT_EQ(item->GetStatus(), kStatusPaused);
    ASSERT_TRUE(Impl()->HasEncoder()); // the priority item's own export

    // Both exports are held: the stop aborts both, and the dropped engine
    // encoder of the priority item never reports its end.
    EXPECT_EQ(mEncoder->Stop(false), 0);
    EXPECT_EQ(urgent->GetStatus(), kStatusStopped);
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
    Release();
    Deliver();
    mEncoder->GetProgressCallback()();
    EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kStopped);
    EXPECT_FALSE(Impl()->HasPausedEncoder());
    EXPECT_FALSE(Impl()->HasEncoder());
    ASSERT_TRUE(WaitFor(mHold + ".ended"));
    std::ifstream ended(mHold + ".ended");
    int answer = 0;
    ended >> answer;
    EXPECT_EQ(answer, 1); // both were aborted

    // The stopped priority item no longer holds the queue back: the callback
    // picked the parked item, which the next Start encodes.
    ASSERT_EQ(mEncoder->GetCurrentItem().Get_NoThrow(), item->GetSelf().Get_NoThrow());
    ASSERT_EQ(mEncoder->Start(), 0);
    EXPECT_TRUE(RunQueue()) << item->GetStatus() << " " << urgent->GetStatus() << " " << mEncoder->GetState();
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_EQ(urgent->GetStatus(), kStatusStopped);
    EXPECT_EQ(Size(mDir.File("parked.wav")), 4096u);
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
}

// A parked export aborted by the stop may end only after its item has
// started again on the same output: its clean-up must not take the new
// export's file.
TEST_F(HeldExportTest, AnAbortedParkedExportEndingLateLeavesTheRestartedOutputAlone)
{
    auto item = QueueItem("restarted-late.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    auto urgent = QueuePriorityItem("urgent-late.wav");
    ASSERT_TRUE(WaitUntil([&] { return urgent->GetStatus() == kStatusEncoding && Writing("urgent-late.wav"); }));
    EXPECT_EQ(mEncoder->Stop(false), 0);
    Deliver();
    // The aborted exports still wait on the hold file. The restarted one
    // waits for the earlier run of its output to end; without that wait it
    // would write its first chunk and be held beside them within a second.
    std::filesystem::remove(mHold + ".waiting");
    ASSERT_EQ(mEncoder->Start(), 0);
    auto next = mEncoder->GetProgressCallback();
    for (int round = 0; round < 500 && !std::filesystem::exists(mHold + ".waiting"); ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
    }
    Release();
    const std::string output = mDir.File("restarted-late.wav");
    ASSERT_TRUE(RunQueue()) << item->GetStatus() << " " << urgent->GetStatus();
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_EQ(Size(output), 4096u);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("urgent-late.wav")));
}

// ---- partial outputs ------------------------------------------------------------------------

// The export writes into the item's partial folder; nothing is under the
// output's name until the item is Done, and the host's hook sees the item
// Done before its file moves into place.
TEST_F(HeldExportTest, AnExportIsWrittenBesideItsOutputAndPutInPlaceWhenDone)
{
    auto item = QueueItem("placed.wav");
    const std::string output = mDir.File("placed.wav");
    const std::string partial =
        zereviz::utility::UTF16to8(PartialOutputs::FolderFor(U16(output), item->GetBatchItemId()));
    std::vector<std::string> atHook;
    PartialOutputs::SetBeforeCommit([&](const IBatchItemRef& done) {
        atHook.push_back(std::to_string(done->GetStatus()) + " " + std::to_string(std::filesystem::exists(output)) +
                         " " + std::to_string(std::filesystem::exists(partial + "/placed.wav")));
        return true;
    });
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_GT(Size(partial + "/placed.wav"), 0u);
    EXPECT_EQ(std::filesystem::path(partial).filename().string().rfind(PartialOutputs::FolderPrefix(), 0), 0u);
    Release();
    ASSERT_TRUE(RunQueue());
    PartialOutputs::SetBeforeCommit({});
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_EQ(Size(output), 4096u);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_EQ(atHook, std::vector<std::string>{"1 0 1"});
    ASSERT_FALSE(item->GetOutputFiles().empty());
    EXPECT_EQ(item->GetOutputFiles().front(), U16(output));
}

// A hook that moves the files itself later: the item is Done with its
// files still in the partial folder, and a commit puts them in place.
TEST_F(BatchEncoderTest, AHookThatMovesTheFilesLaterLeavesThemInThePartialFolder)
{
    auto item = QueueItem("later.wav");
    const std::string output = mDir.File("later.wav");
    const auto partial = PartialOutputs::FolderFor(U16(output), item->GetBatchItemId());
    PartialOutputs::SetBeforeCommit([](const IBatchItemRef&) { return false; });
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(RunQueue());
    PartialOutputs::SetBeforeCommit({});
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(std::filesystem::exists(zereviz::utility::UTF16to8(partial) + "/later.wav"));
    std::string why;
    EXPECT_TRUE(PartialOutputs::Commit(partial, why)) << why;
    EXPECT_GT(std::filesystem::file_size(output), 44u);
    EXPECT_FALSE(std::filesystem::exists(zereviz::utility::UTF16to8(partial)));
}

// A stopped export leaves neither its output nor its partial folder.
TEST_F(HeldExportTest, AStoppedExportLeavesNothing)
{
    auto item = QueueItem("stopped.wav");
    const std::string partial =
        zereviz::utility::UTF16to8(PartialOutputs::FolderFor(U16(mDir.File("stopped.wav")), item->GetBatchItemId()));
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    ASSERT_TRUE(std::filesystem::exists(partial));
    EXPECT_EQ(mEncoder->Stop(true), 0);
    Release();
    ASSERT_TRUE(WaitUntil([&] { return mEncoder->GetState() == BatchEncoder::kStopped; }));
    EXPECT_EQ(item->GetStatus(), kStatusStopped);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("stopped.wav")));
    EXPECT_FALSE(std::filesystem::exists(partial));
}

// A file that appeared under the output's name during the export is not
// replaced: the item fails naming it, and the partial folder goes.
TEST_F(HeldExportTest, AFileThatAppearedUnderTheOutputNameIsKept)
{
    auto item = QueueItem("taken-meanwhile.wav");
    const std::string output = mDir.File("taken-meanwhile.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    std::ofstream(output) << "the user's";
    Release();
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(item->GetStatus(), kStatusFailed);
    const std::string why = zereviz::utility::UTF16to8(item->GetLastEvent().description);
    EXPECT_NE(why.find(output), std::string::npos) << why;
    EXPECT_EQ(why.find(PartialOutputs::FolderPrefix()), std::string::npos) << why;
    std::ifstream kept(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's");
    EXPECT_TRUE(PartialOutputs::FindIn(U16(mDir.Path())).empty());
}

TEST(PartialOutputs, OnlyPartialFoldersOfThisSettingsFolderAreTouched)
{
    const auto dir = std::filesystem::temp_directory_path() / ("partial-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ours = (dir / (PartialOutputs::FolderPrefix() + "item")).string();
    const std::string other = (dir / ".qvt-partial-00000000-item").string();
    const std::string plain = (dir / "plain").string();
    for (const auto& folder : {ours, other, plain}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/a.wav") << "a";
    }
    const auto found = PartialOutputs::FindIn(U16(dir.string()));
    EXPECT_EQ(found, std::vector<zereviz::UTF16String>{U16(ours)});
    for (const auto& folder : {other, plain}) {
        PartialOutputs::Remove(U16(folder));
        EXPECT_TRUE(std::filesystem::exists(folder + "/a.wav")) << folder;
        std::string why;
        EXPECT_FALSE(PartialOutputs::Commit(U16(folder), why)) << folder;
    }
    // A commit moves the files beside the folder, never over one there.
    std::ofstream((dir / "b.wav").string()) << "kept";
    std::ofstream(ours + "/b.wav") << "new";
    std::string why;
    EXPECT_FALSE(PartialOutputs::Commit(U16(ours), why));
    EXPECT_NE(why.find("b.wav"), std::string::npos) << why;
    EXPECT_TRUE(std::filesystem::exists(dir / "a.wav"));
    std::ifstream kept((dir / "b.wav").string());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_EQ(PartialOutputs::FinalPath(U16(ours), U16(ours + "/c.wav")), U16((dir / "c.wav").string()));
    EXPECT_EQ(PartialOutputs::FinalPath(U16(ours), U16(plain + "/c.wav")), U16(plain + "/c.wav"));
    std::filesystem::remove_all(dir);
}

TEST_F(BatchEncoderTest, MissingPowerFunctionsRequestNothing)
{
    struct Case {
        std::initializer_list<std::string> present; // empty with `library` false: no library at all
        bool library;
    };
    const Case cases[] = {
        {{}, false},                                         // this platform: the library is not found
        {{"PowerSetRequest", "PowerClearRequest"}, true},    // no creation
        {{"PowerCreateRequest", "PowerClearRequest"}, true}, // no set
    };
    for (const Case& c : cases) {
        if (c.library)
            PowerRecord::Install(c.present);
        else
            PowerRecord::Remove();
        PowerRecord::Calls().clear();
        PowerHandle handle = nullptr;
        EXPECT_TRUE(SetEncodePowerRequest(true, handle));
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(SetEncodePowerRequest(false, handle));
        EXPECT_TRUE(PowerRecord::Calls().empty()) << PowerRecord::Calls().front();
    }
    // A held handle without the clearing function stays held.
    PowerRecord::Install({"PowerCreateRequest", "PowerSetRequest", "CloseHandle"});
    PowerHandle handle = nullptr;
    EXPECT_TRUE(SetEncodePowerRequest(true, handle));
    EXPECT_TRUE(SetEncodePowerRequest(false, handle));
    EXPECT_EQ(handle, PowerHandle(&PowerRecord::a));
    PowerRecord::Remove();

    // And a queue still runs on a system without them.
    auto item = QueueItem("nopower.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(item->GetStatus(), kStatusDone);
}

TEST_F(BatchEncoderTest, StopCurrentItemOnADoneItemDoesNothing)
{
    auto item = QueueItem("done.wav");
    mEncoder->Start();
    // Until the next-item callback the ended item stays current.
    for (int i = 0; i < 20000 && item->GetStatus() != kStatusDone; ++i)
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
    ASSERT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_EQ(mEncoder->StopCurrentItem(), 0);
    EXPECT_EQ(item->GetStatus(), kStatusDone);
}

// ---- whole runs ---------------------------------------------------------------------------

TEST_F(BatchEncoderTest, RunsAQueueIntoRealFilesWithItsLogLines)
{
    auto first = QueueItem("first.wav");
    auto second = QueueItem("second.wav");
    const int32_t loaned = QVTBatch::testing::ExecutorsOnLoan();
    mEncoder->Start();
    ASSERT_TRUE(RunQueue());
    for (const auto& item : {first, second}) {
        EXPECT_EQ(item->GetStatus(), kStatusDone);
        const auto path = zereviz::utility::UTF16to8(item->GetOutputFileName());
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_GT(std::filesystem::file_size(path), 44u);
        EXPECT_EQ(item->GetOutputFiles().front(), item->GetOutputFileName());
    }
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), loaned);
    const std::string log = ReadUTF16File(mLog->GetLogFilePath());
    size_t successes = 0;
    for (size_t at = log.find("File Successfully Encoded"); at != std::string::npos;
         at = log.find("File Successfully Encoded", at + 1))
        ++successes;
    EXPECT_EQ(successes, 2u) << log;
    for (const char* line : {" - Source File: ", " - Output File: ", " - Preset Used: ", " - Video: ", " - Audio: ",
                             " - Bitrate: ", " - Encoding Time: "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(ReadUTF16File(mLog->GetErrorLogFilePath()).find("Encoding Failed"), std::string::npos);
}

// A media creator on the real source whose makes on other threads than its
// maker's wait until it is let go (the queue asks it on the maker's thread
// too).
class HeldCreator : public RecordingCreator {
public:
    QDR::Result GetMedia(bool flag, BE::Deprecated::IMediaInfoRef& info, Kvx::BinaryData& data,
                         BE::ISequenceRef& sequence) override
    {
        if (std::this_thread::get_id() != maker) {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            returned = true;
        }
        return RecordingCreator::GetMedia(flag, info, data, sequence);
    }
    void LetGo()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool WaitUntilEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return entered; });
    }
    const std::thread::id maker = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false;
    std::atomic<bool> returned{false};
};

// The library waits for a media step still running on its executor (the
// executor itself may have gone back to the pool): the step reads its item
// and the engine, which the library's end takes away.
TEST_F(BatchEncoderTest, WaitingForMediaJobsWaitsForTheStepStillRunning)
{
    QDR::InterfaceRef<HeldCreator> creator(new HeldCreator);
    creator->real = QDR::InterfaceRef<FileMediaCreator>(new FileMediaCreator);
    ASSERT_GE(creator->real->SetSourceFilePath(U16(mWav)), 0);
    auto group = NewGroup(QVTBatch::IMediaCreatorRef(creator.Get()));
    auto item = NewItem(group);
    ASSERT_EQ(item->AssignExporterModule(mWave, true), 0);
    item->SetOutputFileName(U16(mDir.File("held.wav")), true);
    group->Add(item->GetSelf());
    mQueue->Add(group->GetSelf());
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(creator->WaitUntilEntered());
    const pid_t waiter = ::gettid();
    std::thread release([&] {
        EXPECT_TRUE(qvttest::WaitUntilAsleep(waiter)) << "WaitForMediaJobs never waited";
        creator->LetGo();
    });
    QVTBatch::WaitForMediaJobs();
    EXPECT_TRUE(creator->returned);
    release.join();
}

// An output whose group the user removes while its media is made (its row
// still shows it waiting): its work ends without an export or an exception,
// and the queue goes on with the next output.
TEST_F(BatchEncoderTest, OutputRemovedDuringItsMediaStepEndsAndTheQueueGoesOn)
{
    struct Case {
        const char* name;
        // Removed while the step waits in the creator, the group gone with
        // the step; else removed after the step, before its end is handled.
        bool whileMaking;
    };
    for (const Case c : {Case{"removed while made", true}, Case{"removed once made", false}}) {
        SCOPED_TRACE(c.name);
        QDR::InterfaceRef<HeldCreator> creator(new HeldCreator);
        creator->real = QDR::InterfaceRef<FileMediaCreator>(new FileMediaCreator);
        ASSERT_GE(creator->real->SetSourceFilePath(U16(mWav)), 0);
        auto group = NewGroup(QVTBatch::IMediaCreatorRef(creator.Get()));
        auto removed = NewItem(group);
        ASSERT_EQ(removed->AssignExporterModule(mWave, true), 0);
        const std::string removedFile = mDir.File(std::string("removed-") + (c.whileMaking ? "1" : "2") + ".wav");
        removed->SetOutputFileName(U16(removedFile), true);
        group->Add(removed->GetSelf());
        mQueue->Add(group->GetSelf());
        auto next = QueueItem(std::string("next-") + (c.whileMaking ? "1" : "2") + ".wav");
        Deliver();
        const size_t escaped = QDR::UILoop::EscapedExceptionCount();
        if (!c.whileMaking)
            creator->LetGo();

        ASSERT_EQ(mEncoder->Start(), 0);
        if (c.whileMaking) {
            ASSERT_TRUE(creator->WaitUntilEntered());
            ASSERT_GE(mQueue->RemoveAt(0), 0);
            Deliver();
            group = nullptr;
            creator->LetGo();
        }
        QVTBatch::WaitForMediaJobs();
        if (!c.whileMaking) {
            ASSERT_GE(mQueue->RemoveAt(0), 0);
            group = nullptr;
        }
        ASSERT_TRUE(RunQueue());
        EXPECT_EQ(next->GetStatus(), kStatusDone);
        EXPECT_TRUE(std::filesystem::exists(mDir.File(std::string("next-") + (c.whileMaking ? "1" : "2") + ".wav")));
        EXPECT_FALSE(std::filesystem::exists(removedFile));
        EXPECT_FALSE(removed->GetPreparing());
        EXPECT_EQ(QDR::UILoop::EscapedExceptionCount(), escaped);
        EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
    }
}

TEST_F(BatchEncoderTest, FailuresAndTheirTexts)
{
    // A source moved away.
    const std::string moved = mDir.File("moved.wav");
    WriteToneWav(moved, 0.5);
    auto gone = QueueItem("gone.wav", moved);
    std::filesystem::remove(moved);
    // A source emptied after it was queued: damaged, not gone.
    const std::string emptied = mDir.File("emptied.wav");
    WriteToneWav(emptied, 0.5);
    auto damaged = QueueItem("damaged.wav", emptied);
    std::ofstream(emptied, std::ios::trunc).close();
    // One existing output.
    auto one = QueueItem("exists.wav");
    std::ofstream(mDir.File("exists.wav")) << "old";
    // The output is the source itself, with the overwrite flag.
    auto self = QueueItem("tone.wav");
    self->SetOutputFileName(U16(mWav), false);
    self->SetOverwriteExisting(true);
    std::ifstream in(mWav, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    // A good item after them still runs.
    auto good = QueueItem("good.wav");

    mEncoder->Start();
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(gone->GetStatus(), kStatusFailed);
    EXPECT_EQ(gone->GetLastEvent().description, u"Could not read from the source. Please check if it has moved or "
                                                u"been deleted. (" +
                                                    U16(moved) + u")");
    EXPECT_EQ(damaged->GetStatus(), kStatusFailed);
    const std::u16string why = damaged->GetLastEvent().description;
    EXPECT_EQ(why.find(u"moved or been deleted"), std::u16string::npos) << zereviz::utility::UTF16to8(why);
    EXPECT_NE(why.find(u"(" + U16(emptied) + u")"), std::u16string::npos) << zereviz::utility::UTF16to8(why);
    EXPECT_EQ(one->GetStatus(), kStatusFailed) << zereviz::utility::UTF16to8(one->GetOutputFileName());
    EXPECT_EQ(one->GetLastEvent().description,
              u"Encode failed because the file " + U16(mDir.File("exists.wav")) + u" already exists.");
    EXPECT_EQ(self->GetStatus(), kStatusFailed);
    EXPECT_EQ(self->GetLastEvent().description, u"Encode failed because the file " + U16(mWav) + u" already exists.");
    std::ifstream after(mWav, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), before);
    EXPECT_EQ(good->GetStatus(), kStatusDone);
    const std::string errors = ReadUTF16File(mLog->GetErrorLogFilePath());
    EXPECT_NE(errors.find("Encoding Failed"), std::string::npos) << errors;
    EXPECT_NE(errors.find("already exists."), std::string::npos) << errors;
}

// An exporter that writes two files: the item fails with the plural text
// when both exist, with the singular one when one does, and no file is
// touched.
TEST_F(BatchEncoderTest, ExistingOutputsOfAnExporterListingTwoFiles)
{
    struct Case {
        const char* base;
        std::vector<const char*> present;
        std::string expected; // after the folder
    };
    const Case cases[] = {
        {"pair", {"pair.wav", "pair.cue"}, "files @/pair.wav, @/pair.cue already exist."},
        {"half", {"half.cue"}, "file @/half.cue already exists."},
    };
    setenv("FAKEEXPORTER_OUTPUTS", "x.wav;x.cue", 1);
    std::vector<QDR::InterfaceRef<BatchItem>> items;
    for (const Case& c : cases) {
        items.push_back(QueueItem(std::string(c.base) + ".wav"));
        for (const char* file : c.present)
            std::ofstream(mDir.File(file)) << "old " << file;
    }
    mEncoder->Start();
    const bool ran = RunQueue();
    unsetenv("FAKEEXPORTER_OUTPUTS");
    ASSERT_TRUE(ran);
    const std::string errors = ReadUTF16File(mLog->GetErrorLogFilePath());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string expected = "Encode failed because the " + c.expected;
        for (size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
            expected.replace(at, 2, mDir.File(""));
        EXPECT_EQ(items[i]->GetStatus(), kStatusFailed) << c.base;
        EXPECT_EQ(items[i]->GetLastEvent().description, U16(expected)) << c.base;
        EXPECT_NE(errors.find(expected), std::string::npos) << c.base << "\n" << errors;
        for (const char* file : c.present) {
            std::ifstream in(mDir.File(file));
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), std::string("old ") + file);
        }
    }
}

TEST_F(BatchEncoderTest, AnEngineEncoderRefusedByRaisingFailsTheItemWithExportFailed)
{
    // The engine raises for an item without an exporter module.
    auto bare = QueueItem("bare.wav");
    EXPECT_THROW(bare->AssignExporterModule({}, false), QDR::NullInterfaceException);
    ASSERT_FALSE(bare->GetExporterModule());
    auto good = QueueItem("after.wav");

    mEncoder->Start();
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(bare->GetStatus(), kStatusFailed);
    EXPECT_NE(bare->GetLastEvent().description.find(u"Could not load components for the selected format."),
              std::u16string::npos)
        << zereviz::utility::UTF16to8(bare->GetLastEvent().description);
    EXPECT_EQ(good->GetStatus(), kStatusDone);
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
}

TEST_F(BatchEncoderTest, ExistingOutputsWithTheOverwriteFlagAreReplaced)
{
    auto item = QueueItem("over.wav");
    std::ofstream(mDir.File("over.wav")) << "old";
    item->SetOverwriteExisting(true);
    mEncoder->Start();
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_GT(std::filesystem::file_size(mDir.File("over.wav")), 44u);
}

TEST_F(BatchEncoderTest, IncrementOutputFilePathTakesTheNextName)
{
    auto item = QueueItem("taken.wav");
    std::ofstream(mDir.File("taken.wav")) << "old";
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", true);
    mEncoder->Start();
    ASSERT_TRUE(RunQueue());
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", false);
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_EQ(item->GetOutputFileName(), U16(mDir.File("taken_1.wav")));
    EXPECT_GT(std::filesystem::file_size(mDir.File("taken_1.wav")), 44u);
    std::ifstream old(mDir.File("taken.wav"));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old)), {}), "old");
}

TEST_F(BatchEncoderTest, PauseAfterAFailedItemLeavesItFailed)
{
    auto failed = QueueItem("fails.wav");
    std::ofstream(mDir.File("fails.wav")) << "old";
    auto next = QueueItem("after.wav");
    mEncoder->Start();
    // Deliver until the failed item has completed, but do not run the
    // next-item callback.
    for (int i = 0; i < 20000 && failed->GetStatus() != kStatusFailed; ++i)
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
    ASSERT_EQ(failed->GetStatus(), kStatusFailed);
    mEncoder->Pause();
    EXPECT_EQ(failed->GetStatus(), kStatusFailed);
    EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kPaused);
    mEncoder->Start();
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(failed->GetStatus(), kStatusFailed);
    EXPECT_EQ(next->GetStatus(), kStatusDone);
}

TEST_F(BatchEncoderTest, PauseDuringTheMediaStepPutsTheItemBackToWaiting)
{
    auto item = QueueItem("again.wav");
    mEncoder->Start();
    mEncoder->Pause(); // the media job is queued, its message not yet handled
    EXPECT_EQ(item->GetStatus(), kStatusWaiting);
    for (int i = 0; i < 50; ++i)
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
    EXPECT_EQ(item->GetStatus(), kStatusWaiting); // the job's message was ignored
    mEncoder->Start();
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(item->GetStatus(), kStatusDone);
}

TEST_F(BatchEncoderTest, PreparationProgressOnlyWhilePreparing)
{
    struct Progress : QDR::Listener {
        void HandleMessage(const QDR::Message& m) override
        {
            if (OperationProgressMessage::Matches(m)) {
                const auto& p = static_cast<const OperationProgressMessage&>(m);
                seen.push_back({zereviz::utility::UTF16to8(p.GetText()), p.GetProgress(), p.GetFlag()});
            }
        }
        struct Seen {
            std::string text;
            float progress;
            bool flag;
        };
        std::vector<Seen> seen;
    } progress;
    const QDR::StationID conformed(Zq::kConformedAudioStation);
    QDR::StationRegistry::RegisterStation(conformed);
    mEncoder->AddListener(&progress);
    auto item = QueueItem("prepared.wav");

    // Stopped: nothing.
    QDR::StationUtils::BroadcastMessage(conformed, Zq::IndexingProgress(u"/src.wav", 0.5f));
    // Running, the item still preparing: posted with its file, -1 without the flag.
    mEncoder->Start();
    QDR::StationUtils::BroadcastMessage(conformed, Zq::IndexingProgress(u"/src.wav", 0.25f));
    QDR::StationUtils::BroadcastMessage(conformed, Zq::AudioPeakGenerationProgress(u"/src.wav", -1.0f));
    // An empty event buffer changes nothing.
    QDR::StationUtils::BroadcastMessage(Zq::SDKErrors::GetSDKEventStationID(), Zq::SDKErrors::SDKEventBufferChanged());
    Deliver();
    Deliver();
    ASSERT_EQ(progress.seen.size(), 2u);
    EXPECT_EQ(progress.seen[0].text, "Indexing /src.wav");
    EXPECT_FLOAT_EQ(progress.seen[0].progress, 0.25f);
    EXPECT_TRUE(progress.seen[0].flag);
    EXPECT_EQ(progress.seen[1].text, "Generating peak file /src.wav");
    EXPECT_FALSE(progress.seen[1].flag);
    EXPECT_EQ(mEncoder->GetLastEvent(), Zq::SDKErrors::Event{});

    // Paused: nothing.
    mEncoder->Pause();
    QDR::StationUtils::BroadcastMessage(conformed, Zq::AudioConformationProgress(u"/src.wav", 0.5f));
    Deliver();
    Deliver();
    EXPECT_EQ(progress.seen.size(), 2u);
    mEncoder->Start();
    ASSERT_TRUE(RunQueue());
    mEncoder->RemoveListener(&progress);
    QDR::StationRegistry::DisposeStation(conformed);
}

// A message of the result lines, framed by its two lines of "-".
std::string Framed(const std::string& message)
{
    const std::string rule(message.size(), '-');
    return "\r\n" + rule + "\r\n" + message + "\r\n" + rule;
}

TEST_F(HeldExportTest, StopKeepingTheEncodersStaysStoppingUntilTheExportCompletes)
{
    auto item = QueueItem("stopped.wav");
    auto next = QueueItem("untouched.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(WaitUntilHeld());
    Deliver();
    mRecorder.states.clear();

    EXPECT_EQ(mEncoder->Stop(true), 0);
    EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kStopping);
    EXPECT_EQ(item->GetStatus(), kStatusStopped);
    EXPECT_TRUE(Impl()->HasEncoder());
    Deliver();
    EXPECT_TRUE(mRecorder.states.empty());
    EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kStopping); // until the export completes

    // The export goes on to see its abort; its completion ends the stop.
    Release();
    for (int i = 0; i < 20000 && mEncoder->GetState() != BatchEncoder::kStopped; ++i)
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
    EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kStopped);
    Deliver();
    EXPECT_EQ(mRecorder.states, (std::vector<int32_t>{0}));
    EXPECT_EQ(item->GetStatus(), kStatusStopped);
    mEncoder->GetProgressCallback()();
    EXPECT_EQ(next->GetStatus(), kStatusWaiting); // stopped: nothing more starts
    EXPECT_FALSE(Impl()->HasEncoder());
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);

    // Both logs: the time line, the stamped failure and the framed
    // interruption; the error log also has the summary.
    const std::string interrupted = Framed("The Operation was interrupted by user");
    const std::string log = ReadUTF16File(mLog->GetLogFilePath());
    const std::string errors = ReadUTF16File(mLog->GetErrorLogFilePath());
    for (const std::string* text : {&log, &errors}) {
        EXPECT_NE(text->find(" - Encoding Time: "), std::string::npos) << *text;
        EXPECT_NE(text->find(" : Encoding Failed"), std::string::npos) << *text;
        EXPECT_NE(text->find(interrupted), std::string::npos) << *text;
    }
    EXPECT_NE(errors.find(" - Output File: " + mDir.File("stopped.wav")), std::string::npos) << errors;
    EXPECT_EQ(log.find("File Successfully Encoded"), std::string::npos) << log;
    EXPECT_EQ(log.find("untouched.wav"), std::string::npos) << log;
}

// Exports that fail at their end: the event, the status and the log lines.
TEST_F(BatchEncoderTest, FailedExportsAndTheirLogLines)
{
    zereviz::UTF16String diskText;
    TranscodeCore::ExportResultToErrorString(int32_t(0xA007020D), diskText);
    ASSERT_FALSE(diskText.empty());
    struct Case {
        const char* name;
        const char* result;        // the exporter's answer
        const char16_t* before;    // an error the engine buffered before the export, or none
        Zq::SDKErrors::Event kept; // the item's event before the run (a restored queue keeps one)
        Zq::SDKErrors::Event event;
        std::string logged;
    };
    const std::string disk = zereviz::utility::UTF16to8(diskText);
    Zq::SDKErrors::Event previous;
    // In order: the event buffer only grows.
    const Case cases[] = {
        {"a failed export: Export Error with the result's text",
         "11",
         nullptr,
         {},
         {3, u"Export Error", diskText, false},
         disk},
        {"an engine error without a buffered event keeps the item's; its title is logged",
         "20",
         nullptr,
         {3, u"Only a title", u"", false},
         {3, u"Only a title", u"", false},
         "Only a title"},
        {"an engine error with a buffered event: that event",
         "20",
         u"codec said no",
         {},
         {3, u"", u"codec said no", false},
         "codec said no"},
        {"an engine error without a buffered event after another export's keeps the item's",
         "20",
         nullptr,
         {3, u"Only a title", u"", false},
         {3, u"Only a title", u"", false},
         "Only a title"},
    };
    int round = 0;
    for (const Case& c : cases) {
        mLog->ClearLog();
        mLog->ClearErrorLog();
        if (c.before)
            Zq::SDKErrors::SetSDKErrorString(c.before);
        setenv("FAKEEXPORTER_RESULT", c.result, 1);
        auto item = QueueItem("failed" + std::to_string(++round) + ".wav");
        item->SetLastEvent(c.kept);
        ASSERT_EQ(mEncoder->Start(), 0);
        ASSERT_TRUE(RunQueue()) << c.name;
        unsetenv("FAKEEXPORTER_RESULT");
        EXPECT_EQ(item->GetStatus(), kStatusFailed) << c.name;
        EXPECT_EQ(item->GetLastEvent(), c.event)
            << c.name << ": " << zereviz::utility::UTF16to8(item->GetLastEvent().description);
        // The encoder's own event changes only with an event of this export.
        EXPECT_EQ(mEncoder->GetLastEvent(), c.kept == Zq::SDKErrors::Event{} ? c.event : previous) << c.name;
        previous = mEncoder->GetLastEvent();
        const std::string log = ReadUTF16File(mLog->GetLogFilePath());
        const std::string errors = ReadUTF16File(mLog->GetErrorLogFilePath());
        for (const std::string* text : {&log, &errors}) {
            EXPECT_NE(text->find(" : Encoding Failed" + Framed(c.logged)), std::string::npos) << c.name << "\n"
                                                                                              << *text;
            EXPECT_NE(text->find(" - Encoding Time: "), std::string::npos) << c.name;
        }
        for (const char* line : {" - Source File: ", " - Output File: ", " - Preset Used: ", " - Audio: "})
            EXPECT_NE(errors.find(line), std::string::npos) << c.name << " " << line;
        EXPECT_EQ(log.find("File Successfully Encoded"), std::string::npos) << c.name;
        EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0) << c.name;
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
    }
}

// Media-link progress reaches the queue view only for the current item's
// source, and a repeat of the same value is dropped.
TEST_F(BatchEncoderTest, MediaLinkProgressForTheCurrentSource)
{
    struct Progress : QDR::Listener {
        void HandleMessage(const QDR::Message& m) override
        {
            if (OperationProgressMessage::Matches(m)) {
                const auto& p = static_cast<const OperationProgressMessage&>(m);
                seen.push_back(zereviz::utility::UTF16to8(p.GetText()) + " " + std::to_string(p.GetProgress()));
            }
        }
        std::vector<std::string> seen;
    } progress;
    mEncoder->AddListener(&progress);
    const QDR::StationID station = HotlinkRunMedia::GetProgressStation();
    const auto id = zereviz::utility::Guid::CreateUnique();
    const std::string key = "$$$/QVT/Test/LinkProgress=Linking @0 of @1";
    const auto send = [&](const std::string& path, float value) {
        QDR::StationUtils::BroadcastMessage(
            station, HotlinkRunMedia::HotlinkRunProgress(key, {u"one", u"two"}, U16(path), id, value));
        Deliver();
        Deliver();
    };
    auto item = QueueItem("linked.wav");
    send(mWav, 0.3f); // stopped: nothing
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(mEncoder->GetCurrentItem());
    send(mDir.File("other.wav"), 0.4f); // another source
    send(mWav, 0.5f);
    send(mWav, 0.5f);  // a repeat
    send(mWav, 0.45f); // a step back
    send(mWav, 0.7f);
    EXPECT_EQ(progress.seen, (std::vector<std::string>{"Linking one of two " + std::to_string(0.5f),
                                                       "Linking one of two " + std::to_string(0.7f)}));
    ASSERT_TRUE(RunQueue());
    mEncoder->RemoveListener(&progress);
}

// A priority item added to a stopped queue runs at once; the queue then
// starts as usual. Its log lines are written only when its set-up fails.
TEST_F(BatchEncoderTest, PriorityItemsOnAStoppedQueueAndTheirLogLines)
{
    auto waiting = QueueItem("waiting.wav");
    std::ofstream(mDir.File("taken.wav")) << "old";
    struct Case {
        const char* name;
        const char* output;
        const char* result; // the exporter's answer
        int32_t status;
        bool logged;
    };
    const Case cases[] = {
        {"an export", "urgent.wav", "0", kStatusDone, false},
        {"a failed export", "broken.wav", "11", kStatusFailed, false},
        {"a failed set-up", "taken.wav", "0", kStatusFailed, true},
    };
    auto next = mEncoder->GetProgressCallback();
    for (const Case& c : cases) {
        mLog->ClearLog();
        mLog->ClearErrorLog();
        setenv("FAKEEXPORTER_RESULT", c.result, 1);
        auto urgent = QueuePriorityItem(c.output);
        Deliver();
        for (int i = 0; i < 20000 && (urgent->GetStatus() == kStatusWaiting || urgent->GetStatus() == kStatusEncoding);
             ++i)
            QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        unsetenv("FAKEEXPORTER_RESULT");
        EXPECT_EQ(urgent->GetStatus(), c.status) << c.name;
        next(); // the host's idle call takes the ended item
        EXPECT_EQ(mEncoder->GetState(), BatchEncoder::kStopped) << c.name;
        EXPECT_EQ(waiting->GetStatus(), kStatusWaiting) << c.name; // the queue itself stays stopped
        const std::string log = ReadUTF16File(mLog->GetLogFilePath());
        const std::string errors = ReadUTF16File(mLog->GetErrorLogFilePath());
        EXPECT_EQ(log.find(c.output), std::string::npos) << c.name << "\n" << log;
        EXPECT_EQ(log.find("Encoding"), std::string::npos) << c.name << "\n" << log;
        if (c.logged) {
            EXPECT_NE(errors.find(" - Output File: " + mDir.File(c.output)), std::string::npos) << c.name;
            EXPECT_NE(errors.find(" : Encoding Failed" +
                                  Framed("Encode failed because the file " + mDir.File(c.output) + " already exists.")),
                      std::string::npos)
                << c.name << "\n"
                << errors;
        } else {
            EXPECT_EQ(errors.find(c.output), std::string::npos) << c.name << "\n" << errors;
            EXPECT_EQ(errors.find("Encoding"), std::string::npos) << c.name << "\n" << errors;
        }
    }
    EXPECT_EQ(std::filesystem::file_size(mDir.File("urgent.wav")), 4096u);
    // Not held up by the priority items: Start runs the queue.
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(waiting->GetStatus(), kStatusDone);
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
}

// ---- items of other sources and exporters ----------------------------------------------

// The test importer's clips and the fake exporter's stills.
class ClipSourceTest : public BatchEncoderTest {
protected:
    void SetUp() override
    {
        BatchEncoderTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        mStills = factory->FindExporterModule(Code("STIL"), Code("????"));
        ASSERT_TRUE(mStills);
    }
    void TearDown() override
    {
        mStills = nullptr;
        BatchEncoderTest::TearDown();
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    Zq::IExporterModuleRef mStills;
};

// The check that the format fits, the item's own set-up and its preset
// share one open of the source, as the group's making has one.
TEST_F(ClipSourceTest, MakingAnItemOpensItsSourceOnce)
{
    auto factory = QDR::CreateClassInstanceRef<IBatchFactory>(kBatchFactoryClassID);
    const std::string clip = WriteClip(mDir, "opens.tstclip", "frames=10\nrate=25/1\naudiorate=48000\n");
    const std::string log = mDir.File("selectors.log");
    const auto opensDuring = [&](const std::function<void()>& step) {
        std::filesystem::remove(log);
        ::setenv("TESTIMPORTER_LOG", log.c_str(), 1);
        step();
        ::unsetenv("TESTIMPORTER_LOG");
        std::ifstream in(log);
        size_t opens = 0;
        for (std::string line; std::getline(in, line);)
            opens += line == std::to_string(int(kImportSelOpenFile));
        return opens;
    };
    auto made = BatchItemGroup::Make();
    made->Initialize();
    EXPECT_EQ(opensDuring([&] { ASSERT_GE(made->SetSourceFile(U16(clip)), 0); }), 1u);
    const IBatchItemGroupRef group = made->GetSelf();
    // The format writes only sound, so its check opens the source too.
    ASSERT_TRUE(mWave->DoesAudio() && !mWave->DoesVideo());
    IBatchItemRef item;
    EXPECT_EQ(opensDuring([&] {
                  item = factory->CreateBatchItem(group, mWave, {}, {}, TranscodeCore::SkyloomProject(), 0,
                                                  zereviz::utility::Guid(), {});
              }),
              1u);
    EXPECT_TRUE(item);
}

// The media step waits for pending information and then encodes the
// clip's whole range, not the empty range of information not yet read.
TEST_F(ClipSourceTest, PendingClipIsPolledUntilReadyAndThenEncodes)
{
    setenv("FAKEEXPORTER_AUDIO", "1", 1);
    const std::string clip = WriteClip(mDir, "late.tstclip", "frames=50\nrate=25/1\naudiorate=48000\npending=300\n");
    auto item = QueueItem("late.wav", clip);
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(RunQueue());
    unsetenv("FAKEEXPORTER_AUDIO");
    EXPECT_EQ(item->GetStatus(), kStatusDone) << zereviz::utility::UTF16to8(item->GetLastEvent().description);
    // The export's header: renderer result, render ID, frames per video
    // frame, channels, then the frame count: 2 s at 48 kHz.
    const std::string out = ReadFile(mDir.File("late.wav"));
    ASSERT_GE(out.size(), 24u);
    int64_t frames = 0;
    std::memcpy(&frames, out.data() + 16, sizeof frames);
    EXPECT_EQ(frames, 96000);
    EXPECT_EQ(QVTBatch::testing::ExecutorsOnLoan(), 0);
}

// A source without a metadata packet has no start time code: the output
// starts at 00:00:00:00 and the packet the engine writes holds that value,
// not an empty one. (The fake exporter's file takes no XMP, so the packet is
// read from the engine's trace of what it writes.)
TEST_F(BatchEncoderTest, SourceWithoutTimecodeWritesAZeroStartTimecode)
{
    std::mutex lock;
    std::string written;
    zereviz::debug::SetTraceSink([&](std::string_view line) {
        std::lock_guard<std::mutex> guard(lock);
        if (line.find("XMP to be written:") != std::string_view::npos)
            written = std::string(line);
    });
    zereviz::debug::SetTraceLevel("TranscodeCore", 6);
    auto item = QueueItem("untimed.wav");
    BatchItemInfo info;
    item->GetBatchItemInfo(info);
    ASSERT_EQ(info.mStartTimeCode, qelmediatypes::kTime_Invalid);
    const bool ran = mEncoder->Start() == 0 && RunQueue();
    zereviz::debug::SetTraceLevel("TranscodeCore", 0);
    zereviz::debug::SetTraceSink({});
    ASSERT_TRUE(ran);
    ASSERT_EQ(item->GetStatus(), kStatusDone) << zereviz::utility::UTF16to8(item->GetLastEvent().description);
    std::lock_guard<std::mutex> guard(lock);
    const std::regex start("<xmpDM:startTimecode[^>]*>((?:(?!</xmpDM:startTimecode>)[\\s\\S])*)</xmpDM:startTimecode>");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(written, found, start)) << written;
    const std::string fields = found[1].str();
    // Zero in the packet's own time format (";" for drop-frame).
    EXPECT_TRUE(std::regex_search(fields, std::regex("<xmpDM:timeValue>(00:00:00:00|00;00;00;00)</xmpDM:timeValue>")))
        << fields;
    EXPECT_EQ(fields.find("<xmpDM:timeValue/>"), std::string::npos) << fields;
}

// A range of no length fails at the start of its export; the text goes to
// the error log before the summary and the result lines.
TEST_F(BatchEncoderTest, ZeroDurationFailsWithEncodeDurationNil)
{
    auto item = QueueItem("empty.wav");
    BatchItemInfo info;
    item->GetBatchItemInfo(info);
    info.mWorkAreaType = kWorkAreaCustom;
    info.mCustomStart = info.mCustomEnd = qelmediatypes::TickTime::SecondsToTime(0.5);
    item->SetBatchItemInfo(info);
    auto after = QueueItem("after.wav");
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(RunQueue());
    const std::string text = "Encode failed because the source duration is nil.";
    EXPECT_EQ(item->GetStatus(), kStatusFailed);
    EXPECT_EQ(item->GetLastEvent(), (Zq::SDKErrors::Event{3, u"", U16(text), false}));
    EXPECT_EQ(after->GetStatus(), kStatusDone);
    const std::string errors = ReadUTF16File(mLog->GetErrorLogFilePath());
    const size_t at = errors.find("\r\n\r\n\r\n" + text);
    ASSERT_NE(at, std::string::npos) << errors;
    const size_t summary = errors.find(" - Output File: " + mDir.File("empty.wav"), at);
    ASSERT_NE(summary, std::string::npos) << errors;
    EXPECT_NE(errors.find(" : Encoding Failed" + Framed(text), summary), std::string::npos) << errors;
    // Nothing of it in the encoding log.
    EXPECT_EQ(ReadUTF16File(mLog->GetLogFilePath()).find("empty.wav"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("empty.wav")));
}

// A single-frame exporter on a moving source exports the frame at the
// item's current-time position, not the range's start.
TEST_F(ClipSourceTest, SingleFrameExportStartsAtTheCurrentTime)
{
    const std::string clip = WriteClip(mDir, "moving.tstclip", "frames=50\nrate=25/1\n");
    auto group = BatchItemGroup::Make();
    group->Initialize();
    group->SetSourceFile(U16(clip));
    auto item = NewItem(group);
    ASSERT_EQ(item->AssignExporterModule(mStills, true), 0);
    item->SetOutputFileName(U16(mDir.File("frame.stl")), true);
    BatchItemInfo info;
    item->GetBatchItemInfo(info);
    const qelmediatypes::TickTime at = qelmediatypes::TickTime::SecondsToTime(1.2);
    info.mCurrentTimePosition = at;
    item->SetBatchItemInfo(info);
    group->Add(item->GetSelf());
    mQueue->Add(group->GetSelf());
    ASSERT_EQ(mEncoder->Start(), 0);
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    const auto files = item->GetOutputFiles();
    ASSERT_FALSE(files.empty());
    // The still's file holds the export's start time.
    const std::string written = ReadFile(zereviz::utility::UTF16to8(files.front()));
    ASSERT_EQ(written.size(), 8u);
    int64_t start = -1;
    std::memcpy(&start, written.data(), sizeof start);
    EXPECT_EQ(start, at.GetTicks());
}

// ---- pieces -------------------------------------------------------------------------------

TEST(ProgressDispatchTester, Cases)
{
    const zereviz::utility::Guid none;
    struct Step {
        std::string key;
        double progress;
        bool passed;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"repeat and step back dropped", {{"k", 0.5, true}, {"k", 0.5, false}, {"k", 0.4, false}, {"k", 0.6, true}}},
        {"a restart at or below 0.1 passes", {{"k", 0.9, true}, {"k", 0.05, true}}},
        {"0.1 after 0.1 passes", {{"k", 0.1, true}, {"k", 0.1, true}}},
        {"another key passes", {{"k", 0.5, true}, {"j", 0.5, true}}},
        {"NaN passes and then suppresses nothing", {{"k", nan, true}, {"k", 0.5, true}, {"k", nan, true}}},
    };
    for (const Case& c : cases) {
        QVTBatch::ProgressDispatchTester tester;
        for (const Step& s : c.steps)
            EXPECT_EQ(tester.CanDispatchProgress(s.key, u"/a", none, s.progress), s.passed) << c.name;
    }
    QVTBatch::ProgressDispatchTester tester;
    EXPECT_TRUE(tester.CanDispatchProgress("k", u"/a", none, 0.5));
    EXPECT_TRUE(tester.CanDispatchProgress("k", u"/b", none, 0.5));
    tester.Reset();
    EXPECT_TRUE(tester.CanDispatchProgress("k", u"/b", none, 0.5));
}

TEST(EncodeStopwatch, DisagreeingClocksGiveTheTickCount)
{
    static int64_t counter = 0;
    static uint32_t ticks = 0;
    zereviz::clock::testing::InstallClocks({[](int64_t& out) {
                                                out = counter;
                                                return true;
                                            },
                                            [](int64_t& out) {
                                                out = 1000;
                                                return true;
                                            },
                                            [] { return ticks; }});
    struct Case {
        int64_t counterEnd;
        uint32_t tickStart, tickEnd;
        double expected;
    };
    const Case cases[] = {
        {2000, 0, 2100, 2.0},                  // agree: the counter
        {2000, 0, 2500, 2.0},                  // half a second apart still agrees
        {2000, 0, 5000, 5.0},                  // disagree: the ticks
        {2000, 0xFFFFFF00u, 0x00000700u, 2.0}, // a wrap of the tick count, agreeing
        {9000, 0xFFFFFC18u, 0x000003E8u, 2.0}, // a wrap, disagreeing: 2 s of ticks
    };
    for (const Case& c : cases) {
        QVTBatch::EncodeStopwatch watch;
        counter = 0;
        ticks = c.tickStart;
        watch.Start();
        counter = c.counterEnd;
        ticks = c.tickEnd;
        watch.Stop();
        EXPECT_NEAR(watch.ElapsedSeconds(), c.expected, 1e-9) << c.counterEnd << " " << c.tickEnd;
    }
    // Without a counter the tick count is the time.
    zereviz::clock::testing::InstallClocks({[](int64_t& out) {
                                                out = counter;
                                                return true;
                                            },
                                            [](int64_t&) { return false; }, [] { return ticks; }});
    QVTBatch::EncodeStopwatch watch;
    counter = 0;
    ticks = 100;
    watch.Start();
    counter = 3000;
    ticks = 3100;
    watch.Stop();
    EXPECT_NEAR(watch.ElapsedSeconds(), 3.0, 1e-9);
    zereviz::clock::testing::InstallClocks({});
}

// ---- factory ------------------------------------------------------------------------------

// A refused file reads nothing and says why, so the host neither runs nor
// saves an empty queue over it; a good file's outcome is 0.
TEST_F(BatchEncoderTest, FactoryTellsWhyAQueueFileWasNotRead)
{
    QueueItem("saved.wav");
    const std::string good = mDir.File("good.xml");
    ASSERT_GE(mQueue->Save(U16(good)), 0);
    mQueue->RemoveAt(0);
    std::ifstream in(good, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string rooted = text;
    for (size_t at = 0; (at = rooted.find("PropertyTree", at)) != std::string::npos; at += 9)
        rooted.replace(at, 12, "QueueTree");
    // A flag stored as a number: the reader's type check throws deep inside
    // an item's exporter settings.
    std::string mistyped = text;
    const std::string flag = "key=\"ParamIsPassword\" type=\"12\"";
    const size_t flagAt = mistyped.find(flag);
    ASSERT_NE(flagAt, std::string::npos);
    mistyped.replace(flagAt, flag.size(), "key=\"ParamIsPassword\" type=\"11\"");
    struct Case {
        const char* name;
        std::string bytes;
        QDR::Result result;
        const char16_t* reason;
    } cases[] = {
        {"good", text, 0, u""},
        {"truncated", text.substr(0, text.size() / 2), BE::kResultXMLMalformed, u"not well-formed XML, or truncated"},
        {"wrong root", rooted, BE::kResultXMLNotPropertyTree, u"XML, but not a property file of this system"},
        {"empty", "", BE::kResultXMLMalformed, u"not well-formed XML, or truncated"},
        {"not XML", "groups: 1\n", BE::kResultXMLMalformed, u"not well-formed XML, or truncated"},
        {"another kind", "<?xml version=\"1.0\"?><PropertyTree formatVersion=\"1\"/>", BE::kResultXMLNotPropertyTree,
         u"not a queue file of this version"},
        {"a value of the wrong kind", mistyped, BE::kResultXMLNotPropertyTree,
         u"a damaged queue file: The value under \"ParamIsPassword\" has type 11, not 12."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = mDir.File("case.xml");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        auto factory = QDR::CreateClassInstanceRef<IBatchFactory>(kBatchFactoryClassID);
        auto* impl = dynamic_cast<BatchFactory*>(factory.Get());
        ASSERT_TRUE(impl);
        auto queue = factory->LoadBatch(U16(file));
        EXPECT_EQ(impl->GetLoadResult(), c.result);
        EXPECT_EQ(impl->GetLoadFailure(), c.reason);
        EXPECT_EQ(queue->GetBatchItemGrCount(), c.result < 0 ? 0u : 1u);
        while (queue->GetBatchItemGrCount() > 0)
            queue->RemoveAt(0);
        factory = nullptr;
    }
}

// A queue restored after the window was made reaches it as groups added:
// one insert message per restored group, in queue order.
TEST_F(BatchEncoderTest, LoadBatchAnnouncesTheGroupsItRestores)
{
    QueueItem("first.wav");
    QueueItem("second.wav");
    const std::string file = mDir.File("restored.xml");
    ASSERT_GE(mQueue->Save(U16(file)), 0);
    while (mQueue->GetBatchItemGrCount() > 0)
        mQueue->RemoveAt(0);
    Deliver();
    batchtest::Recorder recorder;
    mQueue->AddListener(&recorder);
    auto factory = QDR::CreateClassInstanceRef<IBatchFactory>(kBatchFactoryClassID);
    ASSERT_TRUE(factory);
    ASSERT_EQ(factory->LoadBatch(U16(file))->GetBatchItemGrCount(), 2u);
    Deliver();
    mQueue->RemoveListener(&recorder);
    std::vector<uint64_t> inserted;
    for (const auto& e : recorder.entries)
        if (e.id == InsertBatchItemGrMessage::MessageID())
            inserted.push_back(e.value);
    EXPECT_EQ(inserted, (std::vector<uint64_t>{0, 1}));
}

TEST_F(BatchEncoderTest, FactoryLoadsOnceAndMakesGroupsAndItems)
{
    auto factory = QDR::CreateClassInstanceRef<IBatchFactory>(kBatchFactoryClassID);
    ASSERT_TRUE(factory);
    QueueItem("saved.wav");
    const std::string file = mDir.File("queue.xml");
    ASSERT_GE(mQueue->Save(U16(file)), 0);
    mQueue->RemoveAt(0);
    // An empty path sets the loaded flag: the good file is not read.
    factory->LoadBatch(u"");
    EXPECT_EQ(factory->LoadBatch(U16(file))->GetBatchItemGrCount(), 0u);
    factory = nullptr; // a fresh factory reads once
    factory = QDR::CreateClassInstanceRef<IBatchFactory>(kBatchFactoryClassID);
    auto queue = factory->LoadBatch(U16(file));
    ASSERT_EQ(queue->GetBatchItemGrCount(), 1u);
    EXPECT_EQ(queue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u)->GetOutputFileName(), U16(mDir.File("saved.wav")));
    ASSERT_GE(mQueue->Save(U16(mDir.File("other.xml"))), 0);
    EXPECT_EQ(factory->LoadBatch(U16(mDir.File("other.xml")))->GetBatchItemGrCount(), 1u);

    // Groups: the extension in capitals against the importer's list.
    const std::string upper = mDir.File("TONE.WAV");
    WriteToneWav(upper, 0.2);
    IBatchItemGroupRef group;
    EXPECT_GE(factory->CreateBatchItemGroup(U16(upper), group), 0);
    EXPECT_TRUE(group);
    IBatchItemGroupRef none;
    EXPECT_EQ(factory->CreateBatchItemGroup(U16(mDir.File("x.unknown")), none), int32_t(0xA0070064));
    EXPECT_FALSE(none);

    // Items: the base name follows the chosen output path; a given ID stays.
    auto item = factory->CreateBatchItem(group, mWave, {}, {}, TranscodeCore::SkyloomProject(), 0,
                                         zereviz::utility::Guid(), {});
    ASSERT_TRUE(item);
    const auto out = item->GetOutputFileName();
    EXPECT_EQ(item->GetOutputBaseName() + u"." + zereviz::utility::UTF8to16("wav"), out);
    const auto id = zereviz::utility::Guid::CreateUnique();
    auto withID = factory->CreateBatchItem(group, mWave, U16(mDir.File("given.wav")), {},
                                           TranscodeCore::SkyloomProject(), 0, id, {});
    EXPECT_EQ(withID->GetBatchItemId(), id);
    EXPECT_EQ(withID->GetOutputBaseName(), U16(mDir.File("given")));
}

// Making an item leaves the source as it found it, whether the item is made
// or refused: closed stays closed, open stays open.
TEST_F(BatchEncoderTest, MakingAnItemLeavesTheSourceAsItWas)
{
    auto factory = QDR::CreateClassInstanceRef<IBatchFactory>(kBatchFactoryClassID);
    // A format that writes only pictures, refused for the WAV source.
    class PicturesOnly final : public TestModule {
    public:
        PicturesOnly() : TestModule(Code("PICT"), Code("ONLY")) {}
        bool DoesAudio() override { return false; }
    };
    const Zq::IExporterModuleRef picturesOnly(new PicturesOnly);
    IBatchItemGroupRef group;
    ASSERT_GE(factory->CreateBatchItemGroup(U16(mWav), group), 0);
    void* impl = nullptr;
    ASSERT_EQ(group->GetMediaCreator()->QueryInterface(kIID_FileMediaCreatorImpl, &impl), QDR::kSuccess);
    QDR::InterfaceRef<FileMediaCreator> creator(static_cast<FileMediaCreator*>(static_cast<IMediaCreator*>(impl)));
    creator->Release();
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        if (open) {
            ASSERT_GE(creator->CreateMediaInfo(), 0);
        }
        ASSERT_EQ(creator->HoldsMedia(), open);
        EXPECT_TRUE(factory->CreateBatchItem(group, mWave, {}, {}, TranscodeCore::SkyloomProject(), 0,
                                             zereviz::utility::Guid(), {}));
        EXPECT_EQ(creator->HoldsMedia(), open);
        EXPECT_FALSE(factory->CreateBatchItem(group, picturesOnly, {}, {}, TranscodeCore::SkyloomProject(), 0,
                                              zereviz::utility::Guid(), {}));
        EXPECT_EQ(creator->HoldsMedia(), open);
    }
    creator->ReleaseMedia();
}

} // namespace
} // namespace batchtest
