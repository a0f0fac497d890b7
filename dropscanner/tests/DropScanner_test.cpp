// The watch folder: its messages, settings, list-file element, monitor
// watch, scan timeline on a hand-driven clock, and the move of finished
// sources through a real queue run.
#include "DropScannerTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>

#include "BE/XMLFile.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "batch/HostConfig.h"
#include "dropscanner/DropScanner.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/PresetManager.h"

namespace droptest {
namespace {

namespace fs = std::filesystem;
using QVTBatch::kStatusDone;

// Messages and their order: a change of exporter sends exactly three, the
// preset one first and empty for an exporter without presets; a status
// change carries the position; another folder hears none of it.
TEST_F(DropScannerTest, MessagesOfAFolderReachOnlyItsOwnListeners)
{
    auto first = Watch(mWatched);
    auto second = Watch(mWatched);
    first->SetPosition(3);
    DropRecorder mine, other;
    first->AddListener(&mine);
    second->AddListener(&other);

    ASSERT_EQ(first->SetExporterModule(mMp3), 0);
    ASSERT_EQ(mine.entries.size(), 3u);
    EXPECT_EQ(mine.Ids(), (std::vector<uint32_t>{DS::PresetMessage::MessageID(), DS::FormatNameMessage::MessageID(),
                                                 DS::PresetListUpdateMessage::MessageID()}));
    EXPECT_FALSE(mine.entries[0].preset);
    EXPECT_EQ(mine.entries[0].position, 3u);
    EXPECT_EQ(mine.entries[1].text, mMp3->GetName());
    EXPECT_EQ(first->GetExporterModule(), mMp3);

    mine.entries.clear();
    first->SetStatus(1);
    first->SetPresetName(u"Named");
    ASSERT_EQ(mine.entries.size(), 2u);
    EXPECT_EQ(mine.entries[0].id, DS::DropScannerStatusMessage::MessageID());
    EXPECT_EQ(mine.entries[0].position, 3u);
    EXPECT_EQ(mine.entries[0].value, 1);
    EXPECT_EQ(mine.entries[1].text, u"Named");
    EXPECT_EQ(first->GetPresetName(), u"Named");
    EXPECT_TRUE(other.entries.empty());
    first->RemoveListener(&mine);
    second->RemoveListener(&other);
    first->StopMonitoring();
    second->StopMonitoring();
}

// The project message goes through the UI thread with its flag false, and
// a clone carries the same.
TEST_F(DropScannerTest, ProjectMessageAndItsCloneCarryTheFlagFalse)
{
    auto folder = Watch(mWatched);
    folder->SetPosition(2);
    DropRecorder recorder;
    folder->AddListener(&recorder);
    folder->PostSkyloomProject();
    EXPECT_TRUE(recorder.entries.empty()); // posted, not broadcast
    Deliver();
    ASSERT_EQ(recorder.entries.size(), 1u);
    EXPECT_EQ(recorder.entries[0].position, 2u);
    EXPECT_FALSE(recorder.entries[0].flag);

    DS::SkyloomprojectMessage message(7, 0);
    std::unique_ptr<QDR::Message> clone(message.Clone());
    ASSERT_TRUE(clone && DS::SkyloomprojectMessage::Matches(*clone));
    EXPECT_FALSE(static_cast<DS::SkyloomprojectMessage&>(*clone).GetFlag());
    EXPECT_EQ(static_cast<DS::SkyloomprojectMessage&>(*clone).GetPosition(), 7u);
    // A preset message's clone holds its own reference.
    auto preset = MakePreset(u"held", 1, 2);
    DS::PresetMessage held(0, 0, preset);
    std::unique_ptr<QDR::Message> copy(held.Clone());
    EXPECT_EQ(static_cast<DS::PresetMessage&>(*copy).GetValue(), preset);
    folder->RemoveListener(&recorder);
    folder->StopMonitoring();
}

// QueryInterface answers its four IDs with the right face and refuses others.
TEST_F(DropScannerTest, QueryInterfaceAnswersItsFourIDs)
{
    auto folder = NewFolder();
    ASSERT_TRUE(folder);
    void* serial = static_cast<BE::ISerializeable*>(folder.Get());
    void* face = static_cast<DS::IDropScanner*>(folder.Get());
    const struct {
        QDR::IID iid;
        void* expected;
    } cases[] = {{BE::ISerializeable::kIID, serial},
                 {DS::kIID_DropScannerImpl, serial},
                 {DS::kIID_IDropScanner, face},
                 {QDR::QDRUnknown::kIID, face}};
    for (const auto& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(folder->QueryInterface(c.iid, &out), QDR::kSuccess);
        EXPECT_EQ(out, c.expected);
        static_cast<QDR::QDRUnknown*>(out)->Release();
    }
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(folder->QueryInterface(DS::kIID_IDropScannerManager, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(folder->GetVersion(), 1u);
    EXPECT_EQ(folder->GetClassID(), DS::kDropScannerClassID);
    EXPECT_EQ(std::string(folder->GetClassName().c_str()), "DropScanner");
    ASSERT_EQ(mExecutorNames.size(), 1u);
    EXPECT_EQ(mExecutorNames[0], u"DropScanner Callback Executor");
}

// Without a preset, Initialize takes the first system preset, else the
// first user preset, else none; at most one preset message.
TEST_F(DropScannerTest, InitializeChoosesSystemThenUserPresetElseNone)
{
    const uint32_t kType = 0x54455354;
    auto withSystem = TestModule::Make(0x41000001, kType);
    auto withUser = TestModule::Make(0x41000002, kType);
    auto without = TestModule::Make(0x41000003, kType);
    const std::string system = zereviz::utility::UTF16to8(QVTBatch::GetHostConfig()->GetSystemPresetFolder(withSystem));
    fs::create_directories(system);
    for (const char* name : {"s2", "s1"})
        TranscodeCore::FileBasedPresetHandler::WritePresetToFile(MakePreset(U16(name), 0x41000001, kType),
                                                                 U16(system + "/" + name + ".epr"));
    for (const auto& module : {withSystem, withUser}) {
        auto manager = TranscodeCore::InstantiatePresetManager(module, QVTBatch::GetHostConfig());
        ASSERT_TRUE(manager);
        ASSERT_GE(manager->SaveAsUserPreset(MakePreset(u"u1", module->GetClassID(), kType), u"u1", u"", true), 0);
    }
    const std::u16string firstSystem = QVTBatch::GetSystemPresets(withSystem).front()->GetPresetName();

    const struct {
        Zq::IExporterModuleRef module;
        std::u16string expected; // empty: no preset and no message
    } cases[] = {{withSystem, firstSystem}, {withUser, u"u1"}, {without, u""}};
    for (const auto& c : cases) {
        auto folder = NewFolder();
        // A listener joins before Initialize sends its preset.
        DropRecorder recorder;
        folder->AddListener(&recorder);
        folder->Initialize(U16(mWatched), c.module, {});
        if (c.expected.empty()) {
            EXPECT_FALSE(folder->GetPreset());
            EXPECT_TRUE(recorder.entries.empty());
        } else {
            ASSERT_TRUE(folder->GetPreset());
            EXPECT_EQ(folder->GetPreset()->GetPresetName(), c.expected);
            ASSERT_EQ(recorder.entries.size(), 1u);
            EXPECT_EQ(recorder.entries[0].preset, folder->GetPreset());
        }
        folder->RemoveListener(&recorder);
        folder->StopMonitoring();
    }
}

// The list element: ten keys, project keys empty; an exporter that is not
// installed reads back as none, and writing such a folder raises after
// its name.
TEST_F(DropScannerTest, ListElementRoundTripAndAMissingExporter)
{
    auto folder = Watch(mWatched);
    folder->SetPresetName(u"My preset");
    folder->SetPreset(MakePreset(u"kept", mWave->GetClassID(), mWave->GetFileType()));
    const auto id = zereviz::utility::Guid::CreateUnique();
    folder->SetDropScannerID(id);
    folder->SetPosition(4);

    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    ASSERT_TRUE(writer);
    ASSERT_GE(writer->GetDataWriter()->WriteObject(
                  QDR::ImmutableString::CreateDynamic("Folder"),
                  QDR::InterfaceRef<BE::ISerializeable>(static_cast<BE::ISerializeable*>(folder.Get()))),
              0);
    const std::string text = writer->GetText();
    size_t at = 0;
    for (const char* key : {"DropScannerName", "ExporterClassID", "ExporterFileType", "PresetName", "\"Preset\"",
                            "DropScannerID", "DropScannerPosition", "DropScannerSkyloomProjectID",
                            "DropScannerSkyloomProjectName", "DropScannerSkyloomProjectISOCode"}) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in order\n" << text;
        at = found;
    }

    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    reader->SetAllowedClasses(DS::DropScannerManager::AllowedClasses());
    ASSERT_GE(reader->ReadFromText(text), 0);
    auto back = QDR::QueryInterfaceRef<DS::DropScanner>(
        reader->GetDataReader()->ReadObject(QDR::ImmutableString::CreateDynamic("Folder")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetDropScannerName(), U16(mWatched));
    EXPECT_EQ(back->GetExporterModule(), mWave);
    EXPECT_EQ(back->GetPresetName(), u"My preset");
    ASSERT_TRUE(back->GetPreset());
    EXPECT_EQ(back->GetPreset()->GetPresetName(), u"kept");
    EXPECT_EQ(back->GetDropScannerID(), id);
    EXPECT_EQ(back->GetPosition(), 4u);
    // Restored, not started.
    EXPECT_FALSE(back->IsMonitoring());
    EXPECT_EQ(back->GetScanCount(), 0);

    // The same element naming an exporter nobody installed.
    std::string missing = text;
    const std::string classKey = std::to_string(int32_t(mWave->GetClassID()));
    const size_t classAt = missing.find(classKey, missing.find("ExporterClassID"));
    ASSERT_NE(classAt, std::string::npos) << text;
    missing.replace(classAt, classKey.size(), "12345");
    auto reader2 = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    reader2->SetAllowedClasses(DS::DropScannerManager::AllowedClasses());
    ASSERT_GE(reader2->ReadFromText(missing), 0);
    auto orphan = QDR::QueryInterfaceRef<DS::DropScanner>(
        reader2->GetDataReader()->ReadObject(QDR::ImmutableString::CreateDynamic("Folder")));
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->GetExporterModule());
    auto writer2 = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    auto data = writer2->GetDataWriter();
    EXPECT_THROW(orphan->Write(*data), QDR::NullInterfaceException);
    const std::string partial = writer2->GetText();
    EXPECT_NE(partial.find("DropScannerName"), std::string::npos);
    EXPECT_EQ(partial.find("ExporterClassID"), std::string::npos);
    folder->StopMonitoring();
}

// However often status 0 is set, the folder holds one watch of the
// monitor; 1 then 0 owes one more cycle.
TEST_F(DropScannerTest, StatusSwitchesKeepOneWatchAndOweACycle)
{
    auto folder = Watch(mWatched);
    EXPECT_EQ(folder->GetScanCount(), 1);
    folder->SetStatus(1);
    EXPECT_FALSE(folder->IsMonitoring());
    EXPECT_EQ(folder->GetStatus(), 1);
    folder->SetStatus(0);
    EXPECT_EQ(folder->GetScanCount(), 2);
    folder->SetStatus(0);
    folder->SetStatus(0);
    EXPECT_TRUE(folder->IsMonitoring());
    folder->StopMonitoring();
    // Every watch the folder took was given back.
    EXPECT_EQ(Kvx::DirectoryChangeMonitor::StopMonitoringDirectory(QDR::PathUtils::ToNormalizedPath(U16(mWatched))),
              Kvx::kResultDirectoryNotMonitored);
    // Stopped for good: owed passes do nothing.
    Advance(20000);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
}

// ---- scan timeline ---------------------------------------------------------------------------

struct Step {
    uint64_t at;                                 // clock time of the check, ms
    std::function<void(const std::string&)> act; // done at that time, before the clock moves on
    size_t groups;                               // groups in the queue after the step
    int32_t owed;                                // cycles still owed
};
struct Timeline {
    const char* name;
    std::vector<Step> steps;
};

// Timelines of one notification's cycle on the hand-driven clock.
TEST_F(DropScannerTest, ScanTimelines)
{
    auto drop = [](const char* name, size_t size) {
        return [name, size](const std::string& dir) { WriteBytes(dir + "/" + name, size); };
    };
    auto grow = [](const char* name) {
        return [name](const std::string& dir) { WriteBytes(dir + "/" + name, 100, std::ios::app); };
    };
    auto none = [](const std::string&) {};
    auto wav = [this](const char* name) {
        return [this, name](const std::string& dir) { WriteToneWav(dir + "/" + name, 0.25); };
    };
    const std::vector<Timeline> timelines = {
        {"empty folder pays its cycle off", {{0, none, 0, 1}, {5000, none, 0, 1}, {10000, none, 0, 0}}},
        {"one file copied in one piece",
         {{0, wav("a.wav"), 0, 1}, {5000, none, 0, 1}, {10000, none, 1, 1}, {15000, none, 1, 0}}},
        {"a growing file waits for two equal sizes",
         {{0, wav("a.wav"), 0, 1},
          {5000, grow("a.wav"), 0, 1},
          {10000, none, 0, 1},
          {15000, none, 1, 1},
          {20000, none, 1, 0}}},
        {"two files, one growing, go together",
         {{0, wav("a.wav"), 0, 1},
          {1, wav("b.wav"), 0, 1},
          {5000, grow("b.wav"), 0, 1},
          {10000, none, 0, 1},
          {15000, none, 2, 1},
          {20000, none, 2, 0}}},
        {"a file that cannot become a group is tried at every first pass",
         {{0, drop("notes.txt", 10), 0, 1},
          {5000, none, 0, 1},
          {10000, none, 0, 1},
          {15000, none, 0, 1},
          {20000, none, 0, 1}}},
    };
    for (const Timeline& t : timelines) {
        SCOPED_TRACE(t.name);
        const std::string dir = mDir.File(std::string("t") + std::to_string(&t - timelines.data()));
        fs::create_directories(dir);
        auto folder = Watch(dir);
        const uint64_t start = mClock.Now();
        for (const Step& s : t.steps) {
            Advance(start + s.at - mClock.Now());
            s.act(dir);
            EXPECT_EQ(mQueue->GetBatchItemGrCount(), s.groups) << "at " << s.at;
            EXPECT_EQ(folder->GetScanCount(), s.owed) << "at " << s.at;
        }
        // The output folder exists once the create step has run on a file.
        EXPECT_EQ(fs::exists(dir + "/Output"), t.steps.size() > 3) << dir;
        folder->StopMonitoring();
        mClock.Clear();
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
    }
}

// A file still being written is taken only once a whole settle delay has
// passed without a change: change notices during the delay start no second
// scan that would look again a moment later, and a rewrite that keeps the
// size but moves the time counts as a change.
TEST_F(DropScannerTest, FilesSettleOverAWholeDelay)
{
    struct Write {
        uint64_t at;
        bool sameSize; // rewritten in place (a later time) instead of grown
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        uint64_t notTakenAt, takenAt;
    };
    const Case cases[] = {
        // Scans at 5000 (first look), 10000 (changed), 15000 (settled).
        {"growing, a change notice with every write", {{3000, false}, {7000, false}, {9500, false}}, 12000, 15000},
        {"rewritten in place with the same size", {{7000, true}}, 10000, 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = mDir.File(std::string("settle") + std::to_string(&c - cases));
        fs::create_directories(dir);
        const std::string file = dir + "/a.wav";
        WriteToneWav(file, 0.25);
        auto folder = Watch(dir);
        const uint64_t start = mClock.Now();
        for (const Write& w : c.writes) {
            Advance(start + w.at - mClock.Now());
            if (w.sameSize) {
                WriteToneWav(file, 0.25);
                fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
            } else {
                WriteBytes(file, 100, std::ios::app);
            }
            folder->StartScanning(true); // the folder's change notice
        }
        Advance(start + c.notTakenAt - mClock.Now());
        EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u) << "at " << c.notTakenAt;
        Advance(start + c.takenAt - mClock.Now());
        EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u) << "at " << c.takenAt;
        // Taken once, whatever cycles the notices still owe.
        Advance(60000);
        EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u);
        folder->StopMonitoring();
        mClock.Clear();
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
    }
}

// A queued item of a folder: not editable, priority 0, alone in its group,
// its output inside the Output folder; the folder keeps the group.
TEST_F(DropScannerTest, ItemsOfAFolder)
{
    auto folder = Watch(mWatched);
    WriteToneWav(mWatched + "/a.wav", 0.25);
    WriteToneWav(mWatched + "/b.wav", 0.25);
    Advance(10000);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    ASSERT_EQ(folder->GetBatchItemGroupCount(), 2u);
    const char* names[] = {"a", "b"};
    for (uint32_t g = 0; g < 2; ++g) {
        auto group = mQueue->GetBatchItemGr(uint64_t(g));
        EXPECT_EQ(group, folder->GetBatchItemGroup(g));
        EXPECT_EQ(group->GetSourceName(), U16(mWatched + "/" + names[g] + ".wav"));
        ASSERT_EQ(group->GetBatchItemCount(), 1u);
        auto item = group->GetBatchItem(0u);
        EXPECT_FALSE(item->GetEditable());
        EXPECT_EQ(item->GetPriority(), 0);
        EXPECT_EQ(item->GetExporterModule(), mWave);
        EXPECT_EQ(QDR::PathUtils::GetFullDirectoryPart(item->GetOutputFileName()), U16(mWatched + "/Output/"));
    }
    EXPECT_EQ(folder->GetKnownFiles(),
              (std::vector<std::u16string>{U16(mWatched + "/a.wav"), U16(mWatched + "/b.wav")}));
    // The Output folder is never scanned: the next cycle hands nothing over.
    fs::create_directories(mWatched + "/Output");
    WriteToneWav(mWatched + "/Output/c.wav", 0.25);
    folder->StartScanning(true);
    Advance(30000);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    folder->StopMonitoring();
}

// A file already the source of a queued group is never handed over; a
// pending file deleted before it settles is measured as 0 and handed on.
TEST_F(DropScannerTest, QueuedSourcesAreSkippedAndDeletedPendingFilesSettle)
{
    TraceCapture trace;
    WriteToneWav(mWatched + "/queued.wav", 0.25);
    QVTBatch::IBatchItemGroupRef byHand;
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    ASSERT_GE(factory->CreateBatchItemGroup(U16(mWatched + "/queued.wav"), byHand), 0);
    mQueue->Add(byHand);

    auto folder = Watch(mWatched);
    WriteBytes(mWatched + "/gone.wav", 10);
    Advance(5000); // gone.wav pending
    fs::remove(mWatched + "/gone.wav");
    Advance(5000); // measured 0: changed
    Advance(5000); // 0 again: settled, handed over (and refused: no such file)
    EXPECT_EQ(QueuedSources(), (std::vector<std::u16string>{U16(mWatched + "/queued.wav")}));
    const std::string text = trace.Text();
    EXPECT_NE(text.find("Adding File : " + mWatched + "/gone.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("Creating BatchGroup : " + mWatched + "/gone.wav"), std::string::npos) << text;
    EXPECT_EQ(text.find("Adding File : " + mWatched + "/queued.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("<QVT.DropScanner> <5> DropScannerChanged"), std::string::npos) << text;
    folder->StopMonitoring();
}

// Known files that left the folder leave the known list in one pass.
TEST_F(DropScannerTest, KnownFilesGoneFromTheFolderArePruned)
{
    auto folder = Watch(mWatched);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteToneWav(mWatched + "/" + name, 0.25);
    Advance(15000);
    ASSERT_EQ(folder->GetKnownFiles().size(), 3u);
    fs::remove(mWatched + "/a.wav");
    fs::remove(mWatched + "/b.wav");
    folder->StartScanning(true);
    Advance(5000);
    EXPECT_EQ(folder->GetKnownFiles(), (std::vector<std::u16string>{U16(mWatched + "/c.wav")}));
    folder->StopMonitoring();
}

// ---- finished sources -----------------------------------------------------------------------------

class DropScannerEncodeTest : public DropScannerTest {
protected:
    void SetUp() override
    {
        DropScannerTest::SetUp();
        if (HasFatalFailure())
            return;
        mEncoder = QVTBatch::BatchEncoder::GetInstance();
        mEncoder->SetBatch(mQueue);
    }
    void TearDown() override
    {
        if (mEncoder) {
            mEncoder->Stop(false);
            Deliver();
            mEncoder->GetProgressCallback()();
        }
        Deliver();
        mEncoder = nullptr;
        DropScannerTest::TearDown();
    }
    // Runs the UI loop with the next-item callback until the encoder stops
    // with nothing left to do.
    bool RunQueue() { return batchtest::RunQueueToTheEnd(mEncoder, mQueue); }
    QVTBatch::IBatchEncoderRef mEncoder;
};

// Two files dropped together are both encoded, and each source (with its
// side-car when it has one) ends in Source once its own encode is over.
TEST_F(DropScannerEncodeTest, TwoDroppedFilesAreBothEncodedAndMoved)
{
    TraceCapture trace;
    auto folder = Watch(mWatched);
    WriteToneWav(mWatched + "/a.wav", 0.5);
    WriteToneWav(mWatched + "/b.wav", 0.5);
    std::ofstream(mWatched + "/a.xmp").close(); // an empty side-car
    Advance(10000);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    ASSERT_TRUE(RunQueue());
    for (uint64_t g = 0; g < 2; ++g) {
        auto item = mQueue->GetBatchItemGr(g)->GetBatchItem(0u);
        EXPECT_EQ(item->GetStatus(), kStatusDone) << g;
        EXPECT_TRUE(fs::exists(zereviz::utility::UTF16to8(item->GetOutputFileName())));
    }
    EXPECT_TRUE(fs::exists(mWatched + "/Source/a.wav"));
    EXPECT_TRUE(fs::exists(mWatched + "/Source/a.xmp"));
    EXPECT_TRUE(fs::exists(mWatched + "/Source/b.wav"));
    EXPECT_FALSE(fs::exists(mWatched + "/a.wav"));
    EXPECT_FALSE(fs::exists(mWatched + "/b.wav"));
    EXPECT_TRUE(folder->GetKnownFiles().empty());
    // b has no side-car.
    const std::string text = trace.Text();
    EXPECT_NE(text.find("Moving XMP file to destination failed."), std::string::npos) << text;
    EXPECT_EQ(text.find("Moving source file to destination failed."), std::string::npos) << text;
    folder->StopMonitoring();
}

// A side-car that is not XMP does not stop its source's encode: the source
// is encoded without a start timecode and moved with its side-car.
TEST_F(DropScannerEncodeTest, AnUnreadableSideCarDoesNotStopTheEncode)
{
    auto folder = Watch(mWatched);
    WriteToneWav(mWatched + "/c.wav", 0.5);
    std::ofstream(mWatched + "/c.xmp") << "<x/>";
    Advance(10000);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    ASSERT_TRUE(RunQueue());
    auto item = mQueue->GetBatchItemGr(0)->GetBatchItem(0u);
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    EXPECT_TRUE(fs::exists(zereviz::utility::UTF16to8(item->GetOutputFileName())));
    EXPECT_TRUE(fs::exists(mWatched + "/Source/c.wav"));
    EXPECT_TRUE(fs::exists(mWatched + "/Source/c.xmp"));
    folder->StopMonitoring();
}

// A later completion of an item of the same group moves nothing: its
// source is no longer known.
TEST_F(DropScannerEncodeTest, ASecondItemOfTheGroupMovesNothing)
{
    TraceCapture trace;
    auto folder = Watch(mWatched);
    WriteToneWav(mWatched + "/a.wav", 0.5);
    Advance(10000);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    auto group = mQueue->GetBatchItemGr(uint64_t(0));
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    auto extra =
        factory->CreateBatchItem(group, mWave, U16(mDir.File("extra.wav")), {}, {}, 0, zereviz::utility::Guid(), u"");
    ASSERT_TRUE(extra);
    group->Add(extra);
    ASSERT_TRUE(RunQueue());
    EXPECT_TRUE(fs::exists(mWatched + "/Source/a.wav"));
    // The second completion tried no move (a move of the gone source would fail).
    const std::string text = trace.Text();
    EXPECT_EQ(text.find("Moving source file to destination failed."), std::string::npos) << text;
    folder->StopMonitoring();
}

// A file still waiting at the last quit comes back with the saved queue, not
// through a scan of the restarted folder: the scan leaves it alone (it is in
// the queue), and once it is encoded it is moved all the same, so a later
// start has nothing to encode again. A file the user added from the folder
// by hand (an editable item) stays where it is.
TEST_F(DropScannerEncodeTest, AFileWaitingAtQuitIsEncodedOnceAndMovedAfterTheRestart)
{
    WriteToneWav(mWatched + "/kept.wav", 0.5);
    WriteToneWav(mWatched + "/mine.wav", 0.5);
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    // The restored queue: the folder's own item (not editable) and one of the user's.
    for (const char* name : {"kept", "mine"}) {
        QVTBatch::IBatchItemGroupRef group;
        ASSERT_GE(factory->CreateBatchItemGroup(U16(mWatched + "/" + name + ".wav"), group), 0);
        auto item = factory->CreateBatchItem(group, mWave, U16(mDir.File(std::string(name) + "-out.wav")), {}, {}, 0,
                                             zereviz::utility::Guid(), u"");
        ASSERT_TRUE(item);
        item->SetEditable(std::string(name) == "mine");
        group->Add(item);
        mQueue->Add(group);
    }
    // The restarted folder scans: both files are in the queue already.
    auto folder = Watch(mWatched);
    Advance(10000);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    ASSERT_TRUE(RunQueue());
    for (uint64_t g = 0; g < 2; ++g)
        EXPECT_EQ(mQueue->GetBatchItemGr(g)->GetBatchItem(0u)->GetStatus(), kStatusDone) << g;
    EXPECT_TRUE(fs::exists(mWatched + "/Source/kept.wav"));
    EXPECT_FALSE(fs::exists(mWatched + "/kept.wav"));
    EXPECT_TRUE(fs::exists(mWatched + "/mine.wav"));
    // The next scan finds nothing new to encode.
    folder->StartScanning(true);
    Advance(10000);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    folder->StopMonitoring();
}

// A watch folder that is deleted says so: its state, one message on its
// station and one line in the log for each change, and nothing is added
// from it; back in place, it says so too and is scanned again.
TEST_F(DropScannerTest, AMissingFolderIsToldAndLogged)
{
    auto folder = Watch(mWatched);
    Advance(10000);
    ASSERT_EQ(folder->GetFolderState(), DS::kFolderUsable);
    struct Heard : QDR::Listener {
        std::vector<int32_t> states;
        void HandleMessage(const QDR::Message& m) override
        {
            if (DS::DropScannerFolderMessage::Matches(m))
                states.push_back(static_cast<const DS::DropScannerFolderMessage&>(m).GetState());
        }
    } heard;
    folder->AddListener(&heard);
    TraceCapture trace;
    fs::remove_all(mWatched);
    folder->StartScanning(true);
    Advance(10000);
    EXPECT_EQ(folder->GetFolderState(), DS::kFolderMissing);
    // Another scan of the missing folder tells nothing new.
    folder->StartScanning(true);
    Advance(10000);
    fs::create_directories(mWatched);
    WriteToneWav(mWatched + "/back.wav", 0.5);
    folder->StartScanning(true);
    Advance(20000);
    EXPECT_EQ(folder->GetFolderState(), DS::kFolderUsable);
    EXPECT_EQ(heard.states, (std::vector<int32_t>{DS::kFolderMissing, DS::kFolderUsable}));
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u) << "the folder back in place is scanned again";
    const std::string text = trace.Text();
    EXPECT_NE(text.find("Watch folder " + mWatched + " is missing"), std::string::npos) << text;
    EXPECT_NE(text.find("Watch folder " + mWatched + " is watched again"), std::string::npos) << text;
    folder->RemoveListener(&heard);
    folder->StopMonitoring();
}

// What stands in the way of watching a folder, read without writing in it:
// the folder gone or a file, a folder that cannot be written (not for root,
// who can), a plain file where its Output or Source subfolder goes (which
// stops root too), and the refusal that names the place and the reason.
TEST_F(DropScannerTest, AFolderThatCannotBeWatchedIsNamedWithItsReason)
{
    const std::string base = mWatched.substr(0, mWatched.find_last_not_of('/') + 1) + "-checks";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        int32_t state;
        const char* place;
        int error;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"usable", [](const std::string& f) { fs::create_directories(f + "/Output"); }, DS::kFolderUsable, "", 0, ""},
        {"gone", [](const std::string&) {}, DS::kFolderMissing, "", ENOENT, "it cannot be opened"},
        {"a file", [](const std::string& f) { std::ofstream(f) << "x"; }, DS::kFolderMissing, "", ENOTDIR,
         "it cannot be opened"},
        {"read-only", [](const std::string& f) { fs::create_directories(f), ::chmod(f.c_str(), 0555); },
         DS::kFolderNotWritable, "", EACCES, "its outputs cannot be written in it"},
        {"Output a file",
         [](const std::string& f) { fs::create_directories(f), void(std::ofstream(f + "/Output") << "x"); },
         DS::kFolderNotWritable, "Output/", ENOTDIR, "its subfolder "},
        {"Source a file",
         [](const std::string& f) { fs::create_directories(f), void(std::ofstream(f + "/Source") << "x"); },
         DS::kFolderNotWritable, "Source/", ENOTDIR, "its subfolder "},
        {"Source read-only",
         [](const std::string& f) { fs::create_directories(f + "/Source"), ::chmod((f + "/Source").c_str(), 0555); },
         DS::kFolderNotWritable, "Source/", EACCES, "its subfolder "},
    };
    fs::create_directories(base);
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = base + "/" + std::to_string(n++) + "/";
        const zereviz::UTF16String path = zereviz::utility::UTF8to16(folder);
        c.make(folder.substr(0, folder.size() - 1));
        if (::geteuid() == 0 && c.error == EACCES) {
            // Root writes where the permissions say no.
            std::cout << "passed over as root: " << c.name << "\n";
            continue;
        }
        const DS::WatchFolderCheck check = DS::CheckWatchFolder(path);
        EXPECT_EQ(check.state, c.state) << c.name;
        EXPECT_EQ(check.error, c.error) << c.name;
        if (c.state == DS::kFolderUsable)
            continue;
        EXPECT_EQ(zereviz::utility::UTF16to8(check.place), folder + c.place) << c.name;
        const std::string refusal = zereviz::utility::UTF16to8(DS::WatchFolderRefusal(path, check));
        const std::string expected = "The folder " + folder + " cannot be watched: " + c.refusal +
                                     (*c.place != '\0' ? folder + c.place + " cannot be made or written" : "") + " (" +
                                     std::strerror(c.error) + ").";
        EXPECT_EQ(refusal, expected) << c.name;
    }
    EXPECT_TRUE(
        DS::WatchFolderRefusal(zereviz::utility::UTF8to16(base), DS::CheckWatchFolder(zereviz::utility::UTF8to16(base)))
            .empty());
    for (const auto& e : fs::recursive_directory_iterator(base))
        if (e.is_directory())
            ::chmod(e.path().c_str(), 0755);
    fs::remove_all(base);
}

} // namespace
} // namespace droptest
