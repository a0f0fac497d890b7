// Costs of the component layer's hot paths: references, weak upgrades and
// the key store (reads from memory, writes committed to disk).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "QDR/ImmutableString.h"
#include "QDR/ObjectImpl.h"
#include "QDR/RegistryKey.h"
#include "QDR/WeakReference.h"

namespace {

// Times one operation per benchmark: copying a reference, converting it to another interface,
// upgrading a weak reference, comparing two strings, and reading or writing one key value.
// Whatever an operation needs is built before its timed loop, so construction stays out of the
// figures. The two key store benchmarks build a StoreFolder first, which sets QVT_HOME and fills
// the keys, then open one of those keys and use it for the whole loop.
class IThing : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0xB0000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    virtual int Value() = 0;
};

class Thing : public QDR::ObjectImpl<Thing, IThing, QDR::IWeakReferenceCapable> {
public:
    int Value() override { return 1; }
};

void BM_InterfaceRefCopy(benchmark::State& state)
{
    QDR::InterfaceRef<IThing> thing = QDR::MakeObject<Thing>();
    for ([[maybe_unused]] auto _ : state) {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is timed
        QDR::InterfaceRef<IThing> copy = thing;
        benchmark::DoNotOptimize(copy.Get_NoThrow());
    }
}
BENCHMARK(BM_InterfaceRefCopy);

void BM_QueryInterface(benchmark::State& state)
{
    QDR::InterfaceRef<IThing> thing = QDR::MakeObject<Thing>();
    for ([[maybe_unused]] auto _ : state) {
        // Source and destination name different interfaces of one object, so this has to convert
        // between them, unlike the same-type copy in BM_InterfaceRefCopy.
        QDR::InterfaceRef<QDR::IWeakReferenceCapable> weak = thing;
        benchmark::DoNotOptimize(weak.Get_NoThrow());
    }
}
BENCHMARK(BM_QueryInterface);

void BM_WeakUpgrade(benchmark::State& state)
{
    QDR::InterfaceRef<IThing> thing = QDR::MakeObject<Thing>();
    // The strong reference outlives the loop, so the upgrades are timed on a live object.
    QDR::WeakReference weak = QDR::MakeWeakReference(thing.Get());
    for ([[maybe_unused]] auto _ : state) {
        auto up = weak.Upgrade();
        benchmark::DoNotOptimize(up.Get_NoThrow());
    }
}
// With four threads, each runs the whole function and upgrades its own object, so contention on a
// shared object is not measured.
BENCHMARK(BM_WeakUpgrade)->Threads(1)->Threads(4);

void BM_ImmutableStringEquality(benchmark::State& state)
{
    QDR::ImmutableString a("QVT.TranscodeCore.Station.FileBasePresetHandlerWorkerStation");
    // The operands are built separately but hold equal text, so no early difference can settle the
    // comparison.
    QDR::ImmutableString b(u"QVT.TranscodeCore.Station.FileBasePresetHandlerWorkerStation");
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_ImmutableStringEquality);

// A key store of `range` plug-in keys in a fresh folder.
struct StoreFolder {
    explicit StoreFolder(int keys)
    {
        // The process id keeps concurrent runs apart. Within one process the path is the same each
        // time, so two StoreFolders must not be alive together: the first destructor would delete
        // the other's files.
        root = std::filesystem::temp_directory_path() / ("qdr-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        setenv("QVT_HOME", root.c_str(), 1);
        for (int i = 0; i < keys; ++i) {
            QDR::RegistryKey key;
            // Ten keys give plugin0.klx to plugin9.klx. The benchmarks open plugin0.klx, so at
            // least one key is needed.
            key.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\PluginCache.64\\en_US\\plugin" +
                                                    zereviz::utility::NumberToString(int32_t(i)) + u".klx");
            key.SetValue(u"DateLow", uint32_t(i));
        }
    }
    ~StoreFolder() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

void BM_KeyStoreRead(benchmark::State& state)
{
    StoreFolder folder(int(state.range(0)));
    // Declared after folder, so the key is destroyed before the folder is removed.
    QDR::RegistryKey key;
    key.Open(QDR::kRegistryRoot_User, u"Software\\QVT\\PluginCache.64\\en_US\\plugin0.klx");
    uint32_t value = 0;
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(key.GetValue(u"DateLow", value));
}
BENCHMARK(BM_KeyStoreRead)->Arg(10)->Arg(500);

void BM_KeyStoreCommit(benchmark::State& state)
{
    StoreFolder folder(int(state.range(0)));
    QDR::RegistryKey key;
    key.Open(QDR::kRegistryRoot_User, u"Software\\QVT\\PluginCache.64\\en_US\\plugin0.klx");
    uint32_t n = 0;
    // Each write stores a new value, 1000001 and then 1000002, so none repeats what the key
    // already holds (0 from the setup).
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(key.SetValue(u"DateLow", ++n + 1000000));
}
BENCHMARK(BM_KeyStoreCommit)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
