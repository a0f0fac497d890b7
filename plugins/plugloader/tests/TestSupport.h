// Shared pieces of the loader's tests: a temporary home for each test (key
// store, documents and plug-in folders), the fixture plug-ins, and a module
// factory that records how the loader drives it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QDR/ObjectImpl.h"
#include "plugloader/PluginInterfaces.h"

namespace plugtest {

namespace fs = std::filesystem;
using zereviz::UTF16String;

UTF16String U(const std::string& utf8);
std::string N(const UTF16String& text);
// A fixture plug-in built beside the tests.
fs::path FixturePath(const std::string& name);

class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    fs::path mHome;
};

// Copies a file, optionally stamping its modification time (seconds since
// the epoch) so two copies differ or match on purpose.
void CopyFile(const fs::path& from, const fs::path& to);
void Touch(const fs::path& file, int secondsLater = 10);

// Recognises files that export "FixtureAccept": `modulesPerFile` modules
// each; a module stores itself unless `storeModules` is false.
class TestModule;
class TestFactory final : public QDR::ObjectImpl<TestFactory, Zq::IPluginModuleFactory> {
public:
    void CreateModule(QDR::InterfaceRef<Zq::IPluginModule>& outModule,
                      const QDR::InterfaceRef<Zq::IPlugin>& plugin) override;
    void LoadModule(QDR::InterfaceRef<Zq::IPluginModule>& outModule, const QDR::InterfaceRef<Zq::IPlugin>& plugin,
                    uint32_t index, uint32_t* loadResult) override;
    void ModuleLoaded(const QDR::InterfaceRef<Zq::IPluginModule>& module) override;

    uint32_t modulesPerFile = 1;
    bool storeModules = true;
    int createCalls = 0;
    int loadCalls = 0;
    std::vector<UTF16String> loaded; // display names given to ModuleLoaded
    std::vector<UTF16String> paths;  // plug-in paths of those modules
};

class TestModule final : public QDR::ObjectImpl<TestModule, Zq::IPluginModule> {
public:
    TestModule(QDR::InterfaceRef<Zq::IPlugin> plugin, uint32_t index, bool store)
        : mPlugin(std::move(plugin)), mIndex(index), mStore(store)
    {
    }
    UTF16String GetDisplayName() override;
    QDR::Result WriteToCache(QDR::RegistryKey& key, bool* stored) override;
    QDR::Result ReadFromCache(QDR::RegistryKey& key) override;

    QDR::InterfaceRef<Zq::IPlugin> mPlugin;
    uint32_t mIndex;
    bool mStore;
};

} // namespace plugtest
