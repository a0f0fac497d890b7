// GenerateGlyphs over 1,000 lines of 80 Latin characters in a style with
// "liga", "kern" and tracking (line mode, the passes after shaping
// included), beside hb_shape called directly on the same font and lines
// with the same features. Target: at most 4 times HarfBuzz's time.
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKLineAdjustments.h"
#include "TXKSegmentStart.h"

#include "HarfBuzzLines.h"
#include "SansTextSetUp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

constexpr std::int32_t kLine = 80;
constexpr std::size_t kCharacters = 1000 * kLine;

std::u16string Text() { return SansLatinText(kCharacters); }

void BM_GenerateGlyphs(benchmark::State& state) {
  const std::u16string text = Text();
  SansTextDocument doc(text, [](TXK::StyleSheet::Features& f) { f.Tracking.Set(50); });
  TXK::TextModel* m = &doc.Model();
  const TXK::ComposerLineAdjustments adjustments(1.0f, 0.0f, 1.0f);
  const TXK::Array<std::int32_t> lineStarts;
  TXK::Array<TXK::TabAssignment> tabs;
  TXK::TextModelRange range;
  std::int64_t glyphs = 0;
  for ([[maybe_unused]] auto _ : state) {
    glyphs = 0;
    for (std::int32_t at = 0; at < std::int32_t(text.size()); at += kLine) {
      TXK::GlyphRunBuffer buffer;
      m->MakeRange(range, at, std::min(at + kLine, std::int32_t(text.size())));
      TXK::GenerateGlyphs(false, buffer, range, adjustments, lineStarts, tabs, 0, {}, {}, 0, false);
      glyphs += buffer.GlyphCount();
      benchmark::DoNotOptimize(buffer.Glyphs().Elements());
    }
  }
  state.counters["glyphs"] = double(glyphs);
  state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(BM_GenerateGlyphs)->Unit(benchmark::kMillisecond);

void BM_HarfBuzzShape(benchmark::State& state) { ShapeLinesWithHarfBuzz(state, kSansFont, Text(), kLine); }
BENCHMARK(BM_HarfBuzzShape)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
