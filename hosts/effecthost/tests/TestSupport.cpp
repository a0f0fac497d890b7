/*
 * Gives a test a private home directory, points the environment at it, and reads back what the
 * recording effect logged there. SetUp must succeed before the other fixture calls, since they
 * build their paths from mHome. A script or fixture goes in before the scan or host start that
 * should see it, and the parsed log is read afterwards. TearDown stops a running host before it
 * deletes the directory.
 */
#include "tests/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "QDR/Language.h"
#include "QDR/RegistryKey.h"
#include "QDR/ClassFactory.h"
#include "effecthost/EffectHost.h"
#include "effecthost/VideoFilterFactory.h"
#include "plugloader/PlugLoader.h"
#include "qelcore/Debug.h"

namespace fxtest {

UTF16String U(const std::string& utf8) { return zereviz::utility::UTF8to16(utf8); }

std::string N(const UTF16String& text) { return zereviz::utility::UTF16to8(text); }

fs::path KFFixture(const std::string& name) { return fs::path(KFEFFECT_FIXTURE_DIR) / name; }

// Returns an empty reference both when the factory cannot be created and when no name matches, so
// the caller must test the result.
Zq::IVideoFilterModuleRef FindKFModule(const char* matchName)
{
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    std::vector<Zq::IVideoFilterModuleRef> modules;
    if (factory)
        factory->GetModules(Zq::kVideoFilterKind_Effect, modules);
    for (const auto& module : modules) {
        auto named = QDR::QueryInterfaceRef<Zq::IFilterModule>(module);
        if (named && named->GetMatchName() == QDR::ImmutableString(matchName))
            return module;
    }
    return {};
}

void HostTest::SetUp()
{
    // mkdtemp replaces the X's inside this string, so mHome can only be taken from it after the
    // call.
    std::string pattern = (fs::temp_directory_path() / "effecthost-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mHome = pattern;
    ::setenv("QVT_HOME", mHome.c_str(), 1);
    for (const char* name : {"QVT_REGISTRY_DIR", "QVT_USER_DOCS_DIR", "QVT_PLUGINS_DIR", "QVT_USER_PLUGINS_DIR",
                             "QVT_LANGUAGE", "QVT_APPLICATION_TYPE", "QVT_HEADLESS"})
        ::unsetenv(name);
    fs::create_directories(mHome / "Documents");
    fs::create_directories(PluginRoot());
    QDR::DirectoryRegistry::ResetDirectories();
    QDR::SetRegistryBaseKey(u"");
    QDR::SetLanguageString(u"en_US");
    KLX::ResetToDefaults();
    ::setenv("KFEFFECT_LOG", (mHome / "effect.log").c_str(), 1);
    ::setenv("KFEFFECT_SCRIPT", (mHome / "effect.script").c_str(), 1);
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
}

void HostTest::TearDown()
{
    StopHost();
    ::unsetenv("KFEFFECT_LOG");
    ::unsetenv("KFEFFECT_SCRIPT");
    QDR::SetLanguageString(u"");
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ignored;
    fs::remove_all(mHome, ignored);
}

void HostTest::AddFixture(const std::string& name, const std::string& as)
{
    fs::copy_file(KFFixture(name), PluginRoot() / (as.empty() ? name : as), fs::copy_options::overwrite_existing);
}

void HostTest::Scan()
{
    Zq::ResetPluginLoaderLog(u"");
    std::vector<UTF16String> failed;
    Zq::LoadPlugins(failed, U(PluginRoot().string()), {});
}

// Each call replaces the whole script; the temporary stream closes, and so flushes, at the end of
// the statement.
void HostTest::WriteScript(const std::string& text) { std::ofstream(mHome / "effect.script") << text; }

std::vector<LogLine> HostTest::ReadLog() const { return ReadLogFile(mHome / "effect.log"); }

std::vector<LogLine> ReadLogFile(const fs::path& path)
{
    std::vector<LogLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        LogLine line;
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            // A word without '=' becomes a key with an empty value, and only the first '=' splits:
            // "loaded cmd=a=b" gives loaded "" and cmd "a=b".
            auto eq = word.find('=');
            line.fields[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<LogLine> HostTest::Commands() const
{
    std::vector<LogLine> out;
    for (const LogLine& line : ReadLog())
        if (!line.Get("cmd").empty())
            out.push_back(line);
    return out;
}

// Tests for the key and not its value, because a bare word is stored with an empty value that Get
// cannot tell from a missing key.
int HostTest::CountLoads() const
{
    int n = 0;
    for (const LogLine& line : ReadLog())
        if (line.fields.count("loaded"))
            ++n;
    return n;
}

void HostTest::ClearLog()
{
    std::error_code ignored;
    fs::remove(mHome / "effect.log", ignored);
}

// mStarted is a flag and not a count, so call this once before each StopHost.
void HostTest::StartHost()
{
    Zq::PlugLoader::Initialize();
    Zq::EffectHost::Initialize();
    mStarted = true;
}

void HostTest::StopHost()
{
    if (!mStarted)
        return;
    mStarted = false;
    Zq::EffectHost::Shutdown();
    Zq::PlugLoader::Shutdown();
}

} // namespace fxtest
