// A 10,000-word text shaped with liga and kern: through GetGlyphIDs and
// ApplyFeatures of the font-engine stand-in, and through hb_shape alone on
// the same font and characters. Target: at most 1.5 times HarfBuzz's time.
#include "Typewell/Typewell.h"

#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"

#include <benchmark/benchmark.h>
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Kux_T_NMT;

namespace {

// Shapes one text by two routes. BM_StandIn goes through procedure tables: it gets a font set, a
// font, an encoding and a font instance in that order, then in each pass maps the characters to
// glyph ids and applies the features to glyph records. BM_HarfBuzz opens this path directly and
// lets hb_shape do both steps in one call. Fonts and text are prepared outside the timed loops.
const std::string kFont = std::string(TYPEWELL_FIXTURES) + "/FixtureSans-Regular.ttf";

std::u16string Text() {
  // The words hold pairs such as fi, ff and AV, which ligatures and kerning commonly act on. Three
  // letters and a space, 10000 times, make 40000 UTF-16 units.
  const char16_t* words[] = {u"fia", u"AVA", u"off", u"iVa", u"Afo"};
  std::u16string t;
  for (int i = 0; i < 10000; ++i) {
    t += words[i % 5];
    t += u' ';
  }
  return t;
}

// The function type is built from the argument types exactly as passed, with no conversion to the
// real parameter types. Call sites therefore cast, as in uint8_t(1) or static_cast<const float*>,
// and a wrong type would call through a mismatched signature.
template <class... A>
void Call(KuxProc* (*table)(), int32_t index, A... args) {
  auto p = reinterpret_cast<KuxErrorRef (*)(A...)>(table()[index]);
  KuxCheck(p(args...));
}

// The engine's callbacks keep a log; these only count.
int32_t g_calls = 0;
int32_t One(void*, int32_t, int32_t) { return ++g_calls, 0; }
int32_t Many(void*, int32_t, const int32_t*, int32_t) { return ++g_calls, 0; }
int32_t Lig(void*, int32_t, int32_t, int32_t) { return ++g_calls, 0; }
int32_t LigList(void*, const int32_t*, int32_t, int32_t) { return ++g_calls, 0; }
const YWFeatureCallbacks kCallbacks = {&One, &Many, &Lig, &LigList};

void BM_StandIn(benchmark::State& state) {
  // Set before the engine starts and before the font is looked up by name below.
  setenv("QVT_FONT_DIRS", TYPEWELL_FIXTURES, 1);
  auto lookup = Kux::Start();
  Typewell::Start(lookup);
  KuxServicesInit(lookup);
  YWObject set = nullptr, font = nullptr, enc = nullptr, inst = nullptr;
  KuxStringAtomRef atom = nullptr;
  Call(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &set, uint8_t(1));
  Call(&GetTypewellFontSetProcs, TypewellFontSet::kFindFontSimple, set, "FixtureSans-Regular", &font, &atom);
  Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &enc, int32_t(13));
  float m[6] = {1000, 0, 0, 1000, 0, 0};
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance, &inst, font, static_cast<const float*>(m),
       int32_t(0), enc, static_cast<const float*>(nullptr), int32_t(0), int32_t(15));
  std::u16string text = Text();
  std::vector<int32_t> ids(text.size());
  // Sixteen records beyond one per character leave some room if a feature lengthens the run.
  std::vector<YWGlyphRecord> recs(text.size() + 16);
  const char tags[] = "ligakern";
  // One pair of first and last index per feature, both inclusive: 0 to 39999 for liga, then the
  // same for kern. The tags are packed four characters each, without separators.
  const uint32_t ranges[] = {0, uint32_t(text.size() - 1), 0, uint32_t(text.size() - 1)};
  YWFeatureRequest req{};
  req.numFeatures = 2;
  req.tags = tags;
  req.ranges = ranges;
  std::memcpy(req.script, "latn", 4);
  std::memcpy(req.language, "dflt", 4);
  req.callbacks = &kCallbacks;
  for ([[maybe_unused]] auto _ : state) {
    int32_t n = 0, used = 0, done = 0, needed = 0;
    // The text length is given in bytes, 80000 for 40000 units, while the id capacity is given in
    // elements.
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphIDs, inst,
         reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size() * 2), ids.data(), int32_t(ids.size()), &n,
         &used);
    // ApplyFeatures gets the records writable, so the ids are refilled in each pass to start from
    // unshaped glyphs.
    for (int32_t k = 0; k < n; ++k) recs[size_t(k)].glyphID = ids[size_t(k)];
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, recs.data(), n,
         int32_t(recs.size()), static_cast<const YWFeatureRequest*>(&req), &done, &needed);
    benchmark::DoNotOptimize(recs.data());
  }
}
BENCHMARK(BM_StandIn)->Unit(benchmark::kMillisecond);

void BM_HarfBuzz(benchmark::State& state) {
  hb_blob_t* blob = hb_blob_create_from_file(kFont.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  std::u16string text = Text();
  // The range 0 to ~0u applies each feature to the whole buffer.
  hb_feature_t feats[2] = {{HB_TAG('l', 'i', 'g', 'a'), 1, 0, ~0u}, {HB_TAG('k', 'e', 'r', 'n'), 1, 0, ~0u}};
  for ([[maybe_unused]] auto _ : state) {
    // hb_shape replaces the buffer's characters with glyphs, so each pass needs a newly filled
    // buffer.
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, int(text.size()));
    hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_shape(font, buf, feats, 2);
    benchmark::DoNotOptimize(hb_buffer_get_length(buf));
    hb_buffer_destroy(buf);
  }
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_HarfBuzz)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
