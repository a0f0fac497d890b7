// Editing a text model: 10,000 single-character insertions and 10,000
// deletions at random positions of a 100,000-character model with 1,000
// style runs and 100 paragraphs, on a disabled undo context; prints the
// time per edit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "TestTextModel.h"

namespace {

constexpr int kLength = 100'000;
constexpr int kEdits = 10'000;

// 100 paragraphs of 1,000 characters, every 100 characters another of two
// sheets.
TXK::AutoPtr<TXK::TextModel> BuildModel(txktest::ModelDocument& doc, const TXK::StyleSheet::Handle& a,
                                        const TXK::StyleSheet::Handle& b) {
  std::u16string text;
  // Paragraph ends fall at 999, 1,999 and so on to 99,999, so the text itself ends with one.
  for (int i = 0; i < kLength; ++i) text.push_back(i % 1000 == 999 ? u'\r' : static_cast<char16_t>(u'a' + i % 26));
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(text);
  TXK::BaseUndoRun& styles = m->StyleRuns();
  // Each pass swaps 100 characters' worth of styling for a new run of the same length, so r = 3
  // restyles 300 to 400 and the total returns to 100,000. Neighbouring runs alternate between the
  // two sheets. Positions are looked up again after the deletion, which has changed the runs.
  for (int r = 0; r < kLength / 100; ++r) {
    const TXK::StyleSheet::Handle& sheet = r % 2 ? a : b;
    const TXK::AutoPtr<TXK::BaseUndoRunData> datum(TXK::AutoPtr<TXK::StyleRunData>(new TXK::StyleRunData(sheet)));
    styles.DeleteRange(styles.PositionAt(r * 100), styles.PositionAt(r * 100 + 100), true);
    styles.InsertRun(styles.PositionAt(r * 100), datum, 100);
  }
  return m;
}

void BM_ModelEdits(benchmark::State& state) {
  txktest::ModelDocument doc;
  const TXK::StyleSheet::Handle a = doc.AddStyle("A", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); });
  const TXK::StyleSheet::Handle b = doc.AddStyle("B", [](TXK::StyleSheet::Features& f) { f.FauxItalic.Set(true); });
  double seconds = 0;
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    TXK::AutoPtr<TXK::TextModel> m = BuildModel(doc, a, b);
    // The timings mean something only for 1,000 style runs and 100 paragraph runs, so any other
    // model stops the benchmark.
    if (m->StyleRuns().RunCount() != kLength / 100 || m->ParagraphRuns().RunCount() != kLength / 1000) {
      state.SkipWithError("the model has not the runs asked for");
      return;
    }
    // The fixed seed, set anew for each model, gives every iteration the same sequence of edits.
    std::mt19937 rng(72);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEdits; ++i) {
      // The + 1 lets an insertion land at the very end, position 100,000. The text is then 100,001
      // long, so the deletion picks from 0 to 100,000 and always has a character to take; each
      // pair brings the length back to 100,000.
      txktest::InsertText(*m, static_cast<int>(rng() % (m->GetLength() + 1)), u"x");
      const int at = static_cast<int>(rng() % m->GetLength());
      txktest::DeleteText(*m, at, at + 1);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Lengths are compared but run counts are not, since a random deletion can take a paragraph
    // end.
    if (m->GetLength() != kLength || m->StyleRuns().TotalLength() != kLength) {
      state.SkipWithError("the runs lost step with the text");
      return;
    }
  }
  // Each iteration makes 20,000 edits, so 0.3 seconds over 3 iterations would be 5 us per edit.
  // `seconds` covers the edit loop alone, without building, checking or releasing the model.
  const double perEdit = 1e6 * seconds / (static_cast<double>(state.iterations()) * 2 * kEdits);
  state.counters["us_per_edit"] = perEdit;
  std::printf("text model edits: %.2f us per single-character insertion or deletion\n", perEdit);
}
BENCHMARK(BM_ModelEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
