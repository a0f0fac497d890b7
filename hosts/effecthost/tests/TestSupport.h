// Shared pieces of the effect host's tests: a temporary home per test, the
// recording effect's log and script, and a started loader and host.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "effecthost/FilterModules.h"
#include "qelcore/String.h"

namespace fxtest {

namespace fs = std::filesystem;
using zereviz::UTF16String;

UTF16String U(const std::string& utf8);
std::string N(const UTF16String& text);
fs::path KFFixture(const std::string& name);

// The KF effect module of the match name (the fixture file also exports a
// legacy entry, whose module of the same name the factory lists first).
Zq::IVideoFilterModuleRef FindKFModule(const char* matchName);

// One line of the effect's log, split into its key=value fields.
struct LogLine {
    std::map<std::string, std::string> fields;
    std::string Get(const std::string& key) const
    {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    }
};

// The lines of a fixture plug-in's log file, each split into its fields.
std::vector<LogLine> ReadLogFile(const fs::path& path);

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The plug-in folder of this test, and a fixture copied into it.
    fs::path PluginRoot() const { return mHome / "plugins"; }
    void AddFixture(const std::string& name, const std::string& as = "");
    // Runs the loader's scan over the plug-in folder.
    void Scan();
    void WriteScript(const std::string& text);
    std::vector<LogLine> ReadLog() const;
    std::vector<LogLine> Commands() const; // the lines of entry calls
    int CountLoads() const;
    void ClearLog();

    // Starts the loader then the host (and stops them in reverse).
    void StartHost();
    void StopHost();

    fs::path mHome;
    bool mStarted = false;
};

} // namespace fxtest
