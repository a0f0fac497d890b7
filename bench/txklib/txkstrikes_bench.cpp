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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
  for (std::int32_t i = 0; i < kGlyphs; ++i) t += kLetters[std::size_t(i) % kLetters.size()];
  return t;
}

// The strike side: the engine's services, a document with the fixture
// font's style, and a recording port; `Pass` realizes and draws every strike
// once.
class StrikeSide {
public:
  StrikeSide() {
    setenv("QVT_FONT_DIRS", TXKLIB_FONTS, 1);
    auto lookup = Kux::Start();
    Typewell::Start(lookup);
    Zplg::Start(lookup);
    Kux_T_NMT::KuxServicesInit(lookup);
    doc_ = std::make_unique<txktest::ModelDocument>();
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::FontEngineHandle dict;
    Kux_T_NMT::CKuxStringAtom found;
    Kux_T_NMT::TypewellFontSetFindFont(set, "FixtureSans-Regular", dict, found, 0x40000000, 0, 0x40000000);
    font_ = doc_->Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
    const std::u16string text = StrikeText();
    model_ = doc_->Model(text + u"\r");
    txktest::SetStyle(*model_, 0, kGlyphs + 1, doc_->AddStyle("Sans", [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(font_);
      f.FontSize.Set(kSize);
      f.AutoKern.Set(0);
    }));
    // Every strike's glyph ids, as the font maps the text.
    for (char16_t c : text) {
      std::int32_t glyph = 0;
      font_.Get()->GetGlyphForCharacter(glyph, c, 0, 0);
      ids_.push_back(glyph);
    }
    port_ = static_cast<TXK::KuxContainer>(Zplg::testing::NewPort());
    output_ = std::make_unique<TXK::GraphicsManagerPort>(port_);
  }
  ~StrikeSide() {
    output_.reset();
    { Kux_T_NMT::CZplgHolder released(port_, true); }
    model_ = TXK::AutoPtr<TXK::TextModel>();
    font_.Clear();
    doc_.reset();
    Zplg::Stop();
    Kux_T_NMT::KuxGlueShutdown();
  }
  // The paintings the port recorded.
  std::int64_t Pass() {
    const TXK::TextModelIterator start(model_.Get(), 0);
    const TXK::GlyphDrawParams params;
    std::int64_t paintings = 0;
    for (std::int32_t n = 0; n < kStrikes; ++n) {
      TXK::GlyphStrike s;
      for (std::int32_t g : ids_) s.Glyphs().Append(g);
      s.GlyphAdjustmentsRun()->Append(TXK::GlyphAdjustments(), kGlyphs);
      s.ShadowStylesRun()->Append(TXK::ShadowStyles(), kGlyphs);
      s.SetSelectionExtent(-10, 3);
      s.SetBoundsWanted(true);
      TXK::TextModelIterator cursor = start;
      bool decorated = false;
      s.VisitGlyphs(output_.get(), &params, cursor, nullptr, nullptr, {}, decorated, 0);
      // The port's record is drained as it fills (part of the port's cost).
      if (n % 100 == 99) {
        paintings += std::int64_t(Zplg::testing::PortPaintings(port_).size());
        Zplg::testing::PortCalls(port_);
      }
    }
    return paintings;
  }

private:
  std::unique_ptr<txktest::ModelDocument> doc_;
  TXK::ConstAutoResource<TXK::VirtualFont> font_;
  TXK::AutoPtr<TXK::TextModel> model_;
  std::vector<std::int32_t> ids_;
  TXK::KuxContainer port_ = nullptr;
  std::unique_ptr<TXK::GraphicsManagerPort> output_;
};

void BM_RealizeAndDrawGlyphStrikes(benchmark::State& state) {
  StrikeSide side;
  std::int64_t paintings = 0;
  for ([[maybe_unused]] auto _ : state) paintings = side.Pass();
  state.counters["paintings"] = double(paintings);
  state.SetItemsProcessed(state.iterations() * kStrikes * kGlyphs);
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

// The FreeType side: the fixture font at the same size; `Pass` loads and
// decomposes every strike's glyphs once.
class FreeTypeSide {
public:
  FreeTypeSide() {
    FT_Init_FreeType(&library_);
    FT_New_Face(library_, kFont.c_str(), 0, &face_);
    FT_Set_Char_Size(face_, 0, FT_F26Dot6(kSize * 64), 72, 72);
    for (char16_t c : StrikeText()) ids_.push_back(std::int32_t(FT_Get_Char_Index(face_, c)));
  }
  ~FreeTypeSide() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  void Pass() {
    const FT_Outline_Funcs funcs{&Move, &Line, &Conic, &Cubic, 0, 0};
    Sum sum;
    for (std::int32_t n = 0; n < kStrikes; ++n)
      for (std::int32_t g : ids_) {
        FT_Load_Glyph(face_, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Outline_Decompose(&face_->glyph->outline, &funcs, &sum);
      }
    benchmark::DoNotOptimize(sum);
  }

private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::vector<std::int32_t> ids_;
};

void BM_FreeTypeLoadAndDecompose(benchmark::State& state) {
  FreeTypeSide side;
  for ([[maybe_unused]] auto _ : state) side.Pass();
  state.SetItemsProcessed(state.iterations() * kStrikes * kGlyphs);
}
BENCHMARK(BM_FreeTypeLoadAndDecompose)->Unit(benchmark::kMillisecond);

// Both sides in turn, a pass of each per iteration: the machine's slow
// spells (other work contending for the caches and memory, which lasts
// seconds) then fall on both sides of a pair alike, where two benchmarks
// timed one after the other can catch a spell on one side only. The ratio
// is the median of the pairs' ratios over every repetition.
double gInTurnRatio = 0;
void BM_StrikesAndFreeTypeInTurn(benchmark::State& state) {
  StrikeSide strikes;
  FreeTypeSide freeType;
  static std::vector<double> ratios;
  for ([[maybe_unused]] auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(strikes.Pass());
    const auto t1 = std::chrono::steady_clock::now();
    freeType.Pass();
    const auto t2 = std::chrono::steady_clock::now();
    const double theirs = std::chrono::duration<double>(t2 - t1).count();
    if (theirs > 0) ratios.push_back(std::chrono::duration<double>(t1 - t0).count() / theirs);
  }
  if (!ratios.empty()) {
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
    gInTurnRatio = ratios[ratios.size() / 2];
    state.counters["ratio"] = gInTurnRatio;
  }
}
BENCHMARK(BM_StrikesAndFreeTypeInTurn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
  if (gInTurnRatio > 0) std::printf("the same, median of passes in turn: %.2f (target: at most 3)\n", gInTurnRatio);
  benchmark::Shutdown();
  return 0;
}
