// The text engine's two hottest primitives beside their standard-library
// counterparts, run one after the other so the report shows them side by
// side. Targets: appends to TXK::Array<int> within 1.3 times
// std::vector<int>::push_back; copying and releasing TXK::AutoPtr no slower
// than std::shared_ptr (one thread).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "TXKArray.h"
#include "TXKAutoPtr.h"

namespace {

constexpr int kAppends = 10'000'000;

void BM_TxkArrayAppend(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state) {
    TXK::Array<int> array;
    for (int i = 0; i < kAppends; ++i) array.Append(i);
    benchmark::DoNotOptimize(array.Elements());
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_TxkArrayAppend)->Unit(benchmark::kMillisecond);

void BM_StdVectorPushBack(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state) {
    std::vector<int> vector;
    // NOLINTNEXTLINE(performance-inefficient-vector-operation): the growth is what is timed
    for (int i = 0; i < kAppends; ++i) vector.push_back(i);
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_StdVectorPushBack)->Unit(benchmark::kMillisecond);

struct Target : TXKAlloc::Object {
  virtual ~Target() = default;
  int value = 0;
};

void BM_TxkAutoPtrCopyRelease(benchmark::State& state) {
  TXK::AutoPtr<Target> held(new Target);
  for ([[maybe_unused]] auto _ : state) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is timed
    TXK::AutoPtr<Target> copy(held);
    benchmark::DoNotOptimize(copy.Get());
  }
}
BENCHMARK(BM_TxkAutoPtrCopyRelease);

void BM_StdSharedPtrCopyRelease(benchmark::State& state) {
  auto held = std::make_shared<Target>();
  for ([[maybe_unused]] auto _ : state) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is timed
    std::shared_ptr<Target> copy(held);
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_StdSharedPtrCopyRelease);

}  // namespace

BENCHMARK_MAIN();
