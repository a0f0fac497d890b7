/*
 * Gives each test a private home folder and supplies a fake module factory with its modules. SetUp
 * creates the folder, points the environment at it and then resets the directory, registry,
 * language and KLX state, so nothing carries over from the test before; TearDown deletes the
 * folder. The factory accepts a plug-in by one exported name and counts the calls made to it. Its
 * modules carry only an index, which they write to the cache and read back.
 */
#include "tests/TestSupport.h"

#include <cstdlib>

#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "QDR/Language.h"
#include "QDR/RegistryKey.h"
#include "qelcore/Debug.h"

namespace plugtest {

UTF16String U(const std::string& utf8) { return zereviz::utility::UTF8to16(utf8); }

std::string N(const UTF16String& text) { return zereviz::utility::UTF16to8(text); }

fs::path FixturePath(const std::string& name) { return fs::path(PLUGLOADER_FIXTURE_DIR) / name; }

void TempHomeTest::SetUp()
{
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string, and
    // mHome can only be taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "plugloader-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mHome = pattern;
    ::setenv("QVT_HOME", mHome.c_str(), 1);
    // Values inherited from the shell would otherwise reach the tests and make results depend on
    // the machine.
    for (const char* name : {"QVT_REGISTRY_DIR", "QVT_USER_DOCS_DIR", "QVT_PLUGINS_DIR", "QVT_USER_PLUGINS_DIR",
                             "QVT_LANGUAGE", "QVT_APPLICATION_TYPE", "QVT_HEADLESS"})
        ::unsetenv(name);
    fs::create_directories(mHome / "Documents");
    // The reset comes after the environment changes, so that directories looked up from now on
    // belong to the new home.
    QDR::DirectoryRegistry::ResetDirectories();
    QDR::SetRegistryBaseKey(u"");
    QDR::SetLanguageString(u"en_US");
    KLX::ResetToDefaults();
}

void TempHomeTest::TearDown()
{
    QDR::SetLanguageString(u"");
    // With an error code, remove_all reports a failed deletion here instead of throwing out of the
    // teardown.
    std::error_code ignored;
    fs::remove_all(mHome, ignored);
}

void CopyFile(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void Touch(const fs::path& file, int secondsLater)
{
    // The shift is relative to the file's present stamp, so a test gets a different time without
    // having to wait.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(secondsLater));
}

void TestFactory::CreateModule(QDR::InterfaceRef<Zq::IPluginModule>& outModule,
                               const QDR::InterfaceRef<Zq::IPlugin>& plugin)
{
    ++createCalls;
    outModule = QDR::InterfaceRef<Zq::IPluginModule>(QDR::MakeObject<TestModule>(plugin, 0u, storeModules).Get());
}

void TestFactory::LoadModule(QDR::InterfaceRef<Zq::IPluginModule>& outModule,
                             const QDR::InterfaceRef<Zq::IPlugin>& plugin, uint32_t index, uint32_t* loadResult)
{
    ++loadCalls;
    *loadResult = Zq::kPluginNotRecognized;
    // Without the export the answer stays "not recognized" and outModule is left untouched. With
    // modulesPerFile at 3, indexes 0 and 1 ask for another call and index 2 ends the series.
    if (!plugin->GetEntryPoint(u"FixtureAccept"))
        return;
    *loadResult = index + 1 < modulesPerFile ? Zq::kPluginRecognizedAskAgain : Zq::kPluginRecognized;
    outModule = QDR::InterfaceRef<Zq::IPluginModule>(QDR::MakeObject<TestModule>(plugin, index, storeModules).Get());
}

void TestFactory::ModuleLoaded(const QDR::InterfaceRef<Zq::IPluginModule>& module)
{
    loaded.push_back(module->GetDisplayName());
    // The cast holds because this factory creates no other kind of module.
    paths.push_back(static_cast<TestModule*>(module.Get())->mPlugin->GetFullPath());
}

UTF16String TestModule::GetDisplayName() { return u"Test Module " + zereviz::utility::NumberToString(mIndex); }

QDR::Result TestModule::WriteToCache(QDR::RegistryKey& key, bool* stored)
{
    *stored = mStore;
    // A module that does not store itself still succeeds; only the stored flag tells the caller
    // that nothing was written.
    return mStore ? key.SetValue(u"Index", mIndex) : 0;
}

// CreateModule always starts at index 0, so this read is what restores the number shown in the
// display name.
QDR::Result TestModule::ReadFromCache(QDR::RegistryKey& key) { return key.GetValue(u"Index", mIndex); }

} // namespace plugtest
