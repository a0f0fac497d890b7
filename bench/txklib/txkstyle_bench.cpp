// Resolution of character features: 20 getters asked for the same (sheet,
// record) pair 100,000 times over a four-deep chain, with value caching on
// and off. Target: on at least 5 times faster than off.
#include <benchmark/benchmark.h>

#include "TXKDocumentResources.h"
#include "TXKStyleSheet.h"
#include "TXKUndoContext.h"

namespace {

using TXK::StyleSheet;

struct Chain {
  Chain() {
    // Root (Normal) -> A -> B -> C: the asked sheet assigns nothing, so
    // every answer walks the whole chain.
    Add(new TXK::NormalStyleSheet(&resources, TXK::UTF16FromBytes("Normal"), TXK::AutoPtr<TXK::UndoContext>()));
    for (const char* name : {"A", "B", "C"})
      Add(new StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&resources),
                         TXK::UTF16FromBytes(name), last));
    record.Tracking.Set(10);
  }
  void Add(StyleSheet* sheet) { last = resources.StyleSheetSet().Add(TXK::AutoPtr<StyleSheet>(sheet), false); }

  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
  StyleSheet::Handle last;
  StyleSheet::Features record;
};

double AskTwenty(const StyleSheet& s, const StyleSheet::Features* r) {
  double sum = s.GetFontSize(r) + s.GetLeading(r) + s.GetHorizontalScale(r) + s.GetVerticalScale(r) + s.GetTracking(r) +
               s.GetBaselineShift(r) + s.GetCharacterRotation(r) + s.GetAutoKern(r) + s.GetFontCaps(r) +
               s.GetFontBaseline(r) + s.GetUnderlineOffset(r) + s.GetLigatures(r) + s.GetBaselineDirection(r) +
               s.GetTsume(r) + s.GetStyleRunAlignment(r) + s.GetLeftAki(r) + s.GetRightAki(r) + s.GetLineWidth(r) +
               s.GetMiterLimit(r) + s.GetWariChuLineCount(r);
  return sum;
}

void BM_TwentyGetters(benchmark::State& state) {
  Chain chain;
  const StyleSheet& sheet = *chain.last.Get();
  StyleSheet::SetValueCaching(state.range(0) != 0);
  for ([[maybe_unused]] auto _ : state) {
    double total = 0;
    for (int i = 0; i < 100000; ++i) total += AskTwenty(sheet, &chain.record);
    benchmark::DoNotOptimize(total);
  }
  StyleSheet::SetValueCaching(false);
  state.SetLabel(state.range(0) ? "caching on" : "caching off");
}
BENCHMARK(BM_TwentyGetters)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
