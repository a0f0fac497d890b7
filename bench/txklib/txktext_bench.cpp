// The text storage's editor beside a plain string: 100,000 single-unit
// insertions at random positions into a text growing from empty to
// 100,000 units, on a disabled undo context, then the same insertions into
// a std::u16string. Target: the editor within 4 times the string.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "TXKCallbacks.h"
#include "TXKTextModel.h"
#include "TXKUndoContext.h"

namespace {

// Each benchmark iteration replays one list of insertion positions through two timed routines, so
// both stores make identical edits in the same order. Each routine starts from an empty text built
// before its clock starts, and hands back elapsed seconds, which the benchmark sums over its
// iterations. The editor routine also reports the length it ended with, and its time is accepted
// only if that length shows that no insertion was lost.
constexpr int kInsertions = 100'000;

// The modulus i + 1 keeps each position inside the text as it stands before insertion i, its end
// included: i = 0 can only give 0, i = 3 gives 0 to 3. The fixed seed repeats the same list on
// each call.
std::vector<int> InsertionPoints() {
  std::mt19937 rng(11);
  std::vector<int> at;
  at.reserve(kInsertions);
  for (int i = 0; i < kInsertions; ++i) at.push_back(static_cast<int>(rng() % (i + 1)));
  return at;
}

double EditorSeconds(const std::vector<int>& at, std::int32_t& length) {
  TXK::AutoPtr<TXK::UndoContext> context(new TXK::UndoContext(true));
  TXK::TextModel model(nullptr, context, false);
  TXK::Array<unsigned short> unit;
  unit.Append(static_cast<unsigned short>(u'y'));
  const auto start = std::chrono::steady_clock::now();
  for (int p : at) {
    // Each insertion has its own guard, so the guard's construction and destruction count towards
    // the editor's time.
    TXK::TextModelUpdateGuard guard;
    std::int32_t position = p;
    model.Insert(guard, &position, TXK::ArrayIterator<unsigned short>(&unit).Range(1),
                 TXK::MakeAlwaysContinueCallback());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  length = model.GetLength();
  return seconds;
}

double StringSeconds(const std::vector<int>& at) {
  std::u16string text;
  const auto start = std::chrono::steady_clock::now();
  for (int p : at) text.insert(text.begin() + p, u'y');
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(text.data());
  return seconds;
}

void BM_EditorInsertionsBesideAString(benchmark::State& state) {
  const std::vector<int> at = InsertionPoints();
  double editor = 0, string = 0;
  for ([[maybe_unused]] auto _ : state) {
    std::int32_t length = 0;
    editor += EditorSeconds(at, length);
    if (length != kInsertions) {
      state.SkipWithError("the editor lost insertions");
      return;
    }
    string += StringSeconds(at);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["editor_ms"] = 1000 * editor / n;
  state.counters["string_ms"] = 1000 * string / n;
  state.counters["ratio"] = editor / string;
  std::printf("100,000 insertions: editor %.2f ms, std::u16string %.2f ms, ratio %.2f (target at most 4)\n",
              1000 * editor / n, 1000 * string / n, editor / string);
}
BENCHMARK(BM_EditorInsertionsBesideAString)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
BENCHMARK_MAIN();
