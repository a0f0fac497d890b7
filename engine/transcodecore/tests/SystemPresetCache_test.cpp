// The system preset cache: "PresetCache.xml" written, read back and
// validated against the disk, the language mark, failed saves, the full
// preset scan, the file's order and form, and the lock around every call.
#include "KillDuringSave.h"
#include "PresetTestSupport.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "QDR/Language.h"
#include "appground/Preferences.h"
#include "qelcore/SafeSave.h"

namespace tctest {
namespace {

using namespace TranscodeCore;
using Handler = FileBasedPresetHandler;
namespace fs = std::filesystem;

uint64_t Reads() { return TranscodeCore::testing::PresetFileReadCount(); }

constexpr char kTimeKey[] = "key=\"PresetModifiedTime\" type=\"11\">";

// The text of the first stored time, and where it starts.
std::string FirstTime(const std::string& text, size_t* where = nullptr)
{
    const size_t at = text.find(kTimeKey);
    if (at == std::string::npos)
        return {};
    const size_t begin = at + sizeof(kTimeKey) - 1;
    if (where)
        *where = begin;
    return text.substr(begin, text.find('<', begin) - begin);
}

// dddd-dd-ddTdd:dd:dd with an optional "." and six digits.
bool IsIsoExtendedTime(const std::string& t)
{
    const std::string form = "dddd-dd-ddTdd:dd:dd";
    if (t.size() != form.size() && t.size() != form.size() + 7)
        return false;
    const std::string full = t.size() == form.size() ? form : form + ".dddddd";
    for (size_t i = 0; i < t.size(); ++i)
        if (full[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != full[i])
            return false;
    return true;
}

class CacheTest : public PresetTest {
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        fs::remove(CachePath());
        QDR::SetLanguageString(u"en_US");
        fs::create_directories(Folder());
        for (int i = 0; i < 3; ++i)
            Handler::WritePresetToFile(MakePreset(u"s" + W(std::to_string(i)), 1, 2),
                                       W(Folder() + "/s" + std::to_string(i) + ".epr"));
    }
    void TearDown() override
    {
        PresetTest::TearDown();
        QDR::SetLanguageString(u"");
    }
    std::string Folder() const { return mDir.File("sys"); }
    std::u16string FolderKey() const { return zereviz::filesupport::Dir(W(Folder())).FullPath(); }
    static std::string CachePath()
    {
        return zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath()) + "PresetCache.xml";
    }
    static ProxyPresetList Proxies(const std::u16string& folder, uint32_t classID = 1, uint32_t fileType = 2)
    {
        QDR::CriticalSectionLock lock(SystemPresetCacheLock());
        return SystemPresetCache::GetInstance()->GetPresetProxyList(folder, TestModule::Make(classID, fileType));
    }
    static void EndRun()
    {
        QDR::CriticalSectionLock lock(SystemPresetCacheLock());
        SystemPresetCache::DestroyInstance();
    }
    static std::optional<uint16_t> Language()
    {
        uint16_t value = 0;
        if (!QVT::foundation::CPreferences::GetInstance().GetUShortValue(kPrefPresetLanguage, value))
            return std::nullopt;
        return value;
    }
    static std::set<std::u16string> Names(const ProxyPresetList& list)
    {
        std::set<std::u16string> out;
        for (const auto& p : list)
            out.insert(p.GetPresetName());
        return out;
    }
};

// A valid cache opens no untouched file; a file touched one second later is
// read again; a deleted file drops out; another UI language ignores the
// file and rewrites it under the new language.
TEST_F(CacheTest, ValidationAgainstTheDisk)
{
    EXPECT_EQ(Proxies(FolderKey()).size(), 3u);
    EndRun();
    ASSERT_TRUE(fs::exists(CachePath()));
    EXPECT_EQ(Language(), QDR::GetLanguageID());

    uint64_t reads = Reads();
    EXPECT_EQ(Proxies(FolderKey()).size(), 3u);
    EXPECT_EQ(Reads(), reads) << "no untouched file is opened";
    EndRun();

    const fs::path touched = Folder() + "/s1.epr";
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(1));
    fs::remove(Folder() + "/s2.epr");
    reads = Reads();
    EXPECT_EQ(Names(Proxies(FolderKey())), (std::set<std::u16string>{u"s0", u"s1"}));
    EXPECT_EQ(Reads(), reads + 1);
    EndRun();
    EXPECT_EQ(ReadText(CachePath()).find("s2.epr"), std::string::npos);

    QDR::SetLanguageString(u"fr_FR");
    ASSERT_NE(QDR::GetLanguageID(), *Language());
    reads = Reads();
    EXPECT_EQ(Proxies(FolderKey()).size(), 2u);
    EXPECT_EQ(Reads(), reads + 2) << "the file written in another language is ignored";
    EndRun();
    EXPECT_EQ(Language(), QDR::GetLanguageID());
    reads = Reads();
    EXPECT_EQ(Proxies(FolderKey()).size(), 2u);
    EXPECT_EQ(Reads(), reads);
}

// A save made to fail leaves the old file and the language mark as they were.
TEST_F(CacheTest, FailedSaveLeavesFileAndLanguage)
{
    using zereviz::filesupport::testing::SafeSaveStep;
    using zereviz::filesupport::testing::ScopedSafeSaveFailure;
    Proxies(FolderKey());
    EndRun();
    const std::string before = ReadText(CachePath());
    const auto language = Language();
    QDR::SetLanguageString(u"de_DE");
    for (SafeSaveStep step : {SafeSaveStep::Write, SafeSaveStep::Rename}) {
        Proxies(FolderKey());
        ScopedSafeSaveFailure failure(step);
        EXPECT_NO_THROW(EndRun());
        EXPECT_EQ(ReadText(CachePath()), before);
        EXPECT_EQ(Language(), language);
    }
}

// A damaged cache is kept aside whole and rebuilt from the presets; a
// damaged preset file is kept aside too and no longer listed.
TEST_F(CacheTest, DamagedCacheAndPresetAreKeptAside)
{
    Proxies(FolderKey());
    EndRun();
    const std::string cache = ReadText(CachePath());
    const std::string cut = cache.substr(0, cache.size() / 2);
    WriteText(CachePath(), cut);
    const std::string garbage = "<?xml version=\"1.0\"?><PropertyTree formatVersion=\"1\"><Object";
    WriteText(Folder() + "/s1.epr", garbage);
    EXPECT_EQ(Names(Proxies(FolderKey())), (std::set<std::u16string>{u"s0", u"s2"}));
    EndRun();
    EXPECT_EQ(ReadText(CachePath() + ".damaged"), cut);
    EXPECT_EQ(ReadText(Folder() + "/s1.epr.damaged"), garbage);
    EXPECT_FALSE(fs::exists(Folder() + "/s1.epr"));
    EXPECT_NE(ReadText(CachePath()).find("s2.epr"), std::string::npos) << "the cache was written again";
    EXPECT_EQ(Names(Proxies(FolderKey())), (std::set<std::u16string>{u"s0", u"s2"}));
}

// A recursive scan files sub-folder presets under the top folder; the
// sub-folder is then marked scanned and answers nothing of its own.
TEST_F(CacheTest, RecursiveScanFilesUnderTopFolder)
{
    fs::create_directories(Folder() + "/sub");
    Handler::WritePresetToFile(MakePreset(u"deep", 1, 2), W(Folder() + "/sub/deep.epr"));
    Handler::WritePresetToFile(MakePreset(u"else", 9, 9), W(Folder() + "/sub/else.epr"));
    QDR::CriticalSectionLock lock(SystemPresetCacheLock());
    auto* cache = SystemPresetCache::GetInstance();
    EXPECT_EQ(cache->GetPresets(FolderKey(), TestModule::Make(1, 2), true).size(), 4u);
    const uint64_t reads = Reads();
    EXPECT_EQ(cache->GetPresets(FolderKey(), TestModule::Make(9, 9), true).size(), 1u);
    EXPECT_TRUE(cache->GetPresets(FolderKey(), TestModule::Make(5, 5), true).empty());
    EXPECT_TRUE(cache->GetPresets(W(Folder() + "/sub/"), TestModule::Make(1, 2), true).empty());
    EXPECT_EQ(Reads(), reads) << "answered from memory";
    EXPECT_THROW(cache->GetPresets(FolderKey(), {}, true), QDR::NullInterfaceException);
}

// The saved file: the schema, folders and paths by UTF-16 code unit, the
// time form, entries true to their files; loaded folders not requested in
// the run keep their entries; an entry whose time does not parse is read anew.
TEST_F(CacheTest, SavedFileFormAndOrder)
{
    const std::string smile = mDir.File("\xF0\x9F\x98\x80"), wide = mDir.File("\xEF\xBC\xA1");
    for (const std::string& f : {smile, wide}) {
        fs::create_directories(f);
        Handler::WritePresetToFile(MakePreset(u"x", 1, 2), W(f + "/x.epr"));
    }
    const std::u16string smileKey = zereviz::filesupport::Dir(W(smile)).FullPath();
    const std::u16string wideKey = zereviz::filesupport::Dir(W(wide)).FullPath();
    Proxies(wideKey);
    Proxies(smileKey);
    Proxies(FolderKey());
    EndRun();
    const std::string text = ReadText(CachePath());
    EXPECT_LT(text.find("\xF0\x9F\x98\x80"), text.find("\xEF\xBC\xA1")) << "U+1F600 sorts before U+FF21 in UTF-16";
    const std::string checker = std::string(QVT_PRESET_CHECKER) + " cache " + CachePath() + " '" +
                                zereviz::utility::UTF16to8(FolderKey()) + "' '" + smile + "/' '" + wide + "/'";
    EXPECT_EQ(std::system(checker.c_str()), 0) << text;
    if (std::string(QVT_XMLLINT).size()) {
        const std::string lint =
            std::string(QVT_XMLLINT) + " --noout --relaxng " + QVT_BACKEND_SCHEMA + " " + CachePath();
        EXPECT_EQ(std::system(lint.c_str()), 0);
    }
    EXPECT_TRUE(IsIsoExtendedTime(FirstTime(text))) << FirstTime(text);

    // Next run: only one folder asked; the others keep their loaded entries.
    // One entry's time is damaged: that file alone is read again.
    size_t where = 0;
    std::string damaged = text;
    const std::string first = FirstTime(text, &where);
    damaged.replace(where, first.size(), "yesterday");
    WriteText(CachePath(), damaged);
    const uint64_t reads = Reads();
    Proxies(smileKey);
    Proxies(wideKey);
    Proxies(FolderKey());
    EXPECT_EQ(Reads(), reads + 1);
    EndRun();
    Proxies(smileKey);
    EndRun();
    const std::string again = ReadText(CachePath());
    EXPECT_NE(again.find("s0.epr"), std::string::npos) << "a loaded folder keeps its entries";
    EXPECT_NE(again.find("\xEF\xBC\xA1"), std::string::npos);
}

// Killed 200 times while a run ends and saves the cache, "PresetCache.xml"
// parses and names the one preset of the folder as one run saw it; the next
// run's save leaves no temporary beside it.
TEST_F(CacheTest, KilledSavesLeaveAWholeCache)
{
    const std::string preset = Folder() + "/s0.epr";
    const auto base = fs::last_write_time(preset);
    const std::string prefs = zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath());
    const qvttest::KilledSaves r = qvttest::KillDuringSaves(
        prefs, "PresetCache.xml",
        [&](int n) {
            // A newer file under a new name: the run reads it again.
            Handler::WritePresetToFile(MakePreset(W("g" + std::to_string(n)), 1, 2), W(preset));
            fs::last_write_time(preset, base + std::chrono::seconds(n));
            Proxies(FolderKey());
            EndRun();
        },
        [&]() -> int {
            auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
            reader->SetAllowedClasses({});
            if (reader->ReadFromFile(W(CachePath())) < 0)
                return -1;
            const std::string text = ReadText(CachePath());
            static const std::regex name(">g([0-9]+)<");
            std::smatch m;
            if (!std::regex_search(text, m, name) || text.find(">s1<") == std::string::npos ||
                text.find(">s2<") == std::string::npos)
                return -1;
            return std::atoi(m[1].str().c_str());
        });
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(r.lastGeneration, 200);
}

// Parsing and formatting of the stamps.
TEST(PresetTimeTest, FormatAndParse)
{
    using boost::posix_time::ptime;
    using boost::posix_time::time_from_string;
    const ptime whole = time_from_string("2010-03-04 23:01:09");
    const ptime part = time_from_string("2010-03-04 23:01:09.250000");
    EXPECT_EQ(FormatPresetTime(whole), "2010-03-04T23:01:09");
    EXPECT_EQ(FormatPresetTime(part), "2010-03-04T23:01:09.250000");
    EXPECT_EQ(FormatPresetTime(ptime()), "not-a-date-time");
    ptime out;
    ASSERT_TRUE(ParsePresetTime("2010-03-04T23:01:09.250000", out));
    EXPECT_EQ(out, part);
    ASSERT_TRUE(ParsePresetTime("not-a-date-time", out));
    EXPECT_TRUE(out.is_not_a_date_time());
    for (const char* bad : {"", "2010-03-04", "yesterday", "2010-13-40T25:00:00"})
        EXPECT_FALSE(ParsePresetTime(bad, out)) << bad;
    const zereviz::filesupport::FileTime t = 1268000469250001;
    EXPECT_EQ(PtimeToFileTime(FileTimeToPtime(t)), t);
}

// Eight threads, each with its own manager over two exporters with system
// presets, list 1,000 times each and get what one thread gets.
TEST_F(CacheTest, ManagersOnManyThreadsShareTheCacheSafely)
{
    Handler::WritePresetToFile(MakePreset(u"other", 3, 4), W(Folder() + "/o.epr"));
    auto factory = QDR::CreateClassInstanceRef<IPresetManagerFactory>(kPresetManagerFactoryClassID);
    auto listing = [](const IPresetManagerRef& m) {
        std::vector<std::u16string> out;
        for (const auto& p : m->GetSystemPresets())
            out.push_back(p->GetPresetName());
        out.push_back(u"|");
        for (const auto& p : m->GetSystemProxyPresets())
            out.push_back(p.GetPresetName());
        return out;
    };
    std::vector<IPresetManagerRef> managers;
    managers.reserve(8);
    for (int i = 0; i < 8; ++i)
        managers.push_back(factory->CreatePresetManager(FolderKey(), W(UserFolder()),
                                                        i % 2 ? TestModule::Make(3, 4) : TestModule::Make(1, 2)));
    const auto expectedA = listing(managers[0]), expectedB = listing(managers[1]);
    EndRun(); // the threads build a new cache from the saved file
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const auto& expected = i % 2 ? expectedB : expectedA;
            for (int n = 0; n < 1000; ++n)
                if (listing(managers[i]) != expected)
                    ++mismatches;
        });
    // Destroying the cache meanwhile waits for the running call.
    for (int n = 0; n < 3; ++n)
        EndRun();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(expectedA.size(), 7u);
    EXPECT_EQ(expectedB.size(), 3u);
    // The last destruction saved a valid file: a new cache is built from it
    // without opening a preset file.
    EndRun();
    ASSERT_TRUE(fs::exists(CachePath()));
    const uint64_t reads = Reads();
    EXPECT_EQ(managers[0]->GetSystemProxyPresets().size(), 3u);
    EXPECT_EQ(Reads(), reads);
}

} // namespace
} // namespace tctest
