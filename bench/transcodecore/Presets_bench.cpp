// Listing 500 system presets of one folder three ways in one run: file by
// file (GetPresets without the cache), the proxy list with a valid
// "PresetCache.xml", and the proxy list without it. Prints the times and
// the ratio of the first to the second, which must be at least 10 (the
// program fails otherwise). Everything lives under a temporary QVT_HOME.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BE/Backend.h"
#include "QDR/ObjectImpl.h"
#include "writerhost/testing/BlankExporterModule.h"
#include "transcodecore/SystemPresetCache.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace {

using namespace TranscodeCore;
namespace fs = std::filesystem;

constexpr int kPresets = 500;
// Setup fills the two paths before a benchmark runs. The times are seconds per iteration, stored
// by Reporter, and a time still at 0 means that its benchmark reported no run, for instance
// because a command-line filter left it out.
std::string sHome, sFolder;
double sFileByFile = 0, sWithCache = 0, sWithoutCache = 0;

// A module named "Bench" of class 1 and file type 2.
class Module : public Zq::testing::BlankExporterModule {
public:
    Module() : BlankExporterModule(1, 2, u"Bench", u"b") {}
};

zereviz::UTF16String Folder() { return zereviz::filesupport::Dir(zereviz::utility::UTF8to16(sFolder)).FullPath(); }
std::string CacheFile() { return sHome + "/prefs/PresetCache.xml"; }

// Runs once, outside all timing. The variables and directories are in place before the
// initialisers, so whatever those read from the environment already points into the temporary
// tree.
void Setup()
{
    // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/presets-bench-XXXXXX";
    sHome = ::mkdtemp(tmpl);
    ::setenv("QVT_HOME", sHome.c_str(), 1);
    ::setenv("QVT_PREFS_DIR", (sHome + "/prefs").c_str(), 1);
    fs::create_directories(sHome + "/prefs");
    sFolder = sHome + "/system";
    fs::create_directories(sFolder);
    BE::Initialize();
    Zq::RegisterExporterParamClasses();
    TranscodeCore::Initialize();
    // Writes p0.epr to p499.epr, each holding the integer parameters P0 to P19 whose value equals
    // their index, so a full listing covers 10,000 parameters.
    for (int i = 0; i < kPresets; ++i) {
        auto preset = CreatePreset();
        auto own = QDR::QueryInterfaceRef<IPresetClass>(preset);
        preset->SetPresetName(u"Preset " + zereviz::utility::NumberToString(int32_t(i)));
        // Class 1 and file type 2 are the same pair that Module passes to its base, so these
        // presets belong to the exporter the listings ask for.
        own->SetExporterClassID(1);
        own->SetExporterFileType(2);
        ExporterParamContainerRef container;
        Zq::GetExporterParamContainerFactory()->CreateContainer(container);
        for (int p = 0; p < 20; ++p) {
            auto param = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_int);
            auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
            editor->SetIdentifier(u"P" + zereviz::utility::NumberToString(int32_t(p)));
            Kvx::ParamValue<int32_t> v(p);
            editor->SetValue(&v);
            container->AddParam(param);
        }
        own->SetExportParamContainer(container);
        FileBasedPresetHandler::WritePresetToFile(
            preset, zereviz::utility::UTF8to16(sFolder + "/p" + std::to_string(i) + ".epr"));
    }
}

// The cache is new only if EndCache ran since the last call; otherwise GetInstance can hand back
// the instance already in use. The lock is held across both getting the instance and listing from
// it.
ProxyPresetList ProxiesOfNewCache()
{
    QDR::CriticalSectionLock lock(SystemPresetCacheLock());
    return SystemPresetCache::GetInstance()->GetPresetProxyList(Folder(), Zq::IExporterModuleRef(new Module));
}

// Takes the same lock as the listing, so the instance can't go away in the middle of one. The
// benchmarks call it after each listing to make the next one start again from what is on disk.
void EndCache()
{
    QDR::CriticalSectionLock lock(SystemPresetCacheLock());
    SystemPresetCache::DestroyInstance();
}

void BM_FileByFile(benchmark::State& state)
{
    Zq::IExporterModuleRef module(new Module);
    for ([[maybe_unused]] auto _ : state) {
        auto list = FileBasedPresetHandler::GetPresets(module, Folder(), nullptr, kPresetType_System, false, false);
        if (list.size() != kPresets)
            state.SkipWithError("not every preset listed");
    }
}

void BM_ProxiesWithValidCache(benchmark::State& state)
{
    ProxiesOfNewCache();
    EndCache(); // a valid cache file
    // Each pass times creating the cache object and listing from the file on disk. Ending the
    // cache is kept out of the time, but it must happen in every pass, or later passes would
    // measure an instance already in memory.
    for ([[maybe_unused]] auto _ : state) {
        if (ProxiesOfNewCache().size() != kPresets)
            state.SkipWithError("not every proxy listed");
        state.PauseTiming();
        EndCache();
        state.ResumeTiming();
    }
}

void BM_ProxiesWithoutCache(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        // Removed in every pass, because an earlier pass or the benchmark before may have left a
        // file. A file that doesn't exist is no error for fs::remove, so the first pass works
        // either way.
        fs::remove(CacheFile());
        state.ResumeTiming();
        if (ProxiesOfNewCache().size() != kPresets)
            state.SkipWithError("not every proxy listed");
        state.PauseTiming();
        EndCache();
        state.ResumeTiming();
    }
}

// Keeps each benchmark's real time per iteration.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The adjusted time is per iteration in the run's own unit, and the multiplier is that
            // unit's count per second: 250 ms / 1000 gives 0.25 s.
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            // Matches by prefix, since the library may append suffixes to a name. None of the
            // three names begins another, so the order of the tests doesn't matter, and a later
            // run of the same benchmark replaces the earlier time.
            if (name.find("BM_FileByFile") == 0)
                sFileByFile = seconds;
            else if (name.find("BM_ProxiesWithValidCache") == 0)
                sWithCache = seconds;
            else if (name.find("BM_ProxiesWithoutCache") == 0)
                sWithoutCache = seconds;
        }
    }
};

} // namespace

BENCHMARK(BM_FileByFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxiesWithValidCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxiesWithoutCache)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    Setup();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TranscodeCore::Terminate();
    BE::Shutdown();
    std::error_code ec;
    // The error_code overload reports failure without throwing, so a failed clean-up doesn't
    // change the exit code.
    fs::remove_all(sHome, ec);
    std::printf("file by file %.3f ms, proxies with cache %.3f ms, proxies without cache %.3f ms\n", sFileByFile * 1e3,
                sWithCache * 1e3, sWithoutCache * 1e3);
    // Guards the division below and makes a run without the cached benchmark fail.
    if (sWithCache <= 0)
        return 1;
    // With 200 ms file by file and 10 ms cached this is 20.0 and the program returns 0; with 50 ms
    // it is 5.0 and it returns 1. The time without the cache is only printed.
    const double ratio = sFileByFile / sWithCache;
    std::printf("file by file / proxies with cache = %.1f (must be at least 10)\n", ratio);
    return ratio >= 10 ? 0 : 1;
}
