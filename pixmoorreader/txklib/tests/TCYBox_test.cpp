// The TCY box over a Japanese fixture paragraph in the grid font: the group
// end, one em along a vertical line whatever the group's length, the aki
// against the paragraph and line edges and against the next character, the
// group's share of a justified line, and the turned group strike it emits.
#include "TXKTCYBox.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "MojiKumiParagraphKit.h"
#include "ParagraphBoxKit.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKMojiKumi.h"
#include "TXKSegmentJustification.h"
#include "TXKSegmentStrike.h"

namespace {

using mojikumitest::GridFont;
using mojikumitest::kSize;
using TXK::AutoPtr;
using TXK::Real;
using TXK::TCYBox;
using TXK::TextModelIterator;
using TXK::TextRange;

// The grid font with an em box: 0.88 em above the baseline, 0.12 below.
class BoxedGridFont : public GridFont {
public:
  void GetFontMetrics(TXK::FontGroupInfo& out, std::int32_t, Real size, Real horizontalScale,
                      Real verticalScale) const override {
    out = TXK::FontGroupInfo();
    out.boxA[0] = -0.88f;
    out.boxA[1] = 0.12f;
    out.boxA[3] = 1;
    out.negatedBoxAFirst = 0.88f;
    out.ScaleTo(size, horizontalScale, verticalScale);
  }
  AutoPtr<TXK::VirtualFont> Clone() const override { return AutoPtr<TXK::VirtualFont>(new BoxedGridFont(*this)); }
};
constexpr Real kAscent = 0.88f * kSize;
constexpr Real kHeight = 1.0f * kSize;

// The fixture table's classes and (B, A) amounts in ems, kept here so the
// expectations never ask the code under test. U+5100 is an ideograph: the
// group is spaced as one.
constexpr std::int32_t kIdeograph = 19;
constexpr std::int32_t kStop = 7;
constexpr Real kParagraphStartA = 0.25f;  // (18, 14)
constexpr Real kLineStartA = 0.125f;      // (17, 14)
constexpr Real kLineEndB = 0.5f;          // (14, 17)
constexpr Real kIdeographsB = 0.15f;      // (19, 19)
constexpr Real kIdeographsA = 0.2f;
constexpr Real kStopB = 0.3f;  // (19, 7)
constexpr Real kStopA = 0.35f;
// Every side can stretch by 0.2 em and shrink by 0.1 em.
constexpr Real kStretch = 0.2f;
constexpr Real kShrink = 0.1f;

TXK::MojiKumiSideData Side(Real v, std::int32_t level = 0) {
  TXK::MojiKumiSideData s;
  s.desired = v;
  s.minimum = v - kShrink;
  s.maximum = v + kStretch;
  s.p = level;
  return s;
}

// A document in the boxed grid font with a run style of size 10, a TCY style
// (baseline direction 3) and a paragraph style holding the fixture table.
struct TCYParagraph {
  // levelOfLineEnd is the priority of the group's line-end side.
  explicit TCYParagraph(std::int32_t levelOfLineEnd = 0) {
    font = doc.Resources().FindOrAddFont(AutoPtr<TXK::VirtualFont>(new BoxedGridFont()));
    plain = doc.AddStyle("Plain", [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(font);
      f.FontSize.Set(kSize);
    });
    tcy = doc.AddStyle(
        "TCY", [&](TXK::StyleSheet::Features& f) { f.BaselineDirection.Set(3); }, plain);
    TXK::Array<TXK::MojiKumiCodeClassRange> ranges;
    for (const unsigned short c : {0x5100, 0x5B57, 0x6F22})
      ranges.Append(TXK::MojiKumiCodeClassRange(c, c, kIdeograph));
    ranges.Append(TXK::MojiKumiCodeClassRange(0x3002, 0x3002, kStop));
    AutoPtr<TXK::MojiKumiCodeToClass> map(new TXK::MojiKumiCodeToClass(&doc.Resources(), ranges));
    map->SetName(mojikumitest::Name(u"Classes"));
    const auto mapHandle = doc.Resources().MojiKumiCodeToClassSet().Add(map, false);
    AutoPtr<TXK::MojiKumiTable> t(
        new TXK::MojiKumiTable(&doc.Resources(), mojikumitest::Name(u"TCY"), false, mapHandle));
    t->members.codeToClass = mapHandle;
    const auto pair = [&](std::int32_t first, std::int32_t second, TXK::MojiKumiSideData b, TXK::MojiKumiSideData a) {
      TXK::MojiKumiData data;
      data.b = std::move(b);
      data.a = std::move(a);
      txktest::AddPair(t->members.table.dataArray, first, second, data);
    };
    pair(18, 14, Side(0), Side(kParagraphStartA));
    pair(17, 14, Side(0), Side(kLineStartA));
    pair(14, 17, Side(kLineEndB, levelOfLineEnd), Side(0));
    pair(kIdeograph, kIdeograph, Side(kIdeographsB), Side(kIdeographsA));
    pair(kIdeograph, kStop, Side(kStopB), Side(kStopA));
    table = doc.Resources().MojiKumiTableSet().Add(t, false);
    withTable = doc.AddParagraph("Table", [&](TXK::ParagraphSheet::Features& f) { f.MojiKumiTable.Set(table); });
  }

  // The text in the plain style with [groupStart, groupEnd) in the TCY
  // style, in the table's paragraph when asked.
  AutoPtr<TXK::TextModel> Text(const std::u16string& text, std::int32_t groupStart, std::int32_t groupEnd,
                               bool tabled = true) {
    AutoPtr<TXK::TextModel> m = doc.Model(text);
    txktest::SetStyle(*m, 0, static_cast<std::int32_t>(text.size()), plain);
    txktest::SetStyle(*m, groupStart, groupEnd, tcy);
    if (tabled) txktest::SetParagraph(*m, 0, m->GetLength(), withTable);
    return m;
  }

  txktest::ModelDocument doc;
  TXK::ConstAutoResource<TXK::VirtualFont> font;
  TXK::StyleSheet::Handle plain;
  TXK::StyleSheet::Handle tcy;
  TXK::ConstAutoResource<TXK::MojiKumiTable> table;
  TXK::ParagraphSheet::Handle withTable;
};

// The group's width across the line as the line's carets give it: the grid
// font's figures are half an em wide. (The hand-made line's glyph strikes
// have no caret geometry of their own.)
class MeasuredTCYBox : public TCYBox {
public:
  using TCYBox::TCYBox;
  Real MeasureRange(const TextRange& range, std::int32_t, bool, bool) const override {
    return 0.5f * kSize * static_cast<Real>(range.end - range.start);
  }
};

// A line of the whole model with one glyph per character, each its own
// glyph strike in the line's segment strike, and TCY boxes built over it as
// the box cache builds them.
struct StruckLine {
  explicit StruckLine(TXK::TextModel& model)
      : model(&model), root(new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false)) {
    const std::int32_t n = model.GetLength();
    std::vector<unsigned short> units;
    TXK::Array<AutoPtr<TXK::ShadowStyles>> styles;
    for (std::int32_t p = 0; p < n; ++p) {
      units.push_back(model.CharacterAt(p));
      buffer.AppendGlyph(model.CharacterAt(p), 0, 0, 0, 0, 0);
      AutoPtr<TXK::ShadowStyles> record(new TXK::ShadowStyles());
      record->flagH = true;
      styles.Append(record);
    }
    buffer.AppendCharacters(units);
    buffer.AppendStyledRun(n, n, styles, true);
    buffer.Mapping()->AddCharacters(n);
    root.segment->BuildFromBoxes(TXK::Array<TXK::ConstAutoPtr<TXK::ComposerBox>>(), buffer,
                                 TextModelIterator(&model, 0));
    root.Place(*buffer.Mapping());
  }
  // A TCY box built at p over the rest of the text.
  TCYBox& Build(std::int32_t p, bool layout = false, std::int32_t upDown = 0, std::int32_t leftRight = 0,
                std::int32_t limit = -1) {
    boxes.push_back(AutoPtr<TCYBox>(AutoPtr<MeasuredTCYBox>(
        new MeasuredTCYBox(layout, nullptr, &root.story, AutoPtr<TXK::HyphenationParameters>(), upDown, leftRight))));
    TCYBox& box = *boxes.back();
    TextModelIterator it(model, p);
    box.Build(p, TXK::BoxEndRange{p + 1, limit < 0 ? model->GetLength() : limit}, it, nullptr, nullptr, false, 0);
    return box;
  }

  // A plain paragraph box over [start, end).
  AutoPtr<TXK::ParagraphBox> Text(std::int32_t start, std::int32_t end) {
    AutoPtr<TXK::ParagraphBox> box(AutoPtr<TextBox>(new TextBox(&root.story)));
    box->SetIterator(TextModelIterator(model, start), TextRange{start, end, false});
    return box;
  }

  class TextBox : public TXK::ParagraphBox {
  public:
    explicit TextBox(TXK::StoryContext* story)
        : ParagraphBox(false, nullptr, story, AutoPtr<TXK::HyphenationParameters>()) {}
    void CollectChildBoxes(TXK::ComposerBoxList&) override {}
    void SplitAtWidth(Real, Real, Real, Real, AutoPtr<TXK::ComposerBox>&) override {}
  };

  TXK::TextModel* model;
  TXK::GlyphRunBuffer buffer;
  boxtest::HandSegmentRoot root;
  std::vector<AutoPtr<TCYBox>> boxes;
};

// Ideograph, the group of three figures, ideograph, full stop and the
// paragraph break.
const std::u16string kText = u"\u6F22123\u5B57\u3002\r";
constexpr std::int32_t kGroupStart = 1;
constexpr std::int32_t kGroupEnd = 4;

// ---- the group and its measure --------------------------------------------------------

// A group ends where the TCY style ends, at the range limit or at the text
// end, and is one box whatever its length.
TEST(TCYBox, TheGroupEndsWithItsStyleAndIsNeverSplit) {
  TCYParagraph p;
  const struct {
    const char* name;
    std::u16string text;
    std::int32_t groupEnd, limit, end;
  } cases[] = {
      {"middle", kText, kGroupEnd, -1, kGroupEnd},
      {"limit", kText, kGroupEnd, 3, 3},
      {"one figure", u"\u6F221\u5B57\r", 2, -1, 2},
      {"text end", u"\u6F2212345", 6, -1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = p.Text(c.text, kGroupStart, c.groupEnd);
    StruckLine line(*m);
    TCYBox& box = line.Build(kGroupStart, false, 0, 0, c.limit);
    EXPECT_EQ(box.start, kGroupStart);
    EXPECT_EQ(box.end, c.end);
    EXPECT_FALSE(box.inclusive);
    EXPECT_TRUE(box.tcy);
    EXPECT_FALSE(box.CanSplit());
    TXK::ComposerBoxList children{0, 8};
    children.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(line.boxes.back())));
    box.CollectChildBoxes(children);
    EXPECT_EQ(children.Length(), 0);
    AutoPtr<TXK::ComposerBox> tail;
    box.SplitAtWidth(1, 0, 1, 0, tail);
    EXPECT_FALSE(tail);
    EXPECT_EQ(box.end, c.end);
  }
}

// In a vertical line a group advances by one em of its font, whatever its
// character count, with nothing trailing and nothing to hang; its natural
// width is the em box's height.
TEST(TCYBox, AGroupMeasuresOneEmAlongAVerticalLine) {
  TCYParagraph p;
  for (const std::int32_t figures : {1, 3, 5}) {
    SCOPED_TRACE(figures);
    const std::u16string text = u"\u6F22" + std::u16string(figures, u'1') + u"\u5B57\r";
    auto m = p.Text(text, kGroupStart, kGroupStart + figures, false);
    StruckLine line(*m);
    TCYBox& box = line.Build(kGroupStart);
    EXPECT_TRUE(box.IsCrossOrientation());
    TXK::ComposerLineMetrics metrics;
    TXK::ComposerRawWidths alone, start, middle, end, hung;
    hung.m[0] = 99;
    box.ComputeMeasures(metrics, &alone, &start, &middle, &end, &hung);
    for (const TXK::ComposerRawWidths* w : {&alone, &start, &middle, &end}) {
      EXPECT_FLOAT_EQ(w->m[0], kSize);
      EXPECT_FLOAT_EQ(w->m[1], 0);
      EXPECT_FLOAT_EQ(w->m[2], kSize);
      EXPECT_FLOAT_EQ(w->m[3], 0);
    }
    EXPECT_FLOAT_EQ(hung.m[0], 0);
    Real natural = 0;
    box.GetNaturalWidth(natural, true, true);
    EXPECT_NEAR(natural, kHeight, 1e-4);
    // Absent records are passed over.
    box.ComputeMeasures(metrics, nullptr, nullptr, &middle, nullptr, nullptr);
    EXPECT_FLOAT_EQ(middle.m[0], kSize);
  }
}

// A group makes a strike of its own only in a vertical line (layout flag
// clear); either way it advances by one em.
TEST(TCYBox, OnlyAGroupInAVerticalLineMakesItsOwnStrike) {
  TCYParagraph p;
  for (const bool layout : {false, true}) {
    SCOPED_TRACE(layout);
    auto m = p.Text(kText, kGroupStart, kGroupEnd, false);
    StruckLine line(*m);
    TCYBox& box = line.Build(kGroupStart, layout);
    TXK::ComposerLineMetrics metrics;
    TXK::ComposerRawWidths alone;
    box.ComputeMeasures(metrics, &alone, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(alone.m[0], kSize);
    EXPECT_EQ(box.IsCrossOrientation(), !layout);
  }
}

// ---- aki --------------------------------------------------------------------------------

// Without a moji-kumi table a group gets no aki, and no share of a line.
TEST(TCYBox, AGroupWithoutATableGetsNoAki) {
  TCYParagraph p;
  auto m = p.Text(kText, kGroupStart, kGroupEnd, false);
  StruckLine line(*m);
  TCYBox& box = line.Build(kGroupStart);
  for (const bool isStart : {true, false}) {
    const TXK::MojiKumiSideData side = box.GetSideAki(isStart);
    EXPECT_EQ(side, TXK::MojiKumiSideData());
  }
  EXPECT_EQ(box.GetGroupMojiKumi(), TXK::MojiKumiData());
  TXK::JustificationRange range;
  range.natural = 5;
  box.GetJustificationRange(range, true, true, 0, -1);
  EXPECT_FLOAT_EQ(range.natural, 0);
  EXPECT_FLOAT_EQ(range.maximum, 0);
  box.ApplyJustification(line.buffer, 0, 3, 1, true, true, -1);
  box.EmitOwnGlyphs(*line.root.segment, line.buffer, TextRange{kGroupStart, kGroupEnd, false},
                    TextModelIterator(m.Get(), 0), true, true);
  EXPECT_FLOAT_EQ(box.StartAki, 0);
  EXPECT_FLOAT_EQ(box.EndAki, 0);
}

// The line-start side is the paragraph-start aki when the group starts its
// paragraph, else the line-start aki; the line-end side and the pair with
// the next character come from the table too, each in ems of the group.
TEST(TCYBox, TheSidesComeFromTheParagraphAndLineEdgesAndTheNextCharacter) {
  TCYParagraph p;
  const struct {
    const char* name;
    std::u16string text;
    std::int32_t start, end;
    Real startSide, endSide, pairB, pairA;
  } cases[] = {
      {"paragraph start", u"123\u5B57\r", 0, 3, kParagraphStartA, kLineEndB, kIdeographsB, kIdeographsA},
      {"inside", kText, kGroupStart, kGroupEnd, kLineStartA, kLineEndB, kIdeographsB, kIdeographsA},
      {"before a stop", u"\u6F22123\u3002\r", kGroupStart, kGroupEnd, kLineStartA, kLineEndB, kStopB, kStopA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = p.Text(c.text, c.start, c.end);
    StruckLine line(*m);
    TCYBox& box = line.Build(c.start);
    EXPECT_NEAR(box.GetSideAki(true).desired, c.startSide * kSize, 1e-4);
    EXPECT_NEAR(box.GetSideAki(true).maximum, (c.startSide + kStretch) * kSize, 1e-4);
    EXPECT_NEAR(box.GetSideAki(false).desired, c.endSide * kSize, 1e-4);
    const TXK::MojiKumiData pair = box.GetGroupMojiKumi();
    EXPECT_NEAR(pair.b.desired, c.pairB * kSize, 1e-4);
    EXPECT_NEAR(pair.a.desired, c.pairA * kSize, 1e-4);
  }
}

// What the group adds to the composer's spacing: the start side at a line
// or paragraph start, the end side at a line end, both sides of the pair in
// the middle, each only at its own level.
TEST(TCYBox, TheJustificationRangeTakesTheSidesOfTheGroupsPlace) {
  TCYParagraph p(3);
  const struct {
    const char* name;
    std::int32_t start;
    bool lineStart, lineEnd;
    std::int32_t level;
    Real natural;  // ems
    std::int32_t sides;
  } cases[] = {
      {"line start", kGroupStart, true, false, -1, kLineStartA, 1},
      {"line end", kGroupStart, false, true, -1, kLineEndB, 1},
      {"alone", kGroupStart, true, true, -1, kLineStartA + kLineEndB, 2},
      {"middle", kGroupStart, false, false, -1, kIdeographsB + kIdeographsA, 2},
      {"level of the end side", kGroupStart, true, true, 3, kLineEndB, 1},
      {"another level", kGroupStart, true, true, 0, kLineStartA, 1},
      {"paragraph start in the middle of a line", 0, false, false, -1, kParagraphStartA, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.start == 0 ? p.Text(u"123\u5B57\r", 0, 3) : p.Text(kText, kGroupStart, kGroupEnd);
    StruckLine line(*m);
    TCYBox& box = line.Build(c.start);
    TXK::JustificationRange range;
    box.GetJustificationRange(range, c.lineStart, c.lineEnd, 0, c.level);
    EXPECT_NEAR(range.natural, c.natural * kSize, 1e-4);
    EXPECT_NEAR(range.maximum - range.natural, static_cast<Real>(c.sides) * kStretch * kSize, 1e-4);
    EXPECT_NEAR(range.natural - range.minimum, static_cast<Real>(c.sides) * kShrink * kSize, 1e-4);
    EXPECT_TRUE(range.valid);
  }
}

// A group's share of a justified line sets its aki to the ratio of the room
// its sides have in the line's direction; an amount within 0.005 of zero
// changes nothing.
TEST(TCYBox, ApplyJustificationSetsTheAkiToTheRatioOfTheRoom) {
  TCYParagraph p;
  const struct {
    const char* name;
    Real amount, ratio;
    bool isFirst, isLast;
    Real startAki, endAki;
  } cases[] = {
      {"too small", 0.004f, 1, true, true, 0, 0},
      {"stretching the start", 2, 0.5f, true, false, 0.5f * kStretch * kSize, 0},
      {"shrinking the end", -1, 0.5f, false, true, 0, -0.5f * kShrink * kSize},
      {"both edges", 1, 1, true, true, kStretch * kSize, kStretch * kSize},
      {"the pair in the middle", 1, 0.25f, false, false, 0.25f * 2 * kStretch * kSize, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = p.Text(kText, kGroupStart, kGroupEnd);
    StruckLine line(*m);
    TCYBox& box = line.Build(kGroupStart);
    box.ApplyJustification(line.buffer, 0, c.amount, c.ratio, c.isFirst, c.isLast, -1);
    EXPECT_NEAR(box.StartAki, c.startAki, 1e-4);
    EXPECT_NEAR(box.EndAki, c.endAki, 1e-4);
  }
}

// ---- the group strike -------------------------------------------------------------------

struct Emitted {
  TXK::TransformInParent transform;
  TXK::Rectangle<Real> bounds;
  std::int32_t procession = 0;
  std::int32_t glyphs = 0;
  std::int32_t children = 0;
};

Emitted LastGroup(TXK::VirtualStrike& receiving) {
  Emitted out;
  TXK::StrikeList& children = receiving.Children();
  if (children.First() == children.Sentinel()) return out;
  auto* group = dynamic_cast<TXK::GroupGlyphStrike*>(TXK::StrikeList::Value(children.Last()).Get());
  if (!group) return out;
  out.transform = group->Transform();
  out.bounds = group->Bounds();
  out.procession = group->Procession();
  out.glyphs = group->GlyphCount();
  out.children = group->Children().Size();
  return out;
}

// A three-figure group in the middle of a vertical line is turned by -90
// degrees after the receiving strike's last child, centred across the line
// and moved by its two adjustments; its bounds hold its height, its aki and
// its share of the line; its glyphs are struck inside it.
TEST(TCYBox, TheGroupStrikeIsTurnedAndCentredAcrossTheLine) {
  TCYParagraph p;
  auto m = p.Text(kText, kGroupStart, kGroupEnd);
  StruckLine line(*m);
  constexpr std::int32_t kUpDown = 1, kLeftRight = 2;
  TCYBox& box = line.Build(kGroupStart, false, kUpDown, kLeftRight);
  // Three half-width figures.
  const Real w = 3 * 0.5f * kSize;

  // The receiving strike spans -8 to 2 across the line: its centre is -3.
  const TXK::Rectangle<Real> lineBounds{-8, 2, 0, 100};
  TXK::StrikeList roots;
  roots.Append(
      AutoPtr<TXK::VirtualStrike>(new TXK::GroupGlyphStrike({}, TXK::TransformInParent({0, 0}, 0), lineBounds)));
  TXK::VirtualStrike& receiving = *TXK::StrikeList::Value(roots.First());
  const TXK::StrikeCursor place{&roots, roots.First(), 0};
  const TextModelIterator text(m.Get(), 0);

  box.EmitGroup(receiving, place, line.buffer, kGroupStart, kGroupEnd, text, false, false);
  const Real startAki = kIdeographsB * kSize;
  Emitted e = LastGroup(receiving);
  EXPECT_EQ(e.transform.rotation, -90);
  EXPECT_NEAR(e.transform.origin.x, 0 + kAscent - kUpDown + startAki, 1e-4);
  EXPECT_NEAR(e.transform.origin.y, w / 2 + (-3.0f) - kLeftRight, 1e-4);
  EXPECT_NEAR(e.bounds.top, kUpDown - kAscent, 1e-4);
  EXPECT_NEAR(e.bounds.bottom, kUpDown + kHeight - kAscent, 1e-4);
  EXPECT_NEAR(e.bounds.left, kLeftRight, 1e-4);
  EXPECT_NEAR(e.bounds.right, w + kLeftRight, 1e-4);
  EXPECT_EQ(e.procession, 1);
  EXPECT_EQ(e.glyphs, 3);
  EXPECT_GE(e.children, 1);

  // The next group goes after it: at the right edge of its bounds in the
  // receiving strike; at the line's end its end aki and the justification
  // extra lengthen it.
  const Real firstRight = TXK::StrikeList::Value(receiving.Children().Last())->BoundsInParent().right;
  TCYBox& next = line.Build(kGroupStart, false, kUpDown, kLeftRight);
  next.SetJustificationExtra(2);
  next.EmitGroup(receiving, place, line.buffer, kGroupStart, kGroupEnd, text, false, true);
  const Real endAki = kLineEndB * kSize;
  e = LastGroup(receiving);
  EXPECT_EQ(receiving.Children().Size(), 2);
  EXPECT_NEAR(e.transform.origin.x, firstRight + kAscent - kUpDown, 1e-4);
  EXPECT_NEAR(next.EndAki, endAki, 1e-4);
  EXPECT_NEAR(e.bounds.bottom, kUpDown + kHeight + endAki + 2 - kAscent, 1e-4);
}

// A group that starts its paragraph takes the paragraph-start aki before
// it when it is the line's first box.
TEST(TCYBox, AGroupAtAParagraphStartTakesTheParagraphStartAki) {
  TCYParagraph p;
  auto m = p.Text(u"123\u5B57\r", 0, 3);
  StruckLine line(*m);
  TCYBox& box = line.Build(0);
  TXK::GroupGlyphStrike receiving({}, TXK::TransformInParent({0, 0}, 0), TXK::Rectangle<Real>{-5, 5, 0, 100});
  box.EmitOwnGlyphs(receiving, line.buffer, TextRange{0, 3, false}, TextModelIterator(m.Get(), 0), true, false);
  EXPECT_NEAR(box.StartAki, kParagraphStartA * kSize, 1e-4);
  EXPECT_NEAR(LastGroup(receiving).transform.origin.x, kAscent + kParagraphStartA * kSize, 1e-4);
}

// ---- the group in a justified line -----------------------------------------------------

// A vertical line whose only moji-kumi room is the group's: the priority
// passes give the group what its pair can stretch by, at its own level, and
// the Roman step spreads the rest over the plain glyphs and the group.
TEST(TCYBox, AJustifiedLineGivesTheGroupItsRoomThenAnEqualShare) {
  const struct {
    const char* name;
    Real remaining;
    Real startAki, afterPasses, share;
  } cases[] = {
      // The pair's two sides can stretch by 0.2 em each.
      {"within the room", 1, 1, 0, 0},
      {"past the room", 10, 2 * kStretch * kSize, 10 - 2 * kStretch * kSize, (10 - 2 * kStretch * kSize) / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCYParagraph p;
    // Ideograph, the group, and the paragraph's last ideograph: the table
    // holds nothing for the plain characters' edges.
    auto m = p.Text(u"\u6F22123\u5B57\r", kGroupStart, kGroupEnd);
    StruckLine line(*m);
    TXK::Array<AutoPtr<TXK::ParagraphBox>> boxes{0, 8};
    boxes.Append(line.Text(0, kGroupStart));
    TCYBox& group = line.Build(kGroupStart);
    boxes.Append(AutoPtr<TXK::ParagraphBox>(line.boxes.back()));
    boxes.Append(line.Text(kGroupEnd, 6));

    Real remaining = c.remaining;
    line.root.segment->DistributeOverBoxes(line.buffer, boxes, remaining);
    EXPECT_NEAR(group.StartAki, c.startAki, 1e-4);
    EXPECT_NEAR(remaining, c.afterPasses, 1e-4);
    line.root.segment->JustifyGlyphs(line.buffer, boxes, remaining);
    // The first ideograph and the group share the rest; the last box loses
    // its last glyph and the paragraph break, so gets nothing.
    EXPECT_NEAR(line.buffer.AdjustmentsAt(0).backFixed, c.share, 1e-4);
    EXPECT_NEAR(group.JustificationExtra, c.share, 1e-4);
    for (const std::int32_t g : {1, 2, 3, 4, 5})
      EXPECT_NEAR(line.buffer.AdjustmentsAt(g).backFixed, 0, 1e-4) << "glyph " << g;
  }
}

}  // namespace
