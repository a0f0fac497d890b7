// Full justification of a line: the priority passes over the boxes'
// moji-kumi capacities (levels 1 to 9, then 0) and the Roman step that
// spreads the rest in equal BackFixed shares over the glyphs of the boxes
// after the last tab, a TCY box counting as one opportunity.
#include "TXKSegmentJustification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TXKGlyphRunBuffer.h"
#include "TXKParagraphBox.h"
#include "TXKSegmentStrike.h"
#include "TXKShadowStyles.h"
#include "TXKTCYBox.h"
#include "ParagraphBoxKit.h"
#include "TestTextModel.h"

namespace {

using TXK::AutoPtr;
using TXK::Real;
using TXK::TextModelIterator;
using TXK::TextRange;
using BoxList = TXK::Array<AutoPtr<TXK::ParagraphBox>>;

// ---- the priority passes ----------------------------------------------------------------

struct Share {
  std::string box;
  std::int32_t level;
  Real amount, ratio;
  bool isFirst, isLast;
  std::int32_t firstIndex;
};

// A paragraph box whose moji-kumi room is given per level as (shrink,
// stretch) and which logs the shares it is given.
class RoomBox : public TXK::ParagraphBox {
public:
  RoomBox(std::string name, std::int32_t start, std::map<std::int32_t, std::pair<Real, Real>> room,
          std::vector<Share>* log)
      : ParagraphBox(false, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()),
        name_(std::move(name)),
        room_(std::move(room)),
        log_(log) {
    this->start = start;
    end = start + 1;
  }
  void CollectChildBoxes(TXK::ComposerBoxList&) override {}
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<TXK::ComposerBox>&) override {}
  void GetJustificationRange(TXK::JustificationRange& out, bool, bool, std::int32_t,
                             std::int32_t level) const override {
    out = TXK::JustificationRange();
    out.natural = 1;
    out.minimum = 1;
    out.maximum = 1;
    const auto it = room_.find(level);
    if (it == room_.end()) return;
    out.minimum += it->second.first;
    out.maximum += it->second.second;
  }
  void ApplyJustification(TXK::GlyphRunBuffer&, std::int32_t firstIndex, Real amount, Real ratio, bool isFirst,
                          bool isLast, std::int32_t level) const override {
    log_->push_back(Share{name_, level, amount, ratio, isFirst, isLast, firstIndex});
  }

private:
  std::string name_;
  std::map<std::int32_t, std::pair<Real, Real>> room_;
  std::vector<Share>* log_;
};

using Room = std::map<std::int32_t, std::pair<Real, Real>>;

// The boxes' shares at each level, with the flags and the first box's start.
TEST(SegmentJustification, PriorityPassesHandOutTheWidthLevelByLevel) {
  const struct {
    const char* name;
    std::vector<Room> rooms;
    Real remaining;
    std::vector<Share> shares;
    Real left;
  } cases[] = {
      {"a width within 0.005 of zero", {{{1, {-1, 1}}}}, 0.004f, {}, 0.004f},
      {"no room anywhere", {{}, {}}, 3, {}, 3},
      {"level 1 then level 2",
       {{{1, {0, 2}}, {2, {0, 4}}}, {{1, {0, 3}}, {2, {0, 6}}}},
       8,
       {{"b0", 1, 2, 1, true, false, 7},
        {"b1", 1, 3, 1, false, true, 7},
        {"b0", 2, 1.2f, 0.3f, true, false, 7},
        {"b1", 2, 1.8f, 0.3f, false, true, 7}},
       0},
      {"shrinking",
       {{{1, {-1, 5}}}, {{1, {-1, 5}}}},
       -1,
       {{"b0", 1, -0.5f, 0.5f, true, false, 7}, {"b1", 1, -0.5f, 0.5f, false, true, 7}},
       0},
      {"more than the room",
       {{{4, {0, 1}}}, {{4, {0, 1}}}},
       5,
       {{"b0", 4, 1, 1, true, false, 7}, {"b1", 4, 1, 1, false, true, 7}},
       3},
      {"level 0 after the others", {{{0, {0, 2}}}}, 1, {{"b0", 0, 1, 0.5f, true, true, 7}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Share> log;
    BoxList boxes{0, 8};
    for (std::size_t i = 0; i < c.rooms.size(); ++i)
      boxes.Append(AutoPtr<TXK::ParagraphBox>(
          new RoomBox("b" + std::to_string(i), 7 + static_cast<std::int32_t>(i), c.rooms[i], &log)));
    TXK::GlyphRunBuffer buffer;
    TXK::SegmentStrike segment;
    Real remaining = c.remaining;
    segment.DistributeOverBoxes(buffer, boxes, remaining);
    EXPECT_NEAR(remaining, c.left, 1e-5);
    ASSERT_EQ(log.size(), c.shares.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(log[i].box, c.shares[i].box);
      EXPECT_EQ(log[i].level, c.shares[i].level);
      EXPECT_NEAR(log[i].amount, c.shares[i].amount, 1e-5);
      EXPECT_NEAR(log[i].ratio, c.shares[i].ratio, 1e-5);
      EXPECT_EQ(log[i].isFirst, c.shares[i].isFirst);
      EXPECT_EQ(log[i].isLast, c.shares[i].isLast);
      EXPECT_EQ(log[i].firstIndex, c.shares[i].firstIndex);
    }
  }
}

// A pass sums the capacities in the line's direction and gives nothing when
// they are zero; a box's share never goes past what is still to give.
TEST(SegmentJustification, APassStopsWhenNothingIsLeftToGive) {
  std::vector<Share> log;
  BoxList boxes{0, 8};
  for (const Room& room : {Room{{1, {-2, 4}}}, Room{{1, {-1, 1}}}, Room{{1, {-3, 6}}}})
    boxes.Append(AutoPtr<TXK::ParagraphBox>(new RoomBox("b", 0, room, &log)));
  EXPECT_FLOAT_EQ(TXK::SegmentStrike::BoxCapacity(boxes, 1, 1), 11);
  EXPECT_FLOAT_EQ(TXK::SegmentStrike::BoxCapacity(boxes, -1, 1), -6);
  EXPECT_FLOAT_EQ(TXK::SegmentStrike::BoxCapacity(boxes, 1, 2), 0);
  TXK::GlyphRunBuffer buffer;
  TXK::SegmentStrike::GiveToBoxes(buffer, boxes, 1, 0, 1);
  EXPECT_TRUE(log.empty());
  // A capacity below what the boxes can take: the first two boxes take all.
  TXK::SegmentStrike::GiveToBoxes(buffer, boxes, 5, 5, 1);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FLOAT_EQ(log[0].amount, 4);
  EXPECT_FLOAT_EQ(log[1].amount, 1);
}

// ---- the Roman step ---------------------------------------------------------------------

// A box of the fixture text over [start, end).
class TextBox : public TXK::ParagraphBox {
public:
  TextBox(TXK::TextModel& model, std::int32_t start, std::int32_t end)
      : ParagraphBox(true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()) {
    SetIterator(TextModelIterator(&model, start), TextRange{start, end, false});
  }
  void CollectChildBoxes(TXK::ComposerBoxList&) override {}
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<TXK::ComposerBox>&) override {}
};

// The glyphs of the line [start, end) of the model, one per character, and
// its segment strike's mapping.
struct Line {
  Line(TXK::TextModel& model, std::int32_t start, std::int32_t end)
      : segment({}, TXK::TransformInParent({0, 0}, 0), 0, start, false) {
    boxtest::AppendGlyphPerCharacter(buffer, model, start, end);
    segment.Mapping() = *buffer.Mapping();
    segment.SetFirstCharacterIndexInSegment(start);
  }
  std::vector<Real> BackFixed() {
    std::vector<Real> out;
    out.reserve(size_t(buffer.GlyphCount()));
    for (std::int32_t g = 0; g < buffer.GlyphCount(); ++g) out.push_back(buffer.AdjustmentsAt(g).backFixed);
    return out;
  }

  TXK::GlyphRunBuffer buffer;
  TXK::SegmentStrike segment;
};

enum BoxKind { kPlain, kTab, kTCY };
struct BoxOfLine {
  std::int32_t start, end;
  BoxKind kind = kPlain;
};

// A TCY box of the cases stands over "cd".
const std::u16string kText = u"ab cd ef\r";

// The opportunities are the glyphs of the boxes after the last tab box, less
// the paragraph break and the line's last glyph, and each TCY box not at the
// line's end; each gets the same share.
TEST(SegmentJustification, TheRomanStepGivesEqualSharesToTheOpportunities) {
  const struct {
    const char* name;
    std::int32_t lineStart, lineEnd;
    std::vector<BoxOfLine> boxes;
    Real remaining;
    std::vector<Real> backFixed;
    Real tcyExtra;
    Real left;
  } cases[] = {
      {"two boxes", 0, 6, {{0, 3}, {3, 6}}, 5, {1, 1, 1, 1, 1, 0}, 0, 0},
      {"a negative width", 0, 6, {{0, 3}, {3, 6}}, -2.5f, {-0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0}, 0, 0},
      {"one box", 0, 3, {{0, 3}}, 1, {0.5f, 0.5f, 0}, 0, 0},
      {"the paragraph's last line", 3, 9, {{3, 6}, {6, 9}}, 2, {0.5f, 0.5f, 0.5f, 0.5f, 0, 0}, 0, 0},
      {"a last box ending in a tab", 0, 6, {{0, 3}, {3, 6, kTab}}, 5, {0, 0, 0, 0, 0, 0}, 0, 5},
      {"after a tab", 0, 6, {{0, 3, kTab}, {3, 6}}, 1, {0, 0, 0, 0.5f, 0.5f, 0}, 0, 0},
      {"a TCY box inside", 0, 8, {{0, 3}, {3, 5, kTCY}, {5, 8}}, 6, {1, 1, 1, 0, 0, 1, 1, 0}, 1, 0},
      {"a TCY box at the end", 0, 5, {{0, 3}, {3, 5, kTCY}}, 3, {1, 1, 1, 0, 0}, 0, 0},
      // The break box has one glyph and loses two: it counts none, so the
      // other box's glyphs share the whole width.
      {"a box of only the paragraph break",
       0,
       9,
       {{0, 8}, {8, 9}},
       7,
       {0.875f, 0.875f, 0.875f, 0.875f, 0.875f, 0.875f, 0.875f, 0.875f, 0},
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    txktest::ModelDocument doc;
    AutoPtr<TXK::TextModel> model = doc.Model(kText);
    Line line(*model, c.lineStart, c.lineEnd);
    BoxList boxes{0, 8};
    AutoPtr<TXK::TCYBox> tcy;
    for (const BoxOfLine& b : c.boxes) {
      if (b.kind == kTCY) {
        tcy =
            AutoPtr<TXK::TCYBox>(new TXK::TCYBox(false, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>(), 0, 0));
        tcy->SetIterator(TextModelIterator(model.Get(), b.start), TextRange{b.start, b.end, false});
        boxes.Append(AutoPtr<TXK::ParagraphBox>(tcy));
        continue;
      }
      AutoPtr<TextBox> box(new TextBox(*model, b.start, b.end));
      box->endsInTab = b.kind == kTab;
      boxes.Append(AutoPtr<TXK::ParagraphBox>(box));
    }
    Real remaining = c.remaining;
    line.segment.JustifyGlyphs(line.buffer, boxes, remaining);
    const std::vector<Real> got = line.BackFixed();
    ASSERT_EQ(got.size(), c.backFixed.size());
    for (std::size_t g = 0; g < got.size(); ++g) EXPECT_NEAR(got[g], c.backFixed[g], 1e-5) << "glyph " << g;
    if (tcy) {
      EXPECT_NEAR(tcy->JustificationExtra, c.tcyExtra, 1e-5);
    }
    EXPECT_NEAR(remaining, c.left, 1e-5);
  }
}

// Boxes without moji-kumi room leave the whole width to the Roman step.
TEST(SegmentJustification, WithoutRoomThePassesLeaveEverythingToTheRomanStep) {
  txktest::ModelDocument doc;
  AutoPtr<TXK::TextModel> model = doc.Model(kText);
  Line line(*model, 0, 6);
  BoxList boxes{0, 8};
  boxes.Append(AutoPtr<TXK::ParagraphBox>(new TextBox(*model, 0, 3)));
  boxes.Append(AutoPtr<TXK::ParagraphBox>(new TextBox(*model, 3, 6)));
  Real remaining = 5;
  line.segment.DistributeOverBoxes(line.buffer, boxes, remaining);
  EXPECT_FLOAT_EQ(remaining, 5);
  EXPECT_EQ(line.BackFixed(), std::vector<Real>(6, 0));
  line.segment.JustifyGlyphs(line.buffer, boxes, remaining);
  EXPECT_EQ(line.BackFixed(), (std::vector<Real>{1, 1, 1, 1, 1, 0}));
}

// A glyph-range adjuster adds the amount to BackFixed of each glyph of its
// range, glyph by glyph, and leaves every other field and glyph as it was.
TEST(SegmentJustification, AGlyphRangeAdjusterAddsToBackFixedOnly) {
  TXK::GlyphRunBuffer buffer;
  std::vector<unsigned short> units;
  TXK::Array<AutoPtr<TXK::ShadowStyles>> styles;
  for (int i = 0; i < 4; ++i) {
    units.push_back(static_cast<unsigned short>('a' + i));
    buffer.AppendGlyph('a' + i, 0, 0, 0, 0, 0);
    styles.Append(AutoPtr<TXK::ShadowStyles>(new TXK::ShadowStyles()));
  }
  buffer.AppendCharacters(units);
  buffer.AppendStyledRun(4, 4, styles, true);
  TXK::GlyphAdjustments set;
  set.frontScale = 0.75f;
  set.backScale = 0.5f;
  set.frontFixed = 0.25f;
  set.backFixed = 1;
  set.fixedAdvance = 3;
  set.fixedAdvanceSet = true;
  set.baseOnEm = true;
  set.containsAutoTsume = true;
  for (std::int32_t g = 0; g < 4; ++g) buffer.ReplaceAdjustmentsAt(g, set);

  TXK::GlyphRangeFullJustificationAdjuster adjuster(1, 3);
  EXPECT_EQ(adjuster.GetOpportunityCount(), 2);
  const Real amount = 0.5f;
  adjuster.Apply(amount, buffer.SecondRun());
  for (std::int32_t g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    const TXK::GlyphAdjustments got = buffer.AdjustmentsAt(g);
    EXPECT_FLOAT_EQ(got.backFixed, g == 1 || g == 2 ? 1.5f : 1);
    EXPECT_FLOAT_EQ(got.frontScale, set.frontScale);
    EXPECT_FLOAT_EQ(got.backScale, set.backScale);
    EXPECT_FLOAT_EQ(got.frontFixed, set.frontFixed);
    EXPECT_FLOAT_EQ(got.fixedAdvance, set.fixedAdvance);
    EXPECT_EQ(got.fixedAdvanceSet, set.fixedAdvanceSet);
    EXPECT_EQ(got.baseOnEm, set.baseOnEm);
    EXPECT_EQ(got.containsAutoTsume, set.containsAutoTsume);
  }
  EXPECT_EQ(buffer.SecondRun().TotalLength(), 4);
}

}  // namespace
