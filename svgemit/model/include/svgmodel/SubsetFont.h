// The font-subsetting driver: takes a font from the font engine, decides
// which glyphs to keep with which Unicode values, collects its kerning
// pairs and runs the font-embedding library over its own streams. The
// result is a subset font in a file or in memory.
#pragma once

#include <cstdint>

#include <kuxglue/KuxGlue.h>

#include "fontlibs/cfembed.h"
#include "svgmodel/SubsetStream.h"

class SubsetFont {
public:
  using YWObject = KUX_NS::YWObject;

  // Takes a count of the font.
  SubsetFont(YWObject font, int32_t technology, int32_t svgFont);
  ~SubsetFont();
  SubsetFont(const SubsetFont&) = delete;
  SubsetFont& operator=(const SubsetFont&) = delete;

  // Each value: a source glyph in the upper 16 bits, a Unicode value in the
  // lower 16 (borrowed).
  void SetGlyphList(const uint32_t* values, int32_t count);
  // 0 (written, or nothing to do) or 5 (failed: no output and no temporary
  // file remains).
  int32_t MakeSubset();

  // Borrowed, set by the writer.
  const char* fontName = nullptr;
  const char* outputPath = nullptr;  // none: the subset stays in `output`
  // A counted reference to the glyph translator, set by the writer (the
  // driver releases it).
  YWObject translator = nullptr;
  // Set by the writer for the family of vertical text: an SVG font then
  // carries the vertical forms and advances.
  bool vertical = false;

  int32_t technology;
  int32_t svgFont;
  int32_t glyphTotal = 0;
  SubsetStream source, output, scratch21, scratch22, scratch17, scratch18;

  // The steps, reachable for tests.
  void BuildGlyphList(SubsetSpec& spec);
  void CollectKernPairs(SubsetSpec& spec);
  static FontStream* OpenStream(FontStreamCallbacks* callbacks, int id, size_t size);

private:
  class SubsetStreamAdaptor;
  void CloseAndDeleteAll();

  YWObject font_ = nullptr;
  const uint32_t* glyphList_ = nullptr;
  int32_t glyphListCount_ = 0;
};

// The font library's memory entry: resizes with the C library, frees at 0.
void* ManageFontMemory(FontMemoryCallbacks* callbacks, void* block, size_t size);
// Design coordinates from a font name such as "Sample_400_600_": the digit
// run at the very start is skipped; each later run that is not 0 fills
// values[i] (0 leaves it).
void ParseDesignCoordinates(const char* text, float* values, int32_t count);
// A kerning adjustment in em as font units at the scale: rounded half away
// from zero, kept as a signed 16-bit number.
int16_t KernPairValue(double em, double scale);

namespace SubsetFontTesting {
// The SVG-font copyright year for byte-exact output (0: the current year).
void SetSvgYear(int year);
// Makes the embedding library's subset call fail.
void FailMakeSubset(bool fail);
// Makes the stream adaptor take one byte fewer than it is given.
void ShortSourceWrites(bool on);
// The design values handed to the library by the last run (empty: none).
const float* LastDesignVector(int32_t* count);
}  // namespace SubsetFontTesting
