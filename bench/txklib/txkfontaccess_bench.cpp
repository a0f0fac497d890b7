// The font-access adapter's glyph-ID operation (58) over a 10,000-character
// text, beside FreeType's FT_Get_Char_Index over the same code points of the
// same face. Target: at most 3 times FreeType's time.
#include "TXKFontAccess.h"

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"
#include "kuxglue/KuxGlue.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// FreeType opens the face by path, while the adapter finds it by name in the same fixture
// directory.
const std::string kFont = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";

// The word is picked by the current length, not by a counter: each word and its space add 4, so
// the indices run 0, 4, 3, 2, 1 and then repeat. 2,500 words give exactly 10,000 characters; words
// of four letters would add 5 and pick the same one each time.
std::u16string Text() {
  const char16_t* words[] = {u"fia", u"AVA", u"off", u"iVa", u"Afo"};
  std::u16string t;
  while (t.size() < 10000) {
    t += words[t.size() % 5];
    t += u' ';
  }
  t.resize(10000);
  return t;
}

void BM_AdapterGlyphIDs(benchmark::State& state) {
  setenv("QVT_FONT_DIRS", TXKLIB_FONTS, 1);
  auto lookup = Kux::Start();
  Typewell::Start(lookup);
  Kux_T_NMT::KuxServicesInit(lookup);
  {
    // The inner block destroys the adapter before the glue is shut down below it.
    TXK::Typewell5aBasedFontAccess access;
    void* font = access.KWFindFontByName("FixtureSans-Regular");
    const float em[6] = {1000, 0, 0, 1000, 0, 0};
    void* utf16 = access.KWNewPreDefinedEncoding(13);
    void* inst = access.KWNewFontInstance(font, em, 0, utf16, 0);
    const std::u16string text = Text();
    std::vector<KWGlyphRecord> glyphs(text.size());
    for ([[maybe_unused]] auto _ : state) {
      // The count goes in by address, so it is set back to the buffer's full size before each
      // call. The text's size is given in bytes, 20,000 for 10,000 characters, but the buffer's in
      // glyph records.
      std::int32_t count = std::int32_t(glyphs.size());
      benchmark::DoNotOptimize(
          access.KWGetGlyphIDs(inst, text.data(), std::int32_t(2 * text.size()), glyphs.data(), &count));
      benchmark::DoNotOptimize(glyphs.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
    access.KWReleaseFontInstance(inst);
    access.KWReleaseEncoding(utf16);
  }
  Kux_T_NMT::KuxGlueShutdown();
}
BENCHMARK(BM_AdapterGlyphIDs);

void BM_FreeTypeCharIndex(benchmark::State& state) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // FreeType returns 0 on success, so the face is opened only once the library has started.
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFont.c_str(), 0, &face)) {
    state.SkipWithError("cannot open the fixture font");
    return;
  }
  const std::u16string text = Text();
  std::vector<FT_UInt> glyphs(text.size());
  for ([[maybe_unused]] auto _ : state) {
    // The text is plain ASCII, so each UTF-16 unit is a whole code point and needs no surrogate
    // decoding.
    for (size_t i = 0; i < text.size(); ++i) glyphs[i] = FT_Get_Char_Index(face, FT_ULong(text[i]));
    benchmark::DoNotOptimize(glyphs.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
  // The face goes first, since closing the library destroys the faces still open in it.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeCharIndex);

}  // namespace

BENCHMARK_MAIN();
