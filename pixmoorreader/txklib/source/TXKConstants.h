// Process-wide constants and shared defaults of the engine, made by its
// static initialisation after the counter pool, so each is released at exit
// while counting still runs.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKRange.h"
#include "TXKTypes.h"

namespace TXK {

extern InclusiveRange<Real> GlyphSpacingSlack;
extern InclusiveRange<Real> LetterSpacingSlack;
extern InclusiveRange<Real> WordSpacingSlack;
extern InclusiveRange<Real> ScaleRange;
extern InclusiveRange<Real> UnitRange;

// Ticks of the engine's tick clock between timed steps of the rendered text.
inline constexpr std::int32_t RenderedTextThrottleTicks = 30;

// The eleven East Asian glyph-form feature tags; a tag's position plus one
// is its glyph-form code, 0 meaning none.
inline constexpr std::int32_t kGlyphFormTagCount = 11;
extern const SkankyCArrayWrapper<char> GlyphFormFeatureTags[kGlyphFormTagCount];
// The code of a tag array: the same array object or the same characters.
std::int32_t GlyphFormCode(const Array<char>& tag);

// The 41 packed feature tags, first character in the lowest byte.
inline constexpr std::int32_t kPackedFeatureTagCount = 41;
extern const std::uint32_t PackedFeatureTag[kPackedFeatureTagCount];
constexpr std::uint32_t PackTag(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}

// The shared empty UTF-16 string.
const Array<unsigned short>& EmptyUnicodeString();

// The outline strikes point at while they have none of their own: a
// default path (no segments, no cached lengths, flag clear).
class Bezier;
const Bezier& EmptyOutline();

// 256 entries of class bits, one per byte value, filled at start-up by the
// table builder handed to SetCharacterClassBuilder.
using CharacterClassBuilder = void (*)(unsigned char table[256]);
void SetCharacterClassBuilder(CharacterClassBuilder builder);
const unsigned char* CharacterClassTable();

}  // namespace TXK
