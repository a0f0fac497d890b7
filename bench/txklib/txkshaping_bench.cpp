// The font's shaping and positioning of a 100,000-character Latin text
// with "liga" and "kern" (ShapeCharacters, then PositionGlyphs over the
// glyphs) through the font-engine stand-in, line by line as the glyph
// generator asks for them (lines of 80 characters), beside hb_shape called
// directly on the same font and lines. Target: at most 5 times HarfBuzz's
// time.
#include "TXKGlyphRunBuffer.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"

#include "HarfBuzzLines.h"
#include "SansTextSetUp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

constexpr std::size_t kCharacters = 100000;
constexpr std::int32_t kLine = 80;

std::u16string Text() { return SansLatinText(kCharacters); }

void BM_ShapeAndPositionThroughTheFont(benchmark::State& state) {
  const std::u16string text = Text();
  SansTextDocument doc(text);
  TXK::TextModel* m = &doc.Model();
  TXK::TextModelRange range;
  m->MakeRange(range, 0, std::int32_t(text.size()));
  const TXK::ShadowStyles none;
  TXK::StyleRunCursor cursor(TXK::TextModelIterator(m, 0), &none);
  const TXK::VirtualFont& font = doc.Font();
  std::int64_t glyphs = 0;
  TXK::Array<TXK::Point<TXK::Real>> pens;
  for ([[maybe_unused]] auto _ : state) {
    glyphs = 0;
    for (std::int32_t at = 0; at < std::int32_t(text.size()); at += kLine) {
      TXK::GlyphRunBuffer buffer;
      m->MakeRange(range, at, std::min(at + kLine, std::int32_t(text.size())));
      font.ShapeCharacters(buffer, range, cursor, 0, 0);
      font.PositionGlyphs(pens, buffer.Glyphs(), 0, buffer.GlyphCount(), TXK::Point<TXK::Real>{0, 0}, cursor, true,
                          true, nullptr);
      glyphs += buffer.GlyphCount();
      benchmark::DoNotOptimize(pens.Elements());
    }
  }
  state.counters["glyphs"] = double(glyphs);
  state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(BM_ShapeAndPositionThroughTheFont)->Unit(benchmark::kMillisecond);

void BM_HarfBuzzShape(benchmark::State& state) { ShapeLinesWithHarfBuzz(state, kSansFont, Text(), kLine); }
BENCHMARK(BM_HarfBuzzShape)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
