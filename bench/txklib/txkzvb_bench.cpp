// Optical pair kerning of every ordered pair of 100 glyphs of the sans
// fixture at 12 points (the first 100 with ink: a glyph without a profile is
// drawn again at every pair and never cached): once with an empty kern-value cache (a new style
// over the same font each time, its glyph profiles already made), once with
// every value cached. Reported side by side, no target.
#include "BenchSupport.h"

#include "TXKTypewellFont.h"
#include "TXKZVBFont.h"

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"
#include "Zplg/Zplg.h"
#include "kuxglue/KuxGlue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kGlyphs = 100;

struct Engine {
  Engine() {
    setenv("QVT_FONT_DIRS", TXKLIB_ZVB_FONTS, 1);
    lookup = Kux::Start();
    Typewell::Start(lookup);
    Kux_T_NMT::KuxServicesInit(lookup);
    Zplg::Start(lookup);
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::FontEngineHandle dict;
    Kux_T_NMT::CKuxStringAtom found;
    Kux_T_NMT::TypewellFontSetFindFont(set, "ZVBSans-Regular", dict, found, 0x40000000, 0, 0x40000000);
    font = TXK::ConstAutoResource<TXK::VirtualFont>(
        TXK::AutoPtr<TXK::VirtualFont>(new TXK::TypewellFont(dict, TXK::Array<TXK::Real>())), nullptr);
    triple = std::make_unique<TXK::ZVBFontTriple>(font, 12.0f);
    for (std::int32_t g = 1; std::int32_t(glyphs.size()) < kGlyphs; ++g)
      if (triple->Font()->Profile(g)) glyphs.push_back(g);
  }
  std::vector<std::int32_t> glyphs;
  ::KuxLookupProc lookup = nullptr;
  TXK::ConstAutoResource<TXK::VirtualFont> font;
  std::unique_ptr<TXK::ZVBFontTriple> triple;
};

Engine& TheEngine() {
  static Engine* engine = new Engine();
  return *engine;
}

double KernAll(const TXK::ZVBStyleObj& style) {
  const std::vector<std::int32_t>& glyphs = TheEngine().glyphs;
  double sum = 0;
  for (std::int32_t a : glyphs)
    for (std::int32_t b : glyphs) sum += style.PairKerning(a, b);
  return sum;
}

void BM_PairKerningEmptyCache(benchmark::State& state) {
  Engine& e = TheEngine();
  TXK::ZVBFontObj* font = e.triple->Font();
  KernAll(*e.triple->Style());  // the glyph profiles, made once
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    auto* style = Kux_T_NMT::KuxShare(new TXK::ZVBStyleObj(font, 12.0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(KernAll(*style));
    state.PauseTiming();
    Kux_T_NMT::KuxUnshare(style);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs * kGlyphs);
}
BENCHMARK(BM_PairKerningEmptyCache)->Unit(benchmark::kMillisecond);

void BM_PairKerningCached(benchmark::State& state) {
  Engine& e = TheEngine();
  KernAll(*e.triple->Style());
  for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(KernAll(*e.triple->Style()));
  state.SetItemsProcessed(state.iterations() * kGlyphs * kGlyphs);
}
BENCHMARK(BM_PairKerningCached)->Unit(benchmark::kMillisecond);

// What each new line pays: a triple of a font and size already in use,
// and its first pair.
void BM_TripleOfAFontInUse(benchmark::State& state) {
  Engine& e = TheEngine();
  const std::int32_t a = e.glyphs[0], b = e.glyphs[1];
  for ([[maybe_unused]] auto _ : state) {
    TXK::ZVBFontTriple line(e.font, 12.0f);
    TXK::Real k = 0;
    line.PairKerning(k, a, b);
    benchmark::DoNotOptimize(k);
  }
}
BENCHMARK(BM_TripleOfAFontInUse)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = qvtbench::WithRepetitions(argc, argv, 3);
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  qvtbench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ratio = reporter.Ratio("BM_PairKerningEmptyCache", "BM_PairKerningCached");
  if (ratio > 0)
    std::printf("optical pair kerning of %d pairs: empty kern-value cache / cached = %.1f\n", kGlyphs * kGlyphs, ratio);
  benchmark::Shutdown();
  return 0;
}
