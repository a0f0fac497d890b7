// Where boxes end, as tables of paragraphs and the boxes the box cache
// builds over them: words with their trailing spaces, tabs, class changes,
// East Asian characters and kinsoku groups, hanging punctuation, the
// penalties and glyph clusters; and the break method's character tables.
#include <gtest/gtest.h>

#include <set>

#include "ParagraphBoxKit.h"
#include "TXKBoxEndSearch.h"
#include "TXKCharacters.h"

namespace {

using boxtest::BoxDocument;
using boxtest::BoxRecord;
using boxtest::BuildBoxes;
using boxtest::KinsokuLists;

constexpr bool T = true, F = false;

struct ParagraphCase {
  const char* name;
  std::u16string text;
  KinsokuLists lists;
  bool keepTogether, hanging, untilTab;
  std::vector<BoxRecord> want;
};

void CheckBoxes(const ParagraphCase& c) {
  SCOPED_TRACE(c.name);
  BoxDocument doc;
  const auto sheet = doc.Rules(c.lists, c.keepTogether, c.hanging);
  TXK::AutoPtr<TXK::TextModel> m = doc.Text(c.text, sheet);
  EXPECT_EQ(BuildBoxes(*m, 0, static_cast<std::int32_t>(c.text.size()), c.untilTab), c.want);
}

TEST(BoxExtent, RomanBoxesTakeAWordWithItsPunctuationAndTrailingSpaces) {
  const ParagraphCase cases[] = {
      {"word, comma, space, word", u"word, next", {}, T, F, F, {{0, 6, 1, 0, 0, F, F, F}, {6, 10, 0, 0, 0, F, F, F}}},
      {"a word and a tab", u"abc\tdef", {}, T, F, F, {{0, 4, 1, 0, 0, T, F, F}, {4, 7, 0, 0, 0, F, F, F}}},
      {"two spaces", u"ab  cd", {}, T, F, F, {{0, 4, 2, 0, 0, F, F, F}, {4, 6, 0, 0, 0, F, F, F}}},
      {"Latin then Greek", u"Abc\u0391\u03B2\u03B3", {}, T, F, F, {{0, 3, 0, 0, 0, F, F, F}, {3, 6, 0, 0, 0, F, F, F}}},
      {"a hyphen inside a word keeps it whole", u"well-known", {}, T, F, F, {{0, 10, 0, 0, 0, F, F, F}}},
      {"a soft hyphen keeps the word", u"co\u00ADop", {}, T, F, F, {{0, 5, 0, 0, 0, F, F, F}}},
      {"untilTab runs to the tab", u"a, b c\td", {}, T, F, T, {{0, 7, 1, 0, 0, T, F, F}, {7, 8, 0, 0, 0, F, F, F}}},
      {"untilTab without a tab runs to the limit", u"a, b c", {}, T, F, T, {{0, 6, 0, 0, 0, F, F, F}}},
      {"a tab after a space ends the trailing run",
       u"ab \t cd",
       {},
       T,
       F,
       F,
       {{0, 4, 2, 0, 0, T, F, F}, {4, 5, 1, 0, 0, F, F, F}, {5, 7, 0, 0, 0, F, F, F}}},
      // A listed letter inside a word ends the word before it and starts a
      // kinsoku group; a keep letter only with keep-together on.
      {"a no-end letter inside a word",
       u"abxcd ef",
       {u"", u"x", u"", u""},
       T,
       F,
       F,
       {{0, 2, 0, 0, 0, F, F, F}, {2, 6, 1, 0, 0, F, F, F}, {6, 8, 0, 0, 0, F, F, F}}},
      {"a keep letter inside a word",
       u"abxcd",
       {u"", u"", u"x", u""},
       T,
       F,
       F,
       {{0, 2, 0, 0, 0, F, F, F}, {2, 3, 0, 0, 0, F, F, F}, {3, 5, 0, 0, 0, F, F, F}}},
      {"a keep letter without keep-together", u"abxcd", {u"", u"", u"x", u""}, F, F, F, {{0, 5, 0, 0, 0, F, F, F}}},
      // After a break character the word may go on in another script: the
      // lists are asked about that script's letters from there on.
      {"a no-end Greek letter after the word turns Greek",
       u"ab.\u03B1\u03B2\u03B3 d",
       {u"", u"\u03B2", u"", u""},
       T,
       F,
       F,
       {{0, 4, 0, 0, 0, F, F, F}, {4, 7, 1, 0, 0, F, F, F}, {7, 8, 0, 0, 0, F, F, F}}},
      {"a keep Greek letter after the word turns Greek",
       u"ab.\u03B1\u03B2\u03B3",
       {u"", u"", u"\u03B2", u""},
       T,
       F,
       F,
       {{0, 4, 0, 0, 0, F, F, F}, {4, 5, 0, 0, 0, F, F, F}, {5, 6, 0, 0, 0, F, F, F}}},
      // A slash breaks a word only by the table of break characters (it
      // does not hang): after it, too, the word goes on in Greek.
      {"a slash lets the word go on in Greek",
       u"ab/\u03B1\u03B2 c",
       {},
       T,
       F,
       F,
       {{0, 6, 1, 0, 0, F, F, F}, {6, 7, 0, 0, 0, F, F, F}}},
  };
  for (const ParagraphCase& c : cases) CheckBoxes(c);
}

// The word search walks the text's storage a chunk at a time: a word that
// crosses from one chunk into the next, at every place in it, with and
// without a listed letter before, at or after the chunk's end, gives the
// boxes the same word gives inside one chunk.
TEST(BoxExtent, AWordAcrossTwoChunksOfTheTextGivesTheBoxesOfOne) {
  struct Variant {
    const char* name;
    std::u16string word;  // six letters, then " gh"
    KinsokuLists lists;
    bool keepTogether;
    std::vector<BoxRecord> want;  // from the word's start
  };
  const Variant variants[] = {
      {"plain letters", u"abcdef", {}, T, {{0, 7, 1, 0, 0, F, F, F}, {7, 9, 0, 0, 0, F, F, F}}},
      {"a no-end letter",
       u"abcxef",
       {u"", u"x", u"", u""},
       T,
       {{0, 3, 0, 0, 0, F, F, F}, {3, 7, 1, 0, 0, F, F, F}, {7, 9, 0, 0, 0, F, F, F}}},
      {"a keep letter",
       u"abcxef",
       {u"", u"", u"x", u""},
       T,
       {{0, 3, 0, 0, 0, F, F, F}, {3, 4, 0, 0, 0, F, F, F}, {4, 7, 1, 0, 0, F, F, F}, {7, 9, 0, 0, 0, F, F, F}}},
      {"a keep letter without keep-together",
       u"abcxef",
       {u"", u"", u"x", u""},
       F,
       {{0, 7, 1, 0, 0, F, F, F}, {7, 9, 0, 0, 0, F, F, F}}},
  };
  for (const Variant& v : variants) {
    for (std::int32_t before = 1; before <= 6; ++before) {
      SCOPED_TRACE(testing::Message() << v.name << ", " << before << " letters before the chunk's end");
      BoxDocument doc;
      const auto sheet = doc.Rules(v.lists, v.keepTogether);
      std::u16string text(300, u'q');
      const std::int32_t start = 128 - before;
      text.replace(static_cast<std::size_t>(start) - 1, 10, u" " + v.word + u" gh");
      TXK::AutoPtr<TXK::TextModel> m = doc.Text(text, sheet);
      std::int32_t hint = -1, first = 0, last = 0;
      m->Characters().Window(start, &hint, &first, &last);
      ASSERT_EQ(last, 128) << "the fixture's word crosses the first chunk's end";
      std::vector<BoxRecord> want = v.want;
      for (BoxRecord& b : want) {
        b.start += start;
        b.end += start;
      }
      const std::vector<BoxRecord> got = BuildBoxes(*m, start, start + 9);
      EXPECT_EQ(got, want);
    }
  }
}

// The search's reader keeps two windows of the text's storage and moves
// them as reads go from chunk to chunk: in any order of reads, forward,
// back, to and fro across a chunk's end or among three chunks, from an
// iterator with or without a window of its own, every read and every span
// gives the text's units (0 past the end, the first unit before the start).
TEST(BoxExtent, TheSearchsReaderGivesTheTextsUnitsInAnyOrderOfReads) {
  std::u16string text;
  for (int i = 0; i < 420; ++i) text += static_cast<char16_t>(i % 3 ? u'a' + i % 26 : 0x4E00 + i);
  const auto n = static_cast<std::int32_t>(text.size());
  BoxDocument doc;
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(text);
  for (std::int32_t end : {128, 256, 384}) {
    std::int32_t hint = -1, first = 0, last = 0;
    m->Characters().Window(end - 1, &hint, &first, &last);
    ASSERT_EQ(last, end) << "the fixture's chunks end at 128, 256 and 384";
  }
  const auto unitAt = [&](std::int32_t p) -> unsigned short {
    return p >= n ? 0 : text[static_cast<std::size_t>(std::max(p, 0))];
  };
  std::vector<std::int32_t> forward, backward;
  for (std::int32_t p = -2; p <= n + 2; ++p) {
    forward.push_back(p);
    backward.insert(backward.begin(), p);
  }
  struct Order {
    const char* name;
    std::vector<std::int32_t> reads;
  };
  const Order orders[] = {
      {"forward", forward},
      {"backward", backward},
      {"to and fro across a chunk's end", {125, 128, 126, 129, 127, 130, 120, 131, 127, 255, 256, 254, 257}},
      {"among three chunks", {10, 130, 260, 20, 270, 140, 5, 300, 135, 390, 15, 129, 261, 127}},
      {"within one chunk, then the ends", {140, 141, 150, 139, 0, n - 1, n, 255, 256, 128, 127}},
  };
  for (const std::int32_t at : {0, 200, 383}) {
    for (const bool windowed : {false, true}) {
      for (const Order& order : orders) {
        SCOPED_TRACE(testing::Message() << order.name << ", iterator at " << at << (windowed ? ", windowed" : ""));
        TXK::TextModelIterator it(m.Get(), at);
        if (windowed) it.GetCharacter();
        TXK::boxend::TextReader reader(it);
        for (const std::int32_t p : order.reads) ASSERT_EQ(reader(p), unitAt(p)) << "read at " << p;
        // A span from where the reads left off and from a position of each
        // chunk: the units up to its end, which is a chunk's end or the limit.
        for (const std::int32_t p : {order.reads.back(), std::int32_t{3}, std::int32_t{200}, std::int32_t{130},
                                     std::int32_t{390}, std::int32_t{127}}) {
          if (p < 0 || p >= n) continue;
          const unsigned short* units = nullptr;
          std::int32_t base = 0;
          const std::int32_t stop = reader.Span(p, n - 1, units, base);
          ASSERT_GT(stop, p);
          EXPECT_TRUE(stop == n - 1 || stop % 128 == 0) << "span from " << p << " stops at " << stop;
          for (std::int32_t q = p; q < stop; ++q)
            ASSERT_EQ(units[q - base], unitAt(q)) << "span from " << p << " at " << q;
          ASSERT_EQ(reader(p), unitAt(p)) << "read after the span at " << p;
        }
      }
    }
  }
}

TEST(BoxExtent, HangingPunctuationAtTheEdgesOfTheCountedCharacters) {
  const ParagraphCase cases[] = {
      {"two quotation marks hang 2", u"\"\"word", {}, T, T, F, {{0, 6, 0, 2.0f, 0, F, F, F}}},
      {"an asterisk hangs a half", u"*word", {}, T, T, F, {{0, 5, 0, 0.5f, 0, F, F, F}}},
      {"a comma before a closing quote: both hang",
       u"word,\" x",
       {},
       T,
       T,
       F,
       {{0, 7, 1, 0, 2.0f, F, F, F}, {7, 8, 0, 0, 0, F, F, F}}},
      {"a quote at both ends", u"\"w\" ", {}, T, T, F, {{0, 4, 1, 1.0f, 1.0f, F, F, F}}},
      {"hanging off", u"\"\"word.", {}, T, F, F, {{0, 7, 0, 0, 0, F, F, F}}},
      {"trailing characters hang nothing; a lone quote hangs at its start only",
       u" \"",
       {},
       T,
       T,
       F,
       {{0, 1, 1, 0, 0, F, F, F}, {1, 2, 0, 1.0f, 0, F, F, F}}},
  };
  for (const ParagraphCase& c : cases) CheckBoxes(c);
}

TEST(BoxExtent, EastAsianBoxesTakeOneCharacterOrAKinsokuGroup) {
  const KinsokuLists rules{u"\u3002\u3001", u"\u300C", u"\u2015", u"\u3002"};
  const ParagraphCase cases[] = {
      {"ideographs one by one", u"\u6F22\u5B57", {}, T, F, F, {{0, 1, 0, 0, 0, F, F, F}, {1, 2, 0, 0, 0, F, F, F}}},
      {"an ideographic space is not trailing",
       u"\u6F22\u3000\u5B57",
       {},
       T,
       F,
       F,
       {{0, 1, 0, 0, 0, F, F, F}, {1, 2, 0, 0, 0, F, F, F}, {2, 3, 0, 0, 0, F, F, F}}},
      {"a space after an ideograph is",
       u"\u6F22 \u5B57",
       {},
       T,
       F,
       F,
       {{0, 2, 1, 0, 0, F, F, F}, {2, 3, 0, 0, 0, F, F, F}}},
      // It also hangs: the sheet's hanging option (burasagari 1) is on.
      {"a full stop joins the ideograph before it",
       u"\u6F22\u5B57\u3002",
       rules,
       T,
       F,
       F,
       {{0, 1, 0, 0, 0, F, F, F}, {1, 3, 0, 0, 1.0f, F, T, F}}},
      {"an opening bracket joins the ideograph after it",
       u"\u300C\u6F22\u5B57",
       rules,
       T,
       F,
       F,
       {{0, 2, 0, 0, 0, F, T, F}, {2, 3, 0, 0, 0, F, F, F}}},
      {"a keep pair with keep-together on",
       u"\u2015\u2015\u6F22",
       rules,
       T,
       F,
       F,
       {{0, 2, 0, 0, 0, F, T, F}, {2, 3, 0, 0, 0, F, F, F}}},
      {"a keep pair with keep-together off",
       u"\u2015\u2015\u6F22",
       rules,
       F,
       F,
       F,
       {{0, 1, 0, 0, 0, F, F, F}, {1, 2, 0, 0, 0, F, F, F}, {2, 3, 0, 0, 0, F, F, F}}},
      {"untilTab", u"\u6F22\u5B57\t\u6F22", rules, T, F, T, {{0, 3, 1, 0, 0, T, F, F}, {3, 4, 0, 0, 0, F, F, F}}},
  };
  for (const ParagraphCase& c : cases) CheckBoxes(c);
}

TEST(BoxExtent, NoStartCharacterForbidsTheBreakBeforeIt) {
  BoxDocument doc;
  const auto sheet = doc.Rules(KinsokuLists{u"\u3002", u"", u"", u""});
  TXK::AutoPtr<TXK::TextModel> m = doc.Text(u"a \u3002b", sheet);
  const std::vector<BoxRecord> boxes = BuildBoxes(*m, 0, 4);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], (BoxRecord{0, 2, 1, 0, 0, F, F, T}));  // penalty raised by the next box
  EXPECT_EQ(boxes[1].start, 2);
  EXPECT_FALSE(boxes[1].neverBreakAfter);
  // Without the set the break stays open.
  TXK::AutoPtr<TXK::TextModel> plain = doc.Model(u"a \u3002b");
  EXPECT_FALSE(BuildBoxes(*plain, 0, 4)[0].neverBreakAfter);
}

TEST(BoxExtent, ABoxNeverEndsInsideAClusterUnlessTheLimitCutsIt) {
  BoxDocument doc;
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(u"\u6F22\u5B57\u6F22\u5B57");
  // Characters 1 and 2 make one glyph.
  TXK::InputOutputMapping mapping;
  mapping.AddCharacters(4);
  mapping.AddGlyphs(4);
  mapping.RecordLigature(1, 2);
  std::vector<BoxRecord> boxes = BuildBoxes(*m, 0, 4, false, &mapping);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].end, 1);
  EXPECT_EQ(boxes[1].end, 3);
  EXPECT_EQ(boxes[2].end, 4);
  // A limit inside the cluster stops the box there.
  boxes = BuildBoxes(*m, 1, 2, false, &mapping);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].end, 2);
  // A box holds at least one character even at the limit.
  boxtest::TestBox box;
  TXK::TextModelIterator it(m.Get(), 2);
  EXPECT_EQ(box.Build(2, TXK::BoxEndRange{3, 2}, it, nullptr, nullptr, false, 0), 2);
  EXPECT_EQ(box.end, 3);
}

TEST(BoxExtent, NoEndBeforeTheLastCharacterForbidsTheBreakAfterTheBox) {
  // The scan stops before an opening bracket that may not end a line: the
  // box ends and no line may break after it.
  BoxDocument doc;
  const auto sheet = doc.Rules(KinsokuLists{u"", u"\u300C", u"", u""});
  TXK::AutoPtr<TXK::TextModel> m = doc.Text(u"\u6F22\u300C\u300C", sheet);
  const std::vector<BoxRecord> boxes = BuildBoxes(*m, 1, 3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].end, 3);
  EXPECT_TRUE(boxes[0].joined);
}

TEST(BoxExtent, HangingFractionTable) {
  for (unsigned short c :
       {0x22, 0x27, 0x2C, 0x2D, 0x2E, 0xAB, 0xBB, 0x5BE, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E})
    EXPECT_EQ(TXK::HangingFraction(c), 1.0f) << std::hex << c;
  for (unsigned short c : {0x2A, 0x3A, 0x3B, 0x7E, 0x2013, 0x2014, 0x2026})
    EXPECT_EQ(TXK::HangingFraction(c), 0.5f) << std::hex << c;
  for (unsigned short c : {0x21, 0x3F, 0x41, 0x2015, 0x201B, 0x3002, 0x2039})
    EXPECT_EQ(TXK::HangingFraction(c), 0.0f) << std::hex << c;
}

TEST(BoxExtent, ScriptSymbolListsByScriptCode) {
  struct Span {
    unsigned short first, last;
  };
  const std::vector<Span> japaneseKorean = {
      {0xA7, 0xA8},     {0xB0, 0xB1},     {0xB6, 0xB6},     {0xD7, 0xD7},     {0xF7, 0xF7},     {0x2010, 0x2010},
      {0x2014, 0x2015}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2020, 0x2021}, {0x2025, 0x2026}, {0x2030, 0x2030},
      {0x2032, 0x2033}, {0x203B, 0x203B}, {0x203E, 0x203E}, {0x20DD, 0x20DE}, {0x2103, 0x2103}, {0x2109, 0x2109},
      {0x2113, 0x2113}, {0x2116, 0x2116}, {0x2121, 0x2121}, {0x212B, 0x212B}, {0x2225, 0x2225}, {0x2282, 0x2283},
      {0x2286, 0x2287}, {0x22A5, 0x22A5}, {0x22BF, 0x22BF}, {0x2312, 0x2312}, {0x2934, 0x2935}, {0x29BF, 0x29BF},
      {0x29FA, 0x29FB}, {0x2B05, 0x2B07}, {0x391, 0x3C9},   {0x401, 0x401},   {0x410, 0x44F},   {0x451, 0x451},
      {0x2153, 0x2183}, {0x2200, 0x227F}, {0x2460, 0x24FF}, {0x2500, 0x26FF}, {0x2700, 0x27BF}, {0x3200, 0x33FF},
      {0xE000, 0xF8FF}, {0xFE30, 0xFE4F}};
  const std::vector<Span> chinese = {{0xB7, 0xB7}, {0x2014, 0x2015}, {0x2025, 0x2026}, {0xE000, 0xF8FF}};
  auto listed = [](const std::vector<Span>& spans, unsigned c) {
    for (const Span& s : spans)
      if (c >= s.first && c <= s.last) return true;
    return false;
  };
  // Every unit below U+FFFF against the lists: members and their neighbours.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const auto u = static_cast<unsigned short>(c);
    ASSERT_EQ(TXK::IsScriptSymbol(u, 1), listed(japaneseKorean, c)) << std::hex << c;
    ASSERT_EQ(TXK::IsScriptSymbol(u, 4), listed(japaneseKorean, c)) << std::hex << c;
    ASSERT_EQ(TXK::IsScriptSymbol(u, 2), listed(chinese, c) || c == 0x2022) << std::hex << c;
    ASSERT_EQ(TXK::IsScriptSymbol(u, 3), listed(chinese, c)) << std::hex << c;
    if (listed(japaneseKorean, c) || listed(chinese, c)) {
      ASSERT_FALSE(TXK::IsScriptSymbol(u, 0));
      ASSERT_FALSE(TXK::IsScriptSymbol(u, 5));
    }
  }
}

// The search reads every unit's classes from one table built at first use;
// each entry must say what the character functions say of the unit.
TEST(BoxExtent, UnitClassTableAgreesWithTheCharacterFunctions) {
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const auto u = static_cast<unsigned short>(c);
    const TXK::boxend::UnitClass& k = TXK::boxend::ClassOf(u);
    std::int32_t block = TXK::UnicodeBlockOf(c);
    ASSERT_EQ(k.block, block) << std::hex << c;
    ASSERT_EQ((k.flags & TXK::boxend::kEastAsian) != 0, TXK::IsEastAsianBlock(block)) << std::hex << c;
    TXK::NormalizeUnicodeBlock(block);
    ASSERT_EQ(k.normal, block) << std::hex << c;
    ASSERT_EQ(TXK::boxend::HangOf(k), TXK::HangingFraction(u)) << std::hex << c;
    const bool symbol = TXK::IsScriptSymbol(u, 1) || TXK::IsScriptSymbol(u, 2) || TXK::IsScriptSymbol(u, 3) ||
                        TXK::IsScriptSymbol(u, 4);
    ASSERT_EQ((k.flags & TXK::boxend::kScriptSymbol) != 0, symbol) << std::hex << c;
    const bool visible =
        c == 0x1A || c == 0x3000 || (c > 0x20 && !TXK::IsSpaceCharacter(u) && !TXK::IsParagraphBreak(u, false));
    ASSERT_EQ((k.flags & TXK::boxend::kVisible) != 0, visible) << std::hex << c;
    ASSERT_EQ((k.flags & TXK::boxend::kTab) != 0, TXK::IsTab(u)) << std::hex << c;
    ASSERT_EQ((k.flags & TXK::boxend::kSoftHyphen) != 0, TXK::IsSoftHyphen(u)) << std::hex << c;
  }
  // Break-after units: listed ones, hanging ones, and neighbours that are not.
  struct Case {
    unsigned short c;
    bool breaks, quotation;
  };
  const Case cases[] = {{u'!', T, F},   {u'(', T, F},   {u'-', T, F},   {u'"', T, T},   {u'\'', T, T},
                        {u'*', T, F},   {u'a', F, F},   {u'0', F, F},   {u'@', F, F},   {0x2011, F, F},
                        {0x2012, T, F}, {0x2018, T, T}, {0x201B, F, F}, {0x201E, T, T}, {0x3000, T, F},
                        {0x3001, F, F}, {0xFE5E, T, F}, {0xFE5F, F, F}, {0x2007, F, F}, {0x2008, T, F}};
  for (const Case& c : cases) {
    const TXK::boxend::UnitClass& k = TXK::boxend::ClassOf(c.c);
    EXPECT_EQ((k.flags & TXK::boxend::kRomanBreak) != 0, c.breaks) << std::hex << c.c;
    EXPECT_EQ((k.flags & TXK::boxend::kQuotation) != 0, c.quotation) << std::hex << c.c;
  }
}

TEST(BoxExtent, BreakMethodFromTheKinsokuListsTheBlockAndTheScript) {
  BoxDocument doc;
  const auto rules = doc.Rules(KinsokuLists{u"\u3002", u"(", u"*", u""}, true);
  const auto apart = doc.Rules(KinsokuLists{u"\u3002", u"(", u"*", u""}, false);
  const auto none = doc.Rules(KinsokuLists{});
  struct Case {
    unsigned short c;
    const TXK::ParagraphSheet::Handle* sheet;
    std::int32_t script, want;
  };
  const Case cases[] = {
      {u'(', &rules, 0, 1},  {u'(', &none, 0, 0},   {u'*', &rules, 0, 1},  {u'*', &apart, 0, 0},
      {0x6F22, &none, 0, 1}, {0x3042, &none, 0, 1}, {u'a', &rules, 0, 0},  {0x2015, &none, 1, 1},
      {0x2015, &none, 0, 0}, {0x2022, &none, 2, 1}, {0x2022, &none, 3, 0}, {0x3002, &none, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.c << " script " << c.script);
    EXPECT_EQ(TXK::ChooseBreakMethod(c.c, *c.sheet->Get(), c.script), c.want);
  }
}

// A mixed Latin, Japanese and Chinese paragraph, its boxes worked out by
// hand from the rules: without a set every East Asian character is a box
// and the two dashes (general punctuation, Roman under script 0) make a
// word; with the set the brackets, the stops and the comma join their
// neighbours and the dash pair joins only with keep-together on.
TEST(BoxExtent, MixedParagraphGivesTheGoldenBoxes) {
  // "Hi, 「日本語」です。中文，好 ok." with NoStart 。」，, NoEnd 「 and the
  // keep pair ――.
  const std::u16string text =
      u"Hi, \u300C\u65E5\u672C\u8A9E\u300D\u3067\u3059\u3002\u4E2D\u6587\uFF0C\u597D\u2015\u2015 ok.";
  const KinsokuLists rules{u"\u3002\u300D\uFF0C", u"\u300C", u"\u2015", u"\u3002"};
  struct Variant {
    const char* name;
    bool withSet, keepTogether;
    std::vector<BoxRecord> want;
  };
  const Variant variants[] = {
      {"no kinsoku set",
       F,
       T,
       {{0, 4, 1, 0, 0, F, F, F},
        {4, 5, 0, 0, 0, F, F, F},
        {5, 6, 0, 0, 0, F, F, F},
        {6, 7, 0, 0, 0, F, F, F},
        {7, 8, 0, 0, 0, F, F, F},
        {8, 9, 0, 0, 0, F, F, F},
        {9, 10, 0, 0, 0, F, F, F},
        {10, 11, 0, 0, 0, F, F, F},
        {11, 12, 0, 0, 0, F, F, F},
        {12, 13, 0, 0, 0, F, F, F},
        {13, 14, 0, 0, 0, F, F, F},
        {14, 15, 0, 0, 0, F, F, F},
        {15, 16, 0, 0, 0, F, F, F},
        {16, 19, 1, 0, 0, F, F, F},
        {19, 22, 0, 0, 0, F, F, F}}},
      {"kinsoku set, keep-together on",
       T,
       T,
       {{0, 4, 1, 0, 0, F, F, F},
        {4, 6, 0, 0, 0, F, T, F},
        {6, 7, 0, 0, 0, F, F, F},
        {7, 9, 0, 0, 0, F, T, F},
        {9, 10, 0, 0, 0, F, F, F},
        {10, 12, 0, 0, 0, F, T, F},
        {12, 13, 0, 0, 0, F, F, F},
        {13, 15, 0, 0, 0, F, T, F},
        {15, 16, 0, 0, 0, F, F, F},
        {16, 19, 1, 0, 0, F, T, F},
        {19, 22, 0, 0, 0, F, F, F}}},
      {"kinsoku set, keep-together off",
       T,
       F,
       {{0, 4, 1, 0, 0, F, F, F},
        {4, 6, 0, 0, 0, F, T, F},
        {6, 7, 0, 0, 0, F, F, F},
        {7, 9, 0, 0, 0, F, T, F},
        {9, 10, 0, 0, 0, F, F, F},
        {10, 12, 0, 0, 0, F, T, F},
        {12, 13, 0, 0, 0, F, F, F},
        {13, 15, 0, 0, 0, F, T, F},
        {15, 16, 0, 0, 0, F, F, F},
        {16, 17, 0, 0, 0, F, F, F},
        {17, 19, 1, 0, 0, F, F, F},
        {19, 22, 0, 0, 0, F, F, F}}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    BoxDocument doc;
    const auto sheet = doc.Rules(v.withSet ? rules : KinsokuLists{}, v.keepTogether, false, 0);
    TXK::AutoPtr<TXK::TextModel> m = doc.Text(text, sheet);
    EXPECT_EQ(BuildBoxes(*m, 0, static_cast<std::int32_t>(text.size())), v.want);
  }
}

// A caller walks one iterator from box start to box start, so the
// iterator's run and chunk caches carry over from one box to the next:
// the boxes, their leading and direction are those of a fresh iterator
// per box, over style runs of three leadings (one wari-chu), a second
// paragraph sheet and a text of several chunks.
TEST(BoxExtent, AWalkingIteratorGivesTheBoxesOfFreshOnes) {
  BoxDocument doc;
  const auto rules = doc.Rules(KinsokuLists{u"\u3002\u300D", u"\u300C", u"\u2015", u"\u3002"}, true, true, 1);
  const auto second = doc.AddParagraph("Second", [](TXK::ParagraphSheet::Features& f) {
    f.ParagraphDirection.Set(1);
    f.AutoLeading.Set(1.5f);
  });
  const auto note = doc.AddStyle("Note", [](TXK::StyleSheet::Features& f) {
    f.EnableWariChu.Set(true);
    f.FontSize.Set(10.0f);
  });
  const auto tall = doc.AddStyle("Tall", [](TXK::StyleSheet::Features& f) {
    f.FontSize.Set(40.0f);
    f.AutoLeading.Set(false);
    f.Leading.Set(50.0f);
  });
  std::u16string text;
  for (int i = 0; i < 60; ++i)
    text += i % 2 ? u"\u300C\u65E5\u672C\u300D\u3067\u3059\u3002\u2015\u2015 " : u"Hi, \"a\" tab\there. ";
  text += u"\r";
  text += text;
  const auto n = static_cast<std::int32_t>(text.size());
  TXK::AutoPtr<TXK::TextModel> m = doc.Text(text, rules);
  for (std::int32_t s = 3, k = 0; s + 20 < n; s += 29, ++k)
    txktest::SetStyle(*m, s, s + 4 + k % 7, k % 2 ? note : tall);
  txktest::SetParagraph(*m, n / 2, n, second);
  struct Box {
    BoxRecord record;
    TXK::Real leading;
    std::int32_t direction;
    bool operator==(const Box& o) const {
      return record == o.record && leading == o.leading && direction == o.direction;
    }
  };
  auto build = [&](bool walking) {
    std::vector<TXK::AutoPtr<boxtest::TestBox>> boxes;
    std::vector<Box> out;
    TXK::TextModelIterator walker(m.Get(), 0);
    for (std::int32_t p = 0; p < n;) {
      const std::int32_t limit = p < n / 2 ? n / 2 : n;
      TXK::AutoPtr<boxtest::TestBox> box(new boxtest::TestBox());
      TXK::TextModelIterator fresh(m.Get(), p);
      walker.SetPosition(p);
      const std::int32_t end = box->Build(p, TXK::BoxEndRange{p + 1, limit}, walking ? walker : fresh, nullptr,
                                          boxes.empty() ? nullptr : boxes.back().Get(), false, 0);
      boxes.push_back(box);
      out.push_back(
          Box{BoxRecord{box->start, box->end, box->GetTrailingLength(), box->GetStartHang(), box->GetEndHang(),
                        box->endsInTab, box->KinsokuJoined, box->breakPenalty >= TXK::kNeverBreak},
              box->GetLeading(), box->ParagraphDirection});
      p = std::max(end, p + 1);
    }
    return out;
  };
  const std::vector<Box> fresh = build(false);
  const std::vector<Box> walked = build(true);
  ASSERT_EQ(walked.size(), fresh.size());
  std::set<TXK::Real> leadings;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    ASSERT_TRUE(walked[i] == fresh[i]) << i << ": " << walked[i].record << " against " << fresh[i].record;
    leadings.insert(fresh[i].leading);
  }
  // The style runs and both paragraph sheets were met.
  EXPECT_GE(leadings.size(), 4u);
  EXPECT_EQ(fresh.front().direction, 0);
  EXPECT_EQ(fresh.back().direction, 1);
}

// The window of characters a search hands back to the walking iterator is
// dropped when the text changes: after an edit behind the first box the
// walk goes on with the boxes the edited text gives.
TEST(BoxExtent, AWalkingIteratorReadsTheTextAnEditLeaves) {
  BoxDocument doc;
  TXK::AutoPtr<TXK::TextModel> m = doc.Text(u"alpha beta gamma", doc.Rules(KinsokuLists{}));
  TXK::TextModelIterator walker(m.Get(), 0);
  std::vector<TXK::AutoPtr<boxtest::TestBox>> boxes;
  auto next = [&](std::int32_t p, std::int32_t limit) {
    TXK::AutoPtr<boxtest::TestBox> box(new boxtest::TestBox());
    walker.SetPosition(p);
    box->Build(p, TXK::BoxEndRange{p + 1, limit}, walker, nullptr, boxes.empty() ? nullptr : boxes.back().Get(), false,
               0);
    boxes.push_back(box);
    return BoxRecord{
        box->start,        box->end,       box->GetTrailingLength(), box->GetStartHang(),
        box->GetEndHang(), box->endsInTab, box->KinsokuJoined,       box->breakPenalty >= TXK::kNeverBreak};
  };
  const BoxRecord first = next(0, 16);
  ASSERT_EQ(first.end, 6);
  txktest::DeleteText(*m, 6, 10);
  txktest::InsertText(*m, 6, u"x,y z");
  const auto n = static_cast<std::int32_t>(m->GetLength());
  ASSERT_EQ(n, 17);
  const std::vector<BoxRecord> want = BuildBoxes(*m, 6, n);
  std::vector<BoxRecord> walked;
  for (std::int32_t p = 6; p < n; p = walked.back().end) walked.push_back(next(p, n));
  EXPECT_EQ(walked, want);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want.front().end, 10);  // "x,y " (the old text gave "beta ")
}

}  // namespace
