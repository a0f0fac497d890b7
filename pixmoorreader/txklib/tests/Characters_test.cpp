/*
 * Checks the character helpers: block lookup, classification, case conversion, surrogates, small
 * value maps, tick conversion and text insertion. Where the input is a 16-bit unit, the predicate
 * and case tests run through all 65536 values and compare with sets or a table built apart from
 * the code under test; the other tests use chosen rows. Several helpers change their argument in
 * place, so tests copy the input first and check the result, along with the returned flag where
 * there is one. The tick test swaps in a fake clock, and the insertion test builds a small text
 * model of its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TXKCharacters.h"
#include "TestRunData.h"
#include "Win32/Files.h"

namespace {

using namespace TXK;

// The block table's limits: (limit, block below it).
const std::vector<std::pair<std::uint32_t, int>> kLimits = {
    {0x80, 0},      {0x100, 1},     {0x180, 2},     {0x250, 3},     {0x2B0, 4},     {0x300, 5},      {0x370, 6},
    {0x400, 7},     {0x530, 8},     {0x590, 9},     {0x600, 10},    {0x700, 11},    {0x780, 12},     {0x900, 13},
    {0x980, 14},    {0xA00, 15},    {0xA80, 16},    {0xB00, 17},    {0xB80, 18},    {0xC00, 19},     {0xC80, 20},
    {0xD00, 21},    {0xD80, 22},    {0xE00, 23},    {0xE80, 24},    {0xF00, 25},    {0x1000, 26},    {0x10A0, 27},
    {0x1100, 28},   {0x1200, 29},   {0x13A0, 30},   {0x1400, 31},   {0x1680, 32},   {0x16A0, 33},    {0x1780, 34},
    {0x1800, 35},   {0x1E00, 36},   {0x1F00, 37},   {0x2000, 38},   {0x2070, 39},   {0x20A0, 40},    {0x20D0, 41},
    {0x2100, 42},   {0x2150, 43},   {0x2190, 44},   {0x2200, 45},   {0x2300, 46},   {0x2400, 47},    {0x2440, 48},
    {0x2460, 49},   {0x2500, 50},   {0x2580, 51},   {0x25A0, 52},   {0x2600, 53},   {0x2700, 54},    {0x27C0, 55},
    {0x27F0, 56},   {0x2800, 57},   {0x2900, 58},   {0x2980, 59},   {0x2A00, 60},   {0x2E80, 61},    {0x2F00, 62},
    {0x2FF0, 63},   {0x3000, 64},   {0x3040, 65},   {0x30A0, 66},   {0x3100, 67},   {0x3130, 68},    {0x3190, 69},
    {0x31A0, 70},   {0x3200, 71},   {0x3300, 72},   {0x3400, 73},   {0x4E00, 74},   {0xA000, 75},    {0xA490, 76},
    {0xAC00, 77},   {0xD7AF, 78},   {0xDC00, 79},   {0xE000, 81},   {0xF900, 82},   {0xFB00, 83},    {0xFB50, 84},
    {0xFE20, 85},   {0xFE30, 86},   {0xFE50, 87},   {0xFE70, 88},   {0xFF00, 89},   {0xFFF0, 90},    {0x10000, 91},
    {0x10080, 92},  {0x10100, 93},  {0x10140, 94},  {0x10300, 95},  {0x10330, 96},  {0x10380, 97},   {0x103A0, 98},
    {0x10400, 99},  {0x10450, 100}, {0x10480, 101}, {0x10800, 102}, {0x10900, 103}, {0x10A00, 104},  {0x12000, 105},
    {0x12400, 106}, {0x1D000, 107}, {0x1D100, 108}, {0x1D200, 109}, {0x1D300, 110}, {0x1D360, 111},  {0x1D400, 112},
    {0x20000, 113}, {0x2F800, 114}, {0xE0000, 115}, {0xE0100, 116}, {0xF0000, 117}, {0x100000, 118}, {0x110000, 119},
};

TEST(Characters, BlockBoundaries) {
  // Each limit is tested from both sides: the value just below belongs to the row's own block, the
  // limit itself to the next row's. For the first row 0x7F gives 0 and 0x80 gives 1. Past the last
  // limit the answer is 0.
  for (size_t i = 0; i < kLimits.size(); ++i) {
    EXPECT_EQ(UnicodeBlockOf(kLimits[i].first - 1), kLimits[i].second) << std::hex << kLimits[i].first;
    const int next = i + 1 < kLimits.size() ? kLimits[i + 1].second : 0;
    EXPECT_EQ(UnicodeBlockOf(kLimits[i].first), next) << std::hex << kLimits[i].first;
  }
  struct Case {
    std::uint32_t c;
    int block;
  };
  for (const Case& c : {Case{0x0B80, 19}, Case{0x0B7F, 18}, Case{0xD7B0, 79}, Case{0xFFEF, 90}, Case{0xFFF0, 91},
                        Case{0x110000, 0}, Case{0xFFFFFFFF, 0}})
    EXPECT_EQ(UnicodeBlockOf(c.c), c.block) << std::hex << c.c;
  // The narrowest block in the table spans 16 values, so steps of 7 land in every block. Number 80
  // is the one the table skips, going from 79 to 81.
  for (std::uint32_t c = 0; c < 0x110000; c += 7) ASSERT_NE(UnicodeBlockOf(c), 80);
  int b = 81;
  NormalizeUnicodeBlock(b);
  EXPECT_EQ(b, 79);
  // The kept numbers sit right beside ones that become 0, such as 38 between 37 and 39, or 43
  // after 42, so a range test off by one would show.
  for (int keep : {7, 38, 43, 83, 85}) {
    b = keep;
    NormalizeUnicodeBlock(b);
    EXPECT_EQ(b, keep);
  }
  for (int zero : {0, 3, 6, 37, 39, 42, 84}) {
    b = zero;
    NormalizeUnicodeBlock(b);
    EXPECT_EQ(b, 0);
  }
  const std::set<int> east = {62, 65, 66, 67, 72, 73, 74, 75, 83, 87, 90, 114, 115};
  const std::set<int> roman = {0, 1, 2, 3, 5, 37, 39, 56, 57, 59, 60, 61};
  // Runs from one below the first block number to one above the last, 119, so numbers outside the
  // table must answer false as well.
  for (int k = -1; k <= 120; ++k) {
    EXPECT_EQ(IsEastAsianBlock(k), east.count(k) == 1) << k;
    EXPECT_EQ(IsRomanBlock(k), roman.count(k) == 1) << k;
  }
}

// Every predicate over all units against the sets it is defined by.
TEST(Characters, PredicatesOverEveryUnit) {
  auto range = [](unsigned a, unsigned b) {
    std::set<unsigned> s;
    for (unsigned c = a; c <= b; ++c) s.insert(c);
    return s;
  };
  const std::set<unsigned> space = {0x20, 0xA0, 0x2002, 0x2003, 0x2009, 0x200A, 0x3000};
  const std::set<unsigned> typographic = range(0x2000, 0x200B);
  std::set<unsigned> control = range(0, 0x1F);
  for (unsigned c : range(0x7F, 0x9F)) control.insert(c);
  std::set<unsigned> lineOrControl = control;
  lineOrControl.insert(0x2028);
  lineOrControl.insert(0x2029);
  const std::set<unsigned> dash = {0x2D, 0xAD, 0x2013, 0x2014};
  // The counter is wider than the units it tests; a 16-bit one would wrap after 0xFFFF and the
  // loop would not end.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const auto u = static_cast<unsigned short>(c);
    ASSERT_EQ(IsSpaceCharacter(u), space.count(c) == 1) << c;
    ASSERT_EQ(IsTypographicSpace(u), typographic.count(c) == 1) << c;
    ASSERT_EQ(IsTab(u), c == 9) << c;
    ASSERT_EQ(IsParagraphBreak(u, false), c == 0x0D || c == 0x2029 || c == 3) << c;
    ASSERT_EQ(IsParagraphBreak(u, true), c == 0x0D || c == 0x2029) << c;
    ASSERT_EQ(IsSoftHyphen(u), c == 0xAD) << c;
    ASSERT_EQ(IsHyphenOrDash(u), dash.count(c) == 1) << c;
    ASSERT_EQ(IsControlCharacter(u), control.count(c) == 1) << c;
    ASSERT_EQ(IsCarriageReturn(u), c == 0x0D) << c;
    ASSERT_EQ(IsLineFeed(u), c == 0x0A) << c;
    ASSERT_EQ(IsLineBreakOrControl(u), lineOrControl.count(c) == 1) << c;
    // The 32-bit form looks at the low 16 bits alone: 0x52028 counts as a line break just as
    // 0x2028 does.
    ASSERT_EQ(IsLineBreakOrControl(static_cast<std::uint32_t>(c | 0x50000)), lineOrControl.count(c) == 1) << c;
    ASSERT_EQ(IsHighSurrogate(u), c >= 0xD800 && c <= 0xDBFF) << c;
    ASSERT_EQ(IsLowSurrogate(u), c >= 0xDC00 && c <= 0xDFFF) << c;
  }
}

TEST(Characters, CharacterBoundaries) {
  struct Case {
    unsigned short previous, next;
    bool boundary;
  };
  // A combining mark stays with the character before it, and a line feed with a preceding carriage
  // return. After a tab or U+2029 a mark stands alone, and line feed then carriage return is two
  // characters. U+036F and U+0370 pin the end of the mark range.
  for (const Case& c :
       {Case{'e', 0x0301, false}, Case{'\r', '\n', false}, Case{'\t', 0x0301, true}, Case{0x2029, 0x0301, true},
        Case{'a', 0x20D0, false}, Case{'a', 0xFE20, false}, Case{'a', 'b', true}, Case{'\n', '\r', true},
        Case{'a', 0x036F, false}, Case{'a', 0x0370, true}})
    EXPECT_EQ(IsCharacterBoundary(c.previous, c.next), c.boundary) << c.previous << " " << c.next;
}

// Each unit's lower and upper case, and the round trip through both, against
// the table a separate script builds from the rules.
TEST(Characters, CaseConversionMatchesTheReferenceTable) {
  std::ifstream in(std::string(TXKLIB_TEST_DATA) + "/case_table.txt");
  std::map<unsigned, std::pair<unsigned, unsigned>> table;
  for (std::string line; std::getline(in, line);) {
    unsigned c, lo, up;
    if (std::sscanf(line.c_str(), "%x %x %x", &c, &lo, &up) == 3) table[c] = {lo, up};
  }
  // A file that can't be opened leaves the table empty, and each unit would then be expected to
  // map to itself. This stops the test with a clear cause instead.
  ASSERT_GT(table.size(), 1000u);
  auto expectLower = [&](unsigned c) { return table.count(c) ? table[c].first : c; };
  auto expectUpper = [&](unsigned c) { return table.count(c) ? table[c].second : c; };
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    unsigned short lo = static_cast<unsigned short>(c), up = static_cast<unsigned short>(c);
    ASSERT_EQ(ToLowerCase(lo), expectLower(c) != c) << std::hex << c;
    ASSERT_EQ(lo, expectLower(c)) << std::hex << c;
    ASSERT_EQ(ToUpperCase(up), expectUpper(c) != c) << std::hex << c;
    ASSERT_EQ(up, expectUpper(c)) << std::hex << c;
    // The unit is already in lower case here, so the expected value goes through the table twice
    // and need not be the unit the loop started from.
    ToUpperCase(lo);
    ASSERT_EQ(lo, expectUpper(expectLower(c))) << std::hex << c;
  }
  unsigned short c = 0x1E96;
  EXPECT_FALSE(ToLowerCase(c));
  // U+00D0 and U+00F0 are a case pair in Unicode, but these conversions leave both unchanged and
  // return false.
  c = 0x00D0;
  EXPECT_FALSE(ToLowerCase(c));
  c = 0x00F0;
  EXPECT_FALSE(ToUpperCase(c));
}

TEST(Characters, LanguageAwareCase) {
  struct Case {
    unsigned short in;
    bool toLower;
    int language;
    unsigned short out;
  };
  const Case cases[] = {
      {'i', false, 26, 0x0130},   {'i', false, 0, 'I'},        {0x0131, false, 26, 'I'},   {'I', true, 26, 0x0131},
      {0x0130, true, 26, 'i'},    {'I', true, 0, 'i'},         {0x0130, true, 0, 'i'},     {'a', false, 26, 'A'},
      {0x03AC, false, 0, 0x0391}, {0x03AC, false, 26, 0x0391}, {0x03AC, true, 0, 0x03AC},  {0x0386, false, 0, 0x0391},
      {0x03CE, false, 0, 0x03A9}, {0x0390, false, 0, 0x03AA},  {0x03B0, false, 0, 0x03AB}, {0x03C2, false, 0, 0x03A3},
      {0x03DB, false, 0, 0x03DA}, {0x038F, true, 0, 0x03CE},
  };
  for (const Case& c : cases) {
    unsigned short u = c.in;
    EXPECT_EQ(ConvertCase(u, c.toLower, c.language), c.out != c.in) << std::hex << c.in;
    EXPECT_EQ(u, c.out) << std::hex << c.in;
  }
}

TEST(Characters, Surrogates) {
  unsigned short high, low;
  // 0x1F600 less 0x10000 is 0xF600. Its upper bits, 0x3D, are added to 0xD800 and its low ten
  // bits, 0x200, to 0xDC00.
  SplitSurrogates(0x1F600, high, low);
  EXPECT_EQ(high, 0xD83D);
  EXPECT_EQ(low, 0xDE00);
  // A step of 4099 is 4 * 1024 + 3, so every sample moves the high unit by 4 and the low unit by
  // 3, and both halves vary.
  for (std::uint32_t c = 0x10000; c <= 0x10FFFF; c += 4099) {
    SplitSurrogates(c, high, low);
    ASSERT_TRUE(IsHighSurrogate(high)) << c;
    ASSERT_TRUE(IsLowSurrogate(low)) << c;
    ASSERT_EQ(CombineSurrogates(high, low), c);
  }
  SplitSurrogates(0x41, high, low);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(low, 0x41);
}

TEST(Characters, ValueMaps) {
  EXPECT_EQ(FontStyleFromFlags(0), 0);
  EXPECT_EQ(FontStyleFromFlags(1), 1);
  EXPECT_EQ(FontStyleFromFlags(2), 2);
  EXPECT_EQ(FontStyleFromFlags(3), 3);
  EXPECT_EQ(FontStyleFromFlags(7), 3);
  EXPECT_EQ(FontStyleFromFlags(4), 0);
  struct Case {
    int antiAlias;
    bool flag;
    int mode;
  };
  // The flag decides for value 2: mode 1 without it, 0 with it. Values 6 and -1 fall back to 0.
  for (const Case& c : {Case{1, false, 1}, Case{4, true, 1}, Case{5, false, 1}, Case{2, false, 1}, Case{2, true, 0},
                        Case{3, true, 3}, Case{0, false, 0}, Case{6, false, 0}, Case{-1, true, 0}})
    EXPECT_EQ(RenderModeForAntiAlias(c.antiAlias, c.flag), c.mode) << c.antiAlias;
}

std::uint32_t gFakeTicks = 0;
std::uint32_t FakeTicks() { return gFakeTicks; }

// Sixtieths of a second from the millisecond count, the product wrapping.
TEST(Characters, TicksWrapIn32Bits) {
  Win32::SetTickCountSourceForTesting(&FakeTicks);
  struct Case {
    std::uint32_t ms, ticks;
  };
  // The rows fit ms * 6 in 32 bits, divided by 100. 715827900 * 6 is 4294967400, which wraps to
  // 104 and gives 1; 0xFFFFFFFF * 6 wraps to 4294967290 and gives 42949672.
  for (const Case& c :
       {Case{0, 0}, Case{1000, 60}, Case{0x7FFFFFFF, 42949672}, Case{0xFFFFFFFF, 42949672}, Case{715827900, 1}}) {
    gFakeTicks = c.ms;
    // Starts at 1 so that the row expecting 0 shows the value was really written.
    std::uint32_t ticks = 1;
    GetTicks(ticks);
    EXPECT_EQ(ticks, c.ticks) << c.ms;
  }
  // The source is set outside this test's own objects, so the fake clock would otherwise stay in
  // place for later tests.
  Win32::SetTickCountSourceForTesting(nullptr);
}

TEST(Characters, SetCountGrowsAndShrinks) {
  Array<unsigned short> a;
  SetCount(a, 5);
  EXPECT_EQ(a.Length(), 5);
  a[4] = 'x';
  SetCount(a, 2);
  EXPECT_EQ(a.Length(), 2);
  SetCount(a, -1);
  EXPECT_EQ(a.Length(), 0);
}

// Supplies the member names that the range and iterator templates use, without any common base
// class. The test fills chars alone; the runs hold no text of their own and the kerning answers
// are fixed.
struct TextModel {
  TextModel()
      : chars(CreateUndoContext()),
        style(CreateUndoContext(), txktest::Factory(), 0, 0),
        paragraph(CreateUndoContext(), txktest::Factory(), 1, 0),
        kern(CreateUndoContext(), txktest::Factory(), 1, 1),
        glyph(CreateUndoContext(), txktest::Factory(), 0, 0) {}
  UndoChunkArray<unsigned short, 128>& Characters() { return chars; }
  BaseUndoRun& StyleRuns() { return style; }
  BaseUndoRun& ParagraphRuns() { return paragraph; }
  BaseUndoRun& KernRuns() { return kern; }
  BaseUndoRun& GlyphRuns() { return glyph; }
  KernRecord DefaultKern() const { return {}; }
  static KernRecord KernOf(const BaseUndoRunData*) { return {}; }
  static int AutoKern(const BaseUndoRunData*, const BaseUndoRunData*) { return 0; }
  static bool SameParagraphData(const BaseUndoRunData*, const BaseUndoRunData*) { return true; }
  UndoChunkArray<unsigned short, 128> chars;
  BaseUndoRun style, paragraph, kern, glyph;
};

std::u16string Text(const Array<unsigned short>& a) {
  std::u16string s;
  for (int i = 0; i < a.Length(); ++i) s.push_back(static_cast<char16_t>(a[i]));
  return s;
}

TEST(Characters, InsertRangeTextFromAModelAndFromItself) {
  TextModel model;
  const std::u16string text = u"hello, world";
  model.chars.InsertElements(0, reinterpret_cast<const unsigned short*>(text.data()), static_cast<int>(text.size()));
  Array<unsigned short> a;
  for (char16_t c : std::u16string(u"[]")) a.Append(c);
  BasicTextModelRange<TextModel> range(BasicTextModelIterator<TextModel>(&model, 7),
                                       BasicTextModelIterator<TextModel>(&model, 12));
  InsertRangeText(a, 1, range);
  EXPECT_EQ(Text(a), u"[world]");

  // A range whose characters lie in the array's own buffer: its first one
  // is copied out before the buffer grows and moves.
  Array<unsigned short> self(4, 4);
  for (char16_t c : std::u16string(u"abcd")) self.Append(c);
  // Kept so the test can prove that the insertion moved the buffer; without a move the overlapping
  // case would not be exercised.
  const unsigned short* before = self.Elements();
  struct Span {
    std::int32_t Length() const { return 3; }
  };
  // The reader fetches from the array being extended, at the moment of each call. Indexes 0 to 2
  // are read and placed after index 3, giving "abcd" followed by "abc".
  InsertRangeText(self, 4, Span{}, [&](std::int32_t i) { return self[i]; });
  EXPECT_NE(self.Elements(), before);
  EXPECT_EQ(Text(self), u"abcdabc");
}

}  // namespace
