// The preset searches on their three roads, their filters and traces, and a
// malformed preset file that must not hide its folder.
#include "PresetTestSupport.h"

#include <filesystem>

#include "PresetReading.h"
#include "qelcore/Debug.h"

namespace tctest {
namespace {

using namespace TranscodeCore;
using Handler = FileBasedPresetHandler;
namespace fs = std::filesystem;

class RefuseAll final : public Handler::PresetEnumerator {
public:
    bool Accept(const IPresetRef&) override { return false; }
};

// Sets the preset-database switch for one scope.
class ScopedPresetDbSwitch {
public:
    explicit ScopedPresetDbSwitch(bool on)
    {
        zereviz::debug::SetDisableFileWrites(true);
        zereviz::debug::DebugDatabase::Instance().SetString("QVT.EnablePresetDB", on ? u"true" : u"false");
    }
    ~ScopedPresetDbSwitch() { zereviz::debug::DebugDatabase::Instance().Remove("QVT.EnablePresetDB"); }
};

// A preset file whose comments are stored as an integer.
void WriteMalformed(const std::string& path)
{
    ASSERT_GE(Handler::WritePresetToFile(MakePreset(u"bad", 1, 2), W(path)), 0);
    std::string text = ReadText(path);
    const size_t start = text.find("<Value key=\"PresetComments\"");
    ASSERT_NE(start, std::string::npos) << text;
    const size_t close = text.find("/>", start), end = text.find("</Value>", start);
    const size_t stop = close < text.find('>', start) + 1 ? close + 2 : end + 8;
    text.replace(start, stop - start, "<Value key=\"PresetComments\" type=\"5\">3</Value>");
    ASSERT_NE(text.find("type=\"5\">3<"), std::string::npos) << text;
    WriteText(path, text);
}

class SearchTest : public PresetTest {
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        fs::create_directories(UserFolder());
        fs::create_directories(SystemFolder());
        for (auto [name, classID] : {std::pair{"a1", 1u}, {"a2", 1u}, {"b1", 3u}})
            Handler::WritePresetToFile(MakePreset(W(name), classID, 2), W(UserFolder() + "/" + name + ".epr"));
        Handler::WritePresetToFile(MakePreset(u"other", 1, 2), W(UserFolder() + "/other.xml"));
    }
    std::string SystemFolder() const { return mDir.File("system"); }
    static std::set<std::u16string> Names(const PresetList& list)
    {
        std::set<std::u16string> out;
        for (const auto& p : list)
            out.insert(p->GetPresetName());
        return out;
    }
};

// Both switch settings in one run: file by file the module filters, a null
// module takes all, other extensions are not found; with the switch on the
// database road answers (nothing, in this design) and is traced as such.
TEST_F(SearchTest, RoadsChosenBySwitchAndCacheFlag)
{
    TraceRecorder trace;
    const std::u16string user = W(UserFolder());
    {
        ScopedPresetDbSwitch off(false);
        EXPECT_EQ(Names(Handler::GetPresets(TestModule::Make(1, 2), user, nullptr, kPresetType_User, false, false)),
                  (std::set<std::u16string>{u"a1", u"a2"}));
        EXPECT_EQ(Names(Handler::GetPresets({}, user, nullptr, kPresetType_User, false, false)),
                  (std::set<std::u16string>{u"a1", u"a2", u"b1"}));
        RefuseAll refuse;
        EXPECT_TRUE(Handler::GetPresets({}, user, &refuse, kPresetType_User, false, false).empty());
        EXPECT_TRUE(trace.Contains("Searching Presets the old way: " + UserFolder() + " (Time taken (seconds) = "));
        // Each listed preset knows its file.
        for (const auto& p : Handler::GetPresets({}, user, nullptr, kPresetType_User, false, false))
            EXPECT_TRUE(
                fs::exists(zereviz::utility::UTF16to8(QDR::QueryInterfaceRef<IPresetPrivate>(p)->GetPresetFilePath())));
    }
    {
        ScopedPresetDbSwitch on(true);
        RefuseAll refuse;
        EXPECT_TRUE(Handler::GetPresets(TestModule::Make(1, 2), user, &refuse, kPresetType_User, false, false).empty());
        EXPECT_TRUE(trace.Contains("Searching Presets before they were cached : " + UserFolder()));
        EXPECT_TRUE(trace.Contains("Searching Presets the **NEW** way: " + UserFolder() + " (Time taken (seconds) = "));
        EXPECT_TRUE(GetPresetDb()->IsFolderCached(user));
    }
}

// The folder-list form skips a missing folder; the proxy list asks the
// cache for every folder, missing or not.
TEST_F(SearchTest, FolderListsAndProxyLists)
{
    Handler::WritePresetToFile(MakePreset(u"s1", 1, 2), W(SystemFolder() + "/s1.epr"));
    const FolderList folders{W(mDir.File("missing")), W(SystemFolder())};
    auto module = TestModule::Make(1, 2);
    EXPECT_EQ(Names(Handler::GetPresets(module, folders, nullptr, kPresetType_System, false, false)),
              std::set<std::u16string>{u"s1"});
    auto proxies = Handler::GetPresetProxyList(module, folders, nullptr, kPresetType_System, false, true);
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_EQ(proxies[0].GetPresetName(), u"s1");
}

// One malformed file is skipped with a trace line while the rest of its
// folder is listed: file by file, through the database road's iterator and
// through the cache (validation and scan).
TEST_F(SearchTest, MalformedFileIsSkippedOnEveryRoad)
{
    TraceRecorder trace;
    WriteMalformed(UserFolder() + "/bad.epr");
    const std::string badPath = UserFolder() + "/bad.epr";
    EXPECT_THROW(Handler::ReadPresetFromFile(W(badPath)), BE::exSerializeableTypeMismatch);

    EXPECT_EQ(Names(Handler::GetPresets({}, W(UserFolder()), nullptr, kPresetType_User, false, false)),
              (std::set<std::u16string>{u"a1", u"a2", u"b1"}));
    EXPECT_TRUE(trace.Contains(badPath));

    PresetList found;
    detail::ListingPresetIterator iterator(found);
    EXPECT_TRUE(iterator.Visit(u"", 0, 0, W(badPath), u""));
    EXPECT_TRUE(iterator.Visit(u"", 0, 0, W(UserFolder() + "/a1.epr"), u""));
    EXPECT_EQ(Names(found), std::set<std::u16string>{u"a1"});

    auto proxies =
        Handler::GetPresetProxyList(TestModule::Make(1, 2), W(UserFolder()), nullptr, kPresetType_System, false, true);
    std::set<std::u16string> names;
    for (const auto& p : proxies)
        names.insert(p.GetPresetName());
    // Validation offers every file of the folder to the reader, whatever its extension.
    EXPECT_EQ(names, (std::set<std::u16string>{u"a1", u"a2", u"other"}));
    EXPECT_EQ(
        Names(Handler::GetPresets(TestModule::Make(3, 2), W(UserFolder()), nullptr, kPresetType_System, false, true)),
        std::set<std::u16string>{u"b1"});
}

// The cache road applies the enumerator; the module decides the exporter.
TEST_F(SearchTest, CacheRoadAppliesEnumerator)
{
    RefuseAll refuse;
    EXPECT_TRUE(
        Handler::GetPresets(TestModule::Make(1, 2), W(UserFolder()), &refuse, kPresetType_System, false, true).empty());
    EXPECT_EQ(
        Names(Handler::GetPresets(TestModule::Make(1, 2), W(UserFolder()), nullptr, kPresetType_System, false, true)),
        (std::set<std::u16string>{u"a1", u"a2"}));
}

// SetSystemPresetsFolder traces the count and, with the switch off, queues
// nothing: the folders stay uncached.
TEST_F(SearchTest, SetSystemPresetsFolderWithSwitchOff)
{
    TraceRecorder trace;
    ScopedPresetDbSwitch off(false);
    const FolderList folders{W(mDir.File("s1")), W(mDir.File("s2")), W(SystemFolder())};
    Handler::SetSystemPresetsFolder(folders, false);
    EXPECT_TRUE(trace.Contains("FileBasedPresetHandler::SetSystemPresetsFolder called with 3 Folders"));
    EXPECT_FALSE(GetPresetDb()->IsFolderCached(W(SystemFolder())));
}

} // namespace
} // namespace tctest
