// Number text: FormatNumber over 10 million numbers beside snprintf("%.3f")
// of the same numbers. Target: at most 1.5 times the snprintf time.
#include "svgwriter/SVGWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// Formats the same random floats with SVGWriter::FormatNumber and with snprintf. Numbers fills the
// array once from a fixed seed, and both benchmarks fetch it before their timed loops.
const std::vector<float>& Numbers() {
  static std::vector<float> values = [] {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> d(-5000.0f, 5000.0f);
    std::vector<float> v(10000000);
    for (float& x : v) x = d(rng);
    return v;
  }();
  return values;
}

void BM_FormatNumber(benchmark::State& state) {
  // Made without a sink: it is used only for FormatNumber, which puts its text in the caller's
  // buffer.
  SVGWriter w(nullptr, "bench.svg");
  const auto& v = Numbers();
  char out[32];
  for ([[maybe_unused]] auto _ : state) {
    for (float x : v) {
      w.FormatNumber(x, out, false);
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}

void BM_SnprintfFixed3(benchmark::State& state) {
  const auto& v = Numbers();
  // Ample for this range: "-5000.000" takes ten bytes with its terminator.
  char out[32];
  for ([[maybe_unused]] auto _ : state) {
    for (float x : v) {
      snprintf(out, sizeof out, "%.3f", double(x));
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}

// One iteration already covers all ten million numbers.
BENCHMARK(BM_FormatNumber)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SnprintfFixed3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
