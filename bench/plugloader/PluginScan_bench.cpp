// The folder scan over 2,000 copies of one plug-in: cold, with an empty key
// store so every file is loaded and offered to the factory, and warm, with
// every file restored from the cache. Both times are printed. The cold time
// is dominated by the key store, which commits every value it is given. The key store
// and the tree live under $QVT_BENCH_DIR (default: the temporary folder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "QDR/Directory.h"
#include "QDR/ObjectImpl.h"
#include "QDR/RegistryKey.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 2000;

class BenchModule final : public QDR::ObjectImpl<BenchModule, Zq::IPluginModule> {
public:
    zereviz::UTF16String GetDisplayName() override { return u"Bench"; }
    QDR::Result WriteToCache(QDR::RegistryKey& key, bool* stored) override
    {
        *stored = true;
        return key.SetValue(u"Kind", 1u);
    }
    QDR::Result ReadFromCache(QDR::RegistryKey& key) override
    {
        uint32_t kind = 0;
        return key.GetValue(u"Kind", kind);
    }
};

class BenchFactory final : public QDR::ObjectImpl<BenchFactory, Zq::IPluginModuleFactory> {
public:
    void CreateModule(QDR::InterfaceRef<Zq::IPluginModule>& out, const QDR::InterfaceRef<Zq::IPlugin>&) override
    {
        out = QDR::InterfaceRef<Zq::IPluginModule>(QDR::MakeObject<BenchModule>().Get());
    }
    void LoadModule(QDR::InterfaceRef<Zq::IPluginModule>& out, const QDR::InterfaceRef<Zq::IPlugin>& plugin, uint32_t,
                    uint32_t* result) override
    {
        *result = plugin->GetEntryPoint(u"FixtureAccept") ? Zq::kPluginRecognized : Zq::kPluginNotRecognized;
        if (*result)
            CreateModule(out, plugin);
    }
    void ModuleLoaded(const QDR::InterfaceRef<Zq::IPluginModule>&) override {}
};

struct Tree {
    fs::path home;
    fs::path root;

    Tree()
    {
        const char* base = std::getenv("QVT_BENCH_DIR");
        home = fs::path(base ? base : fs::temp_directory_path().string()) / "plugloader-bench";
        fs::remove_all(home);
        root = home / "plugins";
        for (int i = 0; i < kFiles; ++i) {
            fs::path folder = root / ("group" + std::to_string(i / 100));
            fs::create_directories(folder);
            fs::copy_file(PLUGLOADER_BENCH_FIXTURE, folder / ("plugin" + std::to_string(i) + ".klx"));
        }
        fs::create_directories(home / "Documents");
        ::setenv("QVT_HOME", home.c_str(), 1);
        QDR::DirectoryRegistry::ResetDirectories();
        Zq::RegisterPluginModuleFactory(
            zereviz::utility::Guid::CreateUnique(),
            QDR::InterfaceRef<Zq::IPluginModuleFactory>(QDR::MakeObject<BenchFactory>().Get()));
    }
    ~Tree() { fs::remove_all(home); }

    void Scan()
    {
        Zq::ResetPluginLoaderLog(u"");
        std::vector<zereviz::UTF16String> failed;
        Zq::LoadPlugins(failed, zereviz::utility::UTF8to16(root.string()), {});
    }
    void ClearKeyStore() { fs::remove_all(home / "Registry"); }
};

Tree& TheTree()
{
    static Tree tree;
    return tree;
}

void BM_ScanCold(benchmark::State& state)
{
    Tree& tree = TheTree();
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        tree.ClearKeyStore();
        state.ResumeTiming();
        tree.Scan();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}
BENCHMARK(BM_ScanCold)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScanWarm(benchmark::State& state)
{
    Tree& tree = TheTree();
    // Fills the cache unless the cold run just did.
    tree.Scan();
    for ([[maybe_unused]] auto _ : state)
        tree.Scan();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}
BENCHMARK(BM_ScanWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
