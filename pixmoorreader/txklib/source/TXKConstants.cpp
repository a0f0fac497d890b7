/*
 * Holds the engine's shared ranges, feature tag tables and empty defaults, and maps a glyph-form
 * tag to its code. The character class table is filled lazily: a builder is registered first, and
 * the first request after that runs it once.
 */
#include "TXKConstants.h"

#include <cstring>

#include "TXKBezier.h"

namespace TXK {

InclusiveRange<Real> GlyphSpacingSlack{-0.02f, 0.02f, true};
InclusiveRange<Real> LetterSpacingSlack{-0.04f, 0.04f, true};
InclusiveRange<Real> WordSpacingSlack{-0.02f, 0.02f, true};
InclusiveRange<Real> ScaleRange{0.01f, 100.0f, true};
InclusiveRange<Real> UnitRange{0.0f, 1.0f, true};

// The order is part of the meaning, since GlyphFormCode returns position plus one; moving an entry
// changes its code.
const SkankyCArrayWrapper<char> GlyphFormFeatureTags[kGlyphFormTagCount] = {
    {"trad", 4}, {"expt", 4}, {"jp78", 4}, {"jp83", 4}, {"hwid", 4}, {"twid", 4},
    {"qwid", 4}, {"fwid", 4}, {"pwid", 4}, {"jp90", 4}, {"jp04", 4},
};

std::int32_t GlyphFormCode(const Array<char>& tag) {
  for (std::int32_t i = 0; i < kGlyphFormTagCount; ++i) {
    const Array<char>& known = GlyphFormFeatureTags[i];
    // Identity is tested first, then length and bytes. "hwid" at position 4 gives 5. An empty tag
    // never matches by content, so it gives 0 unless it is one of the table's own arrays.
    if (&known == &tag) return i + 1;
    if (known.Length() == tag.Length() && tag.Length() > 0 &&
        std::memcmp(known.Elements(), tag.Elements(), static_cast<std::size_t>(tag.Length())) == 0)
      return i + 1;
  }
  return 0;
}

// The first character lands in the lowest byte, so "liga" packs to 0x6167696C.
const std::uint32_t PackedFeatureTag[kPackedFeatureTagCount] = {
    PackTag("liga"), PackTag("onum"), PackTag("lnum"), PackTag("tnum"), PackTag("pnum"), PackTag("rlig"),
    PackTag("dlig"), PackTag("hlig"), PackTag("frac"), PackTag("ordn"), PackTag("swsh"), PackTag("cswh"),
    PackTag("titl"), PackTag("calt"), PackTag("clig"), PackTag("ornm"), PackTag("salt"), PackTag("zero"),
    PackTag("ss01"), PackTag("ss02"), PackTag("ss03"), PackTag("ss04"), PackTag("ss05"), PackTag("ss06"),
    PackTag("ss07"), PackTag("ss08"), PackTag("ss09"), PackTag("ss10"), PackTag("ss11"), PackTag("ss12"),
    PackTag("ss13"), PackTag("ss14"), PackTag("ss15"), PackTag("ss16"), PackTag("ss17"), PackTag("ss18"),
    PackTag("ss19"), PackTag("ss20"), PackTag("ovlp"), PackTag("jalt"), PackTag("strr"),
};

const Array<unsigned short>& EmptyUnicodeString() {
  // The object is built on the first call and shared from then on, so the returned reference stays
  // valid between calls.
  static const Array<unsigned short> empty;
  return empty;
}

const Bezier& EmptyOutline() {
  static const Bezier empty;
  return empty;
}

namespace {
unsigned char gCharacterClasses[256];
bool gCharacterClassesBuilt = false;
CharacterClassBuilder gCharacterClassBuilder = nullptr;
}  // namespace

void SetCharacterClassBuilder(CharacterClassBuilder builder) {
  gCharacterClassBuilder = builder;
  // Clearing the flag makes the next request fill the table again with the new builder.
  gCharacterClassesBuilt = false;
}

const unsigned char* CharacterClassTable() {
  // Until a builder is set the table reads as zeros, and the flag stays clear so that a later
  // builder still runs.
  if (!gCharacterClassesBuilt && gCharacterClassBuilder) {
    gCharacterClassBuilder(gCharacterClasses);
    gCharacterClassesBuilt = true;
  }
  return gCharacterClasses;
}

}  // namespace TXK
