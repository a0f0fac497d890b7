// The bidi resolver over a 100,000-character paragraph of mixed Latin,
// Hebrew, Arabic and digits in one English style run, beside ICU's own
// resolution of the same text (ubidi_setPara and ubidi_getLevels).
// Target: the resolver at most 3 times ICU's time.
#include <benchmark/benchmark.h>

#include <unicode/ubidi.h>

#include <string>

#include "TXKBidiResolver.h"
#include "TXKDocumentResources.h"
#include "TXKLanguages.h"
#include "TestBidiModel.h"

namespace {

constexpr int kLength = 100000;

// The six pieces add up to 90 characters (20 + 10 + 25 + 9 + 15 + 11), so 1,111 rounds give 99,990
// and the cut leaves "The quick " as the last 10. Each character is a single UTF-16 unit, so the
// cut cannot split a pair, and no piece holds a paragraph separator, so ICU sees one paragraph.
std::u16string Paragraph() {
  const std::u16string pieces[] = {u"The quick brown fox ",      u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD ",
                                   u"jumps over 12 lazy dogs, ", u"\u0645\u0631\u062D\u0628\u0627 \u0663\u0664 ",
                                   u"(see page 3.5) ",           u"\u05D0\u05D1\u05D2 - 2024 "};
  std::u16string text;
  for (int i = 0; static_cast<int>(text.size()) < kLength; ++i) text += pieces[i % 6];
  text.resize(kLength);
  return text;
}

void BM_BidiResolverResolve(benchmark::State& state) {
  // Declared before the sheet handle and the model, so it is destroyed after both; the sheet is
  // also given its address as an integer.
  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
  auto* english = new TXK::StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&resources),
                                      TXK::UTF16FromBytes("English"), TXK::StyleSheet::Handle());
  english->features.Language.Set(0);
  const TXK::StyleSheet::Handle sheet = resources.StyleSheetSet().Add(TXK::AutoPtr<TXK::StyleSheet>(english), false);
  txktest::BidiModel model;
  // The single run must span exactly the text's length.
  model.Fill(Paragraph(), {{sheet, kLength}});
  TXK::BidiResolver resolver;
  TXK::Array<unsigned char> levels;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(resolver.Resolve(levels, model.Range(0, kLength), 0));
    benchmark::DoNotOptimize(levels.Elements());
  }
}
BENCHMARK(BM_BidiResolverResolve)->Unit(benchmark::kMillisecond);

void BM_ICUSetParaGetLevels(benchmark::State& state) {
  const std::u16string text = Paragraph();
  UErrorCode status = U_ZERO_ERROR;
  // Sized for the whole text up front; a run count of 0 leaves ICU to allocate runs as needed.
  UBiDi* bidi = ubidi_openSized(kLength, 0, &status);
  for ([[maybe_unused]] auto _ : state) {
    // ICU calls return at once when handed a failure code, so each pass starts from a cleared one.
    status = U_ZERO_ERROR;
    // Level 0 fixes a left-to-right paragraph instead of detecting it. ICU keeps a pointer to the
    // text rather than a copy, so `text` must outlive the use of `bidi`.
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), kLength, 0, nullptr, &status);
    const UBiDiLevel* levels = ubidi_getLevels(bidi, &status);
    benchmark::DoNotOptimize(levels);
  }
  ubidi_close(bidi);
}
BENCHMARK(BM_ICUSetParaGetLevels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
