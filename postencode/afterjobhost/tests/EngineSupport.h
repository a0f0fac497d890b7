/*
 * Gives engine tests a plug-in folder registered as the directory QVT.postencode, and a log file
 * that the fixtures find through AFTERJOB_FIXTURE_LOG. SetUp puts no plug-ins in the folder, so a
 * test that wants commands calls InstallFixtures before it makes its first engine, then reads what
 * the fixtures did with Calls.
 */
#pragma once

#include "TestSupport.h"

#include <afterjobhost/Engine.h>
#include <afterjobhost/Module.h>

#include <QDR/Directory.h>

#include <sstream>
#include <vector>

namespace afterjob_test {

// A plug-in folder with the fixture commands (and two broken files), and
// the fixtures' call log.
class PluginFolderTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        mPlugins = mHome / "PostEncode";
        std::filesystem::create_directories(mPlugins);
        mLog = mHome / "calls.log";
        ::setenv("AFTERJOB_FIXTURE_LOG", mLog.c_str(), 1);
        QDR::DirectoryRegistry::RegisterDirectory(u"QVT.postencode", mPlugins.u16string());
    }
    void TearDown() override
    {
        Pelorin::DestroyProcessErrorManager();
        QDR::DirectoryRegistry::ResetDirectories();
        ::unsetenv("AFTERJOB_FIXTURE_LOG");
        HomeTest::TearDown();
    }
    void InstallFixtures()
    {
        const std::filesystem::path dir = AFTERJOB_FIXTURE_DIR;
        for (const char* name : {"Commands1.vpe", "Commands2.vpe", "NoEntry.vpe"})
            std::filesystem::copy_file(dir / name, mPlugins / name);
        // Plain text under the plug-in extension, so the loader meets a file it cannot open as a
        // library.
        WriteFile(mPlugins / "Broken.vpe", "not a library");
    }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(mLog));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Removing a file that does not exist is no error here, so the log may be cleared before
    // anything is written.
    void ClearCalls() { std::filesystem::remove(mLog); }

    std::filesystem::path mPlugins;
    std::filesystem::path mLog;
};

} // namespace afterjob_test
