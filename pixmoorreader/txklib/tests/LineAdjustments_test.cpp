// Line adjustments, the frame's baseline alignment, the line-metrics merge,
// comparison and band, and the tab stops these share with the paragraph
// features.
#include "TXKLineAdjustments.h"

#include "RecordingStream.h"
#include "TXKTabStops.h"

#include <gtest/gtest.h>

namespace {

using TXK::ComposerLineAdjustments;
using TXK::ComposerLineMetrics;
using TXK::FrameBaselineAlignment;

// Fills the record from m0 upwards; entries past the end of the list keep their default. The loop
// does not check the count, so a list must not be longer than the record. The longest here has 11
// values, m0 to m10.
ComposerLineMetrics Metrics(std::initializer_list<float> values) {
  ComposerLineMetrics m;
  std::int32_t i = 0;
  for (float v : values) m[i++] = v;
  return m;
}

TEST(ComposerLineAdjustments, CombineCompareAndDifference) {
  ComposerLineAdjustments a;
  EXPECT_FLOAT_EQ(a.glyphScaling, 1);
  EXPECT_FLOAT_EQ(a.letterSpacing, 0);
  EXPECT_FLOAT_EQ(a.wordSpacing, 1);
  a.Combine(ComposerLineAdjustments(0.98f, -0.04f, 0.98f));
  EXPECT_EQ(a, ComposerLineAdjustments(0.98f, -0.04f, 0.98f));

  const ComposerLineAdjustments base(1, 0, 1);
  // The delta is base minus other: 1 - 1.003 is -0.003. Kind 0 is letter spacing, 1 word spacing,
  // 2 glyph scaling. In the third row both spacings differ and letter spacing is the one reported.
  // A scaling difference of 0.003 counts as equal, yet DifferenceFrom still reports it.
  const struct {
    ComposerLineAdjustments other;
    bool equal;
    std::int32_t kind;
    float delta;
  } cases[] = {
      {ComposerLineAdjustments(1.003f, 0, 1), true, 2, -0.003f},
      {ComposerLineAdjustments(1.006f, 0, 1), false, 2, -0.006f},
      {ComposerLineAdjustments(1, 0.01f, 1.2f), false, 0, -0.01f},
      {ComposerLineAdjustments(1, 0, 1.2f), false, 1, -0.2f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base == c.other, c.equal);
    EXPECT_EQ(base.Differs(c.other), !c.equal);
    std::int32_t kind = -1;
    float delta = 0;
    base.DifferenceFrom(c.other, kind, delta);
    EXPECT_EQ(kind, c.kind);
    EXPECT_NEAR(delta, c.delta, 1e-6);
  }
  std::int32_t kind = -1;
  float delta = 0;
  ComposerLineAdjustments(1.003f, 0, 1).DifferenceFrom(base, kind, delta);
  EXPECT_EQ(kind, 2);
  EXPECT_NEAR(delta, 0.003f, 1e-6);

  // This constructor adds the delta to the one value the kind names, with the numbering of
  // DifferenceFrom: kind 1 turns word spacing 1 into 1.5. An unknown kind such as 7 leaves the
  // base values.
  const struct {
    std::int32_t kind;
    ComposerLineAdjustments expected;
  } deltas[] = {{0, {1, 0.5f, 1}}, {1, {1, 0, 1.5f}}, {2, {1.5f, 0, 1}}, {7, {1, 0, 1}}};
  for (const auto& d : deltas) EXPECT_EQ(ComposerLineAdjustments(base, d.kind, 0.5f), d.expected) << d.kind;
}

TEST(ComposerLineAdjustments, StreamInKeyOrder) {
  ComposerLineAdjustments a;
  txktest::RecordingStream writer(0);
  a.Stream(writer);
  // The stream order follows the kinds' numbering, not the constructor's arguments, which start
  // with glyph scaling.
  EXPECT_EQ(writer.Operations(),
            "RealWithDefault:LetterSpacing RealWithDefault:WordSpacing RealWithDefault:GlyphScaling");
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(writer.calls[i].id, i);
}

// Metrics m0..m8 are 10, 20, ..., 90.
TEST(FrameBaselineAlignment, OffsetByType) {
  // The entries differ from one another, so an expected number shows which one a type reads: 50 is
  // m4, 80 is m7. The height is m1 = 20 for types 0, 3, 5 and 7, and m6 = 70 for the others except
  // 9, which has none.
  const ComposerLineMetrics m = Metrics({10, 20, 30, 40, 50, 0, 70, 80, 90});
  const struct {
    std::int32_t type;
    float a, b;      // the candidate for flag false and its height
    float aFlagged;  // the candidate for flag true
  } cases[] = {
      {0, 0, 20, 0},   {1, 50, 70, 50}, {2, 70, 70, 70}, {3, 10, 20, 10}, {4, 80, 70, 80},
      {5, 20, 20, 30}, {6, 90, 70, 90}, {7, 30, 20, 20}, {8, 40, 70, 40}, {9, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const FrameBaselineAlignment alignment(c.type, 0);
    for (bool flag : {false, true}) {
      // Without the flag the candidate drops by half its height: type 1 gives 50 - 70 / 2 = 15,
      // against a plain 50 with the flag.
      const float expected = flag ? c.aFlagged : c.a - c.b / 2;
      float current = -1000;
      const bool replaced = alignment.Offset(current, m, flag);
      // A candidate below -0.005 replaces a larger current; others a
      // smaller one.
      if (expected < -0.005f) {
        // Type 0 without the flag comes here, with 0 - 20 / 2 = -10. The start of -1000 is already
        // smaller, so the call is repeated from a larger one.
        EXPECT_FALSE(replaced) << c.type << flag;
        current = 1000;
        EXPECT_TRUE(alignment.Offset(current, m, flag)) << c.type << flag;
      } else {
        EXPECT_TRUE(replaced) << c.type << flag;
      }
      EXPECT_FLOAT_EQ(current, expected) << c.type << " " << flag;
    }
  }
}

TEST(FrameBaselineAlignment, MinimumAndEquality) {
  const ComposerLineMetrics m = Metrics({10, 20, 30, 40, 50, 0, 70, 80, 90});
  float current = 0;
  EXPECT_TRUE(FrameBaselineAlignment(1, 0.004f).Offset(current, m, true));
  EXPECT_FLOAT_EQ(current, 50);  // 0.004 counts as no minimum
  current = 0;
  // A minimum past the tolerance is offered in place of the metric: the result is 0.006, although
  // type 1 with the flag would offer m4 = 50.
  EXPECT_TRUE(FrameBaselineAlignment(1, 0.006f).Offset(current, m, true));
  EXPECT_FLOAT_EQ(current, 0.006f);
  current = 100;
  EXPECT_FALSE(FrameBaselineAlignment(1, 0).Offset(current, m, true));
  EXPECT_TRUE(FrameBaselineAlignment(1, 2).Equals(FrameBaselineAlignment(1, 2.004f)));
  EXPECT_FALSE(FrameBaselineAlignment(1, 2).Equals(FrameBaselineAlignment(1, 2.006f)));
  EXPECT_FALSE(FrameBaselineAlignment(1, 2).Equals(FrameBaselineAlignment(2, 2)));

  FrameBaselineAlignment a;
  // The stream made with 0 gets the type and the minimum, the one made with 2 the minimum alone.
  txktest::RecordingStream writer(0), walk(2);
  a.Stream(writer);
  a.Stream(walk);
  EXPECT_EQ(writer.Operations(), "Integer:Flag Real:Min");
  EXPECT_EQ(walk.Operations(), "Real:Min");
}

TEST(LineMetrics, MergeMovesThePositionByTheBaselineChange) {
  const FrameBaselineAlignment alignment(2, 0);
  const ComposerLineMetrics from = Metrics({1, 2, 3, 4, 5, 0, 8, 1, 1, 9, 9});
  // m5 rises from 0 to 8, which takes the position from 10 to 18. With owner set the position
  // stays, unless force is set too.
  const struct {
    bool owner, force;
    float position;
  } cases[] = {{false, false, 18}, {true, false, 10}, {true, true, 18}};
  for (const auto& c : cases) {
    ComposerLineMetrics into;
    float position = 10;
    // Type 2 with flag true offers m6 = 8 to m5.
    EXPECT_TRUE(TXK::MergeLineMetrics(position, into, from, alignment, true, c.owner, c.force));
    EXPECT_FLOAT_EQ(into[5], 8);
    EXPECT_FLOAT_EQ(into[9], 9);
    EXPECT_FLOAT_EQ(position, c.position) << c.owner << c.force;
  }
  // Nothing grows: false and the position stays.
  ComposerLineMetrics into = Metrics({5, 5, 5, 5, 5, 8, 8, 5, 5, 0, 0});
  float position = 3;
  // The candidate m6 = 8 is no larger than the m5 = 8 already there, so the baseline does not
  // move.
  EXPECT_FALSE(TXK::MergeLineMetrics(position, into, Metrics({1, 1, 1, 1, 1, 0, 8}), alignment, true, false, false));
  EXPECT_FLOAT_EQ(position, 3);
  // Only m9 and m10 grow: raised, not counted.
  EXPECT_FALSE(
      TXK::MergeLineMetrics(position, into, Metrics({0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4}), alignment, true, false, false));
  EXPECT_FLOAT_EQ(into[9], 4);
}

TEST(LineMetrics, EqualityIgnoresTheBaseline) {
  const ComposerLineMetrics a = Metrics({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  ComposerLineMetrics b = a;
  b[5] = 100;
  EXPECT_TRUE(TXK::LineMetricsEqual(a, b));
  // Index 5 is left out because the baseline is not compared. The two steps add up to 0.004 and
  // then 0.014, either side of the tolerance.
  for (std::int32_t i : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}) {
    ComposerLineMetrics c = a;
    c[i] += 0.004f;
    EXPECT_TRUE(TXK::LineMetricsEqual(a, c)) << i;
    c[i] += 0.01f;
    EXPECT_FALSE(TXK::LineMetricsEqual(a, c)) << i;
  }
}

TEST(LineMetrics, Band) {
  // The height is the smaller of m6 and 0.9 m4: with m4 = 5 it is 4.5, so the band starts at 20 -
  // 4.5 = 15.5. An end-aligned band ends at the position, another is centred on it. The second
  // edge must be strictly under the limit: 25 passes at 30 but not at 25. In the last row 2 - 10 =
  // -8 becomes 0.05.
  const struct {
    float position, limit, m6, m4;
    bool endAligned;
    float first, second;
    bool below;
  } cases[] = {
      {20, 30, 10, 20, true, 10, 20, true},    // height m6
      {20, 30, 10, 5, true, 15.5f, 20, true},  // height 0.9 m4
      {20, 30, 10, 20, false, 15, 25, true},  {20, 25, 10, 20, false, 15, 25, false},
      {2, 30, 10, 20, true, 0.05f, 2, true},  // raised to the floor
  };
  for (const auto& c : cases) {
    float band[2] = {0, 0};
    EXPECT_EQ(TXK::LineBand(c.position, c.limit, c.m6, c.m4, c.endAligned, band), c.below);
    EXPECT_FLOAT_EQ(band[0], c.first);
    EXPECT_FLOAT_EQ(band[1], c.second);
  }
}

TEST(TabStops, EqualityWithinTheTolerance) {
  TXK::TabStop a(72.0f, 1, '.'), b(72.004f, 1, '.');
  EXPECT_TRUE(a.Equals(b));
  EXPECT_TRUE(b.decimalCharacterPresent);
  a.leader.Append('.');
  a.leaderPresent = true;
  b.leader.Append('.');
  b.leader.Append('.');
  b.leaderPresent = true;
  EXPECT_FALSE(a.Equals(b));
  TXK::TabStops x, y;
  x.stops.Append(TXK::TabStop(72.0f, 0, 0));
  y.stops.Append(TXK::TabStop(72.004f, 0, 0));
  EXPECT_TRUE(x.Equals(y));
  EXPECT_FALSE(TXK::TabStopsDiffer(x, y));
  y.stops.Append(TXK::TabStop(144, 0, 0));
  EXPECT_TRUE(TXK::TabStopsDiffer(x, y));
  EXPECT_FALSE(TXK::TabStopsDiffer(y, y));
}

// The stream's container inserts a copy of a stop that lies in the array
// it inserts into.
TEST(TabStops, InsertFromInsideTheArray) {
  TXK::TabStops tabs;
  // Position and type both hold the index, so a stop can be recognised after it has moved.
  for (std::int32_t i = 0; i < 8; ++i) tabs.stops.Append(TXK::TabStop(float(i), i, 0));
  // The container works on tabs.stops through a pointer; tabs is declared first and so outlives
  // it.
  TXK::ObjectContainer container(
      new TXK::DynamicVirtualContainer<TXK::Array<TXK::TabStop>, TXK::MStreamable>(&tabs.stops));
  TXK::AutoPtr<TXK::VirtualIterator<TXK::MStreamable>> it = container->NewIterator();
  // The array is full: the insertion grows it and moves the source.
  it->Insert(tabs.stops[5]);
  ASSERT_EQ(tabs.stops.Length(), 9);
  // A new iterator stands at the front: the copy lands at 0 and the original moves from 5 to 6.
  EXPECT_FLOAT_EQ(tabs.stops[0].position, 5);
  EXPECT_EQ(tabs.stops[0].type, 5);
  EXPECT_FLOAT_EQ(tabs.stops[6].position, 5);
}

}  // namespace
