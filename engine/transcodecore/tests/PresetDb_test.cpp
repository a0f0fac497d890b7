// The preset database and the handler's worker queue: caching, the posted
// messages, the watch on cached folders and the single instance's life.
#include "PresetTestSupport.h"

#include <filesystem>

#include "Kvx/DirectoryChangeMonitor.h"
#include "QDR/ClassFactory.h"
#include "QDR/PathUtils.h"
#include "QDR/UILoop.h"
#include "transcodecore/TranscodeCore.h"

namespace tctest {
namespace {

using namespace TranscodeCore;
namespace fs = std::filesystem;

// Records what the database posts on the worker station.
class WorkerStationListener : public QDR::Listener {
public:
    WorkerStationListener() { QDR::StationUtils::AddListener(kFileBasePresetHandlerWorkerStation, this); }
    ~WorkerStationListener() override { QDR::StationUtils::RemoveListener(kFileBasePresetHandlerWorkerStation, this); }
    void HandleMessage(const QDR::Message& message) override
    {
        if (PresetListCached::Matches(message))
            cached.push_back(static_cast<const PresetListCached&>(message).GetFolder());
        else if (PresetListModified::Matches(message))
            ++modified;
    }
    std::vector<std::u16string> cached;
    int modified = 0;
};

class PresetDbTest : public PresetTest {
protected:
    std::u16string Folder(const std::string& name)
    {
        fs::create_directories(mDir.File(name));
        return zereviz::filesupport::Dir(W(mDir.File(name))).FullPath();
    }
};

// A new handler's caching request runs on the started worker queue and
// PresetListCached arrives once the UI loop is pumped.
TEST_F(PresetDbTest, NewHandlerCachesItsUserFolder)
{
    WorkerStationListener listener;
    FileBasedPresetHandler handler(W(UserFolder()));
    const std::u16string user = zereviz::filesupport::Dir(W(UserFolder())).FullPath();
    ASSERT_TRUE(PumpUntil([&] { return !listener.cached.empty(); }));
    EXPECT_EQ(listener.cached, std::vector<std::u16string>{user});
    EXPECT_TRUE(GetPresetDb()->IsFolderCached(user));
}

// Caching twice posts once; another letter case counts as cached; a
// missing folder posts nothing; the search operations answer their fixed
// results.
TEST_F(PresetDbTest, CachingRules)
{
    WorkerStationListener listener;
    auto db = GetPresetDb();
    const std::u16string folder = Folder("Cased");
    EXPECT_EQ(db->AddPresetsFromFolderToDb(folder, false, kPresetType_System), 0);
    EXPECT_EQ(db->AddPresetsFromFolderToDb(folder, false, kPresetType_System), 0);
    EXPECT_TRUE(db->IsFolderCached(zereviz::utility::ToUpperCase(folder)));
    EXPECT_EQ(db->AddPresetsFromFolderToDb(W(mDir.File("missing")), false, kPresetType_System), 0);
    EXPECT_FALSE(db->IsFolderCached(W(mDir.File("missing"))));
    QDR::UILoop::DeliverPosted();
    EXPECT_EQ(listener.cached, std::vector<std::u16string>{folder});
    EXPECT_EQ(db->FindPresets(1, 2, u"%", {folder}, false, nullptr), kResultPresetSearchNotSupported);
    EXPECT_EQ(db->SearchPreset(u"x", nullptr), kResultPresetSearchNotSupported);
    EXPECT_EQ(db->RemovePresetFromDb(u"x"), 0);
    EXPECT_FALSE(db->ConsolidatePresetsDb(folder, false));
}

// A recursive request posts each subfolder before its parent and caches all.
TEST_F(PresetDbTest, RecursiveCachingPostsSubfoldersFirst)
{
    WorkerStationListener listener;
    const std::u16string top = Folder("top");
    const std::u16string a = Folder("top/a"), b = Folder("top/b"), deep = Folder("top/a/deep");
    EXPECT_EQ(GetPresetDb()->AddPresetsFromFolderToDb(top, true, kPresetType_System), 0);
    QDR::UILoop::DeliverPosted();
    EXPECT_EQ(listener.cached, (std::vector<std::u16string>{deep, a, b, top}));
    for (const auto& f : {top, a, b, deep})
        EXPECT_TRUE(GetPresetDb()->IsFolderCached(f));
}

// A change in a cached folder posts one PresetListModified and uncaches it;
// caching it again posts PresetListCached again.
TEST_F(PresetDbTest, ChangeInCachedFolderIsAnnounced)
{
    Kvx::DirectoryChangeMonitor::SetCoalescingInterval(std::chrono::milliseconds(20));
    WorkerStationListener listener;
    auto db = GetPresetDb();
    const std::u16string folder = Folder("watched");
    ASSERT_EQ(db->AddPresetsFromFolderToDb(folder, false, kPresetType_User), 0);
    ASSERT_TRUE(PumpUntil([&] { return listener.cached.size() == 1; }));
    WriteText(mDir.File("watched/new.epr"), "x");
    ASSERT_TRUE(PumpUntil([&] { return listener.modified == 1; }));
    EXPECT_FALSE(db->IsFolderCached(folder));
    ASSERT_EQ(db->AddPresetsFromFolderToDb(folder, false, kPresetType_User), 0);
    ASSERT_TRUE(PumpUntil([&] { return listener.cached.size() == 2; }));
    Kvx::DirectoryChangeMonitor::SetCoalescingInterval(std::chrono::milliseconds(250));
}

// The last release gives a fresh database on the next request and leaves no
// folder watched, also a folder that left the set after a change.
TEST_F(PresetDbTest, LastReleaseGivesFreshDatabaseAndUnwatchesAll)
{
    Kvx::DirectoryChangeMonitor::SetCoalescingInterval(std::chrono::milliseconds(20));
    WorkerStationListener listener;
    const std::u16string kept = Folder("kept"), changed = Folder("changed");
    {
        auto db = QDR::CreateClassInstanceRef<IPresetDb>(kPresetDBClassID);
        ASSERT_TRUE(db);
        db->AddPresetsFromFolderToDb(kept, false, kPresetType_System);
        db->AddPresetsFromFolderToDb(changed, false, kPresetType_System);
        ASSERT_TRUE(PumpUntil([&] { return listener.cached.size() == 2; }));
        WriteText(mDir.File("changed/f"), "x");
        ASSERT_TRUE(PumpUntil([&] { return listener.modified == 1; }));
    }
    TranscodeCore::Terminate(); // the handler's own reference goes too
    auto fresh = GetPresetDb();
    EXPECT_FALSE(fresh->IsFolderCached(kept));
    for (const auto& f : {kept, changed})
        EXPECT_EQ(Kvx::DirectoryChangeMonitor::StopMonitoringDirectory(QDR::PathUtils::ToNormalizedPath(f)),
                  Kvx::kResultDirectoryNotMonitored);
    fresh = nullptr;
    TranscodeCore::Initialize();
    Kvx::DirectoryChangeMonitor::SetCoalescingInterval(std::chrono::milliseconds(250));
}

// The engine's start and stop are counted: only the last stop disposes of
// the worker station and the first start makes it.
TEST_F(PresetDbTest, StartAndStopAreCounted)
{
    TranscodeCore::Initialize();
    TranscodeCore::Terminate();
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(kFileBasePresetHandlerWorkerStation));
    EXPECT_TRUE(QDR::CreateClassInstanceRef<IPreset>(kQVTPresetClassID));
    TranscodeCore::Terminate();
    EXPECT_FALSE(QDR::StationRegistry::IsRegistered(kFileBasePresetHandlerWorkerStation));
    TranscodeCore::Initialize();
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(kFileBasePresetHandlerWorkerStation));
}

} // namespace
} // namespace tctest
