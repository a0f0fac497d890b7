// Costs of the core library's hot paths: the preferences' property list,
// atomic saves and handing calls to executors.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "qelcore/PropList.h"
#include "qelcore/SafeSave.h"
#include "qelcore/Threads.h"

using namespace zereviz;

namespace {

// Cycles through four value types so that the XML code meets a mix: Key0 is the integer 0, Key1 is
// 0.5, Key2 is false (2 % 3 is not 0), Key3 is a text ending in 3, and Key4 is an integer again.
proplist::PropList MakeList(int entries)
{
    proplist::PropList list;
    proplist::PropList* section = list.CreateSubList("QVT");
    for (int i = 0; i < entries; ++i) {
        std::string key = "Key" + std::to_string(i);
        switch (i % 4) {
        case 0: section->SetValue(key, i); break;
        case 1: section->SetValue(key, i * 0.5); break;
        case 2: section->SetValue(key, i % 3 == 0); break;
        default: section->SetValue(key, u"Some preference text " + utility::NumberToString(i)); break;
        }
    }
    return list;
}

void BM_PropListToXML(benchmark::State& state)
{
    // Built before the loop, so just the conversion to XML is timed.
    proplist::PropList list = MakeList(static_cast<int>(state.range(0)));
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(proplist::utils::PropListToXML(list));
}
BENCHMARK(BM_PropListToXML)->Arg(30)->Arg(1000);

void BM_PropListFromXML(benchmark::State& state)
{
    std::string xml = proplist::utils::PropListToXML(MakeList(static_cast<int>(state.range(0))));
    for ([[maybe_unused]] auto _ : state) {
        // A fresh list per pass, so the parser starts from an empty one; creating and destroying
        // it is part of the measured time.
        proplist::PropList list;
        proplist::utils::PropListFromXML(xml, list);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_PropListFromXML)->Arg(30)->Arg(1000);

void BM_SafeSaveSmallFile(benchmark::State& state)
{
    // The process id in the name keeps runs at the same time out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("qelcore-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    UTF16String target = utility::UTF8to16((folder / "prefs.xml").string());
    std::string bytes(4096, 'x');
    for ([[maybe_unused]] auto _ : state)
        filesupport::SafeSaveBytes(target, bytes);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SafeSaveSmallFile)->Unit(benchmark::kMicrosecond);

void BM_SubExecutorCalls(benchmark::State& state)
{
    auto executor = threads::CreateSubExecutor(threads::CreateCPUBoundExecutor(), static_cast<size_t>(state.range(0)));
    std::atomic<int> ran{0};
    for ([[maybe_unused]] auto _ : state) {
        // ran is captured by reference and outlives the loop. Relaxed order is enough, as the
        // counter guards no other data.
        for (int i = 0; i < 1000; ++i)
            executor->CallAsync([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
        // The wait belongs to the pass, so the time covers running the 1000 calls as well as
        // queueing them.
        executor->WaitUntilIdle(std::chrono::seconds(30));
    }
    // Counts calls rather than passes, which makes the reported rate calls per second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SubExecutorCalls)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
