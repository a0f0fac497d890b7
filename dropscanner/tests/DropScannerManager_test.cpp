// The watch-folder list: the one manager, inserts and removals with their
// messages, look-ups, the directory-change walk, the module's start-up and
// the list file with its allow-list and safe save.
#include "ExporterPlugin.h"
#include "KillDuringSave.h"
#include "DropScannerTestSupport.h"

#include <atomic>
#include <fstream>
#include <thread>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "BE/XMLFile.h"
#include "appground/LogFile.h"
#include "QDR/Exceptions.h"
#include "plugloader/Plugin.h"
#include "qelcore/SafeSave.h"

namespace droptest {
namespace {

namespace fs = std::filesystem;

class DropScannerManagerTest : public DropScannerTest {
protected:
    void SetUp() override
    {
        DropScannerTest::SetUp();
        if (HasFatalFailure())
            return;
        mManager = NewManager();
        ASSERT_TRUE(mManager);
        mManager->AddListener(&mRecorder);
    }
    void TearDown() override
    {
        if (mManager) {
            mManager->RemoveListener(&mRecorder);
            while (mManager->GetDropScannerCount() > 0 && mManager->GetDropScanner(0))
                mManager->RemoveDropScanner(0);
        }
        mManager = nullptr;
        DropScannerTest::TearDown();
    }
    static DS::IDropScannerManagerRef NewManager()
    {
        return QDR::CreateClassInstanceRef<DS::IDropScannerManager>(DS::kDropScannerManagerClassID);
    }
    std::vector<uint32_t> Positions(uint32_t id) const
    {
        std::vector<uint32_t> out;
        for (const auto& e : mRecorder.entries)
            if (e.id == id)
                out.push_back(e.position);
        return out;
    }
    void Insert(const std::string& path) { ASSERT_EQ(mManager->InsertDropScanner(U16(path), mWave, {}), 0); }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    DS::IDropScannerManagerRef mManager;
    DropRecorder mRecorder;
};

// One manager while references live; a fresh, empty one after the last goes.
TEST_F(DropScannerManagerTest, OneManagerWhileHeldAndAFreshOneAfter)
{
    auto again = NewManager();
    EXPECT_EQ(again.Get(), mManager.Get());
    Insert(mWatched);
    again = nullptr;
    EXPECT_EQ(mManager->GetDropScannerCount(), 1u);
    mManager->RemoveListener(&mRecorder);
    mManager->RemoveDropScanner(0);
    Insert(mWatched);
    mManager = nullptr;
    mManager = NewManager();
    EXPECT_EQ(mManager->GetDropScannerCount(), 0u);

    void* out = nullptr;
    auto* m = mManager.Get();
    for (const QDR::IID& iid : {BE::ISerializeable::kIID, DS::kIID_DropScannerManagerImpl, DS::kIID_IDropScannerManager,
                                QDR::QDRUnknown::kIID}) {
        EXPECT_EQ(m->QueryInterface(iid, &out), QDR::kSuccess);
        static_cast<QDR::QDRUnknown*>(out)->Release();
    }
    EXPECT_EQ(m->QueryInterface(DS::kIID_IDropScanner, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
}

// Inserts broadcast their indexes; a removal renumbers the rest and
// broadcasts the index removed; look-ups by ID.
TEST_F(DropScannerManagerTest, InsertRemoveAndRenumber)
{
    for (int i = 0; i < 3; ++i)
        Insert(mWatched);
    EXPECT_EQ(Positions(DS::InsertDropScanner::MessageID()), (std::vector<uint32_t>{0, 1, 2}));
    std::vector<zereviz::utility::Guid> ids;
    for (uint32_t i = 0; i < 3; ++i) {
        auto folder = mManager->GetDropScanner(i);
        ASSERT_TRUE(folder);
        EXPECT_EQ(static_cast<DS::DropScanner*>(folder.Get())->GetPosition(), i);
        ids.push_back(folder->GetDropScannerID());
        EXPECT_FALSE(ids.back().IsNull());
    }
    EXPECT_NE(ids[0], ids[1]);
    auto last = mManager->GetDropScanner(2);
    EXPECT_EQ(mManager->RemoveDropScanner(1), 0);
    EXPECT_EQ(Positions(DS::RemoveDropScanner::MessageID()), (std::vector<uint32_t>{1}));
    ASSERT_EQ(mManager->GetDropScannerCount(), 2u);
    EXPECT_EQ(mManager->GetDropScanner(1), last);
    // The entry that was last speaks with position 1 now.
    DropRecorder folderRecorder;
    last->AddListener(&folderRecorder);
    last->SetStatus(1);
    ASSERT_EQ(folderRecorder.entries.size(), 1u);
    EXPECT_EQ(folderRecorder.entries[0].position, 1u);
    last->RemoveListener(&folderRecorder);

    EXPECT_EQ(mManager->GetDropScannerByID(ids[2]), last);
    EXPECT_FALSE(mManager->GetDropScannerByID(ids[1]));
    EXPECT_FALSE(mManager->GetDropScannerByID(zereviz::utility::Guid::CreateUnique()));
    mRecorder.entries.clear();
    EXPECT_EQ(mManager->RemoveDropScannerByID(zereviz::utility::Guid::CreateUnique()), 0);
    EXPECT_EQ(mManager->GetDropScannerCount(), 2u);
    EXPECT_TRUE(mRecorder.entries.empty());
    EXPECT_EQ(mManager->RemoveDropScannerByID(ids[0]), 0);
    EXPECT_EQ(mManager->GetDropScanner(0), last);
}

// Indexes at or past the count: empty answers, and a removal that changes
// nothing and says so.
TEST_F(DropScannerManagerTest, IndexesPastTheCount)
{
    Insert(mWatched);
    mRecorder.entries.clear();
    EXPECT_FALSE(mManager->GetDropScanner(1));
    EXPECT_FALSE(mManager->GetDropScanner(~0u));
    EXPECT_FALSE(mManager->GetDropScannerItemGroup(1, 0));
    EXPECT_FALSE(mManager->GetDropScannerItemGroup(0, 0)); // the folder has made no group
    EXPECT_EQ(mManager->RemoveDropScanner(1), DS::kResultDropScannerIndexOutOfRange);
    EXPECT_LT(DS::kResultDropScannerIndexOutOfRange, 0);
    EXPECT_EQ(mManager->GetDropScannerCount(), 1u);
    EXPECT_TRUE(mRecorder.entries.empty());
}

// A change starts every folder on exactly that path, none on a path that
// differs in letter case.
TEST_F(DropScannerManagerTest, DirectoryChangeStartsEveryFolderOnThePath)
{
    const std::string upper = mDir.File("Watched");
    fs::create_directories(upper);
    Insert(mWatched);
    Insert(mWatched);
    Insert(upper);
    auto owed = [this](uint32_t i) {
        return static_cast<DS::DropScanner*>(mManager->GetDropScanner(i).Get())->GetScanCount();
    };
    ASSERT_EQ(owed(0), 1);
    QDR::StationUtils::BroadcastMessage(QDR::kStation_DirectoryChange, Kvx::DirectoryChangedMessage(U16(mWatched)));
    EXPECT_EQ(owed(0), 2);
    EXPECT_EQ(owed(1), 2);
    EXPECT_EQ(owed(2), 1);
    QDR::StationUtils::BroadcastMessage(QDR::kStation_DirectoryChange,
                                        Kvx::DirectoryChangedMessage(U16(mDir.File("WATCHED"))));
    EXPECT_EQ(owed(0), 2);
    EXPECT_EQ(owed(2), 1);
}

// Initialize registers both classes at every call; Terminate leaves them.
TEST_F(DropScannerManagerTest, ModuleRegistersAtEveryCallAndTerminateKeepsThem)
{
    ASSERT_EQ(QDR::ClassFactory::UnregisterQDRClass(DS::kDropScannerClassID), QDR::kSuccess);
    ASSERT_EQ(QDR::ClassFactory::UnregisterQDRClass(DS::kDropScannerManagerClassID), QDR::kSuccess);
    EXPECT_FALSE(QDR::CreateClassInstanceRef(DS::kDropScannerClassID));
    DS::Initialize();
    DS::Terminate();
    EXPECT_TRUE(QDR::CreateClassInstanceRef(DS::kDropScannerClassID));
    EXPECT_EQ(NewManager().Get(), mManager.Get());
}

// The list file: empty lists write no list; a list reads back with every
// key, validates against the schema, and loading twice doubles it without
// insert messages; the first of each duplicate pair is found by ID.
TEST_F(DropScannerManagerTest, ListFileRoundTrip)
{
    const std::string empty = mDir.File("empty.xml");
    ASSERT_EQ(mManager->SaveToFile(U16(empty)), 0);
    EXPECT_EQ(ReadFile(empty).find("DropScanners"), std::string::npos);
    mManager->LoadFromFile(U16(empty));
    EXPECT_EQ(mManager->GetDropScannerCount(), 0u);
    EXPECT_EQ(mManager->SaveToFile(u""), 0);
    mManager->LoadFromFile(U16(mDir.File("missing.xml")));

    Insert(mWatched);
    Insert(mDir.Path());
    auto first = mManager->GetDropScanner(0);
    first->SetPresetName(u"Preset é");
    first->SetPreset(MakePreset(u"stored", mWave->GetClassID(), mWave->GetFileType()));
    const std::string list = mDir.File("list.xml");
    ASSERT_GE(mManager->SaveToFile(U16(list)), 0);
    const std::string text = ReadFile(list);
    EXPECT_NE(text.find("DropScanners"), std::string::npos);
    if (std::string(QVT_XMLLINT).empty())
        FAIL() << "xmllint is missing: install the Debian package libxml2-utils";
    const std::string command =
        std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" + list + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << text;

    const auto ids = std::vector{first->GetDropScannerID(), mManager->GetDropScanner(1)->GetDropScannerID()};
    mRecorder.entries.clear();
    mManager->LoadFromFile(U16(list));
    mManager->LoadFromFile(U16(list));
    EXPECT_TRUE(mRecorder.entries.empty());
    ASSERT_EQ(mManager->GetDropScannerCount(), 6u);
    for (uint32_t i = 2; i < 6; ++i) {
        auto loaded = mManager->GetDropScanner(i);
        ASSERT_TRUE(loaded) << i;
        auto* impl = static_cast<DS::DropScanner*>(loaded.Get());
        EXPECT_EQ(loaded->GetDropScannerID(), ids[i % 2]);
        EXPECT_EQ(impl->GetPosition(), i % 2);
        EXPECT_EQ(loaded->GetDropScannerName(), i % 2 ? U16(mDir.Path()) : U16(mWatched));
        EXPECT_EQ(loaded->GetExporterModule(), mWave);
        EXPECT_FALSE(impl->IsMonitoring());
        EXPECT_EQ(impl->GetScanCount(), 0);
    }
    EXPECT_EQ(mManager->GetDropScanner(2)->GetPresetName(), u"Preset é");
    ASSERT_TRUE(mManager->GetDropScanner(2)->GetPreset());
    EXPECT_EQ(mManager->GetDropScanner(2)->GetPreset()->GetPresetName(), u"stored");
    EXPECT_FALSE(mManager->GetDropScanner(3)->GetPreset()); // the second folder's exporter has no presets
    EXPECT_EQ(mManager->GetDropScannerByID(ids[0]), first);
    // Restored folders that never started are removed all the same.
    EXPECT_EQ(mManager->RemoveDropScanner(5), 0);
    EXPECT_EQ(mManager->RemoveDropScanner(4), 0);
    EXPECT_EQ(mManager->GetDropScannerCount(), 4u);
}

// A list file that names a class outside the allow-list, or is cut short,
// is refused whole and kept aside byte for byte (the list is saved over the
// file at the end), the log naming both files.
TEST_F(DropScannerManagerTest, RefusedListIsKeptAside)
{
    Insert(mWatched);
    const std::string list = mDir.File("list.xml");
    ASSERT_GE(mManager->SaveToFile(U16(list)), 0);
    const std::string saved = ReadFile(list);
    std::string otherClass = saved;
    // The queue's class: registered, but not allowed in a list file.
    const std::string folderClass = zereviz::utility::UTF16to8(DS::kDropScannerClassID.AsString());
    const size_t at = otherClass.find(folderClass);
    ASSERT_NE(at, std::string::npos) << folderClass << "\n" << saved;
    otherClass.replace(at, folderClass.size(), zereviz::utility::UTF16to8(QVTBatch::kBatchClassID.AsString()));
    const std::string cases[] = {otherClass, saved.substr(0, saved.size() / 2)};
    for (const std::string& text : cases) {
        std::ofstream(list, std::ios::binary | std::ios::trunc) << text;
        mManager->LoadFromFile(U16(list));
        EXPECT_EQ(mManager->GetDropScannerCount(), 1u);
        EXPECT_FALSE(std::filesystem::exists(list));
        EXPECT_EQ(ReadFile(list + ".damaged"), text);
        std::filesystem::remove(list + ".damaged");
    }
    std::ifstream in(zereviz::utility::UTF16to8(QVT::foundation::LogFile::GetInstance()->GetErrorLogFilePath()),
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::u16string text16;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text16.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    const std::string log = zereviz::utility::UTF16to8(text16);
    EXPECT_NE(log.find("The file " + list + " could not be restored"), std::string::npos) << log;
    EXPECT_NE(log.find("kept as " + list + ".damaged"), std::string::npos) << log;
}

// A save that fails at the write, the flush or the rename leaves the old
// list byte for byte and answers negative.
TEST_F(DropScannerManagerTest, FailedSaveKeepsTheOldList)
{
    using zereviz::filesupport::testing::SafeSaveStep;
    Insert(mWatched);
    const std::string list = mDir.File("list.xml");
    ASSERT_GE(mManager->SaveToFile(U16(list)), 0);
    const std::string before = ReadFile(list);
    Insert(mDir.Path());
    for (SafeSaveStep step : {SafeSaveStep::Write, SafeSaveStep::Flush, SafeSaveStep::Rename}) {
        SCOPED_TRACE(int(step));
        zereviz::filesupport::testing::ScopedSafeSaveFailure failure(step);
        EXPECT_LT(mManager->SaveToFile(U16(list)), 0);
        EXPECT_EQ(ReadFile(list), before);
    }
    EXPECT_GE(mManager->SaveToFile(U16(list)), 0);
    EXPECT_NE(ReadFile(list), before);
}

// ---- restored folders ---------------------------------------------------------------------------

class DropScannerRestoredTest : public DropScannerManagerTest {
protected:
    void TearDown() override
    {
        if (mEncoder) {
            mEncoder->Stop(false);
            Deliver();
            mEncoder->GetProgressCallback()();
        }
        mEncoder = nullptr;
        DropScannerManagerTest::TearDown();
    }
    bool RunQueue()
    {
        mEncoder = QVTBatch::BatchEncoder::GetInstance();
        mEncoder->SetBatch(mQueue);
        return batchtest::RunQueueToTheEnd(mEncoder, mQueue);
    }
    // Runs the UI loop with the next-item callback until the condition
    // holds (true) or the time is up (false); waits on events, not on a set time.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(180000))
    {
        auto next = mEncoder->GetProgressCallback();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            QDR::UILoop::RunFor(std::chrono::milliseconds(20));
            next();
            if (mEncoder->GetState() == QVTBatch::BatchEncoder::kStopped)
                mEncoder->Start();
            if (done())
                return true;
        }
        return false;
    }
    // WavOut in place of the fake exporters, so the output is a real WAV.
    void UseWavOut()
    {
        mWave = nullptr;
        Zq::ClearExporterModuleList();
        mExporters = Zq::CreateExporterModuleFactory();
        ASSERT_EQ(LoadExporterPlugin(*mExporters, QVT_WAVOUT_PATH), 1);
        auto engine =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        mWave = engine->FindExporterModule(Code("WAVE"), Code("????"));
        ASSERT_TRUE(mWave);
    }
    // The length in seconds sox reads from a WAV (0 when it cannot).
    static double SoxSeconds(const std::string& path)
    {
        FILE* pipe = ::popen(("sox --i -D '" + path + "' 2>/dev/null").c_str(), "r");
        if (!pipe)
            return 0;
        char buffer[64] = {};
        const size_t got = fread(buffer, 1, sizeof buffer - 1, pipe);
        ::pclose(pipe);
        return got ? std::atof(buffer) : 0;
    }
    QVTBatch::IBatchEncoderRef mEncoder;
};

// A folder read back from the list and started with status 0 joins the
// batch encoder, so its finished sources move to Source.
TEST_F(DropScannerRestoredTest, RestoredFolderStartedWithStatusZeroMovesItsSources)
{
    Insert(mWatched);
    const std::string list = mDir.File("list.xml");
    ASSERT_GE(mManager->SaveToFile(U16(list)), 0);
    mManager->RemoveListener(&mRecorder);
    mManager->RemoveDropScanner(0);
    mManager = nullptr;
    mClock.Clear();

    mManager = NewManager();
    mManager->AddListener(&mRecorder);
    mManager->LoadFromFile(U16(list));
    ASSERT_EQ(mManager->GetDropScannerCount(), 1u);
    auto restored = mManager->GetDropScanner(0);
    restored->SetStatus(0);
    WriteToneWav(mWatched + "/late.wav", 0.5);
    Advance(10000);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u)->GetStatus(), QVTBatch::kStatusDone);
    EXPECT_TRUE(fs::exists(mWatched + "/Source/late.wav"));
    EXPECT_FALSE(fs::exists(mWatched + "/late.wav"));
    EXPECT_EQ(mManager->RemoveDropScanner(0), 0);
    EXPECT_EQ(mManager->GetDropScannerCount(), 0u);
}

// The whole path in real time: the directory monitor's change reaches the
// manager, the folder's own executor settles the file and queues it, the
// batch encoder writes the output into Output and the source moves to
// Source. Waits on what happens, never on a set time.
TEST_F(DropScannerRestoredTest, RealMonitorExecutorAndEncoder)
{
    DS::testing::SetExecutorFactory({});
    UseWavOut();
    if (HasFatalFailure())
        return;
    Insert(mWatched);
    mEncoder = QVTBatch::BatchEncoder::GetInstance();
    mEncoder->SetBatch(mQueue);
    mEncoder->Start();
    WriteToneWav(mDir.File("tone2.wav"), 2.0);
    fs::copy_file(mDir.File("tone2.wav"), mWatched + "/drop.wav");
    std::ofstream(mWatched + "/drop.xmp").close();
    auto next = mEncoder->GetProgressCallback();
    QVTBatch::IBatchItemRef item;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(20));
        next();
        if (!item && mQueue->GetBatchItemGrCount() > 0) {
            item = mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u);
            mEncoder->Start();
        }
        if (item && item->GetStatus() == QVTBatch::kStatusDone && fs::exists(mWatched + "/Source/drop.xmp"))
            break;
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetStatus(), QVTBatch::kStatusDone);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    EXPECT_TRUE(fs::exists(mWatched + "/Source/drop.wav"));
    EXPECT_TRUE(fs::exists(mWatched + "/Source/drop.xmp"));
    const std::string output = zereviz::utility::UTF16to8(item->GetOutputFileName());
    EXPECT_EQ(output.rfind(mWatched + "/Output/", 0), 0u) << output;
    ASSERT_TRUE(fs::exists(output)) << output;
    if (std::system("command -v sox > /dev/null 2>&1") != 0)
        FAIL() << "sox is missing: install the Debian package sox";
    const std::string command = "sox --i -D '" + output + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buffer[64] = {};
    const size_t got = fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    ASSERT_GT(got, 0u);
    // Within one output block of the source's two seconds.
    EXPECT_NEAR(std::atof(buffer), 2.0, 0.05) << buffer;

    // The folder deleted and made again: a new file is handled the same way.
    fs::remove_all(mWatched);
    fs::create_directories(mWatched);
    fs::copy_file(mDir.File("tone2.wav"), mWatched + "/again.wav");
    EXPECT_TRUE(RunUntil([this] { return fs::exists(mWatched + "/Source/again.wav"); }))
        << "the file dropped into the folder made again was not handled";

    // Saved, loaded by a fresh manager and started with status 0: one more file.
    const std::string list = mDir.File("realtime.xml");
    ASSERT_GE(mManager->SaveToFile(U16(list)), 0);
    mManager->RemoveListener(&mRecorder);
    mManager->RemoveDropScanner(0);
    mManager = nullptr;
    mManager = NewManager();
    mManager->AddListener(&mRecorder);
    mManager->LoadFromFile(U16(list));
    ASSERT_EQ(mManager->GetDropScannerCount(), 1u);
    mManager->GetDropScanner(0)->SetStatus(0);
    fs::copy_file(mDir.File("tone2.wav"), mWatched + "/restored.wav");
    EXPECT_TRUE(RunUntil([this] { return fs::exists(mWatched + "/Source/restored.wav"); }))
        << "the restored folder did not handle its file";
    EXPECT_TRUE(fs::exists(mWatched + "/Output/restored.wav"));
    mManager->RemoveDropScanner(0);
}

// A file written into the folder slowly, a piece every second for 20 s,
// while a busy process per processor loads the machine: it is queued once,
// only when whole, and its output is as long as the whole source.
TEST_F(DropScannerRestoredTest, SlowlyWrittenFileUnderLoadIsEncodedOnceWhole)
{
    if (std::system("command -v sox > /dev/null 2>&1") != 0)
        FAIL() << "sox is missing: install the Debian package sox";
    DS::testing::SetExecutorFactory({});
    UseWavOut();
    if (HasFatalFailure())
        return;
    Insert(mWatched);
    mEncoder = QVTBatch::BatchEncoder::GetInstance();
    mEncoder->SetBatch(mQueue);
    mEncoder->Start();
    constexpr double kSeconds = 4.0;
    WriteToneWav(mDir.File("slow.wav"), kSeconds);
    std::string whole;
    {
        std::ifstream in(mDir.File("slow.wav"), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 1000u);

    struct Load {
        std::vector<pid_t> children;
        ~Load()
        {
            for (pid_t c : children) {
                ::kill(c, SIGKILL);
                ::waitpid(c, nullptr, 0);
            }
        }
    } load;
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < processors; ++i) {
        const pid_t child = ::fork();
        if (child == 0)
            for (;;)
                asm volatile("" ::: "memory");
        if (child > 0)
            load.children.push_back(child);
    }

    // The header first, as a writer gives it: it already names the whole length.
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::ofstream out(mWatched + "/slow.wav", std::ios::binary);
        constexpr int kPieces = 20;
        const size_t piece = (whole.size() + kPieces - 1) / kPieces;
        for (size_t at = 0; at < whole.size(); at += piece) {
            out.write(whole.data() + at, std::streamsize(std::min(piece, whole.size() - at)));
            out.flush();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        written = true;
    });
    struct Join {
        std::thread& t;
        ~Join() { t.join(); }
    } join{writer};

    QVTBatch::IBatchItemRef item;
    bool queuedEarly = false;
    EXPECT_TRUE(RunUntil([&] {
        if (!item && mQueue->GetBatchItemGrCount() > 0) {
            queuedEarly = !written;
            item = mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u);
        }
        return item && item->GetStatus() == QVTBatch::kStatusDone;
    }));
    EXPECT_FALSE(queuedEarly) << "queued while it was still being written";
    ASSERT_TRUE(item);
    // Another settle delay and more: no second item.
    RunUntil([] { return false; }, std::chrono::milliseconds(2 * DS::DropScanner::kSettleDelayMs));
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    const std::string output = zereviz::utility::UTF16to8(item->GetOutputFileName());
    EXPECT_NEAR(SoxSeconds(output), kSeconds, 0.05) << output;
    mManager->RemoveDropScanner(0);
}

// Killed 200 times while it saves the list of watch folders, the list file
// loads whole as one saved generation, and the next save leaves no
// temporary beside it.
TEST_F(DropScannerManagerTest, KilledSavesLeaveAWholeList)
{
    for (int i = 0; i < 20; ++i)
        Insert(mWatched);
    const uint32_t kept = mManager->GetDropScannerCount();
    const std::string list = mDir.File("killed.xml");
    const auto nameOf = [](int n) { return U16("g" + std::to_string(n)); };
    const qvttest::KilledSaves r = qvttest::KillDuringSaves(
        mDir.Path(), "killed.xml",
        [&](int n) {
            for (uint32_t i = 0; i < kept; ++i)
                mManager->GetDropScanner(i)->SetPresetName(nameOf(n));
            mManager->SaveToFile(U16(list));
        },
        [&] {
            int n = -1;
            try {
                mManager->LoadFromFile(U16(list));
            } catch (const std::exception&) {
            }
            const uint32_t loaded = mManager->GetDropScannerCount() - kept;
            if (loaded == kept) {
                const zereviz::UTF16String name = mManager->GetDropScanner(kept)->GetPresetName();
                n = std::atoi(zereviz::utility::UTF16to8(name).c_str() + 1);
                for (uint32_t i = kept; i < kept + loaded; ++i)
                    if (mManager->GetDropScanner(i)->GetPresetName() != nameOf(n))
                        n = -1;
            }
            while (mManager->GetDropScannerCount() > kept)
                mManager->RemoveDropScanner(kept);
            return n;
        });
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(r.lastGeneration, 200);
}

} // namespace
} // namespace droptest
