// Tracking into the per-glyph adjustments (tate-chu-yoko groups, runs with a
// tab, the plain case) and tab leaders on a grid of the leader's width,
// with the glyph-run buffer's replacement of a character's glyph.
#include <gtest/gtest.h>

#include <cmath>

#include "LinePassesFixture.h"

namespace {

using TXK::GlyphAdjustments;
using TXK::Real;
using txktest::Adjust;
using txktest::ExpectAdjustments;
using txktest::PassLine;
using txktest::RunSpec;
using txktest::Tab;

auto Tracking(int thousandths, int baselineDirection = 1) {
  return [=](TXK::StyleSheet::Features& f) {
    f.Tracking.Set(thousandths);
    f.BaselineDirection.Set(baselineDirection);
  };
}

// Every glyph starts with front scale 0.25, so replaced records show.
void Preset(PassLine& line) {
  for (std::int32_t i = 0; i < line.buffer.GlyphCount(); ++i)
    line.buffer.ReplaceAdjustmentsAt(i, Adjust(0.25f, 0, 0, 0));
}

// Tracking at size 10: 100 thousandths is 1, 50 is 0.5.
TEST(ApplyTracking, WritesEachRunsTrackingByItsKind) {
  struct Case {
    const char* name;
    std::vector<RunSpec> runs;
    std::vector<TXK::TabAssignment> tabs;
    std::vector<GlyphAdjustments> expected;
  };
  const Case cases[] = {
      {"plain runs add back fixed",
       {{u"ab", Tracking(100)}, {u"cd", Tracking(50)}},
       {},
       {Adjust(0.25f, 0, 0, 1), Adjust(0.25f, 0, 0, 1), Adjust(0.25f, 0, 0, 0.5f), Adjust(0.25f, 0, 0, 0.5f)}},
      // The tab at model position 5 is glyph 3; its run's other glyphs get
      // fresh records, the tab keeps its own; the first run is plain.
      {"a run with a tab gets fresh records",
       {{u"ab", Tracking(100)}, {u"c\td", Tracking(50)}},
       {Tab(5, 20, 0, u"")},
       {Adjust(0.25f, 0, 0, 1), Adjust(0.25f, 0, 0, 1), Adjust(0, 0, 0, 0.5f), Adjust(0.25f, 0, 0, 0),
        Adjust(0, 0, 0, 0.5f)}},
      {"tracking 0 still replaces the records of a run with a tab",
       {{u"a\tb", Tracking(0)}},
       {Tab(3, 20, 0, u"")},
       {Adjust(0, 0, 0, 0), Adjust(0.25f, 0, 0, 0), Adjust(0, 0, 0, 0)}},
      // The group's tracking goes between its glyphs and before the next run.
      {"tate-chu-yoko before a plain run",
       {{u"123", Tracking(100, 3)}, {u"ab", Tracking(50)}},
       {},
       {Adjust(0.25f, 0, 0, 1), Adjust(0.25f, 0, 0, 1), Adjust(0.25f, 0, 0, 0), Adjust(0.25f, 0, 1, 0.5f),
        Adjust(0.25f, 0, 0, 0.5f)}},
      {"tate-chu-yoko before tate-chu-yoko, and last",
       {{u"12", Tracking(100, 3)}, {u"34", Tracking(50, 3)}},
       {},
       {Adjust(0.25f, 0, 0, 1), Adjust(0.25f, 0, 0, 1), Adjust(0.25f, 0, 0, 0.5f), Adjust(0.25f, 0, 0, 0.5f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassLine line(c.runs);
    Preset(line);
    TXK::Array<TXK::TabAssignment> tabs(0, 4);
    for (const TXK::TabAssignment& t : c.tabs) tabs.Append(t);
    TXK::GlyphGenerator::ApplyTracking(line.buffer, tabs, line.Start());
    ExpectAdjustments(line, c.expected, true);
  }
}

// A glyph with a fixed advance takes no tracking.
TEST(ApplyTracking, LeavesFixedAdvancesAlone) {
  PassLine line({{u"ab", Tracking(100)}});
  GlyphAdjustments fixed;
  fixed.fixedAdvance = 2;
  fixed.fixedAdvanceSet = true;
  line.buffer.ReplaceAdjustmentsAt(0, fixed);
  TXK::GlyphGenerator::ApplyTracking(line.buffer, TXK::Array<TXK::TabAssignment>(0, 1), line.Start());
  EXPECT_NEAR(line.At(0).backFixed, 0, 1e-6);
  EXPECT_NEAR(line.At(1).backFixed, 1, 1e-6);
}

// "ab\tc": the tab is glyph 2 at model position 4.
struct Leader {
  explicit Leader(const TXK::TabAssignment& tab) : line({{u"ab\tc"}}) {
    tabs.Append(tab);
    TXK::GlyphGenerator::FillTabLeaders(line.buffer, tabs, line.Start());
  }
  PassLine line;
  TXK::Array<TXK::TabAssignment> tabs{0, 2};
};

// The leader '.' is 3 wide, ".-" 7. Each case: tab start s and width w,
// the leader glyphs placed, the lead on the first and the space after the
// last.
TEST(FillTabLeaders, PlacesWholeLeadersOnTheGrid) {
  struct Case {
    const char* name;
    Real start, width;
    std::u16string leader;
    std::vector<std::int32_t> glyphs;  // in place of the tab
    Real lead, trailing;
  };
  const Case cases[] = {
      // s = 2W: the first leader starts one full W later.
      {"start on a grid point", 6, 10, u".", {'.', '.'}, 3, 1},
      {"start between grid points", 4, 10, u".", {'.', '.'}, 2, 2},
      // Within the tolerance of a grid point counts as on it.
      {"start just before a grid point", 2.998f, 9.002f, u".", {'.', '.'}, 3.002f, 0},
      // q = 1.9967 counts as 2 and the space after is -0.01.
      {"a count just under a whole", 1, 7.99f, u".", {'.', '.'}, 2, -0.01f},
      {"a leader of two units", 1, 20, u".-", {'.', '-', '.', '-'}, 6, 0},
      {"start at the origin", 0, 9, u".", {'.', '.'}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Leader l(Tab(4, c.width, c.start, c.leader));
    TXK::GlyphRunBuffer& b = l.line.buffer;
    const std::int32_t n = static_cast<std::int32_t>(c.glyphs.size());
    ASSERT_EQ(b.GlyphCount(), 3 + n);
    EXPECT_EQ(b.Glyphs()[0], 'a');
    EXPECT_EQ(b.Glyphs()[1], 'b');
    for (std::int32_t k = 0; k < n; ++k) {
      EXPECT_EQ(b.Glyphs()[2 + k], c.glyphs[static_cast<std::size_t>(k)]);
      EXPECT_EQ((*b.Characters())[2 + k], 0x0009);
    }
    EXPECT_EQ(b.Glyphs()[2 + n], 'c');
    // The tab's character maps to all the leader glyphs.
    const TXK::GlyphPosition tabStart = b.Mapping()->InputToOutput(2, 1, 0);
    const TXK::GlyphPosition after = b.Mapping()->InputToOutput(3, 1, 0);
    EXPECT_EQ(tabStart.index, 2);
    EXPECT_EQ(after.index, 2 + n);
    EXPECT_EQ(b.GlyphDataRun().TotalLength(), 3 + n);
    EXPECT_EQ(b.SecondRun().TotalLength(), 3 + n);
    EXPECT_NEAR(l.line.At(2).frontFixed, c.lead, 1e-3);
    EXPECT_NEAR(l.line.At(1 + n).backFixed, c.trailing, 1e-3);
    // The leader ends on a grid point: s + lead lies on it.
    const Real W = c.leader.size() == 1 ? 3 : 7;
    const Real firstOrigin = c.start + c.lead;
    EXPECT_NEAR(std::remainder(firstOrigin, W), 0, 1e-3);
  }
}

// Cases where the tab keeps its own glyph.
TEST(FillTabLeaders, LeavesTheTabWhenNoLeaderFits) {
  struct Case {
    const char* name;
    TXK::TabAssignment tab;
  };
  const Case cases[] = {
      // lead 2 + W 3 is more than the width.
      {"narrower than lead plus one leader", Tab(4, 4.5f, 4, u".")},
      {"an unmappable leader unit", Tab(4, 30, 0, u".\uFFF5")},
      {"no leader", Tab(4, 30, 0, u"")},
      {"a tab inside the range that is not a tab glyph start", Tab(7, 30, 0, u".")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Leader l(c.tab);
    ASSERT_EQ(l.line.buffer.GlyphCount(), 4);
    EXPECT_EQ(l.line.buffer.Glyphs()[2], 0x0009);
    EXPECT_TRUE(l.line.At(2) == GlyphAdjustments());
  }
}

// Two lines whose tabs start at different places: their first leader
// glyphs' origins differ by whole multiples of W.
TEST(FillTabLeaders, LeadersOfTwoLinesShareTheGrid) {
  Leader first(Tab(4, 20, 4, u"."));
  Leader second(Tab(4, 12, 13.5f, u"."));
  const Real a = 4 + first.line.At(2).frontFixed;
  const Real b = 13.5f + second.line.At(2).frontFixed;
  EXPECT_NEAR(a, 6, 1e-4);
  EXPECT_NEAR(b, 15, 1e-4);
  EXPECT_NEAR(std::remainder(b - a, 3), 0, 1e-4);
}

// One leader glyph is both the first and the last: it carries the lead
// and the space after it.
TEST(FillTabLeaders, ASingleLeaderGlyphKeepsBothAmounts) {
  Leader l(Tab(4, 6, 4, u"."));
  ASSERT_EQ(l.line.buffer.GlyphCount(), 4);
  EXPECT_EQ(l.line.buffer.Glyphs()[2], '.');
  EXPECT_NEAR(l.line.At(2).frontFixed, 2, 1e-4);
  EXPECT_NEAR(l.line.At(2).backFixed, 1, 1e-4);
}

// The buffer's replacement acts only on a character that starts exactly on
// one glyph, and leaves a small trailing space out.
TEST(GlyphRunBuffer, ReplaceGlyphAtCharacterNeedsAWholeGlyph) {
  PassLine line({{u"abc"}});
  const std::int32_t ids[] = {7, 8};
  line.buffer.ReplaceGlyphAtCharacter(1, ids, 0.004f);
  ASSERT_EQ(line.buffer.GlyphCount(), 4);
  EXPECT_EQ(line.buffer.Glyphs()[1], 7);
  EXPECT_EQ(line.buffer.Glyphs()[2], 8);
  EXPECT_TRUE(line.At(2) == GlyphAdjustments());
  line.buffer.ReplaceGlyphAtCharacter(2, ids, -1.5f);
  ASSERT_EQ(line.buffer.GlyphCount(), 5);
  EXPECT_NEAR(line.At(4).backFixed, -1.5f, 1e-6);
  EXPECT_EQ(line.buffer.SecondRun().TotalLength(), 5);

  // After a ligature of "ab", character 1 starts inside glyph 0.
  PassLine joined({{u"abc"}});
  joined.buffer.SetLigature(99, 2, 0);
  ASSERT_EQ(joined.buffer.GlyphCount(), 2);
  joined.buffer.ReplaceGlyphAtCharacter(1, ids, 2);
  ASSERT_EQ(joined.buffer.GlyphCount(), 2);
  EXPECT_EQ(joined.buffer.Glyphs()[0], 99);
  EXPECT_TRUE(joined.At(0) == GlyphAdjustments());
}

TEST(GlyphRunBuffer, ResetAdjustmentsGivesDefaults) {
  PassLine line({{u"abc"}});
  line.buffer.ReplaceAdjustmentsAt(1, Adjust(1, 1, 1, 1));
  line.buffer.ResetAdjustments(3);
  EXPECT_EQ(line.buffer.SecondRun().TotalLength(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_TRUE(line.At(i) == GlyphAdjustments());
}

}  // namespace

namespace {

// Closing cuts runs past the glyphs and stretches the last style record
// and default adjustments over glyphs past the runs.
TEST(GlyphRunBuffer, CloseRunArraysEndsTheRunsWithTheGlyphs) {
  PassLine line({{u"ab"}, {u"cd"}});
  line.buffer.AppendGlyph(77, 0, 0, 0, 0, 0);
  line.buffer.CloseRunArrays();
  EXPECT_EQ(line.buffer.GlyphDataRun().TotalLength(), 5);
  EXPECT_EQ(line.buffer.GlyphDataRun().RunCount(), 2);
  EXPECT_EQ(line.buffer.SecondRun().TotalLength(), 5);

  line.buffer.AppendDefaultAdjustments(3);
  line.buffer.CloseRunArrays();
  EXPECT_EQ(line.buffer.SecondRun().TotalLength(), 5);

  TXK::GlyphRunBuffer bare;
  bare.AppendGlyph(1, 0, 0, 0, 0, 0);
  bare.CloseRunArrays();
  EXPECT_EQ(bare.GlyphDataRun().TotalLength(), 1);
  EXPECT_EQ(bare.SecondRun().TotalLength(), 1);
}

// A justified world-ready line has its origins (one past the glyphs) and
// offsets (one per glyph) whole, its runs closed and the flag set.
TEST(GlyphRunBuffer, FinishJustifiedCompletesTheWorldReadyState) {
  TXK::GlyphRunBuffer b;
  b.AppendGlyph(1, 0, 0, 0, 0, 0);
  b.AppendGlyph(2, 5, 0, 1, 0, 0);
  b.AppendValuePair(11, 0);
  b.AppendValuePair(99, 0);  // one too many
  b.Glyphs().Append(3);      // a glyph without positions
  b.FinishJustified();
  EXPECT_TRUE(b.WorldReadyValid());
  EXPECT_EQ(b.XOrigins().Length(), 4);
  EXPECT_EQ(b.YOrigins().Length(), 4);
  EXPECT_NEAR(b.XOrigins()[2], 11, 1e-6);
  for (TXK::Array<Real>* values : {&b.DiacXOffsets(), &b.DiacYOffsets(), &b.LeftOffsets()})
    EXPECT_EQ(values->Length(), 3);
  EXPECT_NEAR(b.DiacXOffsets()[1], 1, 1e-6);
  EXPECT_EQ(b.GlyphDataRun().TotalLength(), 3);
  EXPECT_EQ(b.SecondRun().TotalLength(), 3);
}

}  // namespace
