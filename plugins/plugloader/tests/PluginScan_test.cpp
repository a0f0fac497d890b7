// The folder scan: order, log lines, the key-store cache and its rules,
// blacklists, last names, headless mode and meta plug-ins.
#include <fstream>
#include <sstream>

#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/RegistryKey.h"
#include "plugloader/MetaPlugin.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "tests/TestSupport.h"

namespace {

using namespace plugtest;

const zereviz::utility::Guid kTestFactoryID{
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

class ScanTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        mRoot = mHome / "plugins";
        fs::create_directories(mRoot);
        mFactory = QDR::MakeObject<TestFactory>();
        Zq::RegisterPluginModuleFactory(kTestFactoryID, QDR::InterfaceRef<Zq::IPluginModuleFactory>(mFactory.Get()));
    }
    void TearDown() override
    {
        Zq::ClearPluginModuleFactoryRegistry();
        Zq::ClearPluginBlacklist();
        Zq::MetaPluginLoader::Instance().ClearHandlers();
        TempHomeTest::TearDown();
    }

    std::string Root() const { return mRoot.string(); }
    void AddPlain(const std::string& relative)
    {
        CopyFile(FixturePath("plugloader_fixture_plain.klx"), mRoot / relative);
    }
    void AddFile(const std::string& relative, const std::string& bytes)
    {
        fs::create_directories((mRoot / relative).parent_path());
        std::ofstream(mRoot / relative) << bytes;
    }

    std::vector<UTF16String> Run(const std::string& root, const std::vector<UTF16String>& lastNames = {})
    {
        Zq::ResetPluginLoaderLog(u"");
        std::vector<UTF16String> failed;
        Zq::LoadPlugins(failed, U(root), lastNames);
        return failed;
    }
    std::vector<UTF16String> Run() { return Run(Root()); }

    std::vector<std::string> LogLines() const
    {
        std::ifstream in(mHome / "Documents" / (mLogPrefix + "Plugin Loading.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string Log() const
    {
        std::ostringstream all;
        for (const auto& line : LogLines())
            all << line << '\n';
        return all.str();
    }
    size_t Count(const std::string& line) const
    {
        auto lines = LogLines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    std::vector<std::string> LoadedFiles() const
    {
        std::vector<std::string> out;
        for (const auto& line : LogLines())
            if (line.rfind("Loading " + Root(), 0) == 0)
                out.push_back(line.substr(9 + Root().size()));
        return out;
    }

    UTF16String PluginKeyPath(const std::string& file) const
    {
        return QDR::GetRegistryBaseKey() + Zq::GetPluginCacheLanguagePath() + U(file);
    }
    std::vector<UTF16String> ValueNames(const UTF16String& path) const
    {
        QDR::RegistryKey key;
        std::vector<UTF16String> names;
        if (key.Open(QDR::kRegistryRoot_User, path) == 0)
            key.GetValueNames(names);
        return names;
    }
    uint32_t Value(const UTF16String& path, const char16_t* name) const
    {
        QDR::RegistryKey key;
        uint32_t v = 0xDEAD;
        if (key.Open(QDR::kRegistryRoot_User, path) == 0)
            key.GetValue(name, v);
        return v;
    }

    fs::path mRoot;
    std::string mLogPrefix;
    QDR::InterfaceRef<TestFactory> mFactory;
};

// One file, first and second start-up: every log line, exactly.
TEST_F(ScanTest, LogOfFirstAndCachedRun)
{
    AddPlain("a.klx");
    EXPECT_TRUE(Run().empty());
    const std::string guid = kTestFactoryID.AsStdString();
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "-------- Plugin Loading Log ------------",
                              "",
                              "Loading from root path: " + Root(),
                              "Clearing the plugin cache from the registry",
                              "",
                              "Scanning for the following file types: *.klxp, *.klx, *.dll, *.kfx, *.8bf",
                              "",
                              "Scanning " + Root() + " and sub-directories",
                              "",
                              "Loading " + Root() + "/a.klx",
                              "Loading from disk...",
                              "This plugin was recognized by loader " + guid + ".",
                              "",
                          }));
    EXPECT_EQ(mFactory->loadCalls, 1);
    EXPECT_EQ(mFactory->loaded, std::vector<UTF16String>{u"Test Module 0"});

    Run();
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "-------- Plugin Loading Log ------------",
                              "",
                              "Loading from root path: " + Root(),
                              "Scanning for the following file types: *.klxp, *.klx, *.dll, *.kfx, *.8bf",
                              "",
                              "Scanning " + Root() + " and sub-directories",
                              "",
                              "Loading " + Root() + "/a.klx",
                              "Loading from the registry...",
                              "The plugin has a PiPL.",
                              "The plugin was successfully loaded from the registry.",
                              "",
                          }));
    // Restored without loading the library: no LoadModule, one CreateModule.
    EXPECT_EQ(mFactory->loadCalls, 1);
    EXPECT_EQ(mFactory->createCalls, 1);
    EXPECT_EQ(mFactory->loaded.size(), 2u);
}

// What the first start-up leaves in the key store.
TEST_F(ScanTest, KeyStoreAfterFirstRun)
{
    AddPlain("a.klx");
    Run();
    EXPECT_EQ(Zq::GetPluginCacheKeyName(), sizeof(void*) == 8 ? u"PluginCache.64" : u"PluginCache.32");
    EXPECT_EQ(Zq::GetPluginCacheVersion(), 50u);
    const UTF16String key = PluginKeyPath("a.klx");
    EXPECT_EQ(ValueNames(key),
              (std::vector<UTF16String>{u"DateHigh", u"DateLow", u"DoNotCache", u"HasPipl", u"Ignore", u"Pipl"}));
    EXPECT_EQ(Value(key, u"Ignore"), 0u);
    EXPECT_EQ(Value(key, u"DoNotCache"), 0u);
    EXPECT_EQ(Value(key, u"HasPipl"), 1u);
    int64_t time = 0;
    QDR::File::GetLastModificationTime(U((mRoot / "a.klx").string()), time);
    EXPECT_EQ(uint64_t(Value(key, u"DateHigh")) << 32 | Value(key, u"DateLow"), uint64_t(time));

    QDR::RegistryKey module;
    ASSERT_EQ(module.Open(QDR::kRegistryRoot_User, key + u"\\Test Module 0"), 0);
    UTF16String guid;
    ASSERT_EQ(module.GetValue(u"Plugin Factory Guid", guid), 0);
    EXPECT_EQ(guid, kTestFactoryID.AsString());
    EXPECT_EQ(Value(key + u"\\Test Module 0", u"Index"), 0u);
}

// Files come grouped by filter order within a folder, sub-folders after;
// a filter matches any case; other files are not looked at.
TEST_F(ScanTest, ScanOrder)
{
    AddPlain("a.8bf");
    AddPlain("b.klx");
    CopyFile(FixturePath("plugloader_fixture_meta.klxp"), mRoot / "c.klxp");
    AddPlain("e.KLX");
    AddPlain("f.txt");
    AddPlain("sub/d.klx");
    AddPlain(".hidden/g.klx");
    Run();
    EXPECT_EQ(LoadedFiles(), (std::vector<std::string>{"c.klxp", "b.klx", "e.KLX", "a.8bf", "sub/d.klx"}));
}

// A file touched since the last start-up comes from disk again; "Ignore"
// files are passed over until then; "DoNotCache" files always load.
TEST_F(ScanTest, CacheRules)
{
    AddPlain("a.klx");
    CopyFile(FixturePath("plugloader_fixture_com.dll"), mRoot / "x.dll"); // no factory takes it
    Run();
    EXPECT_EQ(Count("No loaders recognized this plugin, so the plugin is set to Ignore."), 1u);
    EXPECT_EQ(Value(PluginKeyPath("x.dll"), u"Ignore"), 1u);

    auto failed = Run();
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(Count("The plugin is marked as Ignore, so it will not be loaded."), 1u);
    EXPECT_EQ(Count("Loading from disk..."), 0u);

    Touch(mRoot / "a.klx");
    Touch(mRoot / "x.dll");
    Run();
    EXPECT_EQ(Count("The modification date has changed so the plugin will be loaded from disk."), 2u);
    EXPECT_EQ(Count("Loading from disk..."), 2u);
    EXPECT_EQ(mFactory->loadCalls, 2 + 2);
    int64_t time = 0;
    QDR::File::GetLastModificationTime(U((mRoot / "x.dll").string()), time);
    EXPECT_EQ(Value(PluginKeyPath("x.dll"), u"DateLow"), uint32_t(time));

    mFactory->storeModules = false;
    Touch(mRoot / "a.klx");
    Run();
    EXPECT_EQ(Value(PluginKeyPath("a.klx"), u"DoNotCache"), 1u);
    Run();
    EXPECT_EQ(Count("Loading from disk..."), 1u);
    EXPECT_EQ(Count("Loading from the registry..."), 0u);
}

// Libraries that do not load: ".klx" is reported and tried again next
// time; ".dll" is not reported and is set to Ignore.
TEST_F(ScanTest, UnloadableLibraries)
{
    AddFile("bad.klx", "not a library");
    AddFile("bad.dll", "not a library");
    AddFile("bad.8bf", "not a library");
    auto failed = Run();
    EXPECT_EQ(failed, (std::vector<UTF16String>{U(Root() + "/bad.klx"), U(Root() + "/bad.8bf")}));
    EXPECT_EQ(Count("The library could not be loaded."), 1u);
    EXPECT_EQ(Count("The library could not be loaded, so the plugin is set to Ignore."), 2u);
    EXPECT_EQ(Value(PluginKeyPath("bad.dll"), u"Ignore"), 1u);
    EXPECT_TRUE(ValueNames(PluginKeyPath("bad.klx")).empty());

    failed = Run();
    EXPECT_EQ(failed, std::vector<UTF16String>{U(Root() + "/bad.klx")});
    EXPECT_EQ(Count("The plugin is marked as Ignore, so it will not be loaded."), 2u);
}

// A damaged cache entry is deleted and the file loaded from disk.
TEST_F(ScanTest, CacheFailureReloadsFromDisk)
{
    AddPlain("a.klx");
    Run();
    QDR::RegistryKey key;
    ASSERT_EQ(key.Open(QDR::kRegistryRoot_User, PluginKeyPath("a.klx")), 0);
    ASSERT_EQ(key.DeleteValue(u"DateHigh"), 0);
    Run();
    const std::string path = Root() + "/a.klx";
    auto lines = LogLines();
    auto at = std::find(lines.begin(), lines.end(), "Loading " + path);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 4),
              (std::vector<std::string>{"There was an error loading " + path + " from the plugin cache",
                                        "The registry key will be deleted and the plugin will be loaded from disk.",
                                        "Loading from disk..."}));
    EXPECT_EQ(Value(PluginKeyPath("a.klx"), u"Ignore"), 0u);
}

// A cache of another version is deleted with every language and rebuilt.
TEST_F(ScanTest, OldCacheVersionIsCleared)
{
    AddPlain("a.klx");
    Run();
    QDR::RegistryKey language;
    const UTF16String cache = QDR::GetRegistryBaseKey() + Zq::GetPluginCacheKeyName();
    ASSERT_EQ(language.Open(QDR::kRegistryRoot_User, cache + u"\\en_US"), 0);
    ASSERT_EQ(language.SetValue(u"Version", 49u), 0);
    QDR::RegistryKey other;
    ASSERT_GE(other.Create(QDR::kRegistryRoot_User, cache + u"\\de_DE\\b.klx"), 0);
    Run();
    EXPECT_EQ(Count("Clearing the plugin cache from the registry"), 1u);
    EXPECT_FALSE(QDR::RegistryKey::KeyExists(QDR::kRegistryRoot_User, cache + u"\\de_DE"));
    EXPECT_EQ(Zq::GetPluginCacheVersion(), 50u);
    EXPECT_EQ(Count("Loading from disk..."), 1u);
}

// Blacklist names remove every file of that exact name, here and in every
// later root; the application's own list is read too.
TEST_F(ScanTest, Blacklists)
{
    AddPlain("keep.klx");
    AddPlain("drop.klx");
    AddPlain("sub/drop.klx");
    AddPlain("appdrop.klx");
    AddPlain("upper.klx");
    AddFile("Blacklist.txt", "drop.klx\r\nUPPER.KLX\n\n");
    AddFile("Blacklist QVT.txt", "appdrop.klx\n");
    Run();
    EXPECT_EQ(LoadedFiles(), (std::vector<std::string>{"keep.klx", "upper.klx"}));

    const fs::path other = mHome / "other";
    CopyFile(FixturePath("plugloader_fixture_plain.klx"), other / "drop.klx");
    Run(other.string());
    EXPECT_EQ(Count("Loading " + (other / "drop.klx").string()), 0u);

    Zq::AddPluginsToBlacklist({u"keep.klx"});
    Run();
    EXPECT_EQ(LoadedFiles(), std::vector<std::string>{"upper.klx"});

    // A start after the last shut-down goes by its roots' lists alone.
    ASSERT_EQ(Zq::PlugLoader::Initialize(), 0);
    Zq::PlugLoader::Shutdown();
    Zq::RegisterPluginModuleFactory(kTestFactoryID, QDR::InterfaceRef<Zq::IPluginModuleFactory>(mFactory.Get()));
    Run();
    EXPECT_EQ(LoadedFiles(), (std::vector<std::string>{"keep.klx", "upper.klx"}));
}

// Last names load after every other file of the scan, in their order; a
// root with a trailing separator scans the same folder.
TEST_F(ScanTest, LastNamesAndTrailingSeparator)
{
    AddPlain("a.klx");
    AddPlain("b.klx");
    AddPlain("c.klx");
    AddPlain("sub/z.klx");
    Run(Root(), {u"b.klx", u"a.klx", u"missing.klx"});
    EXPECT_EQ(LoadedFiles(), (std::vector<std::string>{"c.klx", "sub/z.klx", "b.klx", "a.klx"}));

    Run(Root() + "/");
    EXPECT_EQ(LogLines()[2], "Loading from root path: " + Root() + "/");
    EXPECT_EQ(Count("Scanning " + Root() + " and sub-directories"), 1u);
    EXPECT_EQ(LoadedFiles().size(), 4u);
}

// A factory that recognises a file twice gets two modules and two keys.
TEST_F(ScanTest, TwoModulesInOneFile)
{
    mFactory->modulesPerFile = 2;
    AddPlain("a.klx");
    Run();
    EXPECT_EQ(mFactory->loaded, (std::vector<UTF16String>{u"Test Module 0", u"Test Module 1"}));
    EXPECT_EQ(mFactory->loadCalls, 2);
    Run();
    EXPECT_EQ(mFactory->createCalls, 2);
    EXPECT_EQ(Count("The plugin was successfully loaded from the registry."), 2u);
}

// Headless: exporters and recorders are not loaded, the prefix is not used
// and nothing but the keys is written.
TEST_F(ScanTest, HeadlessApplication)
{
    KLX::SetApplicationType(5);
    KLX::SetIsHeadless(true);
    AddPlain("MyEXPORTER.klx");
    AddPlain("a.klx");
    Zq::ResetPluginLoaderLog(u"Pro");
    mLogPrefix = "Pro";
    std::vector<UTF16String> failed;
    Zq::LoadPlugins(failed, U(Root()), {});
    EXPECT_EQ(failed, std::vector<UTF16String>{U(Root() + "/MyEXPORTER.klx")});
    EXPECT_EQ(Count("This plugin will be ignored by CutwellProHeadless, not loaded..."), 1u);
    EXPECT_EQ(Zq::GetPluginCacheKeyName(), sizeof(void*) == 8 ? u"PluginCache.64" : u"PluginCache.32");
    EXPECT_TRUE(ValueNames(PluginKeyPath("a.klx")).empty());
    EXPECT_EQ(mFactory->loaded.size(), 1u);

    KLX::ResetToDefaults();
    Zq::ResetPluginLoaderLog(u"Pro");
    EXPECT_EQ(Zq::GetPluginCacheKeyName(), sizeof(void*) == 8 ? u"ProPluginCache.64" : u"ProPluginCache.32");
}

// A fresh home without its documents folder still gets the loader's log.
TEST_F(ScanTest, LogIsMadeWhenTheDocumentsFolderIsMissing)
{
    fs::remove_all(mHome / "Documents");
    Zq::ResetPluginLoaderLog(u"");
    AddPlain("a.klx");
    std::vector<UTF16String> failed;
    Zq::LoadPlugins(failed, U(Root()), {});
    EXPECT_EQ(Count("Loading " + Root() + "/a.klx"), 1u) << Log();
}

// Meta plug-ins found by the scan reach the handler of their kind.
TEST_F(ScanTest, MetaPluginRecordsReachTheirHandler)
{
    std::vector<int32_t> seen;
    Zq::MetaPluginLoader::RegisterMetaPluginHandlerFunction(
        6, [&](const Zq::MetaPluginModule::Ptr& module, const KLXPGetPluginParam& record) {
            seen.push_back(record.entryRef);
            EXPECT_EQ(module->GetPiPL(0)->GetName(), u"Meta One");
        });
    CopyFile(FixturePath("plugloader_fixture_meta.klxp"), mRoot / "m.klxp");
    Run();
    EXPECT_EQ(seen, std::vector<int32_t>{100});
    EXPECT_EQ(mFactory->loadCalls, 0); // never offered to the factories
}

// A file whose resources cannot be read is logged and skipped, not a crash.
TEST_F(ScanTest, DamagedResources)
{
    std::ifstream in(FixturePath("plugloader_fixture_plain.klx"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find(std::string("QRESPiPL"));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 12] = bytes[at + 13] = bytes[at + 14] = char(0xFF); // size far past the section
    AddFile("broken.klx", bytes);
    Run();
    auto lines = LogLines();
    auto found = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("The plugin's resources could not be read (", 0) == 0;
    });
    EXPECT_NE(found, lines.end()) << Log();
    EXPECT_EQ(mFactory->loadCalls, 0);
    EXPECT_EQ(Value(PluginKeyPath("broken.klx"), u"Ignore"), 1u);
}

// The whole scan: the registered folders, the engine folders and their
// "plug-ins/common" sub-folders, in that order.
TEST_F(ScanTest, LoadAllPluginsFolders)
{
    QDR::DirectoryRegistry::RegisterDirectory(u"plugins.localized", U(Root()));
    QDR::DirectoryRegistry::RegisterDirectory(u"plugins.nonlocalized", U(Root()));
    const fs::path engine = mHome / "Plug-ins" / KLX::GetFramewellVersionName() / KLX::GetFramewellName();
    const fs::path userEngine = mHome / "UserPlug-ins" / KLX::GetFramewellVersionName() / KLX::GetFramewellName();
    AddPlain("a.klx");
    CopyFile(FixturePath("plugloader_fixture_plain.klx"), engine / "b.klx");
    CopyFile(FixturePath("plugloader_fixture_plain.klx"), userEngine / "plug-ins" / "common" / "c.klx");
    std::vector<UTF16String> failed;
    Zq::PlugLoader::LoadAllPlugins(failed, u"", {});
    std::vector<std::string> roots;
    for (const auto& line : LogLines())
        if (line.rfind("Loading from root path: ", 0) == 0)
            roots.push_back(line.substr(24));
    EXPECT_EQ(roots, (std::vector<std::string>{Root() + "/", engine.string(), userEngine.string(),
                                               (userEngine / "plug-ins" / "common").string()}));
    // The engine folder's scan already reaches its "plug-ins/common", which
    // is then scanned once more on its own (from the cache the second time).
    EXPECT_EQ(mFactory->loaded.size(), 4u);
}

} // namespace
