// 1,000,000 LineTo calls through the loaded library's broker procedure,
// beside the same calls on the writer directly. Target: at most 2 times.
#include "Kux/Kux.h"
#include "svgemit/SVGEmit.h"
#include "svgemit/SVGEmitClient.h"
#include "svgwriter/SVGWriter.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <kuxglue/KuxGlue.h>

using namespace KUX_NS;

namespace {

// Sends the same line segments to an SVG writer in two ways: through procedure tables bound from
// the loaded library, and by direct calls on SVGWriter. Setup starts the broker, loads and
// initialises the library and binds the tables; Get runs it once for both benchmarks. Output goes
// to a null sink in both cases, so the difference is the cost of the call path.
constexpr int kCalls = 1000000;

// Each failed step returns early and leaves `ok` false. The library is not closed afterwards,
// since the bound tables are used through the whole run.
struct Setup {
  SVGWriterProcs writer{};
  NewSVGWriterProcs newWriter{};
  bool ok = false;
  Setup() {
    KuxLookupProc lookup = Kux::Start();
    KuxServicesInit(lookup);
    void* lib = dlopen(SVGEMIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto init = reinterpret_cast<SVGEmitInitProc>(dlsym(lib, "SVGEmit_KuxServices_Init"));
    if (!init || init(reinterpret_cast<SVGEmitLookupProc>(lookup)) != 1) return;
    // The tables are bound only after the library's init has returned 1.
    ok =
        KuxBindProcTable(svgemit_client::kSVGWriterEntries, SVGEMIT_SVGWRITER_COUNT, SVGEMIT_SVGWRITER_NAME, &writer) &&
        KuxBindProcTable(svgemit_client::kNewSVGWriterEntries, SVGEMIT_NEWSVGWRITER_COUNT, SVGEMIT_NEWSVGWRITER_NAME,
                         &newWriter);
  }
  // A null data sink: the cost is the writer's and the procedure's.
  static KuxFilterRef NullSink() {
    KuxFilterRef sink = nullptr;
    GetKuxFilterProcs()->NewNullDataSink(&sink);
    return sink;
  }
};

Setup& Get() {
  static Setup s;
  return s;
}

void BM_LineToThroughTheBroker(benchmark::State& state) {
  Setup& s = Get();
  if (!s.ok) {
    state.SkipWithError("library not loaded");
    return;
  }
  CKuxFilter sink(Setup::NullSink());
  for ([[maybe_unused]] auto _ : state) {
    SVGContainerRef c = nullptr;
    s.newWriter.NewSVGWriter(&c, reinterpret_cast<SVGDataSinkRef>(sink.Get()), "", nullptr, nullptr, 0);
    SVGElementAttributesRecord attrs{};
    attrs.pause = 2;
    attrs.timeline = 1;
    // The rest of the matrix is zero from the braces, so these two ones make it the identity.
    attrs.transform[0] = attrs.transform[3] = 1;
    s.writer.BeginPath(c, &attrs);
    s.writer.MoveTo(c, 0, 0);
    // The coordinates vary from call to call: i = 1000 gives (23, 387).
    for (int i = 0; i < kCalls; ++i) s.writer.LineTo(c, float(i % 977), float(i % 613));
    s.writer.EndPath(c);
    GetKuxContainerProcs()->Release(reinterpret_cast<KuxContainer>(c));
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_LineToOnTheWriter(benchmark::State& state) {
  // Called for its side effect: NullSink needs the broker started. `ok` is not tested, as this
  // path uses no bound table.
  Get();
  CKuxFilter sink(Setup::NullSink());
  for ([[maybe_unused]] auto _ : state) {
    SVGWriter w(sink.Get(), "");
    SVGElementAttributes attrs;
    w.BeginPath(&attrs);
    w.MoveTo(0, 0);
    for (int i = 0; i < kCalls; ++i) w.LineTo(float(i % 977), float(i % 613));
    w.EndPath(true);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

}  // namespace

BENCHMARK(BM_LineToThroughTheBroker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineToOnTheWriter)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
