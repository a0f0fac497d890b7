// 10,000 glyph strikes of 20 glyphs each realized from the font's advances
// and drawn on a recording port of the graphics-manager stand-in (the
// glyphs' outlines through the font engine's text objects, filled with the
// run's paint), beside FreeType loading and decomposing the outlines of the
// same glyphs at the same size. Target: at most 3 times FreeType's time.
#include "BenchSupport.h"
#include "TestTextModel.h"

#include "TXKDocumentResources.h"
#include "TXKGlyphStrike.h"
#include "TXKGraphicsManagerPort.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextModel.h"
#include "TXKTypewellFont.h"

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"
#include "Zplg/Zplg.h"
#include "kuxglue/KuxGlue.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kFont = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";
constexpr std::int32_t kStrikes = 10000;
constexpr std::int32_t kGlyphs = 20;
constexpr float kSize = 12;

// The fixture font's letters, in a repeating order: one strike's text.
const std::u16string kLetters = u"AVafioVAoifa";
std::u16string StrikeText() {
  std::u16string t;
  for (std::int32_t i = 0; i < kGlyphs; ++i)
    t += kLetters[std::size_t(i) % kLetters.size()];
  return t;
}

void BM_RealizeAndDrawGlyphStrikes(benchmark::State& state) {
  setenv("QVT_FONT_DIRS", TXKLIB_FONTS, 1);
  auto lookup = Kux::Start();
  Typewell::Start(lookup);
  Zplg::Start(lookup);
  Kux_T_NMT::KuxServicesInit(lookup);
  {
    txktest::ModelDocument doc;
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::FontEngineHandle dict;
    Kux_T_NMT::CKuxStringAtom found;
    Kux_T_NMT::TypewellFontSetFindFont(set, "FixtureSans-Regular", dict, found, 0x40000000, 0, 0x40000000);
    TXK::ConstAutoResource<TXK::VirtualFont> font = doc.Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
    const std::u16string text = StrikeText();
    TXK::AutoPtr<TXK::TextModel> m = doc.Model(text + u"\r");
    txktest::SetStyle(*m, 0, kGlyphs + 1, doc.AddStyle("Sans", [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(font);
      f.FontSize.Set(kSize);
      f.AutoKern.Set(0);
    }));
    // Every strike's glyph ids, as the font maps the text.
    std::vector<std::int32_t> ids;
    for (char16_t c : text) {
      std::int32_t glyph = 0;
      font.Get()->GetGlyphForCharacter(glyph, c, 0, 0);
      ids.push_back(glyph);
    }
    const TXK::TextModelIterator start(m.Get(), 0);
    const TXK::GlyphDrawParams params;
    const TXK::KuxContainer port = static_cast<TXK::KuxContainer>(Zplg::testing::NewPort());
    TXK::GraphicsManagerPort output(port);
    std::int64_t paintings = 0;
    for (auto _ : state) {
      paintings = 0;
      for (std::int32_t n = 0; n < kStrikes; ++n) {
        TXK::GlyphStrike s;
        for (std::int32_t g : ids)
          s.Glyphs().Append(g);
        s.GlyphAdjustmentsRun()->Append(TXK::GlyphAdjustments(), kGlyphs);
        s.ShadowStylesRun()->Append(TXK::ShadowStyles(), kGlyphs);
        s.SetSelectionExtent(-10, 3);
        s.SetBoundsWanted(true);
        TXK::TextModelIterator cursor = start;
        bool decorated = false;
        s.VisitGlyphs(&output, &params, cursor, nullptr, nullptr, {}, decorated, 0);
        // The port's record is drained as it fills (part of the port's cost).
        if (n % 100 == 99) {
          paintings += std::int64_t(Zplg::testing::PortPaintings(port).size());
          Zplg::testing::PortCalls(port);
        }
      }
    }
    state.counters["paintings"] = double(paintings);
    state.SetItemsProcessed(state.iterations() * kStrikes * kGlyphs);
    Kux_T_NMT::CZplgHolder released(port, true);
    font.Clear();
  }
  Zplg::Stop();
  Kux_T_NMT::KuxGlueShutdown();
}
BENCHMARK(BM_RealizeAndDrawGlyphStrikes)->Unit(benchmark::kMillisecond);

// What the decomposition callbacks gather: enough to keep the work.
struct Sum {
  long points = 0;
  long x = 0;
};
int Move(const FT_Vector* to, void* u) {
  static_cast<Sum*>(u)->x += to->x;
  ++static_cast<Sum*>(u)->points;
  return 0;
}
int Line(const FT_Vector* to, void* u) { return Move(to, u); }
int Conic(const FT_Vector* k, const FT_Vector* to, void* u) {
  Move(k, u);
  return Move(to, u);
}
int Cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
  Move(a, u);
  Move(b, u);
  return Move(to, u);
}

void BM_FreeTypeLoadAndDecompose(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Init_FreeType(&library);
  FT_New_Face(library, kFont.c_str(), 0, &face);
  FT_Set_Char_Size(face, 0, FT_F26Dot6(kSize * 64), 72, 72);
  std::vector<std::int32_t> ids;
  for (char16_t c : StrikeText())
    ids.push_back(std::int32_t(FT_Get_Char_Index(face, c)));
  const FT_Outline_Funcs funcs{&Move, &Line, &Conic, &Cubic, 0, 0};
  Sum sum;
  for (auto _ : state) {
    for (std::int32_t n = 0; n < kStrikes; ++n)
      for (std::int32_t g : ids) {
        FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &sum);
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kStrikes * kGlyphs);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeLoadAndDecompose)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = qvtbench::WithRepetitions(argc, argv, 3);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  qvtbench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ratio = reporter.Ratio("BM_RealizeAndDrawGlyphStrikes", "BM_FreeTypeLoadAndDecompose");
  if (ratio > 0)
    std::printf("strikes realized and drawn / FreeType load and decompose: %.2f (target: at most 3)\n", ratio);
  benchmark::Shutdown();
  return 0;
}
