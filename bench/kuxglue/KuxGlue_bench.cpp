// A call through a lazy accessor against the same procedure through a plain
// function pointer (target: at most 1.5 times), and GetVTab on a bound
// signature in the locked build against the unlocked one (reported only).
#include "Kux/Kux.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

bool BenchStartMT(void* (*)(const char*, const char*, const char*));
bool BenchStartNMT(void* (*)(const char*, const char*, const char*));
int32_t BenchLazyCallMT(int32_t, int32_t);
int32_t BenchPlainCallMT(int32_t, int32_t);
void* BenchGetVTabMT(int);
void* BenchGetVTabNMT(int);

namespace {

void BM_PlainPointer(benchmark::State& state) {
  int32_t x = 0;
  for ([[maybe_unused]] auto _ : state) {
    x = BenchPlainCallMT(x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_PlainPointer);

void BM_LazyAccessor(benchmark::State& state) {
  int32_t x = 0;
  for ([[maybe_unused]] auto _ : state) {
    x = BenchLazyCallMT(x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_LazyAccessor);

void BM_GetVTab_T_MT(benchmark::State& state) {
  int i = 0;
  for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(BenchGetVTabMT(i++));
}
BENCHMARK(BM_GetVTab_T_MT);

void BM_GetVTab_T_NMT(benchmark::State& state) {
  int i = 0;
  for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(BenchGetVTabNMT(i++));
}
BENCHMARK(BM_GetVTab_T_NMT);

}  // namespace

int main(int argc, char** argv) {
  auto lookup = Kux::Start();
  if (!BenchStartMT(lookup) || !BenchStartNMT(lookup)) {
    std::fprintf(stderr, "broker start-up failed\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
