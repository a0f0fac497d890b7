// Character classification, surrogates and simple case conversion of
// UTF-16 text, for the decisions the engine takes without the world-ready
// services; the engine's tick clock; and two UTF-16 array helpers.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKTextModelIterator.h"

namespace TXK {

// Unicode blocks as the engine numbers them (0-119; 80 is never produced).
std::int32_t UnicodeBlockOf(std::uint32_t codePoint);
bool IsEastAsianBlock(std::int32_t block);
bool IsRomanBlock(std::int32_t block);
void NormalizeUnicodeBlock(std::int32_t& block);

bool IsSpaceCharacter(unsigned short c);
bool IsTypographicSpace(unsigned short c);
bool IsTab(unsigned short c);
bool IsParagraphBreak(unsigned short c, bool endOfTextIsNotBreak);
bool IsSoftHyphen(unsigned short c);
bool IsHyphenOrDash(unsigned short c);
bool IsControlCharacter(unsigned short c);
bool IsCarriageReturn(unsigned short c);
bool IsLineFeed(unsigned short c);
bool IsLineBreakOrControl(unsigned short c);
bool IsLineBreakOrControl(std::uint32_t c);  // its low 16 bits
bool IsHighSurrogate(unsigned short c);
bool IsLowSurrogate(unsigned short c);
std::uint32_t CombineSurrogates(unsigned short high, unsigned short low);
void SplitSurrogates(std::uint32_t codePoint, unsigned short& high, unsigned short& low);
// Whether a cursor may stand between the two characters.
bool IsCharacterBoundary(unsigned short previous, unsigned short next);

// In place; each answers whether the unit changed.
bool ToLowerCase(unsigned short& c);
bool ToUpperCase(unsigned short& c);
// Language 26 is Turkish (dotted and dotless i); upper-casing also drops
// the accents of Greek letters.
bool ConvertCase(unsigned short& c, bool toLower, std::int32_t language);

std::int32_t FontStyleFromFlags(std::int32_t flags);
std::int32_t RenderModeForAntiAlias(std::int32_t antiAlias, bool flag);

// Sixtieths of a second: the platform's millisecond tick count times 6
// over 100, in unsigned 32-bit arithmetic (the product wraps).
void GetTicks(std::uint32_t& ticks);

// Shrinking destroys the tail; growing opens a gap at the end.
void SetCount(Array<unsigned short>& array, std::int32_t count);
// Inserts the characters of a text range (anything with Length() and a
// character at an offset) at index.
template <class Range, class CharacterAt>
void InsertRangeText(Array<unsigned short>& array, std::int32_t index, const Range& range, CharacterAt at) {
  const std::int32_t n = range.Length();
  if (n <= 0) return;
  // The first character may lie in the array's own buffer, which moves.
  const unsigned short first = at(0);
  array.InsertCopies(index, &first, n);
  for (std::int32_t i = 1; i < n; ++i) array[index + i] = at(i);
}

// The same over a text-model range.
template <class Model>
void InsertRangeText(Array<unsigned short>& array, std::int32_t index, const BasicTextModelRange<Model>& range) {
  BasicTextModelIterator<Model> it = range.begin;
  const std::int32_t start = it.Position();
  InsertRangeText(array, index, range, [&](std::int32_t i) {
    it.SetPosition(start + i);
    return it.GetCharacter();
  });
}

}  // namespace TXK
