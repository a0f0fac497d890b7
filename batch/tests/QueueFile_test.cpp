// The queue file: a queue written and read back whole, what a save leaves
// out, the version and language on reading, what reading drops, and saves
// that fail leaving the earlier file as it was.
#include "KillDuringSave.h"
#include "BatchModelSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <sstream>

#include "BE/XMLFile.h"
#include "QDR/Language.h"
#include "qelcore/SafeSave.h"

namespace batchtest {
namespace {

using namespace QVTBatch;
namespace fs = std::filesystem;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Replaces the one occurrence of `from`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class QueueFileTest : public BatchModelTest {
protected:
    void SetUp() override
    {
        BatchModelTest::SetUp();
        mQueue = Batch::GetInstance();
    }
    void TearDown() override
    {
        Clear();
        mQueue = nullptr;
        QDR::SetLanguageString(u"");
        QVT::foundation::CPreferences::GetInstance().ClearPreferences();
        BatchModelTest::TearDown();
    }
    void Clear()
    {
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
    }
    // Empties the queue and lets it go, so the next one is built fresh.
    void FreshQueue()
    {
        Clear();
        mQueue = nullptr;
        ASSERT_FALSE(QVTBatch::testing::IsQueueBuilt());
        mQueue = Batch::GetInstance();
    }
    // Reads the file into the queue as the factory's load does.
    void Load(const std::string& path)
    {
        auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
        ASSERT_TRUE(reader);
        reader->SetAllowedClasses(Batch::AllowedClasses());
        ASSERT_GE(reader->ReadFromFile(U16(path)), 0);
        QDR::QueryInterfaceRef<Batch>(mQueue)->Read(2, *reader->GetDataReader());
    }
    // A group on the WAV source with `count` items of the WAVE exporter.
    QDR::InterfaceRef<BatchItemGroup> GroupOf(size_t count)
    {
        auto group = NewGroup();
        for (size_t i = 0; i < count; ++i)
            AddItem(group);
        mQueue->Add(group->GetSelf());
        return group;
    }
    std::string Save(const std::string& name)
    {
        std::string path = mDir.File(name);
        EXPECT_GE(mQueue->Save(U16(path)), 0);
        return path;
    }
    IBatchItemRef Item(uint64_t group, uint32_t item) { return mQueue->GetBatchItemGr(group)->GetBatchItem(item); }

    IBatchRef mQueue;
};

// Two groups and three items with settings of their own come back equal in
// every key: the fresh queue's file is byte for byte the first; the file
// passes the schema; a second save is the same and leaves the positions.
TEST_F(QueueFileTest, RoundTripKeepsEveryKey)
{
    auto first = GroupOf(2);
    auto second = GroupOf(1);
    first->SetClientApp(7);
    first->SetXMPData(Kvx::BinaryData(std::vector<uint8_t>{'g', 'x'}));
    auto item = first->GetItems()[1];
    item->SetStatus(kStatusFailed);
    item->SetPriority(2);
    item->SetEditable(false);
    item->SetLastEvent({2, u"title", u"text", true});
    BatchItemInfo info;
    item->GetBatchItemInfo(info);
    info.mWorkAreaType = kWorkAreaCustom;
    info.mCustomStart = qelmediatypes::TickTime::TicksToTime(1000);
    info.mCustomEnd = qelmediatypes::TickTime::TicksToTime(-5);
    info.mCurrentTimePosition = qelmediatypes::TickTime::TicksToTime(77);
    info.mFrameBlending = true;
    info.mAllowCuePointsTransfer = false;
    item->SetBatchItemInfo(info);
    item->SetXMP(Kvx::BinaryData(std::vector<uint8_t>{'<', 'x', '/', '>'}), false);
    item->SetXMPExportOptions(3);
    item->SetTopLevelTemplateFilePath(u"/t/top.xmp");
    item->SetRenderAsPreview(true);
    second->GetItems()[0]->SetOutputBaseName(u"/o/base");

    const std::string path = Save("queue.xml");
    const std::string text = ReadText(path);
    const std::string check =
        std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" + path + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
    EXPECT_EQ(ReadText(Save("again.xml")), text);
    EXPECT_EQ(item->GetIndex(), 1u);

    const auto properties = item->GetInternalXMPProperties();
    const auto firstID = first->GetBatchItemGrId();
    const auto itemID = item->GetBatchItemId();
    FreshQueue();
    Load(path);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItemGrId(), firstID);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItemCount(), 2u);
    IBatchItemRef back = Item(0, 1);
    EXPECT_EQ(back->GetBatchItemId(), itemID);
    EXPECT_EQ(back->GetStatus(), kStatusFailed);
    EXPECT_EQ(back->GetPriority(), 2);
    EXPECT_EQ(back->GetLastEvent(), (Zq::SDKErrors::Event{2, u"title", u"text", true}));
    BatchItemInfo read;
    back->GetBatchItemInfo(read);
    EXPECT_EQ(read.mCustomEnd.GetTicks(), -5);
    EXPECT_EQ(back->GetInternalXMPProperties().mPixelAspectRatio, properties.mPixelAspectRatio);
    EXPECT_EQ(back->GetInternalXMPProperties().mFrameRate, properties.mFrameRate);
    EXPECT_EQ(back->GetInternalXMPProperties().mAudioSampleRate, properties.mAudioSampleRate);
    EXPECT_EQ(back->GetBatchItemGroup()->GetBatchItemGrId(), firstID);
    EXPECT_EQ(ReadText(Save("read.xml")), text);
}

// What a save leaves out, case by case.
TEST_F(QueueFileTest, WhatASaveLeavesOut)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    auto hasGroups = [&](const std::string& path) {
        return ReadText(path).find("key=\"Groups\"") != std::string::npos;
    };

    GroupOf(1)->GetItems()[0]->SetPriority(1);
    EXPECT_FALSE(hasGroups(Save("priority.xml")));
    Clear();

    GroupOf(2);
    for (const auto& item : QDR::QueryInterfaceRef<BatchItemGroup>(mQueue->GetBatchItemGr(uint64_t(0)))->GetItems())
        item->SetStatus(kStatusDone);
    prefs.SetBoolValue("RemoveOnExit", true);
    EXPECT_FALSE(hasGroups(Save("done-removed.xml")));
    prefs.SetBoolValue("RemoveOnExit", false);
    EXPECT_TRUE(hasGroups(Save("done-kept.xml")));
    Clear();

    GroupOf(1)->GetItems()[0]->SetStatus(kStatusEncoding);
    const std::string encoding = Save("encoding.xml");
    Clear();
    Load(encoding);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    EXPECT_EQ(Item(0, 0)->GetStatus(), kStatusSkip);
    Clear();

    // An item without an exporter (a failed SetExporterModule) is left out;
    // the rest of the queue is saved.
    auto group = GroupOf(1);
    group->Add(NewItem(group)->GetSelf());
    const std::string partial = Save("partial.xml");
    Clear();
    Load(partial);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItemCount(), 1u);
}

// "BatchVersion" 1 loads nothing and keeps the queue; a file of another
// language re-applies every preset with force, "Language" 0 none.
TEST_F(QueueFileTest, VersionAndLanguage)
{
    GroupOf(2);
    GroupOf(1);
    QDR::SetLanguageString(u"fr_FR");
    const std::string french = Save("french.xml");
    QDR::SetLanguageString(u"");
    const std::string own = Save("own.xml");

    const std::string v1 = mDir.File("v1.xml");
    WriteText(v1, Replaced(ReadText(own), "key=\"BatchVersion\" type=\"6\">2<", "key=\"BatchVersion\" type=\"6\">1<"));
    Load(v1);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 2u);

    Clear();
    Load(french);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    EXPECT_EQ(QVTBatch::testing::PresetsReappliedByLastRead(), 3u);

    const std::string zero = mDir.File("zero.xml");
    const std::string language = std::to_string(QDR::GetLanguageID());
    std::string edited =
        Replaced(ReadText(own), "key=\"Language\" type=\"6\">" + language + "<", "key=\"Language\" type=\"6\">0<");
    edited = Replaced(edited, "key=\"PresetSummaryAudio\" type=\"11\"><", "key=\"PresetSummaryAudio\" type=\"11\">A<");
    WriteText(zero, edited);
    Clear();
    Load(zero);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    EXPECT_EQ(QVTBatch::testing::PresetsReappliedByLastRead(), 0u);
    // A summary read back is the second text; the first stays empty.
    std::u16string s[6];
    Item(0, 0)->GetSummaries(s[0], s[1], s[2], s[3], s[4], s[5]);
    EXPECT_EQ(s[1], u"");
    EXPECT_EQ(s[4], u"A");
}

// An item whose exporter is not installed is dropped, with its group when
// it was the only item; an element of another class under "Groups" is
// skipped.
TEST_F(QueueFileTest, ReadingDropsWhatCannotBeUsed)
{
    GroupOf(1);
    GroupOf(2);
    const std::string text = ReadText(Save("queue.xml"));
    const std::string wave = "key=\"ExporterFileType\" type=\"5\">" + std::to_string(int32_t(Code("WAVE"))) + "<";
    const std::string gone = "key=\"ExporterFileType\" type=\"5\">1<";
    const std::string missing = mDir.File("missing.xml");
    WriteText(missing, Replaced(Replaced(text, wave, gone), wave, gone));
    Clear();
    Load(missing);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItemCount(), 1u);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetIndex(), 0u);

    const std::string wrong = mDir.File("wrong.xml");
    WriteText(wrong, Replaced(text, "classID=\"{8435BC4A-C307-4991-890B-2ED02F29242F}\" className=\"BatchItemGroup\"",
                              "classID=\"{0D6A1C86-E933-4C35-8295-5EA4E0A9D8D1}\" className=\"FileMediaCreator\""));
    Clear();
    Load(wrong);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItemCount(), 2u);
}

// How many of the process's descriptors are open on the file.
int OpenCount(const std::string& path)
{
    const fs::path target = fs::canonical(path);
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link;
        if (fs::read_symlink(entry.path(), link) == target)
            ++count;
    }
    return count;
}

// A source is open only while one of its items runs: not after it is added,
// not after a restore (whatever its items' statuses), and a row that comes
// back without its source's description has it opened, described and closed.
TEST_F(QueueFileTest, SourcesAreOpenOnlyWhileAnItemRuns)
{
    auto first = GroupOf(1);
    GroupOf(2);
    EXPECT_EQ(OpenCount(mWav), 0) << "added sources are held open";
    std::u16string summary1, summary2;
    first->GetSummaries(summary1, summary2);
    ASSERT_FALSE(summary1.empty() && summary2.empty());

    const std::string text = ReadText(Save("queue.xml"));
    FreshQueue();
    Load(mDir.File("queue.xml"));
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    EXPECT_EQ(OpenCount(mWav), 0) << "restored sources are held open";

    // The saved description is dropped: the restore describes the source.
    std::string bare = text;
    for (const std::string key : {"Summary1", "Summary2"})
        for (size_t at = bare.find("key=\"" + key + "\""); at != std::string::npos;
             at = bare.find("key=\"" + key + "\"", at + 1)) {
            const size_t open = bare.find('>', at) + 1, close = bare.find('<', open);
            bare.erase(open, close - open);
        }
    ASSERT_EQ(bare.find(std::string(">") + zereviz::utility::UTF16to8(summary1) + "<"), std::string::npos);
    WriteText(mDir.File("bare.xml"), bare);
    FreshQueue();
    Load(mDir.File("bare.xml"));
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    std::u16string again1, again2;
    mQueue->GetBatchItemGr(uint64_t(0))->GetSummaries(again1, again2);
    EXPECT_EQ(again1, summary1);
    EXPECT_EQ(again2, summary2);
    EXPECT_EQ(OpenCount(mWav), 0) << "a described source is held open";

    // The encoder's ask opens it; the item's end closes it.
    IBatchItemRef item = Item(0, 0);
    item->SetStatus(kStatusEncoding);
    EXPECT_EQ(OpenCount(mWav), 0);
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
    ASSERT_GE(mQueue->GetBatchItemGr(uint64_t(0))->GetMediaCreator()->GetMedia(true, info, data, sequence), 0);
    info = nullptr;
    sequence = nullptr;
    EXPECT_GE(OpenCount(mWav), 1);
    item->SetStatus(kStatusDone);
    EXPECT_EQ(OpenCount(mWav), 0) << "a source stays open after its item ended";
}

// A folder that cannot be written, a failed write and a failed commit each
// leave the earlier file byte for byte and give a negative result.
TEST_F(QueueFileTest, FailedSavesKeepTheEarlierFile)
{
    GroupOf(1);
    const std::string folder = mDir.File("locked");
    fs::create_directories(folder);
    const std::string path = folder + "/queue.xml";
    ASSERT_GE(mQueue->Save(U16(path)), 0);
    const std::string before = ReadText(path);
    GroupOf(1); // the next save would differ
    using zereviz::filesupport::testing::SafeSaveStep;
    for (SafeSaveStep step : {SafeSaveStep::Write, SafeSaveStep::Rename}) {
        zereviz::filesupport::testing::ScopedSafeSaveFailure failure(step);
        EXPECT_LT(mQueue->Save(U16(path)), 0) << int(step);
        EXPECT_EQ(ReadText(path), before) << int(step);
    }
    if (geteuid() != 0) {
        chmod(folder.c_str(), 0500);
        EXPECT_LT(mQueue->Save(U16(path)), 0);
        chmod(folder.c_str(), 0700);
        EXPECT_EQ(ReadText(path), before);
    }
    EXPECT_EQ(mQueue->Save(u""), 0);
    ASSERT_GE(mQueue->Save(U16(path)), 0);
    EXPECT_NE(ReadText(path), before);
}

// A child that loads a 100-item queue file and saves it back, changed, in
// a loop is killed at random moments; after every kill the file at the
// target loads as a whole queue, the earlier or a later one. 200 kills
// here; QVT_QUEUE_KILLS sets another number (README).
TEST_F(QueueFileTest, KilledSavesLeaveAWholeQueue)
{
    // Items without presets keep each load and save short, so most kills
    // land inside one.
    for (int g = 0; g < 10; ++g) {
        auto group = NewGroup();
        for (int i = 0; i < 10; ++i) {
            auto item = NewItem(group);
            ASSERT_EQ(item->AssignExporterModule(mWave, false), 0);
            item->SetOutputFileName(U16(mDir.File("out" + std::to_string(g * 10 + i) + ".wav")), true);
            group->Add(item->GetSelf());
        }
        mQueue->Add(group->GetSelf());
    }
    const std::string path = Save("crash.xml");
    Clear();
    const char* kills = std::getenv("QVT_QUEUE_KILLS");
    const int rounds = kills ? std::atoi(kills) : 200;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 100);
    uint32_t last = 0;
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 1);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        pid_t child = 0;
        char* argv[] = {const_cast<char*>(QVT_QUEUE_SAVER_PATH), const_cast<char*>(path.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&child, QVT_QUEUE_SAVER_PATH, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        char byte = 0;
        bool started = read(ready[0], &byte, 1) == 1; // the child's saves begin
        // On a slow machine no save may end inside the pauses; the last round
        // waits for one whole save, so the count below is known to move.
        if (started && round == rounds - 1)
            started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        // Where the kill lands is random; what is checked holds wherever it does.
        if (started)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << WEXITSTATUS(status);
        Load(path);
        ASSERT_EQ(mQueue->GetBatchItemGrCount(), 10u) << "round " << round;
        uint32_t items = 0;
        for (uint64_t g = 0; g < 10; ++g)
            items += mQueue->GetBatchItemGr(g)->GetBatchItemCount();
        ASSERT_EQ(items, 100u) << "round " << round;
        const uint32_t saves = mQueue->GetBatchItemGr(uint64_t(0))->GetClientApp();
        ASSERT_GE(saves, last) << "round " << round;
        last = saves;
        // The next save takes away the temporary the killed one left.
        ASSERT_EQ(Save("crash.xml"), path);
        EXPECT_EQ(qvttest::SaveTemporaries(path.substr(0, path.rfind('/')), "crash.xml"), std::vector<std::string>())
            << "round " << round;
        Clear();
    }
    EXPECT_GT(last, 0u);
    std::printf("%u saves completed before the last kill\n", last);
}

} // namespace
} // namespace batchtest
