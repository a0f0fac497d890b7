// The moji-kumi pass over hand-built lines of a Japanese fixture paragraph:
// the table's spacing at the paragraph and line edges and between pairs,
// inline groups, auto tsume of full-width glyphs only, box mode, manual aki
// with and without a table, and a whole paragraph checked against amounts
// read straight from the fixture table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MojiKumiParagraphKit.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKMojiKumiApplicator.h"
#include "TXKParagraphSheet.h"
#include "TXKTypewellFont.h"
#include "TestTextModel.h"

namespace {

using TXK::Real;
using txktest::AddPair;

using namespace mojikumitest;

// The fixture line's buffer holds one adjustment per glyph.
TEST(MojiKumiPass, FixtureLineHasOneAdjustmentPerGlyph) {
  Paragraph p;
  auto m = p.Text(u"\u6F22\u5B57");
  Line line(*m, 0, 2);
  EXPECT_EQ(line.buffer.GlyphCount(), 2);
  EXPECT_EQ(line.buffer.SecondRun().TotalLength(), 2);
  EXPECT_EQ(line.buffer.GlyphDataRun().TotalLength(), 2);
}

// Without a table a left aki of 0.5 still puts half an em before every
// glyph of its run; a run with no aki and no tsume is left alone.
TEST(MojiKumiPass, LeftAkiWithoutATable) {
  Paragraph p;
  const auto aki = p.Style("Aki", [](TXK::StyleSheet::Features& f) { f.LeftAki.Set(0.5f); });
  auto m = p.Text(u"\u6F22\u5B57\u304B\u306A", false);
  txktest::SetStyle(*m, 0, 2, aki);
  Line line(*m, 0, 4);
  line.Apply();
  const Real front[] = {0.5f * kSize, 0.5f * kSize, 0, 0};
  for (std::int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(line.At(i).frontFixed, front[i], 1e-5);
    EXPECT_NEAR(line.At(i).backFixed, 0, 1e-5);
  }
}

// Without a table a run after plain runs still takes its aki: the runs are
// all asked, not only the line's first.
TEST(MojiKumiPass, AkiOfALaterRunWithoutATable) {
  struct Case {
    const char* name;
    std::int32_t start, end;
    bool left;
  };
  const Case cases[] = {
      {"left aki inside the line", 2, 4, true},
      {"right aki at the line end", 4, 6, false},
      {"left aki on the last glyph alone", 5, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p;
    const auto aki = p.Style("Aki", [&](TXK::StyleSheet::Features& f) {
      if (c.left)
        f.LeftAki.Set(0.5f);
      else
        f.RightAki.Set(0.25f);
    });
    auto m = p.Text(u"\u6F22\u5B57\u304B\u306A\u6F22\u5B57", false);
    txktest::SetStyle(*m, c.start, c.end, aki);
    Line line(*m, 0, 6);
    line.Apply();
    for (std::int32_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const bool inRun = i >= c.start && i < c.end;
      EXPECT_NEAR(line.At(i).frontFixed, inRun && c.left ? 0.5f * kSize : 0, 1e-5);
      EXPECT_NEAR(line.At(i).backFixed, inRun && !c.left ? 0.25f * kSize : 0, 1e-5);
    }
  }
}

// Without a table a run's aki is what its sheet chain resolves with the
// paragraph's default style: a parent's, the paragraph style's where no
// sheet assigns one, and a run's own -1 (none) over the paragraph style's.
// Fails when only the sheet's own values, or not the paragraph style, are
// read before the walk is skipped.
TEST(MojiKumiPass, AkiWithoutATableThroughTheSheetChain) {
  struct Case {
    const char* name;
    bool parentAki;       // [2, 4) in a child of a sheet with left aki 0.5
    bool paragraphAki;    // the paragraph style's right aki 0.25
    bool ownNoneOverAll;  // [0, 2) assigning right aki -1 itself
    Real front[6];
    Real back[6];
  };
  constexpr Real h = 0.5f * kSize, q = 0.25f * kSize;
  const Case cases[] = {
      {"a parent's left aki", true, false, false, {0, 0, h, h, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"the paragraph style's right aki", false, true, false, {0, 0, 0, 0, 0, 0}, {q, q, q, q, q, q}},
      {"a run's own none over the paragraph style's", false, true, true, {0, 0, 0, 0, 0, 0}, {0, 0, q, q, q, q}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p;
    auto m = p.Text(u"\u6F22\u5B57\u304B\u306A\u6F22\u5B57", false);
    if (c.parentAki) {
      const auto parent = p.Style("AkiParent", [](TXK::StyleSheet::Features& f) { f.LeftAki.Set(0.5f); });
      const auto child = p.doc.AddStyle(
          "AkiChild", [](TXK::StyleSheet::Features& f) { f.FontSize.Set(kSize); }, parent);
      txktest::SetStyle(*m, 2, 4, child);
    }
    if (c.paragraphAki) {
      const auto paragraph = p.doc.AddParagraph("RightAki", [](TXK::ParagraphSheet::Features& f) {
        f.DefaultStyle.value.RightAki.Set(0.25f);
        f.DefaultStyle.assigned = true;
      });
      txktest::SetParagraph(*m, 0, m->GetLength(), paragraph);
    }
    if (c.ownNoneOverAll)
      txktest::SetStyle(*m, 0, 2, p.Style("NoAki", [](TXK::StyleSheet::Features& f) { f.RightAki.Set(-1.0f); }));
    Line line(*m, 0, 6);
    line.Apply();
    for (std::int32_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(line.At(i).frontFixed, c.front[i], 1e-5);
      EXPECT_NEAR(line.At(i).backFixed, c.back[i], 1e-5);
    }
  }
}

// Auto tsume goes only to a glyph whose natural advance is the font size.
TEST(MojiKumiPass, AutoTsumeOnlyForFullWidthGlyphs) {
  struct Case {
    const char16_t* text;
    Real front;
  };
  const Case cases[] = {
      // The bracket is full width: paragraph start 0.5 and tsume -0.5.
      {u"\u300C", (0.5f - 0.5f) * kSize},
      // The Latin letter is half width: its -0.25 is not applied.
      {u"A", 0.375f * kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.text[0]));
    Paragraph p;
    auto m = p.Text(c.text);
    Line line(*m, 0, 1);
    line.Apply();
    EXPECT_NEAR(line.At(0).frontFixed, c.front, 1e-5);
    EXPECT_EQ(line.At(0).containsAutoTsume, c.text[0] == u'\u300C');
  }
}

// The first glyph of the paragraph takes paragraph-start spacing, the first
// of a later line line-start spacing; box mode looks neither up but keeps
// auto tsume.
TEST(MojiKumiPass, ParagraphAndLineStartAndBoxMode) {
  struct Case {
    const char* name;
    std::int32_t start;
    bool boxMode;
    Real front;
  };
  // Text: bracket, ideograph, bracket, ideograph.
  const Case cases[] = {
      {"paragraph start", 0, false, (0.5f - 0.5f) * kSize},
      {"line start", 2, false, (0.125f - 0.5f) * kSize},
      {"box mode at the paragraph start", 0, true, -0.5f * kSize},
      {"box mode at a line start", 2, true, -0.5f * kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p;
    auto m = p.Text(u"\u300C\u6F22\u300C\u6F22");
    Line line(*m, c.start, c.start + 2);
    line.Apply(0, c.boxMode);
    EXPECT_NEAR(line.At(0).frontFixed, c.front, 1e-5);
    // The ideograph at the line end: its line-end spacing, none in box mode.
    EXPECT_NEAR(line.At(1).backFixed, c.boxMode ? 0 : 0.4375f * kSize, 1e-5);
  }
}

// A right aki on a tate-chu-yoko glyph followed by a kana is put before the
// kana; inside the group it stays on the glyph. A left aki of the group
// goes after the glyph before it.
TEST(MojiKumiPass, TateChuYokoAkiGoesToTheNeighbour) {
  Paragraph p;
  const auto tcy = p.Style("TCY", [](TXK::StyleSheet::Features& f) {
    f.BaselineDirection.Set(3);
    f.RightAki.Set(0.25f);
    f.LeftAki.Set(0.125f);
  });
  auto m = p.Text(u"\u6F2212\u304B\r", false);
  txktest::SetStyle(*m, 1, 3, tcy);
  Line line(*m, 0, 4);
  line.Apply();
  struct Expect {
    Real front, back;
  };
  const Expect expected[] = {
      {0, 0.125f * kSize},  // the left aki of '1'
      {0, 0.25f * kSize},   // '1': its right aki, its neighbour is in the group
      {0.125f * kSize, 0},  // '2': its left aki, its neighbour is in the group
      {0.25f * kSize, 0},   // the kana: the right aki of '2'
  };
  for (std::int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(line.At(i).frontFixed, expected[i].front, 1e-5);
    EXPECT_NEAR(line.At(i).backFixed, expected[i].back, 1e-5);
  }
}

// Next to a tate-chu-yoko group the neighbours are spaced as against class
// 14; inside the group the pair table applies.
TEST(MojiKumiPass, ClassFourteenNeighboursOfAGroup) {
  Paragraph p;
  const auto tcy = p.Style("TCY", [](TXK::StyleSheet::Features& f) { f.BaselineDirection.Set(3); });
  auto m = p.Text(u"\u6F2212\u304B\u306A");
  txktest::SetStyle(*m, 1, 3, tcy);
  Line line(*m, 0, 5);
  // The boundary test also asks about the cross direction.
  line.Apply(0x100);
  EXPECT_NEAR(line.At(0).backFixed, PairB(19, 14) * kSize, 1e-5);
  EXPECT_NEAR(line.At(1).frontFixed, 0, 1e-5);
  EXPECT_NEAR(line.At(2).backFixed, 0, 1e-5);
  EXPECT_NEAR(line.At(3).frontFixed, PairA(14, 15) * kSize, 1e-5);
  // Without the cross-direction question the group is no boundary: the
  // ideograph and the figure pair is absent from the table.
  Line plain(*m, 0, 5);
  plain.Apply(0);
  EXPECT_NEAR(plain.At(0).backFixed, 0, 1e-5);
  EXPECT_NEAR(plain.At(3).frontFixed, 0, 1e-5);
}

// A character the font shapes to no glyph is measured by the space's glyph;
// without that glyph the pass fails.
TEST(MojiKumiPass, NaturalAdvanceFallsBackToTheSpace) {
  Paragraph p;
  auto m = p.Text(u"\uFFFF");
  Line line(*m, 0, 1);
  const GridFont& font = dynamic_cast<const GridFont&>(*p.font.Get());
  TXK::StyleRunCursor cursor(line.range.begin, nullptr);
  TXK::MojiKumiGlyphSource source{&line.buffer, &line.range, 0, nullptr};
  TXK::MojiKumiSideData side;
  const TXK::MojiKumiCharacterContext context(0xFFFF, cursor, &side, 0, nullptr, &source, nullptr);
  Real advance = -1;
  TXK::GlyphGenerator::NaturalAdvance(advance, context);
  EXPECT_FLOAT_EQ(advance, 0.5f * kSize);
  const_cast<GridFont&>(font).hasSpace = false;
  try {
    TXK::GlyphGenerator::NaturalAdvance(advance, context);
    FAIL() << "no glyph for the space";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.Line(), 2132);
  }
}

// A whole paragraph in two lines: every glyph's spacing is what the fixture
// table gives for its classes and edges, with auto tsume on the full-width
// glyphs that have it.
TEST(MojiKumiPass, FixtureParagraphMatchesTheTable) {
  Paragraph p;
  const std::u16string text = u"\u300C\u6F22\u5B57\u3001\u304B\u306A\u3002\u300D\u6F22\r";
  auto m = p.Text(text);
  const std::int32_t total = static_cast<std::int32_t>(text.size());
  const std::int32_t breaks[][2] = {{0, 4}, {4, total}};
  for (const auto& b : breaks) {
    SCOPED_TRACE(b[0]);
    Line line(*m, b[0], b[1]);
    line.Apply();
    const std::int32_t n = b[1] - b[0];
    for (std::int32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const unsigned short c = text[std::size_t(b[0]) + std::size_t(i)];
      const std::int32_t own = ClassOf(c);
      const bool lastBeforeBreak = b[0] + i == total - 2;
      Real front = 0;
      Real back = 0;
      if (i == 0)
        front = PairA(b[0] == 0 ? 18 : 17, own);
      else if (b[0] + i != total - 1)
        front = PairA(ClassOf(text[std::size_t(b[0] + i - 1)]), own);
      if (i == n - 1 || lastBeforeBreak)
        back = PairB(own, 17);
      else
        back = PairB(own, ClassOf(text[std::size_t(b[0]) + std::size_t(i) + 1]));
      // Every character but the paragraph break is full width here.
      if (c != u'\r') {
        front += TsumeOf(c).first;
        back += TsumeOf(c).second;
      }
      EXPECT_NEAR(line.At(i).frontFixed, front * kSize, 1e-4);
      EXPECT_NEAR(line.At(i).backFixed, back * kSize, 1e-4);
    }
  }
}

}  // namespace
