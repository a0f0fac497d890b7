// The line passes: word and letter spacing from the glyph after the last
// tab, the space after a tate-chu-yoko group, manual kerning by run groups,
// optical kerning over a kerner of known answers, and the three passes of
// finishing a line.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "LinePassesFixture.h"
#include "TXKException.h"
#include "TXKOpticalKerningPass.h"

namespace {

using TXK::ComposerLineAdjustments;
using TXK::GlyphAdjustments;
using TXK::GlyphGenerator;
using TXK::Real;
using txktest::Adjust;
using txktest::ExpectAdjustments;
using txktest::PassLine;
using txktest::RunSpec;
using txktest::Tab;

auto TateChuYoko() {
  return [](TXK::StyleSheet::Features& f) { f.BaselineDirection.Set(3); };
}

const GlyphAdjustments kNone = GlyphAdjustments();

// Size 10: letter spacing 0.1 em is 1.
TEST(ApplyLineAdjustments, SpacesWordsAndLetters) {
  struct Case {
    const char* name;
    std::vector<RunSpec> runs;
    ComposerLineAdjustments values;
    std::vector<TXK::TabAssignment> tabs;
    std::vector<GlyphAdjustments> expected;
  };
  const Case cases[] = {
      {"word spacing skips the trailing spaces",
       {{u"a b  "}},
       {1, 0, 1.5f},
       {},
       {kNone, Adjust(0, 0.5f, 0, 0), kNone, kNone, kNone}},
      {"letter spacing 0.1", {{u"ab c"}}, {1, 0.1f, 1}, {}, {Adjust(0, 0, 0, 1), kNone, kNone, kNone}},
      // U+3000 and U+001A are content; a no-break space is not.
      {"ideographic space and U+001A are content",
       {{u"a\u3000b\u001Ac\u00A0"}},
       {1, 0.1f, 1},
       {},
       {Adjust(0, 0, 0, 1), Adjust(0, 0, 0, 1), Adjust(0, 0, 0, 1), Adjust(0, 0, 0, 1), kNone, kNone}},
      {"a paragraph break is not content", {{u"ab\u2029"}}, {1, 0.1f, 1.5f}, {}, {Adjust(0, 0, 0, 1), kNone, kNone}},
      // The glyphs up to the last tab (model position 4) keep theirs.
      {"starts after the last tab",
       {{u"ab\tcd e"}},
       {1, 0.1f, 2},
       {Tab(3, 5, 0, u""), Tab(4, 5, 0, u"")},
       {kNone, kNone, kNone, Adjust(0, 0, 0, 1), kNone, Adjust(0, 1, 0, 0), kNone}},
      // The space after the group goes before the kana; the group's own
      // glyphs are left alone.
      {"a tate-chu-yoko group before a kana",
       {{u"12", TateChuYoko()}, {u"\u3042\u3044"}},
       {1, 0.1f, 1},
       {},
       {kNone, kNone, Adjust(0, 0, 1, 1), kNone}},
      {"the defaults change nothing", {{u"ab c"}}, {1.004f, 0.004f, 0.996f}, {}, {kNone, kNone, kNone, kNone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassLine line(c.runs);
    TXK::Array<TXK::TabAssignment> tabs(0, 4);
    for (const TXK::TabAssignment& t : c.tabs) tabs.Append(t);
    GlyphGenerator::ApplyLineAdjustments(line.buffer, c.values, tabs, line.Range());
    ExpectAdjustments(line, c.expected);
  }
}

// A tab the mapping places before the glyphs raises the boundary error and
// the buffer keeps what it had.
TEST(ApplyLineAdjustments, ATabOutsideTheGlyphsRaises) {
  PassLine line({{u"ab c"}});
  line.buffer.ReplaceAdjustmentsAt(0, Adjust(0.5f, 0, 0, 0));
  TXK::Array<TXK::TabAssignment> tabs(0, 1);
  tabs.Append(Tab(-10, 5, 0, u""));
  EXPECT_THROW(GlyphGenerator::ApplyLineAdjustments(line.buffer, {1, 0.1f, 1}, tabs, line.Range()),
               TXK::BoundaryException);
  ExpectAdjustments(line, {Adjust(0.5f, 0, 0, 0), kNone, kNone, kNone});
}

auto AutoKern(int mode) {
  return [=](TXK::StyleSheet::Features& f) { f.AutoKern.Set(mode); };
}

// Manual kerning: 50 thousandths at 12 points add 0.6 to the back fixed of
// every glyph of the run; runs of equal kern records kern as one group.
TEST(ApplyKerning, ManualKernsWholeRuns) {
  PassLine line({{u"ab", AutoKern(0)}, {u"cd", AutoKern(0)}, {u"ef", AutoKern(1)}}, 12);
  // The kern after the first character of each of the first two runs.
  line.model->SetKernBefore(3, 50);
  line.model->SetKernBefore(5, 50);
  line.model->SetKernBefore(7, 50);
  GlyphGenerator::ApplyKerning(line.buffer, line.Range());
  ExpectAdjustments(
      line, {Adjust(0, 0, 0, 0.6f), Adjust(0, 0, 0, 0.6f), Adjust(0, 0, 0, 0.6f), Adjust(0, 0, 0, 0.6f), kNone, kNone});
}

TEST(ApplyKerning, AutoKernModeOneLeavesGlyphsUnkerned) {
  PassLine line({{u"abc", AutoKern(1)}}, 12);
  line.model->SetKernBefore(3, 50);
  GlyphGenerator::ApplyKerning(line.buffer, line.Range());
  ExpectAdjustments(line, {kNone, kNone, kNone});
}

// The glyph run's record of run r, to change as a composition would have.
TXK::ShadowStyles& RecordOf(PassLine& line, std::int32_t r) {
  return *const_cast<TXK::ShadowStyles*>(line.buffer.GlyphDataRun().DataAt(r));
}

// The kerning mode of a line's last run (which no run follows to join) is
// what a cursor over its record answers: the record's kern type where it
// sets one, else the auto-kern of the sheet at the record's own position.
// Manual kerns of 50 after model positions 2 and 4 at 12 points give 0.6.
// Fails when the record is not asked first, or when the sheet is read at
// the range's start instead of the record's position.
TEST(ApplyKerning, TheLastRunsModeIsItsCursorsAutoKern) {
  struct Case {
    const char* name;
    std::vector<RunSpec> runs;
    std::function<void(PassLine&)> prepare;
    std::vector<Real> backFixed;
  };
  const auto none = [](PassLine&) {};
  const Case cases[] = {
      {"a lone run of mode 0 kerns", {{u"abcd", AutoKern(0)}}, none, {0.6f, 0.6f, 0.6f, 0.6f}},
      {"a lone run of mode 1 does not", {{u"abcd", AutoKern(1)}}, none, {0, 0, 0, 0}},
      {"the record's kern type 0 over the sheet's 1",
       {{u"abcd", AutoKern(1)}},
       [](PassLine& line) {
         RecordOf(line, 0).kernType = 0;
         RecordOf(line, 0).kernTypeSet = true;
       },
       {0.6f, 0.6f, 0.6f, 0.6f}},
      {"the record's kern type 1 over the sheet's 0",
       {{u"abcd", AutoKern(0)}},
       [](PassLine& line) {
         RecordOf(line, 0).kernType = 1;
         RecordOf(line, 0).kernTypeSet = true;
       },
       {0, 0, 0, 0}},
      {"the last of two runs kerns by its own sheet",
       {{u"ab", AutoKern(1)}, {u"cd", AutoKern(0)}},
       none,
       {0, 0, 0.6f, 0.6f}},
      // The model's sheet changes at "cd" to one of mode 0; the record
      // stands there.
      {"the sheet at the record's position",
       {{u"abcd", AutoKern(1)}},
       [](PassLine& line) {
         const TXK::StyleSheet::Handle zero = line.doc.AddStyle("Zero", [&](TXK::StyleSheet::Features& f) {
           f.Font.Set(line.font);
           f.FontSize.Set(12);
           f.BaselineDirection.Set(1);
           f.AutoKern.Set(0);
         });
         txktest::SetStyle(*line.model, 4, 6, zero);
         RecordOf(line, 0).index = 2;
       },
       {0.6f, 0.6f, 0.6f, 0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassLine line(c.runs, 12);
    line.model->SetKernBefore(3, 50);
    line.model->SetKernBefore(5, 50);
    c.prepare(line);
    GlyphGenerator::ApplyKerning(line.buffer, line.Range());
    std::vector<GlyphAdjustments> expected;
    for (Real b : c.backFixed) expected.push_back(Adjust(0, 0, 0, b));
    ExpectAdjustments(line, expected);
  }
}

// A glyph with a fixed advance takes no manual kern; its neighbours do.
TEST(ApplyKerning, ManualKernsLeaveFixedAdvancesAlone) {
  PassLine line({{u"abc", AutoKern(0)}}, 12);
  line.model->SetKernBefore(3, 50);
  GlyphAdjustments fixed;
  fixed.fixedAdvance = 2;
  fixed.fixedAdvanceSet = true;
  line.buffer.ReplaceAdjustmentsAt(1, fixed);
  GlyphGenerator::ApplyKerning(line.buffer, line.Range());
  GlyphAdjustments fixedAfter = fixed;
  ExpectAdjustments(line, {Adjust(0, 0, 0, 0.6f), fixedAfter, Adjust(0, 0, 0, 0.6f)}, true);
  EXPECT_FLOAT_EQ(line.At(1).fixedAdvance, 2);
}

// A kerner whose pair answer is (left - 'a') + (right - 'a') / 10 plus its
// size / 100, and whose cross answer is 5; it counts the kerners made.
struct TestKerner {
  TestKerner(const TXK::ConstAutoResource<TXK::VirtualFont>&, Real em) : em(em) { ++made; }
  void PairKerning(Real& out, std::int32_t left, std::int32_t right) const {
    out = static_cast<Real>(left - 'a') + static_cast<Real>(right - 'a') / 10 + em / 100;
  }
  void CrossPairKerning(Real& out, std::int32_t, std::int32_t, const TestKerner&) const { out = 5; }
  Real em;
  static int made;
};
int TestKerner::made = 0;

TEST(OpticalKerning, KernsPairsAndCrossesRuns) {
  struct Case {
    const char* name;
    std::vector<RunSpec> runs;
    std::int32_t groupEnd;  // glyph position; the group starts at 0
    std::int32_t tsumeGlyph;
    std::vector<Real> backFixed;
  };
  const Case cases[] = {
      // "ab" pair 0.1 + 0.1; "b" to the next run's "c" across, 5; the
      // first glyph after the group is still kerned to.
      {"pairs and the cross to the next run", {{u"ab"}, {u"cd"}}, 2, -1, {0.2f, 5, 0, 0}},
      {"two runs of one group", {{u"ab"}, {u"cd"}}, 4, -1, {0.2f, 5, 2.4f, 0}},
      // Direction 1 on the middle run stops kerning across it.
      {"a vertical run stops the kerning",
       {{u"ab"}, {u"c", [](TXK::StyleSheet::Features&) {}, 1}, {u"de"}},
       5,
       -1,
       {0.2f, 0, 0, 3.5f, 0}},
      {"direction 3 stops it too",
       {{u"ab"}, {u"c", [](TXK::StyleSheet::Features&) {}, 3}, {u"de"}},
       5,
       -1,
       {0.2f, 0, 0, 3.5f, 0}},
      {"direction 2 kerns",
       {{u"ab", [](TXK::StyleSheet::Features&) {}, 2}, {u"c", [](TXK::StyleSheet::Features&) {}, 2}},
       3,
       -1,
       {0.2f, 5, 0}},
      // Auto tsume on either glyph of a pair blocks it.
      {"auto tsume on the second glyph", {{u"abc"}}, 3, 1, {0, 0, 0}},
      {"auto tsume on the first glyph", {{u"abc"}}, 3, 2, {0.2f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassLine line(c.runs);
    if (c.tsumeGlyph >= 0) {
      GlyphAdjustments t;
      t.containsAutoTsume = true;
      line.buffer.ReplaceAdjustmentsAt(c.tsumeGlyph, t);
    }
    TXK::KerningRunGroup group;
    group.begin = line.buffer.GlyphDataRun().PositionAt(0);
    group.end = line.buffer.GlyphDataRun().PositionAt(c.groupEnd);
    TXK::KernRunGroupOptically<TestKerner>(line.buffer, group, line.Range());
    ASSERT_EQ(line.buffer.GlyphCount(), static_cast<std::int32_t>(c.backFixed.size()));
    for (std::size_t i = 0; i < c.backFixed.size(); ++i)
      EXPECT_NEAR(line.At(static_cast<std::int32_t>(i)).backFixed, c.backFixed[i], 1e-4) << i;
  }
}

// A new kerner for each run and after a stop, not for every glyph.
TEST(OpticalKerning, MakesAKernerPerRun) {
  PassLine line({{u"abc"}, {u"de"}});
  TXK::KerningRunGroup group;
  group.begin = line.buffer.GlyphDataRun().PositionAt(0);
  group.end = line.buffer.GlyphDataRun().PositionAt(5);
  TestKerner::made = 0;
  TXK::KernRunGroupOptically<TestKerner>(line.buffer, group, line.Range());
  EXPECT_EQ(TestKerner::made, 2);
}

// The passes in their order: line adjustments then kerning, each adding to
// what the one before wrote.
TEST(FinishLine, RunsTheLinePassesInOrder) {
  PassLine line({{u"ab c", AutoKern(0)}}, 12);
  line.model->SetKernBefore(3, 50);
  GlyphGenerator::FinishLine(line.buffer, line.Range(), {1, 0.1f, 1.5f}, TXK::Array<TXK::TabAssignment>(0, 1),
                             TXK::AutoPtr<TXK::ReplacementText>(), TXK::AutoPtr<TXK::ReplacementText>(), false, false);
  ExpectAdjustments(
      line, {Adjust(0, 0, 0, 1.2f + 0.6f), Adjust(0, 0, 0, 0.6f), Adjust(0, 0.5f, 0, 0.6f), Adjust(0, 0, 0, 0.6f)});
}

}  // namespace
