// Path data: 1,000,000 cubic segments written into the broker's null data
// sink, beside formatting the same six numbers of each with
// snprintf("%.3f") into a buffer. Target: at most 3 times the snprintf time.
#include "svgwriter/SVGWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "Kux/Kux.h"

using namespace KUX_NS;

namespace {

// Writes random cubic curves through SVGWriter into a null sink and, as the yardstick, formats the
// same coordinates with snprintf. Both benchmarks read the array from Numbers, which is filled
// once from a fixed seed and fetched before the timed loop, so neither time includes generating
// it.
constexpr size_t kSegments = 1000000;

const std::vector<float>& Numbers() {
  static std::vector<float> values = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-500.0f, 500.0f);
    // Six floats per segment, the x and y of three points: segment 2 uses values 12 to 17.
    std::vector<float> v(kSegments * 6);
    for (float& x : v) x = d(rng);
    return v;
  }();
  return values;
}

void BM_CubicSegments(benchmark::State& state) {
  if (KuxServicesInit(Kux::Start()) != 1) {
    state.SkipWithError("no broker");
    return;
  }
  KuxFilterRef sink = nullptr;
  KuxCheck(GetKuxFilterProcs()->NewNullDataSink(&sink));
  const auto& v = Numbers();
  for ([[maybe_unused]] auto _ : state) {
    // Each iteration has its own writer on the shared sink, so the sink must outlive the loop.
    SVGWriter w(sink, "bench.svg");
    w.BeginPath(nullptr);
    w.MoveTo(0, 0);
    for (size_t i = 0; i < kSegments; ++i) {
      const float* p = &v[i * 6];
      w.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    w.EndPath(true);
  }
  // Released while the broker's services are still up; they end two lines below.
  GetKuxFilterProcs()->Release(sink);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSegments));
  KuxServicesTerminate();
}

void BM_SnprintfSixNumbers(benchmark::State& state) {
  const auto& v = Numbers();
  char out[256];
  for ([[maybe_unused]] auto _ : state) {
    for (size_t i = 0; i < kSegments; ++i) {
      const float* p = &v[i * 6];
      snprintf(out, sizeof out, "%.3f,%.3f,%.3f,%.3f,%.3f,%.3f", double(p[0]), double(p[1]), double(p[2]), double(p[3]),
               double(p[4]), double(p[5]));
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSegments));
}

BENCHMARK(BM_CubicSegments)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SnprintfSixNumbers)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
