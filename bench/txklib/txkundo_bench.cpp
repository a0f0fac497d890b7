// The text engine's undoable text storage beside plain standard-library
// code, run one after the other so the report shows them side by side.
// Targets: a text-model iterator walk asking the style run at every
// character within 2 times a plain loop over a std::u16string with a cursor
// over sorted run starts; 100,000 single-unit insertions into a
// 1,000,000-unit chunked array (disabled undo context) at least 20 times
// faster than std::u16string::insert.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "TXKBaseUndoRun.h"
#include "TXKTextModelIterator.h"
#include "TXKUndoChunkArray.h"

namespace {

// Compares the undoable storage with standard containers in two pairs of benchmarks. The walking
// pair reads the same text length and the same run layout: the engine's iterator goes through
// Model, which supplies the characters and four run lists, while the plain side keeps its own
// cursor over run starts. The inserting pair draws one seeded list of positions and replays it
// into a million-unit container that is rebuilt for each iteration with the timer paused.
constexpr int kText = 1'000'000;
constexpr int kRuns = 10'000;
constexpr int kInsertions = 100'000;

class Datum : public TXK::BaseUndoRunData {
public:
  explicit Datum(int v = 0) : value(v) {}
  // The cast is unchecked, so a run list using this class may hold nothing but Datum objects. The
  // factory and the Model constructor both create only that type.
  bool CanMergeWith(const TXK::BaseUndoRunData& next) const override {
    return static_cast<const Datum&>(next).value == value;
  }
  bool HasValue() const override { return false; }
  void Stream(TXK::Stream&) override {}
  int value;
};

class DatumFactory : public TXK::RunDataFactory {
public:
  TXK::AutoPtr<TXK::BaseUndoRunData> Create() override {
    return TXK::AutoPtr<TXK::BaseUndoRunData>(TXK::AutoPtr<Datum>(new Datum()));
  }
};

TXK::AutoPtr<TXK::RunDataFactory> Factory() {
  return TXK::AutoPtr<TXK::RunDataFactory>(TXK::AutoPtr<DatumFactory>(new DatumFactory()));
}

struct Model {
  Model()
      : chars(TXK::CreateUndoContext()),
        style(TXK::CreateUndoContext(), Factory(), 0, 0),
        paragraph(TXK::CreateUndoContext(), Factory(), 1, 0, 0, kText),
        kern(TXK::CreateUndoContext(), Factory(), 1, 1, 0, kText),
        glyph(TXK::CreateUndoContext(), Factory(), 0, 0, 0, kText) {
    std::u16string text(kText, u'x');
    chars.InsertElements(0, reinterpret_cast<const unsigned short*>(text.data()), kText);
    // Values alternate 0, 1, 0, 1, so CanMergeWith is false for neighbours and nothing invites the
    // list to join them. Each run is appended at the current total length and covers 1,000,000 /
    // 10,000 = 100 units; the division must stay exact for the runs to cover the whole text.
    for (int r = 0; r < kRuns; ++r)
      style.InsertRun(style.PositionAt(style.TotalLength()),
                      TXK::AutoPtr<TXK::BaseUndoRunData>(TXK::AutoPtr<Datum>(new Datum(r % 2))), kText / kRuns);
  }
  TXK::UndoChunkArray<unsigned short, 128>& Characters() { return chars; }
  TXK::BaseUndoRun& StyleRuns() { return style; }
  TXK::BaseUndoRun& ParagraphRuns() { return paragraph; }
  TXK::BaseUndoRun& KernRuns() { return kern; }
  TXK::BaseUndoRun& GlyphRuns() { return glyph; }
  // These four helpers give fixed answers whatever run data they receive. The walk below asks only
  // for characters and style runs.
  TXK::KernRecord DefaultKern() const { return {}; }
  static TXK::KernRecord KernOf(const TXK::BaseUndoRunData*) { return {}; }
  static int AutoKern(const TXK::BaseUndoRunData*, const TXK::BaseUndoRunData*) { return 0; }
  static bool SameParagraphData(const TXK::BaseUndoRunData*, const TXK::BaseUndoRunData*) { return true; }

  TXK::UndoChunkArray<unsigned short, 128> chars;
  TXK::BaseUndoRun style, paragraph, kern, glyph;
};

void BM_TextModelIteratorStyleWalk(benchmark::State& state) {
  Model model;
  for ([[maybe_unused]] auto _ : state) {
    TXK::BasicTextModelIterator<Model> it(&model, 0);
    long sum = 0;
    for (; it.NotAtEnd(); it.Next()) sum += it.GetCharacter() + it.StyleRun();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kText);
}
BENCHMARK(BM_TextModelIteratorStyleWalk)->Unit(benchmark::kMillisecond);

void BM_PlainStringRunCursorWalk(benchmark::State& state) {
  const std::u16string text(kText, u'x');
  std::vector<int> starts;
  starts.reserve(kRuns);
  for (int r = 0; r < kRuns; ++r) starts.push_back(r * (kText / kRuns));
  // The closing entry lets the cursor read starts[run + 1] in the last run too: at run 9,999 it
  // reads 1,000,000, which exceeds any index, so the cursor stops there.
  starts.push_back(kText);
  for ([[maybe_unused]] auto _ : state) {
    long sum = 0;
    int run = 0;
    // The cursor only moves forward, so finding the runs costs one pass over the starts in total.
    // At i = 99 it stays in run 0; at i = 100, starts[1] = 100 is no longer beyond i and run
    // becomes 1.
    for (int i = 0; i < kText; ++i) {
      while (starts[run + 1] <= i) ++run;
      sum += text[i] + run;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kText);
}
BENCHMARK(BM_PlainStringRunCursorWalk)->Unit(benchmark::kMillisecond);

std::vector<int> InsertionPoints() {
  std::mt19937 rng(5);
  std::vector<int> at;
  at.reserve(kInsertions);
  // Before insertion i the text holds kText + i units, so adding 1 to the modulus also allows an
  // insertion at the very end.
  for (int i = 0; i < kInsertions; ++i) at.push_back(static_cast<int>(rng() % (kText + i + 1)));
  return at;
}

void BM_ChunkArrayRandomInserts(benchmark::State& state) {
  const std::vector<int> at = InsertionPoints();
  const std::u16string text(kText, u'x');
  for ([[maybe_unused]] auto _ : state) {
    // The array grows to 1,100,000 units during a pass, so each iteration needs a new one; filling
    // it is kept off the clock.
    state.PauseTiming();
    TXK::UndoChunkArray<unsigned short, 128> chars(TXK::CreateUndoContext());
    chars.InsertElements(0, reinterpret_cast<const unsigned short*>(text.data()), kText);
    state.ResumeTiming();
    for (int p : at) chars.InsertCopies(p, 'y', 1);
    benchmark::DoNotOptimize(chars.Count());
  }
  state.SetItemsProcessed(state.iterations() * kInsertions);
}
BENCHMARK(BM_ChunkArrayRandomInserts)->Unit(benchmark::kMillisecond);

void BM_U16StringRandomInserts(benchmark::State& state) {
  const std::vector<int> at = InsertionPoints();
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    std::u16string text(kText, u'x');
    state.ResumeTiming();
    for (int p : at) text.insert(text.begin() + p, u'y');
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kInsertions);
}
BENCHMARK(BM_U16StringRandomInserts)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
