// Moji-kumi spacing of a paragraph box over the Japanese fixture paragraph:
// the aki of each character at the paragraph and line edges, between pairs
// and beside a tate-chu-yoko group, tsume and manual aki, the sums by
// level, and the box's share of a justified line in the glyph adjustments.
#include "TXKParagraphBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MojiKumiParagraphKit.h"
#include "ParagraphBoxKit.h"
#include "TXKMojiKumi.h"
#include "TXKSegmentStrike.h"

namespace {

using namespace mojikumitest;
using TXK::AutoPtr;
using TXK::TextModelIterator;
using TXK::TextRange;

// Every class pair the table holds can stretch by 0.2 em and shrink by
// 0.1 em on each side; pairs absent from the table have no room.
constexpr Real kStretch = 0.2f;
constexpr Real kShrink = 0.1f;
void Widen(std::int32_t, std::int32_t, TXK::MojiKumiData& data) {
  for (TXK::MojiKumiSideData* side : {&data.a, &data.b}) {
    side->minimum = side->desired - kShrink;
    side->maximum = side->desired + kStretch;
  }
}
// The same, with the pair of two ideographs at level 3.
void WidenWithLevels(std::int32_t first, std::int32_t second, TXK::MojiKumiData& data) {
  Widen(first, second, data);
  if (first == 19 && second == 19) {
    data.a.p = 3;
    data.b.p = 3;
  }
}

class Box : public TXK::ParagraphBox {
public:
  explicit Box(TXK::StoryContext* story) : ParagraphBox(false, nullptr, story, AutoPtr<TXK::HyphenationParameters>()) {}
  void CollectChildBoxes(TXK::ComposerBoxList&) override {}
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<TXK::ComposerBox>&) override {}
};

// A line of [start, end) of the model with one glyph per character, each
// character a glyph strike of its own in the line's segment strike.
struct StruckLine {
  StruckLine(TXK::TextModel& model, std::int32_t start, std::int32_t end)
      : model(&model),
        first(start),
        root(new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, start, false)) {
    boxtest::AppendGlyphPerCharacter(buffer, model, start, end);
    root.segment->BuildFromBoxes(TXK::Array<TXK::ConstAutoPtr<TXK::ComposerBox>>(), buffer,
                                 TextModelIterator(&model, start));
    root.Place(*buffer.Mapping());
  }
  Box& Make(std::int32_t start, std::int32_t end, std::int32_t trailing = 0) {
    boxes.push_back(AutoPtr<Box>(new Box(&root.story)));
    Box& box = *boxes.back();
    box.SetIterator(TextModelIterator(model, start), TextRange{start, end, false});
    box.TrailingLength = trailing;
    return box;
  }
  TXK::GlyphAdjustments At(std::int32_t glyph) { return buffer.AdjustmentsAt(glyph); }

  TXK::TextModel* model;
  std::int32_t first;
  TXK::GlyphRunBuffer buffer;
  boxtest::HandSegmentRoot root;
  std::vector<AutoPtr<Box>> boxes;
};

struct Aki {
  Real before, after;
  bool toPrevious = false, toNext = false;
};

Aki AkiOf(const Box& box, TXK::TextModel& model, std::int32_t c, bool lineStart, bool lineEnd, std::int32_t mode = 1) {
  TXK::MojiKumiData aki;
  aki.a.desired = 99;
  Aki out{};
  box.ComputeCharacterAki(TextModelIterator(&model, c), lineStart, lineEnd, aki, mode, out.toPrevious, out.toNext);
  out.before = aki.a.desired;
  out.after = aki.b.desired;
  return out;
}

// Ideograph, ideograph, kana, kana and the paragraph break.
const std::u16string kText = u"\u6F22\u5B57\u304B\u306A\r";

// ---- the aki of one character ----------------------------------------------------------

TEST(BoxJustification, CharacterAkiAtTheEdgesAndBetweenPairs) {
  Paragraph p;
  auto m = p.Text(kText);
  StruckLine line(*m, 0, 5);
  Box& box = line.Make(0, 4);
  struct Case {
    const char* name;
    std::int32_t c;
    bool lineStart, lineEnd;
    Real before, after;  // ems
  };
  const Case cases[] = {
      {"paragraph start, whatever the line says", 0, true, false, PairA(18, 19), PairB(19, 19)},
      {"inside: the pair tables", 1, false, false, PairA(19, 19), PairB(19, 15)},
      {"line start", 2, true, false, PairA(17, 15), PairB(15, 15)},
      {"line end", 2, false, true, PairA(19, 15), PairB(15, 17)},
      {"last before the break is a line end", 3, false, false, PairA(15, 15), PairB(15, 17)},
      {"the paragraph break has none", 4, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Aki aki = AkiOf(box, *m, c.c, c.lineStart, c.lineEnd);
    EXPECT_NEAR(aki.before, c.before * kSize, 1e-5);
    EXPECT_NEAR(aki.after, c.after * kSize, 1e-5);
    EXPECT_FALSE(aki.toPrevious);
    EXPECT_FALSE(aki.toNext);
  }
  // The tail of a split box starts a line; a box of another kind ends one.
  Box& tail = line.Make(2, 4);
  tail.prefix = AutoPtr<TXK::ComposerBox>(new Box(&line.root.story));
  EXPECT_NEAR(AkiOf(tail, *m, 2, false, false).before, PairA(17, 15) * kSize, 1e-5);
  Box& other = line.Make(0, 2);
  other.boxKind = 1;
  EXPECT_NEAR(AkiOf(other, *m, 1, false, false).after, PairB(19, 17) * kSize, 1e-5);
  // A character before the segment's first is no pair partner.
  StruckLine later(*m, 1, 5);
  Box& first = later.Make(1, 4);
  EXPECT_NEAR(AkiOf(first, *m, 1, false, false).before, 0, 1e-6);
}

TEST(BoxJustification, ManualAkiAndTsume) {
  Paragraph p;
  const auto manual = p.Style("Manual", [](TXK::StyleSheet::Features& f) { f.LeftAki.Set(0.0f); });
  const auto tight = p.Style("Tight", [](TXK::StyleSheet::Features& f) { f.Tsume.Set(0.5f); });
  auto m = p.Text(kText);
  txktest::SetStyle(*m, 1, 2, manual);
  txktest::SetStyle(*m, 2, 3, tight);
  StruckLine line(*m, 0, 5);
  Box& box = line.Make(0, 4);
  // A set left aki is no table spacing; the right side still is.
  const Aki set = AkiOf(box, *m, 1, false, false);
  EXPECT_EQ(set.before, 0);
  EXPECT_NEAR(set.after, PairB(19, 15) * kSize, 1e-5);
  // Tsume takes its share off both sides when measuring, not when justifying.
  const Aki measured = AkiOf(box, *m, 2, false, false, 1);
  EXPECT_NEAR(measured.after, 0.5f * PairB(15, 15) * kSize, 1e-5);
  const Aki justified = AkiOf(box, *m, 2, false, false, 0);
  EXPECT_NEAR(justified.after, PairB(15, 15) * kSize, 1e-5);
}

// Beside a tate-chu-yoko group the neighbours are spaced as against class
// 14, and the group's edge sides belong to the ordinary neighbours.
TEST(BoxJustification, ClassFourteenNeighboursOfATateChuYokoGroup) {
  Paragraph p(Widen);
  const auto tcy = p.Style("TCY", [](TXK::StyleSheet::Features& f) { f.BaselineDirection.Set(3); });
  auto m = p.Text(u"\u6F2212\u304B\u306A\r");
  txktest::SetStyle(*m, 1, 3, tcy);
  StruckLine line(*m, 0, 6);
  Box& box = line.Make(0, 5);
  const Aki ideograph = AkiOf(box, *m, 0, false, false);
  EXPECT_NEAR(ideograph.after, PairB(19, 14) * kSize, 1e-5);
  const Aki one = AkiOf(box, *m, 1, false, false);
  EXPECT_NEAR(one.before, PairB(12, 14) * kSize, 1e-5);
  EXPECT_TRUE(one.toPrevious);
  EXPECT_NEAR(one.after, 0, 1e-6);  // inside the group: no pair in the table
  const Aki two = AkiOf(box, *m, 2, false, false);
  EXPECT_NEAR(two.after, PairA(14, 12) * kSize, 1e-5);
  EXPECT_TRUE(two.toNext);
  const Aki kana = AkiOf(box, *m, 3, false, false);
  EXPECT_NEAR(kana.before, PairA(14, 15) * kSize, 1e-5);
  EXPECT_FALSE(kana.toPrevious);

  // Justified, the group's first before amount goes to the ideograph's
  // back, its last after amount to the kana's front.
  box.ApplyJustification(line.buffer, 0, 100, 1, false, false, -1);
  const Real room = kStretch * kSize;
  EXPECT_NEAR(line.At(0).backFixed, 2 * room, 1e-4);  // its own after side and the group's before side
  EXPECT_NEAR(line.At(1).frontFixed, 0, 1e-6);
  EXPECT_NEAR(line.At(2).backFixed, 0, 1e-6);
  EXPECT_NEAR(line.At(3).frontFixed, 2 * room, 1e-4);  // the group's after side and its own before side
}

// ---- sums ------------------------------------------------------------------------------------

TEST(BoxJustification, RangeSumsEverySideOrOneLevel) {
  Paragraph p(WidenWithLevels);
  auto m = p.Text(kText);
  StruckLine line(*m, 0, 5);
  Box& box = line.Make(0, 4);
  // The sides that the table holds: before and after the first ideograph,
  // before the second, after the first kana, both sides of the second.
  const Real desired =
      (PairA(18, 19) + PairB(19, 19) + PairA(19, 19) + PairB(15, 15) + PairA(15, 15) + PairB(15, 17)) * kSize;
  TXK::JustificationRange all;
  box.GetJustificationRange(all, true, true, 1, -1);
  EXPECT_NEAR(all.natural, desired, 1e-4);
  EXPECT_NEAR(all.minimum, desired - 6 * kShrink * kSize, 1e-4);
  EXPECT_NEAR(all.maximum, desired + 6 * kStretch * kSize, 1e-4);
  EXPECT_TRUE(all.valid);
  EXPECT_EQ(all.extra, 0);
  // Level 3: only the two sides of the ideograph pair.
  TXK::JustificationRange three;
  box.GetJustificationRange(three, true, true, 0, 3);
  const Real pair = (PairB(19, 19) + PairA(19, 19)) * kSize;
  EXPECT_NEAR(three.natural, pair, 1e-4);
  EXPECT_NEAR(three.minimum, pair - 2 * kShrink * kSize, 1e-4);
  EXPECT_NEAR(three.maximum, pair + 2 * kStretch * kSize, 1e-4);
  const TXK::JustificationCapacity capacity = box.GetJustificationCapacity(true, true, 3);
  EXPECT_NEAR(capacity.shrink, -2 * kShrink * kSize, 1e-4);
  EXPECT_NEAR(capacity.stretch, 2 * kStretch * kSize, 1e-4);
  // The paragraph break adds nothing.
  Box& withBreak = line.Make(0, 5);
  TXK::JustificationRange more;
  withBreak.GetJustificationRange(more, true, true, 1, -1);
  EXPECT_NEAR(more.natural, all.natural, 1e-4);
  EXPECT_NEAR(more.maximum, all.maximum, 1e-4);
  // The natural width of a measure holds the natural spacing.
  TXK::ComposerRawWidths start;
  TXK::ComposerLineMetrics metrics;
  box.ComputeMeasures(metrics, nullptr, &start, nullptr, nullptr, nullptr);
  TXK::JustificationRange startRange;
  box.GetJustificationRange(startRange, true, false, 1, -1);
  EXPECT_NEAR(start.m[3], startRange.natural, 1e-4);
  EXPECT_NEAR(start.m[5], startRange.maximum, 1e-4);
}

// A last character that hangs (burasagari) at the line end gets no after
// side.
TEST(BoxJustification, HangingLastCharacterHasNoAfterSide) {
  Paragraph p;
  auto m = p.Text(kText);
  StruckLine line(*m, 0, 5);
  Box& box = line.Make(0, 2);
  TXK::JustificationRange before;
  box.GetJustificationRange(before, false, true, 1, -1);
  box.EndHang = 1;
  TXK::JustificationRange hung;
  box.GetJustificationRange(hung, false, true, 1, -1);
  EXPECT_NEAR(before.natural - hung.natural, PairB(19, 17) * kSize, 1e-5);
  EXPECT_NEAR(AkiOf(box, *m, 1, false, true).after, 0, 1e-6);
  // Not at a line end, the pair applies again.
  EXPECT_NEAR(AkiOf(box, *m, 1, false, false).after, PairB(19, 15) * kSize, 1e-5);
}

// ---- justification -----------------------------------------------------------------------

TEST(BoxJustification, ShareGoesIntoTheGlyphAdjustments) {
  const Real room = kStretch * kSize, give = kShrink * kSize;
  struct Expect {
    Real front, back;
  };
  struct Case {
    const char* name;
    Real amount, ratio;
    std::int32_t level;
    Expect glyphs[4];
  };
  const Case cases[] = {
      {"beyond the capacity: each side its whole room", 100, 1, -1, {{room, room}, {room, 0}, {0, room}, {room, room}}},
      {"half the capacity", 100, 0.5f, -1, {{room / 2, room / 2}, {room / 2, 0}, {0, room / 2}, {room / 2, room / 2}}},
      {"a small share touches the first character only", 3, 1, -1, {{1.5f, 1.5f}, {0, 0}, {0, 0}, {0, 0}}},
      {"compressing", -100, 1, -1, {{-give, -give}, {-give, 0}, {0, -give}, {-give, -give}}},
      {"level 3: the ideograph pair", 100, 1, 3, {{0, room}, {room, 0}, {0, 0}, {0, 0}}},
      {"nothing to give", 0.004f, 1, -1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p(WidenWithLevels);
    auto m = p.Text(kText);
    StruckLine line(*m, 0, 5);
    Box& box = line.Make(0, 4);
    box.ApplyJustification(line.buffer, 0, c.amount, c.ratio, true, true, c.level);
    Real total = 0;
    for (std::int32_t g = 0; g < 4; ++g) {
      SCOPED_TRACE(g);
      EXPECT_NEAR(line.At(g).frontFixed, c.glyphs[g].front, 1e-4);
      EXPECT_NEAR(line.At(g).backFixed, c.glyphs[g].back, 1e-4);
      total += line.At(g).frontFixed + line.At(g).backFixed;
    }
    // What the glyphs gained is never more than the share.
    EXPECT_LE(std::fabs(total), std::fabs(c.amount) + 1e-4);
    EXPECT_NEAR(line.At(4).frontFixed + line.At(4).backFixed, 0, 1e-6);
  }
}

// A box that is not the line's first starts its glyphs at its own place in
// the buffer; a paragraph without a table changes nothing.
TEST(BoxJustification, LaterBoxesAndParagraphsWithoutATable) {
  Paragraph p(Widen);
  auto m = p.Text(kText);
  StruckLine line(*m, 0, 5);
  Box& second = line.Make(2, 4);
  second.ApplyJustification(line.buffer, 0, 100, 1, false, true, -1);
  const Real room = kStretch * kSize;
  EXPECT_NEAR(line.At(0).frontFixed + line.At(0).backFixed + line.At(1).frontFixed, 0, 1e-6);
  EXPECT_NEAR(line.At(2).backFixed, room, 1e-4);  // the kana pair's after side
  EXPECT_NEAR(line.At(3).frontFixed, room, 1e-4);
  EXPECT_NEAR(line.At(3).backFixed, room, 1e-4);

  auto plain = p.Text(kText, false);
  StruckLine untabled(*plain, 0, 5);
  Box& box = untabled.Make(0, 4);
  box.ApplyJustification(untabled.buffer, 0, 100, 1, true, true, -1);
  for (std::int32_t g = 0; g < 5; ++g) {
    EXPECT_EQ(untabled.At(g).frontFixed, 0);
    EXPECT_EQ(untabled.At(g).backFixed, 0);
  }
  TXK::JustificationRange range;
  box.GetJustificationRange(range, true, true, 1, -1);
  EXPECT_EQ(range.natural, 0);
  EXPECT_EQ(range.maximum, 0);
  EXPECT_TRUE(range.valid);
}

}  // namespace
