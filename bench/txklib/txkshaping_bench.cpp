// The font's shaping and positioning of a 100,000-character Latin text
// with "liga" and "kern" (ShapeCharacters, then PositionGlyphs over the
// glyphs) through the font-engine stand-in, line by line as the glyph
// generator asks for them (lines of 80 characters), beside hb_shape called
// directly on the same font and lines. Target: at most 5 times HarfBuzz's
// time.
#include "TestTextModel.h"

#include "TXKDocumentResources.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKRecords.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextModel.h"
#include "TXKTypewellFont.h"
#include "TXKWorldReady.h"

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"
#include "kuxglue/KuxGlue.h"

#include "HarfBuzzLines.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const std::string kFont = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";
constexpr std::size_t kCharacters = 100000;
constexpr std::int32_t kLine = 80;

std::u16string Text() {
  const char16_t* words[] = {u"fia", u"AVA", u"offi", u"iVa", u"Afo", u"ViAf"};
  std::u16string t;
  for (std::size_t w = 0; t.size() < kCharacters; ++w) {
    t += words[w % 6];
    t += u' ';
  }
  t.resize(kCharacters);
  return t;
}

TXK::ConstAutoResource<TXK::VirtualFont> gFont;

void BM_ShapeAndPositionThroughTheFont(benchmark::State& state) {
  setenv("QVT_FONT_DIRS", TXKLIB_FONTS, 1);
  setenv("QVT_COMMON_FILES_DIR", TXKLIB_TEST_DATA "/no-common-files", 1);
  auto lookup = Kux::Start();
  Typewell::Start(lookup);
  Kux_T_NMT::KuxServicesInit(lookup);
  TXK::ClearTextServicesStarted();
  TXK::SetTextServicesStartup(nullptr);
  TXK::EnsureTextServicesStarted();
  {
    txktest::ModelDocument doc;
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::FontEngineHandle dict;
    Kux_T_NMT::CKuxStringAtom found;
    Kux_T_NMT::TypewellFontSetFindFont(set, "FixtureSans-Regular", dict, found, 0x40000000, 0, 0x40000000);
    gFont = doc.Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
    const std::u16string text = Text();
    TXK::AutoPtr<TXK::TextModel> m = doc.Model(text + u"\r");
    txktest::SetStyle(*m, 0, std::int32_t(text.size()) + 1, doc.AddStyle("Sans", [](TXK::StyleSheet::Features& f) {
      f.Font.Set(gFont);
      f.FontSize.Set(12);
      f.AutoKern.Set(1);
    }));
    TXK::TextModelRange range;
    m->MakeRange(range, 0, std::int32_t(text.size()));
    const TXK::ShadowStyles none;
    TXK::StyleRunCursor cursor(TXK::TextModelIterator(m.Get(), 0), &none);
    const TXK::VirtualFont& font = *gFont.Get();
    std::int64_t glyphs = 0;
    TXK::Array<TXK::Point<TXK::Real>> pens;
    for (auto _ : state) {
      glyphs = 0;
      for (std::int32_t at = 0; at < std::int32_t(text.size()); at += kLine) {
        TXK::GlyphRunBuffer buffer;
        m->MakeRange(range, at, std::min(at + kLine, std::int32_t(text.size())));
        font.ShapeCharacters(buffer, range, cursor, 0, 0);
        font.PositionGlyphs(pens, buffer.Glyphs(), 0, buffer.GlyphCount(), TXK::Point<TXK::Real>{0, 0}, cursor,
                            true, true, nullptr);
        glyphs += buffer.GlyphCount();
        benchmark::DoNotOptimize(pens.Elements());
      }
    }
    state.counters["glyphs"] = double(glyphs);
    state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
    gFont.Clear();
  }
  TXK::ShutDownWorldReady();
  Kux_T_NMT::KuxGlueShutdown();
}
BENCHMARK(BM_ShapeAndPositionThroughTheFont)->Unit(benchmark::kMillisecond);

void BM_HarfBuzzShape(benchmark::State& state) { ShapeLinesWithHarfBuzz(state, kFont, Text(), kLine); }
BENCHMARK(BM_HarfBuzzShape)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
