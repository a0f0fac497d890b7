/*
 * Classifies and converts UTF-16 units with constant tables and range tests, keeping no state
 * between calls. A code point becomes a block number in UnicodeBlockOf, which picks one of three
 * sorted limit tables; the East Asian, Roman and normalising functions and the cursor boundary
 * test then work on that number. Case mapping tries constant offsets, then single exceptions, then
 * alternating pairs, and ConvertCase adds the Turkish and Greek rules on top. The last functions
 * derive font style and render mode codes, read the tick clock and resize an array of units.
 */
#include "TXKCharacters.h"

#include "Win32/Files.h"

namespace TXK {

namespace {

// One step of a block table. An entry has no lower limit of its own: it starts where the entry
// before it ends, so entries must stay in increasing order.
struct Limit {
  std::uint32_t below;
  std::int32_t block;
};

// Each entry gives its block for code points below its limit.
constexpr Limit kBelow3000[] = {
    {0x100, 1},   {0x180, 2},   {0x250, 3},   {0x2B0, 4},   {0x300, 5},   {0x370, 6},   {0x400, 7},   {0x530, 8},
    {0x590, 9},   {0x600, 10},  {0x700, 11},  {0x780, 12},  {0x900, 13},  {0x980, 14},  {0xA00, 15},  {0xA80, 16},
    {0xB00, 17},  {0xB80, 18},  {0xC00, 19},  {0xC80, 20},  {0xD00, 21},  {0xD80, 22},  {0xE00, 23},  {0xE80, 24},
    {0xF00, 25},  {0x1000, 26}, {0x10A0, 27}, {0x1100, 28}, {0x1200, 29}, {0x13A0, 30}, {0x1400, 31}, {0x1680, 32},
    {0x16A0, 33}, {0x1780, 34}, {0x1800, 35}, {0x1E00, 36}, {0x1F00, 37}, {0x2000, 38}, {0x2070, 39}, {0x20A0, 40},
    {0x20D0, 41}, {0x2100, 42}, {0x2150, 43}, {0x2190, 44}, {0x2200, 45}, {0x2300, 46}, {0x2400, 47}, {0x2440, 48},
    {0x2460, 49}, {0x2500, 50}, {0x2580, 51}, {0x25A0, 52}, {0x2600, 53}, {0x2700, 54}, {0x27C0, 55}, {0x27F0, 56},
    {0x2800, 57}, {0x2900, 58}, {0x2980, 59}, {0x2A00, 60}, {0x2E80, 61}, {0x2F00, 62}, {0x2FF0, 63}, {0x3000, 64},
};
// Block 79 ends at 0xDBFF and block 81 covers 0xDC00 to 0xDFFF, so the two halves of a surrogate
// pair get different numbers until NormalizeUnicodeBlock joins them.
constexpr Limit kBelow10000[] = {
    {0x3040, 65}, {0x30A0, 66}, {0x3100, 67}, {0x3130, 68}, {0x3190, 69},  {0x31A0, 70}, {0x3200, 71},
    {0x3300, 72}, {0x3400, 73}, {0x4E00, 74}, {0xA000, 75}, {0xA490, 76},  {0xAC00, 77}, {0xD7AF, 78},
    {0xDC00, 79}, {0xE000, 81}, {0xF900, 82}, {0xFB00, 83}, {0xFB50, 84},  {0xFE20, 85}, {0xFE30, 86},
    {0xFE50, 87}, {0xFE70, 88}, {0xFF00, 89}, {0xFFF0, 90}, {0x10000, 91},
};
// The last limit is one past the highest code point, 0x10FFFF; a larger value matches no entry and
// Lookup answers 0.
constexpr Limit kAbove[] = {
    {0x10080, 92},  {0x10100, 93},  {0x10140, 94},  {0x10300, 95},  {0x10330, 96},  {0x10380, 97},   {0x103A0, 98},
    {0x10400, 99},  {0x10450, 100}, {0x10480, 101}, {0x10800, 102}, {0x10900, 103}, {0x10A00, 104},  {0x12000, 105},
    {0x12400, 106}, {0x1D000, 107}, {0x1D100, 108}, {0x1D200, 109}, {0x1D300, 110}, {0x1D360, 111},  {0x1D400, 112},
    {0x20000, 113}, {0x2F800, 114}, {0xE0000, 115}, {0xE0100, 116}, {0xF0000, 117}, {0x100000, 118}, {0x110000, 119},
};

// Linear search in which the first limit above c wins. For c = 0x3041 in kBelow10000, 0x3040 is
// not above it but 0x30A0 is, giving block 66.
template <std::size_t N>
std::int32_t Lookup(const Limit (&table)[N], std::uint32_t c) {
  for (const Limit& l : table)
    if (c < l.below) return l.block;
  return 0;
}

bool In(unsigned c, unsigned first, unsigned last) { return c >= first && c <= last; }

struct Range {
  unsigned short first, last;
};

// Case pairs: the capital on the even unit, then on the odd unit.
constexpr Range kEvenCapitalPairs[] = {
    {0x0100, 0x012F}, {0x0131, 0x0137}, {0x014A, 0x0177}, {0x0182, 0x0185}, {0x0198, 0x0199}, {0x01A0, 0x01A5},
    {0x01AC, 0x01AD}, {0x01B8, 0x01B9}, {0x01BC, 0x01BD}, {0x01DE, 0x01EF}, {0x01F4, 0x01F5}, {0x01F8, 0x021F},
    {0x0222, 0x0233}, {0x03DA, 0x03EF}, {0x0460, 0x04BF}, {0x04D0, 0x050F}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EF9},
};
constexpr Range kOddCapitalPairs[] = {
    {0x0139, 0x0148}, {0x0179, 0x017E}, {0x0187, 0x0188}, {0x018B, 0x018C}, {0x0191, 0x0192},
    {0x01A7, 0x01A8}, {0x01AF, 0x01B0}, {0x01B3, 0x01B6}, {0x01CD, 0x01DC}, {0x04C1, 0x04CE},
};

// A run of capitals whose small letters all lie delta units away. The delta is signed because the
// extended Greek capitals stand above their small letters: 0x1F08 - 8 = 0x1F00.
struct Shift {
  unsigned short first, last;
  int delta;
};

// Capitals to small letters; the reverse ranges and deltas upper-case.
constexpr Shift kLowerShifts[] = {
    {0x0041, 0x005A, 32}, {0x00C0, 0x00CF, 32}, {0x00D1, 0x00D6, 32}, {0x00D8, 0x00DE, 32}, {0x0391, 0x03A1, 32},
    {0x03A3, 0x03AB, 32}, {0x0410, 0x042F, 32}, {0xFF21, 0xFF3A, 32}, {0x0531, 0x0556, 48}, {0x0400, 0x040F, 80},
    {0x2160, 0x216F, 16}, {0x24B6, 0x24CF, 26}, {0x1F08, 0x1F0F, -8}, {0x1F18, 0x1F1D, -8}, {0x1F28, 0x1F2F, -8},
    {0x1F38, 0x1F3F, -8}, {0x1F48, 0x1F4D, -8}, {0x1F68, 0x1F6F, -8}, {0x1F88, 0x1F8F, -8}, {0x1F98, 0x1F9F, -8},
    {0x1FA8, 0x1FAF, -8}, {0x1F59, 0x1F59, -8}, {0x1F5B, 0x1F5B, -8}, {0x1F5D, 0x1F5D, -8}, {0x1FB8, 0x1FB9, -8},
    {0x1FD8, 0x1FD9, -8}, {0x1FE8, 0x1FE9, -8},
};

struct Single {
  unsigned short from, to;
};

constexpr Single kLowerSingles[] = {
    {0x0130, 0x0069},       {0x0178, 0x00FF},       {0x0181, 0x0253},       {0x0186, 0x0254},
    {0x0189, 0x0189 + 205}, {0x018A, 0x018A + 205}, {0x0193, 0x0193 + 205}, {0x018E, 0x01DD},
    {0x018F, 0x0259},       {0x0190, 0x025B},       {0x0194, 0x0263},       {0x0196, 0x0196 + 211},
    {0x0197, 0x0197 + 211}, {0x019C, 0x019C + 211}, {0x019D, 0x0272},       {0x019F, 0x0275},
    {0x01A6, 0x01A6 + 218}, {0x01A9, 0x01A9 + 218}, {0x01AE, 0x01AE + 218}, {0x01B1, 0x01B1 + 217},
    {0x01B2, 0x01B2 + 217}, {0x01B7, 0x0292},       {0x01C4, 0x01C6},       {0x01C7, 0x01C9},
    {0x01CA, 0x01CC},       {0x01F1, 0x01F3},       {0x01F6, 0x0195},       {0x01F7, 0x01BF},
    {0x0386, 0x03AC},       {0x0388, 0x0388 + 37},  {0x0389, 0x0389 + 37},  {0x038A, 0x038A + 37},
    {0x038C, 0x03CC},       {0x038E, 0x038E + 63},  {0x038F, 0x038F + 63},  {0x03D3, 0x03C5},
    {0x03D4, 0x03CB},
};

// Not an exact reverse of kLowerSingles: 0x03C2 and 0x03F2 share the capital 0x03A3, which
// lower-cases to 0x03C3 through the shift table. Upper-casing and then lower-casing can therefore
// change a letter.
constexpr Single kUpperSingles[] = {
    {0x0131, 0x0049},       {0x00FF, 0x0178},       {0x0195, 0x01F6},       {0x01BF, 0x01F7},
    {0x01C6, 0x01C4},       {0x01C9, 0x01C7},       {0x01CC, 0x01CA},       {0x01F3, 0x01F1},
    {0x01DD, 0x018E},       {0x0253, 0x0181},       {0x0254, 0x0186},       {0x0256, 0x0256 - 205},
    {0x0257, 0x0257 - 205}, {0x0260, 0x0260 - 205}, {0x0259, 0x018F},       {0x025B, 0x0190},
    {0x0263, 0x0194},       {0x0269, 0x0269 - 211}, {0x026A, 0x026A - 211}, {0x026F, 0x026F - 211},
    {0x0272, 0x019D},       {0x0275, 0x019F},       {0x0280, 0x0280 - 218}, {0x0283, 0x0283 - 218},
    {0x0288, 0x0288 - 218}, {0x028A, 0x028A - 217}, {0x028B, 0x028B - 217}, {0x028C, 0x039B},
    {0x0292, 0x01B7},       {0x03AC, 0x0386},       {0x03AD, 0x03AD - 37},  {0x03AE, 0x03AE - 37},
    {0x03AF, 0x03AF - 37},  {0x03C2, 0x03A3},       {0x03F2, 0x03A3},       {0x03CC, 0x038C},
    {0x03CD, 0x03CD - 63},  {0x03CE, 0x03CE - 63},  {0x03D0, 0x0392},       {0x03D1, 0x0398},
    {0x03D5, 0x03A6},       {0x03D6, 0x03A0},       {0x03F0, 0x039A},       {0x03F1, 0x03A1},
};

// Stores the value cut to 16 bits and reports whether the unit changed, which the case functions
// pass on as their own answer.
bool Set(unsigned short& c, unsigned value) {
  const auto before = c;
  c = static_cast<unsigned short>(value);
  return c != before;
}

}  // namespace

// The bounds tested here must match the ends of the tables: 0x3000 looked up in kBelow3000 would
// match no entry and give 0.
std::int32_t UnicodeBlockOf(std::uint32_t c) {
  if (c < 0x80) return 0;
  if (c < 0x3000) return Lookup(kBelow3000, c);
  if (c < 0x10000) return Lookup(kBelow10000, c);
  return Lookup(kAbove, c);
}

// Kana (66, 67) and the main ideograph blocks (74, 75, 114) are included, while Bopomofo (68) and
// Hangul (29, 69, 78) are not.
bool IsEastAsianBlock(std::int32_t b) {
  switch (b) {
    case 62:
    case 65:
    case 66:
    case 67:
    case 72:
    case 73:
    case 74:
    case 75:
    case 83:
    case 87:
    case 90:
    case 114:
    case 115: return true;
    default: return false;
  }
}

// Expects the number as it was before NormalizeUnicodeBlock. Block 4 answers false here, but
// normalising turns it into 0, which answers true.
bool IsRomanBlock(std::int32_t b) {
  switch (b) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 37:
    case 39:
    case 56:
    case 57:
    case 59:
    case 60:
    case 61: return true;
    default: return false;
  }
}

// Merges related blocks in place. Block 37 (0x1E00 to 0x1EFF) becomes 0, and low surrogates (81)
// take the number of the high ones (79); a number not listed stays as it is.
void NormalizeUnicodeBlock(std::int32_t& b) {
  if ((b >= 0 && b <= 6) || b == 37 || (b >= 39 && b <= 42) || b == 84)
    b = 0;
  else if (b == 81)
    b = 79;
}

bool IsSpaceCharacter(unsigned short c) {
  return c == 0x20 || c == 0xA0 || c == 0x2002 || c == 0x2003 || c == 0x2009 || c == 0x200A || c == 0x3000;
}
// Includes the zero-width space 0x200B but leaves out 0x20 and 0xA0, which IsSpaceCharacter
// accepts.
bool IsTypographicSpace(unsigned short c) { return In(c, 0x2000, 0x200B); }
bool IsTab(unsigned short c) { return c == 0x09; }
// End of text, 0x03, counts unless the flag is set. A line feed or the line separator 0x2028 does
// not count either way.
bool IsParagraphBreak(unsigned short c, bool endOfTextIsNotBreak) {
  return c == 0x0D || c == 0x2029 || (c == 0x03 && !endOfTextIsNotBreak);
}
bool IsSoftHyphen(unsigned short c) { return c == 0xAD; }
bool IsHyphenOrDash(unsigned short c) { return c == 0x2D || c == 0xAD || c == 0x2013 || c == 0x2014; }
bool IsControlCharacter(unsigned short c) { return c < 0x20 || In(c, 0x7F, 0x9F); }
bool IsCarriageReturn(unsigned short c) { return c == 0x0D; }
bool IsLineFeed(unsigned short c) { return c == 0x0A; }
bool IsLineBreakOrControl(unsigned short c) { return c == 0x2028 || c == 0x2029 || IsControlCharacter(c); }
bool IsLineBreakOrControl(std::uint32_t c) { return IsLineBreakOrControl(static_cast<unsigned short>(c & 0xFFFF)); }
bool IsHighSurrogate(unsigned short c) { return In(c, 0xD800, 0xDBFF); }
bool IsLowSurrogate(unsigned short c) { return In(c, 0xDC00, 0xDFFF); }

// Needs a true high and low half, since neither is checked. 0xD83D and 0xDE00 give 0x3D * 1024 +
// 0x200 + 0x10000 = 0x1F600.
std::uint32_t CombineSurrogates(unsigned short high, unsigned short low) {
  return (static_cast<std::uint32_t>(high) - 0xD800) * 1024 + (static_cast<std::uint32_t>(low) - 0xDC00) + 0x10000;
}

void SplitSurrogates(std::uint32_t c, unsigned short& high, unsigned short& low) {
  if (c > 0xFFFF) {
    // 0xD7C0 is 0xD800 less 0x40, which removes the 0x10000 offset in the same addition: 0x1F600
    // >> 10 is 0x7D, and the sum is 0xD83D.
    high = static_cast<unsigned short>(0xD7C0 + (c >> 10));
    low = static_cast<unsigned short>(0xDC00 | (c & 0x3FF));
  } else {
    // A high half of zero tells the caller that low alone holds the character.
    high = 0;
    low = static_cast<unsigned short>(c);
  }
}

bool IsCharacterBoundary(unsigned short previous, unsigned short next) {
  // Must come before the next test, which allows a boundary after any carriage return.
  if (previous == 0x0D && next == 0x0A) return false;
  if (IsLineBreakOrControl(previous)) return true;
  const std::int32_t block = UnicodeBlockOf(next);
  // These three blocks hold combining marks, which stay with the character before them.
  return !(block == 6 || block == 42 || block == 86);
}

// The first table that contains the unit decides. A unit that is already the small half of a pair
// ends the search with false.
bool ToLowerCase(unsigned short& c) {
  for (const Shift& s : kLowerShifts)
    if (In(c, s.first, s.last)) return Set(c, static_cast<unsigned>(c + s.delta));
  for (const Single& s : kLowerSingles)
    if (c == s.from) return Set(c, s.to);
  for (const Range& r : kEvenCapitalPairs)
    if (In(c, r.first, r.last)) return c % 2 == 0 ? Set(c, c + 1u) : false;
  for (const Range& r : kOddCapitalPairs)
    if (In(c, r.first, r.last)) return c % 2 == 1 ? Set(c, c + 1u) : false;
  return false;
}

// Uses the shift table backwards by moving each range by its delta, so 0x61 to 0x7A lose 32. The
// singles must come before the pairs: 0x0131 lies in an even-capital range and would otherwise
// become 0x0130 instead of 0x0049.
bool ToUpperCase(unsigned short& c) {
  for (const Shift& s : kLowerShifts)
    if (In(c, s.first + s.delta, s.last + s.delta)) return Set(c, static_cast<unsigned>(c - s.delta));
  for (const Single& s : kUpperSingles)
    if (c == s.from) return Set(c, s.to);
  for (const Range& r : kEvenCapitalPairs)
    if (In(c, r.first, r.last)) return c % 2 == 1 ? Set(c, c - 1u) : false;
  for (const Range& r : kOddCapitalPairs)
    if (In(c, r.first, r.last)) return c % 2 == 0 ? Set(c, c - 1u) : false;
  return false;
}

bool ConvertCase(unsigned short& c, bool toLower, std::int32_t language) {
  const unsigned short before = c;
  // Turkish pairs 0x0049 with 0x0131 and 0x0130 with 0x0069. These units must bypass the general
  // tables, which would lower-case 0x0049 to 0x0069.
  const bool turkish = language == 26;
  if (toLower) {
    if (turkish && c == 0x0049)
      c = 0x0131;
    else if (turkish && c == 0x0130)
      c = 0x0069;
    else
      ToLowerCase(c);
    return c != before;
  }
  if (turkish && c == 0x0069)
    c = 0x0130;
  else if (turkish && c == 0x0131)
    c = 0x0049;
  else
    ToUpperCase(c);
  // Applied to the result of upper-casing: 0x03AC first becomes 0x0386 and then 0x0391. An
  // accented capital is replaced too, and the function then answers true although the letter was
  // already upper case.
  static constexpr Single kUnaccented[] = {
      {0x0386, 0x0391}, {0x03AC, 0x0391}, {0x0388, 0x0395}, {0x03AD, 0x0395}, {0x0389, 0x0397}, {0x03AE, 0x0397},
      {0x038A, 0x0399}, {0x03AF, 0x0399}, {0x038C, 0x039F}, {0x03CC, 0x039F}, {0x038E, 0x03A5}, {0x03CD, 0x03A5},
      {0x038F, 0x03A9}, {0x03CE, 0x03A9}, {0x0390, 0x03AA}, {0x03B0, 0x03AB}, {0x03C2, 0x03A3}, {0x03DB, 0x03DA},
  };
  for (const Single& s : kUnaccented)
    if (c == s.from) {
      c = s.to;
      break;
    }
  return c != before;
}

// Reads the two low bits and ignores the others, so 6 gives 2.
std::int32_t FontStyleFromFlags(std::int32_t flags) {
  if ((flags & 3) == 3) return 3;
  if (flags & 2) return 2;
  if (flags & 1) return 1;
  return 0;
}

std::int32_t RenderModeForAntiAlias(std::int32_t antiAlias, bool flag) {
  switch (antiAlias) {
    case 1:
    case 4:
    case 5: return 1;
    case 2: return flag ? 0 : 1;
    case 3: return 3;
    default: return 0;
  }
}

// Multiplying before dividing keeps short times: 50 ms give 300 / 100 = 3. As the product wraps,
// the result reaches at most 42949672 and then starts again from 0, so a later reading can be the
// smaller one.
void GetTicks(std::uint32_t& ticks) { ticks = Win32::GetTickCount() * 6u / 100u; }

// A negative count empties the array. Growing from 3 to 5 inserts two zero units at index 3.
void SetCount(Array<unsigned short>& array, std::int32_t count) {
  if (count < 0) count = 0;
  const std::int32_t now = array.Length();
  if (count < now) {
    array.RemoveRange(count, now);
  } else if (count > now) {
    const unsigned short zero = 0;
    array.InsertCopies(now, &zero, count - now);
  }
}

}  // namespace TXK
