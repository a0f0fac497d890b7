#include <fstream>
#include <map>
#include <thread>

#include "BE/Backend.h"
#include "BE/Project.h"
#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "QDR/OperationMessages.h"
#include "QDR/UILoop.h"
#include "ZqTestHome.h"
#include "qelcore/Debug.h"
#include "zq/Executor.h"
#include "zq/MediaAcceleratorDatabase.h"
#include "zq/MediaAcceleratorDatabaseEntry.h"

namespace zqtest {
namespace {

using Zq::MediaAcceleratorDatabase;
using Zq::MediaAcceleratorDatabaseEntry;
using zereviz::UTF16String;
using zereviz::utility::Guid;
namespace Entries = Zq::MediaAcceleratorDatabaseEntries;
namespace fs = std::filesystem;

// The content state the resolver reports per media path; missing paths are
// not identified.
std::map<UTF16String, Guid> gStates;

int Resolve(const UTF16String& path, bool, Guid& documentID, Guid& contentState)
{
    auto it = gStates.find(path);
    if (it == gStates.end())
        return -1;
    documentID = Guid();
    contentState = it->second;
    return 0;
}

class AcceleratorTest : public ZqTest {
protected:
    void SetUp() override
    {
        ZqTest::SetUp();
        mCache = mHome / "MediaCache";
        fs::create_directories(mCache);
        BE::GetBackend()->GetMediaCacheSettings()->SetMediaCacheFolder(U16(mCache));
        gStates.clear();
        Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(&Resolve);
        mDb = QDR::InterfaceRef<MediaAcceleratorDatabase>(new MediaAcceleratorDatabase());
    }
    void TearDown() override
    {
        mDb = nullptr;
        Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
        ZqTest::TearDown();
    }
    // The entry file's XML text.
    std::string EntryText(const Guid& doc) const
    {
        std::ifstream in(mCache / (doc.AsStdString() + ".frwdb"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Runs a cleaning and pumps until its completion arrives.
    std::vector<float> Clean(const QDR::InterfaceRef<MediaAcceleratorDatabase>& db, size_t* completions)
    {
        Recorder recorder(db->GetStationID());
        EXPECT_TRUE(db->Start());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto complete = [&recorder] {
            for (const auto& m : recorder.mMessages)
                if (QDR::OperationCompleteMessage::Matches(*m))
                    return true;
            return false;
        };
        while (!complete() && std::chrono::steady_clock::now() < deadline) {
            QDR::UILoop::DeliverPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        db->Abort(); // the run is over: returns at once
        QDR::UILoop::DeliverPosted();
        std::vector<float> progress;
        *completions = 0;
        for (const auto& m : recorder.mMessages) {
            if (QDR::UpdateOperationProgressMessage::Matches(*m))
                progress.push_back(static_cast<const QDR::UpdateOperationProgressMessage&>(*m).GetProgress());
            else if (QDR::OperationCompleteMessage::Matches(*m))
                ++*completions;
        }
        return progress;
    }

    fs::path mCache;
    QDR::InterfaceRef<MediaAcceleratorDatabase> mDb;
    const Guid mDoc = Guid::CreateUnique();
    const Guid mState = Guid::CreateUnique();
};

// Added items are found by text or number, written under the key layout of
// the entry file, and a new content state replaces the entry without
// deleting files.
TEST_F(AcceleratorTest, AddFindAndReplace)
{
    const UTF16String media = U16(mHome / "media" / "clip.mov");
    Touch(mCache / "a.pek");
    Touch(mCache / "b.pek");
    Touch(mCache / "c.pek");
    EXPECT_GE(mDb->Add(mDoc, mState, media, uint64_t(0), u"K", U16(mCache / "a.pek"), true), 0);
    EXPECT_GE(mDb->Add(mDoc, mState, media, u"1", u"K", U16(mCache / "b.pek"), false), 0);
    const std::string text = EntryText(mDoc);
    for (const char* key : {"Stream.Count", "Stream.ID.1", "Stream.ID.2", "Item.Count.1", "Item.Path.1", "Item.Key.1",
                            "Item.ModDate.1", "Item.CanBeCopied.1", "Item.Path.257"})
        EXPECT_NE(text.find(std::string("\"") + key + "\""), std::string::npos) << key;

    UTF16String path;
    EXPECT_EQ(mDb->Find(mDoc, mState, uint64_t(0), u"K", path), 0);
    EXPECT_EQ(path, U16(mCache / "a.pek"));
    EXPECT_EQ(mDb->Find(mDoc, mState, u"1", u"K", path), 0);
    EXPECT_EQ(path, U16(mCache / "b.pek"));
    EXPECT_EQ(mDb->Find(mDoc, mState, u"7", u"K", path), -1);
    EXPECT_EQ(mDb->Find(mDoc, mState, u"1", u"other", path), -1);
    EXPECT_EQ(mDb->Find(Guid::CreateUnique(), mState, u"1", u"K", path), -1);
    EXPECT_EQ(mDb->Add(mDoc, mState, media, u"1", u"K", U16(mCache / "b.pek"), true), 0) << "same path: no write";

    const Guid changed = Guid::CreateUnique();
    EXPECT_GE(mDb->Add(mDoc, changed, media, u"0", u"K2", U16(mCache / "c.pek"), true), 0);
    EXPECT_EQ(mDb->Find(mDoc, changed, u"1", u"K", path), -1);
    EXPECT_EQ(mDb->Find(mDoc, changed, u"0", u"K2", path), 0);
    EXPECT_TRUE(fs::exists(mCache / "a.pek") && fs::exists(mCache / "b.pek"));
}

// Items whose file went or changed are dropped on reading, numbered without
// gaps on the next save; items past 256 are refused and never reach the
// next stream's indexes.
TEST_F(AcceleratorTest, EntryFileKeepsItsIndexes)
{
    auto entry = Entries::NewEntry(Guid());
    entry->SetOriginalPath(u"/m/clip.mov");
    for (int i = 0; i < 300; ++i) {
        const fs::path file = mCache / ("s0-" + std::to_string(1000 + i));
        Touch(file);
        EXPECT_EQ(entry->AddItem(u"0", {U16(file), zereviz::utility::NumberToString(int32_t(1000 + i)), false}, true),
                  i < 256)
            << i;
    }
    Touch(mCache / "s1");
    entry->AddItem(u"1", {U16(mCache / "s1"), u"only", true}, true);
    ASSERT_GE(Entries::SaveEntry(entry, mDoc, u"/m/clip.mov"), 0);

    auto read = Entries::LoadEntry(mDoc, Guid());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->IsChanged());
    EXPECT_EQ(read->GetItems(u"0").size(), 256u);
    ASSERT_EQ(read->GetItems(u"1").size(), 1u);
    EXPECT_EQ(read->GetItems(u"1")[0].key, u"only");
    EXPECT_TRUE(read->GetItems(u"1")[0].canBeCopied);

    fs::remove(mCache / "s0-1000");
    fs::last_write_time(mCache / "s0-1001", fs::last_write_time(mCache / "s0-1001") + std::chrono::seconds(5));
    auto stale = Entries::LoadEntry(mDoc, Guid());
    EXPECT_TRUE(stale->IsChanged());
    EXPECT_EQ(stale->GetItems(u"0").size(), 254u);
    ASSERT_GE(Entries::SaveEntry(stale, mDoc, u"/m/clip.mov"), 0);
    EXPECT_NE(EntryText(mDoc).find("\"Item.Path.254\""), std::string::npos);
    EXPECT_EQ(EntryText(mDoc).find("\"Item.Path.255\""), std::string::npos);
}

// A stream holds at most 256 items, all the entry file can index: one more
// is refused with a trace and a failure instead of vanishing at the next
// save, while an item already there may still be replaced.
TEST_F(AcceleratorTest, FullStreamRefusesAnotherItem)
{
    const UTF16String media = U16(mHome / "media" / "clip.mov");
    const Guid state; // the default state: a new entry for it is valid at once
    auto entry = Entries::NewEntry(state);
    entry->SetOriginalPath(media);
    for (uint32_t i = 0; i < MediaAcceleratorDatabaseEntry::kItemsPerStream; ++i) {
        const fs::path file = mCache / ("item-" + std::to_string(i));
        Touch(file);
        ASSERT_TRUE(entry->AddItem(u"0", {U16(file), zereviz::utility::NumberToString(i), false}, true)) << i;
    }
    ASSERT_GE(Entries::SaveEntry(entry, mDoc, media), 0);

    Touch(mCache / "one-more");
    std::string trace;
    zereviz::debug::SetTraceSink([&](std::string_view line) { trace += line; });
    const int32_t refused = mDb->Add(mDoc, state, media, u"0", u"new", U16(mCache / "one-more"), false);
    zereviz::debug::SetTraceSink({});
    EXPECT_EQ(refused, Zq::IMediaAcceleratorDatabase::kResultStreamFull);
    EXPECT_NE(trace.find("<Zq> <1> media cache: stream 0"), std::string::npos) << trace;
    EXPECT_NE(trace.find("one-more"), std::string::npos) << trace;
    UTF16String path;
    EXPECT_EQ(mDb->Find(mDoc, state, u"0", u"new", path), -1);
    EXPECT_EQ(mDb->Find(mDoc, state, u"0", u"255", path), 0);

    EXPECT_GE(mDb->Add(mDoc, state, media, u"0", u"7", U16(mCache / "one-more"), false), 0);
    EXPECT_EQ(mDb->Find(mDoc, state, u"0", u"7", path), 0);
    EXPECT_EQ(path, U16(mCache / "one-more"));
    // Another stream of the document has room of its own.
    EXPECT_GE(mDb->Add(mDoc, state, media, u"1", u"new", U16(mCache / "one-more"), false), 0);
    EXPECT_EQ(mDb->Find(mDoc, state, u"1", u"new", path), 0);
}

// A cleaning keeps entries whose media is unchanged, deletes the files and
// the entry of changed or unknown media, posts progress in steps above 0.05
// and one completion.
TEST_F(AcceleratorTest, CleaningRemovesStaleEntries)
{
    const fs::path mediaDir = mHome / "media";
    std::vector<Guid> docs;
    for (int i = 0; i < 40; ++i) {
        const UTF16String media = U16(mediaDir / ("clip" + std::to_string(i) + ".mov"));
        const Guid doc = Guid::CreateUnique(), state = Guid::CreateUnique();
        const fs::path cacheFile = (i % 2 ? mediaDir : mCache) / ("clip" + std::to_string(i) + ".pek");
        Touch(cacheFile);
        ASSERT_GE(mDb->Add(doc, state, media, u"0", u"K", U16(cacheFile), true), 0);
        // Every fourth media changed, every fourth is unknown, the rest as recorded.
        if (i % 4 == 1)
            gStates[media] = Guid::CreateUnique();
        else if (i % 4 != 3)
            gStates[media] = state;
        docs.push_back(doc);
    }
    Touch(mCache / "sub" / "UPPER.FRWDB"); // not an entry: extension case differs

    std::string log;
    zereviz::debug::SetTraceSink([&log](std::string_view line) { log += line; });
    size_t completions = 0;
    const std::vector<float> progress =
        Clean(QDR::InterfaceRef<MediaAcceleratorDatabase>(new MediaAcceleratorDatabase()), &completions);
    zereviz::debug::SetTraceSink({});

    EXPECT_EQ(completions, 1u);
    ASSERT_FALSE(progress.empty());
    float last = 0;
    for (float p : progress) {
        EXPECT_GT(p - last, 0.05f);
        EXPECT_LT(p, 1.0f);
        last = p;
    }
    for (int i = 0; i < 40; ++i) {
        const bool kept = i % 4 == 0 || i % 4 == 2;
        const fs::path cacheFile = (i % 2 ? mediaDir : mCache) / ("clip" + std::to_string(i) + ".pek");
        EXPECT_EQ(fs::exists(mCache / (docs[i].AsStdString() + ".frwdb")), kept) << i;
        EXPECT_EQ(fs::exists(cacheFile), kept) << i;
        if (!kept) {
            EXPECT_NE(log.find("deleted " + cacheFile.string()), std::string::npos) << i;
        }
    }
    EXPECT_TRUE(fs::exists(mCache / "sub" / "UPPER.FRWDB"));
}

// A cleaning deletes only regular files in the cache folder or beside the
// media; other paths named by an entry stay, and so do folders.
TEST_F(AcceleratorTest, CleaningDeletesOnlyOwnFiles)
{
    const fs::path outside = mHome / "elsewhere" / "precious.doc";
    const fs::path below = mHome / "media" / "deeper" / "x.pek";
    const fs::path folder = mCache / "afolder";
    Touch(outside);
    Touch(below);
    fs::create_directories(folder);
    const UTF16String media = U16(mHome / "media" / "clip.mov");
    ASSERT_GE(mDb->Add(mDoc, mState, media, u"0", u"a", U16(outside), true), 0);
    ASSERT_GE(mDb->Add(mDoc, mState, media, u"0", u"b", U16(below), true), 0);
    ASSERT_GE(mDb->Add(mDoc, mState, media, u"0", u"c", U16(mCache / ".." / "elsewhere" / "precious.doc"), true), 0);
    size_t completions = 0;
    Clean(mDb, &completions);
    EXPECT_EQ(completions, 1u);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(below));
    EXPECT_FALSE(fs::exists(mCache / (mDoc.AsStdString() + ".frwdb")));

    EXPECT_TRUE(Entries::MayDeleteAcceleratorFile(U16(mCache / "afile"), media, U16(mCache)) == false);
    Touch(mCache / "afile");
    EXPECT_TRUE(Entries::MayDeleteAcceleratorFile(U16(mCache / "afile"), media, U16(mCache)));
    EXPECT_FALSE(Entries::MayDeleteAcceleratorFile(U16(folder), media, U16(mCache)));
}

// An abort during a run stops it after the entry in hand; the completion
// still comes.
TEST_F(AcceleratorTest, AbortDuringRun)
{
    for (int i = 0; i < 200; ++i) {
        Touch(mCache / ("f" + std::to_string(i)));
        mDb->Add(Guid::CreateUnique(), mState, u"/nowhere/clip.mov", u"0", u"K",
                 U16(mCache / ("f" + std::to_string(i))), true);
    }
    auto db = QDR::InterfaceRef<MediaAcceleratorDatabase>(new MediaAcceleratorDatabase());
    Recorder recorder(db->GetStationID());
    ASSERT_TRUE(db->Start());
    db->Abort();
    QDR::UILoop::DeliverPosted();
    ASSERT_FALSE(recorder.mMessages.empty());
    EXPECT_TRUE(QDR::OperationCompleteMessage::Matches(*recorder.mMessages.back()));
    size_t left = 0;
    for (const auto& e : fs::directory_iterator(mCache))
        left += e.path().extension() == ".frwdb";
    EXPECT_GT(left, 0u) << "stopped before the end";
}

// Abort of a cleaning never started returns at once; a second Start breaks
// the contract; a missing folder still completes.
TEST_F(AcceleratorTest, AbortAndStartContracts)
{
    auto db = QDR::InterfaceRef<MediaAcceleratorDatabase>(new MediaAcceleratorDatabase());
    const auto before = std::chrono::steady_clock::now();
    db->Abort();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));

    fs::remove_all(mCache);
    size_t completions = 0;
    EXPECT_TRUE(Clean(db, &completions).empty());
    EXPECT_EQ(completions, 1u);
    EXPECT_ANY_THROW(db->Start());
}

class Handler : public QDR::ObjectImpl<Handler, Zq::IMediaAcceleratorCopy> {
public:
    QDR::Result UpdateCopiedAccelerator(const UTF16String& media, const UTF16String& copied) override
    {
        calls.emplace_back(media, copied);
        return 0;
    }
    std::vector<std::pair<UTF16String, UTF16String>> calls;
};

// Copy takes only copyable items with a handler (the first registered for
// the key), tells it, and records the copy under the new media path.
TEST_F(AcceleratorTest, CopyUsesFirstHandler)
{
    QDR::InterfaceRef<Handler> first(new Handler()), second(new Handler());
    MediaAcceleratorDatabase::RegisterAcceleratorHandler(u"K", first);
    MediaAcceleratorDatabase::RegisterAcceleratorHandler(u"K", second);
    const UTF16String media = U16(mHome / "media" / "clip.mov");
    Touch(mCache / "k.pek");
    Touch(mCache / "n.pek");
    Touch(mCache / "o.pek");
    mDb->Add(mDoc, mState, media, u"0", u"K", U16(mCache / "k.pek"), true);
    mDb->Add(mDoc, mState, media, u"0", u"N", U16(mCache / "n.pek"), false);
    mDb->Add(mDoc, mState, media, u"0", u"O", U16(mCache / "o.pek"), true);
    const fs::path dest = mHome / "moved";
    mDb->Copy(mDoc, mState, U16(dest / "clip.mov"), U16(dest));
    ASSERT_EQ(first->calls.size(), 1u);
    EXPECT_TRUE(second->calls.empty());
    EXPECT_EQ(first->calls[0].second, U16(dest / "k.pek"));
    EXPECT_TRUE(fs::exists(dest / "k.pek"));
    EXPECT_FALSE(fs::exists(dest / "n.pek"));
    EXPECT_FALSE(fs::exists(dest / "o.pek"));
    UTF16String path;
    EXPECT_EQ(mDb->Find(mDoc, mState, u"0", u"K", path), 0);
    EXPECT_EQ(path, U16(dest / "k.pek"));
    MediaAcceleratorDatabase::Shutdown();
}

} // namespace
} // namespace zqtest
