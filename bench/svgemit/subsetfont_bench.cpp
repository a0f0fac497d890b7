// CollectKernPairs over 500 glyphs of a kerned fixture (250,000 font-engine
// calls through the broker), beside hb_shape of the same 250,000 two-glyph
// runs called directly. Target: at most 1.5 times the direct time.
#include "svgmodel/SubsetFont.h"

#include <benchmark/benchmark.h>
#include <hb-ot.h>
#include <hb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"

using namespace KUX_NS;

namespace {

// Compares kerning lookups made by SubsetFont through the font engine with the same glyph pairs
// shaped directly by HarfBuzz. The first benchmark starts the engine, finds the fixture by its
// PostScript name and lets the driver collect pairs; the second opens the font file itself and
// shapes each pair in a reused buffer. Both build their 500 entries by cycling through the same
// eight characters, so they cover the same pairs.
const std::string kFont = std::string(SUBSETFONT_BENCH_FIXTURES) + "/FixtureSans-Regular.ttf";
// The fixture's glyphs with Unicode values, and those values.
const uint32_t kGlyphs[] = {1, 2, 3, 4, 5, 6, 7, 10};
// Matches kGlyphs index by index. Both are read with `% 8`, so they must keep eight entries each.
const uint32_t kCodes[] = {0x20, 0x41, 0x56, 0x61, 0x66, 0x69, 0x6F, 0xE9};
constexpr int kCount = 500;

// Calls one entry of a procedure table. The function type is built from the argument types as
// passed, so callers must cast to the exact widths the procedure takes, as with uint8_t(1) and the
// int32_t values below.
template <class... A>
void Engine(KuxProc* (*table)(), int32_t index, A... args) {
  auto p = reinterpret_cast<KuxErrorRef (*)(A...)>(table()[index]);
  KuxCheck(p(args...));
}

void BM_CollectKernPairs(benchmark::State& state) {
  setenv("QVT_FONT_DIRS", SUBSETFONT_BENCH_FIXTURES, 1);
  ::KuxLookupProc lookup = Kux::Start();
  if (!Typewell::Start(lookup) || KuxServicesInit(lookup) != 1) {
    state.SkipWithError("no font engine");
    return;
  }
  YWObject set = nullptr, font = nullptr;
  KuxStringAtomRef atom = nullptr;
  Engine(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &set, uint8_t(1));
  Engine(&GetTypewellFontSetProcs, TypewellFontSet::kFindFont, set, "FixtureSans-Regular", &font, &atom,
         int32_t(Typewell::kAny), int32_t(Typewell::kSearchPostScriptName), int32_t(Typewell::kAny));
  if (atom) CKuxStringAtom(atom, true);
  std::vector<SubsetGlyph> glyphs(kCount);
  // Entry 9 wraps to index 1 and gets glyph 2 with code 0x41.
  for (int i = 0; i < kCount; ++i) glyphs[size_t(i)] = SubsetGlyph{0, uint16_t(kGlyphs[i % 8]), kCodes[i % 8]};
  int32_t pairs = 0;
  {
    // The inner block destroys the driver before its font is released below.
    SubsetFont driver(font, 1, 0);
    for ([[maybe_unused]] auto _ : state) {
      SubsetSpec spec{};
      spec.glyph_count = kCount;
      spec.glyphs = glyphs.data();
      driver.CollectKernPairs(spec);
      pairs = spec.kern_count;
      // The pair array belongs to the caller after each call and is freed here; the spec is new in
      // each round, so no pointer is carried over.
      free(const_cast<SubsetKernPair*>(spec.kern_pairs));
    }
  }
  state.counters["pairs"] = pairs;
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount * kCount);
  // Release returns nothing, so it can't go through Engine, which expects an error result.
  auto release = reinterpret_cast<void (*)(YWObject)>(GetTypewellBaseProcs()[TypewellBase::kRelease]);
  release(font);
  release(set);
  KuxServicesTerminate();
}
BENCHMARK(BM_CollectKernPairs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_HbShapePairsDirect(benchmark::State& state) {
  hb_blob_t* blob = hb_blob_create_from_file(kFont.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  const hb_feature_t kern{HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  hb_buffer_t* buf = hb_buffer_create();
  int64_t moved = 0;
  for ([[maybe_unused]] auto _ : state) {
    for (int a = 0; a < kCount; ++a)
      for (int b = 0; b < kCount; ++b) {
        // Clearing also resets the content type, direction and script, which is why they are set
        // again for each pair.
        hb_buffer_clear_contents(buf);
        hb_buffer_add(buf, kCodes[a % 8], 0);
        hb_buffer_add(buf, kCodes[b % 8], 1);
        hb_buffer_set_content_type(buf, HB_BUFFER_CONTENT_TYPE_UNICODE);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, HB_SCRIPT_COMMON);
        hb_shape(font, buf, &kern, 1);
        unsigned n = 0;
        // Kerning of a left-to-right pair changes the first glyph's advance; the sum keeps the
        // results in use.
        moved += hb_buffer_get_glyph_positions(buf, &n)[0].x_advance;
      }
  }
  benchmark::DoNotOptimize(moved);
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount * kCount);
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_HbShapePairsDirect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
