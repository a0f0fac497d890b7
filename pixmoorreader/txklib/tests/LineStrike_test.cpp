// The line strike built from composed segments over a model in the fixture
// fonts: list labels (numbering, the saturated sum of stored offsets, the
// label's place), one segment strike per composed segment, the baselines
// of the visible characters, stretched selection boxes, the move to a new
// baseline and the visit order of a built tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ComposeLinesKit.h"
#include "ComposerTestBoxes.h"
#include "FontDocumentKit.h"
#include "ParagraphBoxKit.h"
#include "TXKComposer.h"
#include "TXKGlyphGenerator.h"
#include "TXKNormalBox.h"
#include "TXKParagraphComposition.h"
#include "FrameStrikeFixture.h"
#include "GlyphGroupTestStrikes.h"
#include "StrikeOriginsKit.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "TextWritingStream.h"
#include "TXKReadStreamProcess.h"
#include "TXKVirtualFile.h"
#include "TXKFrameStrike.h"
#include "GraphicsManagerFixture.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGraphicsManagerPort.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKGlyphStrike.h"
#include "TXKLineStrike.h"
#include "TXKListStyle.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStart.h"
#include "TXKSegmentStrike.h"
#include "Zplg/ZplgPointsPath.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::LineStrike;
using TXK::Real;
using TXK::SegmentStrike;
using TXK::TextModelIterator;
using txktest::AddChild;

AutoPtr<TXK::VirtualSequenceGenerator> Numbers() {
  return AutoPtr<TXK::VirtualSequenceGenerator>(new TXK::ArabicNumberSequenceGenerator());
}

// A bullet the fixture font has a glyph for (it has no digits).
AutoPtr<TXK::VirtualSequenceGenerator> Bullet() {
  auto* bullet = new TXK::BulletSequenceGenerator();
  bullet->bullet.Append(u'o');
  return AutoPtr<TXK::VirtualSequenceGenerator>(bullet);
}

// One level: absolute indents (units 1), the label indent and alignment.
TXK::Array<TXK::ListLevelStyle> Level(Real labelIndent, std::int32_t alignment,
                                      const AutoPtr<TXK::VirtualSequenceGenerator>& generator = Numbers()) {
  TXK::Array<TXK::ListLevelStyle> levels;
  levels.Append(TXK::ListLevelStyle(1, 0, labelIndent, alignment, ConstAutoResource<TXK::VirtualFont>(), generator));
  return levels;
}

class LineStrikeTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(txktest::OpenSansDocument(doc, sans, sansSheet, retriever));
  }
  void TearDown() override {
    roots = std::make_unique<TXK::StrikeList>();
    model = AutoPtr<TXK::TextModel>();
    sheets.clear();
    lists.clear();
    sansSheet.Clear();
    sans.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }

  ConstAutoResource<TXK::ListStyle> AddList(const char* name, const TXK::Array<TXK::ListLevelStyle>& levels) {
    lists.push_back(doc->Resources().ListStyleSet().Add(
        AutoPtr<TXK::ListStyle>(new TXK::ListStyle(doc->undo, TXK::UTF16FromBytes(name), levels)), false));
    return lists.back();
  }
  // A list paragraph sheet: list style (or none), tier, skip, offset.
  TXK::ParagraphSheet::Handle Listed(const ConstAutoResource<TXK::ListStyle>& list, std::int32_t tier, bool skip,
                                     std::int32_t offset) {
    const std::string name = "P" + std::to_string(sheets.size());
    sheets.push_back(doc->AddParagraph(name.c_str(), [&](TXK::ParagraphSheet::Features& f) {
      if (list.IsSet()) f.ListStyle.Set(list);
      f.ListTier.Set(tier);
      f.ListSkip.Set(skip);
      f.ListOffset.Set(offset);
    }));
    return sheets.back();
  }
  // Paragraphs of "x\r" each, one per sheet.
  void MakeParagraphs(const std::vector<TXK::ParagraphSheet::Handle>& perParagraph) {
    std::u16string text;
    for (std::size_t i = 0; i < perParagraph.size(); ++i) text += u"x\r";
    MakeModel(text);
    for (std::size_t i = 0; i < perParagraph.size(); ++i)
      txktest::SetParagraph(*model, static_cast<int>(2 * i), static_cast<int>(2 * i + 1), perParagraph[i]);
  }
  void MakeModel(const std::u16string& text) {
    model = doc->Model(text);
    txktest::SetStyle(*model, 0, model->GetLength(), sansSheet);
  }
  TextModelIterator At(std::int32_t position) const { return TextModelIterator(model.Get(), position); }

  // A composed segment over [start, end) from x0 to x1 at the baseline,
  // one horizontal box, ascent 9 and descent 3.
  TXK::ComposedSegment Segment(std::int32_t start, std::int32_t end, Real x0, Real x1, Real baseline,
                               std::int32_t lastKind = 0) {
    TXK::ComposedSegment s;
    auto* box = new composertest::WordBox(start, end, x1 - x0);
    box->layoutFlag = true;
    box->boxKind = lastKind;
    s.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(box)));
    s.startValues[0] = TXK::ToFixed(x0);
    s.startValues[1] = TXK::ToFixed(x1);
    s.metrics.m[9] = 9;
    s.metrics.m[10] = 3;
    s.baseline = baseline;
    return s;
  }

  // A frame, row and cell strike 200 wide; the answer is the cell.
  TXK::RowColStrike* Cell(Real left = 0, Real top = 0) {
    txktest::FrameSettings settings;
    settings.path = txktest::RectanglePath(left, top, left + 200, top + 100);
    frame = txktest::MakeFrame(settings);
    auto* strike = new TXK::FrameStrike({}, frame);
    roots->Append(AutoPtr<TXK::VirtualStrike>(strike));
    const TXK::Rectangle<Real> bounds{0, 100, 0, 200};
    auto* row = AddChild(*strike, new TXK::RowColStrike({}, {}, bounds, 2, 0));
    return AddChild(*row, new TXK::RowColStrike({}, {}, bounds, 2, 0));
  }
  void Attach() {
    for (auto* node = roots->First(); node != roots->Sentinel(); node = node->next)
      TXK::StrikeList::Value(node)->SetCursors({}, TXK::StrikeCursor{roots.get(), node, 0});
  }
  // A line made and built in the cell from segments over the model.
  LineStrike* BuildLine(TXK::RowColStrike& cell, const TXK::Array<TXK::ComposedSegment>& segments,
                        std::int32_t lineStart) {
    Attach();
    TXK::StrikeCursor cellCursor;
    // The cell's own place: its parent's list and node.
    TXK::VirtualStrike* row = const_cast<TXK::VirtualStrike*>(cell.Parent());
    for (auto* node = row->Children().First(); node != row->Children().Sentinel(); node = node->next)
      if (TXK::StrikeList::Value(node).Get() == &cell) cellCursor = TXK::StrikeCursor{&row->Children(), node, 0};
    auto* line = new LineStrike(cellCursor, 1, segments[0]);
    cell.Children().Append(AutoPtr<TXK::VirtualStrike>(line));
    Attach();
    TXK::LineBuildContext context;
    context.ownCursor = TXK::StrikeCursor{&cell.Children(), cell.Children().Last(), 0};
    line->Build(context, At(lineStart), segments, 0, segments.Length());
    Attach();
    return line;
  }
  // One numbered paragraph over the text (its last character the paragraph
  // end), built as one line of one segment from 10 to 150 at baseline 20.
  LineStrike* BuildNumberedLine(const std::u16string& text) {
    const ConstAutoResource<TXK::ListStyle> list = AddList("Numbers", Level(4, 0));
    MakeModel(text);
    const auto n = static_cast<std::int32_t>(text.size());
    txktest::SetParagraph(*model, 0, n - 1, Listed(list, 0, false, 0));
    TXK::Array<TXK::ComposedSegment> segments;
    segments.Append(Segment(0, n, 10, 150, 20));
    return BuildLine(*Cell(), segments, 0);
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  ConstAutoResource<TXK::VirtualFont> sans;
  TXK::StyleSheet::Handle sansSheet;
  std::vector<TXK::ParagraphSheet::Handle> sheets;
  std::vector<ConstAutoResource<TXK::ListStyle>> lists;
  ConstAutoResource<TXK::TextFrame> frame;
  AutoPtr<TXK::TextModel> model;
  std::unique_ptr<TXK::StrikeList> roots = std::make_unique<TXK::StrikeList>();
};

// Items of one list are numbered from the offsets of the items of their
// tier before them; a lower tier restarts, another list stops, a skipped
// item does not count.
TEST_F(LineStrikeTest, ListItemNumbersFromTheItemsBefore) {
  const ConstAutoResource<TXK::ListStyle> list = AddList("Numbers", Level(0, 0));
  const ConstAutoResource<TXK::ListStyle> other = AddList("Other", Level(0, 0));
  const std::vector<TXK::ParagraphSheet::Handle> paragraphs = {
      Listed(list, 1, false, 0),   // 1
      Listed(list, 1, false, 0),   // 2
      Listed(list, 1, false, 2),   // 5
      Listed(list, 0, false, 0),   // tier 0: 1
      Listed(list, 1, false, 0),   // restarted: 1
      Listed(other, 1, false, 0),  // another list: 1
      Listed(list, 1, false, 0),   // stopped there: 1
      Listed(list, 1, true, 7),    // skipped: not counted
      Listed(list, 1, false, 0),   // 2
  };
  MakeParagraphs(paragraphs);
  const std::int32_t expected[] = {1, 2, 5, 1, 1, 1, 1, 0, 2};
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (paragraphs[i].Get()->GetListSkip()) continue;
    const TXK::ListStyle* style = paragraphs[i].Get()->GetListStyle().Get();
    EXPECT_EQ(LineStrike::ListItemNumber(At(static_cast<int>(2 * i)), style, paragraphs[i].Get()->GetListTier()),
              expected[i])
        << "paragraph " << i;
  }
}

// Stored offsets that sum past 2^31 give the largest 32-bit number, and its
// label, instead of an overflowed sum.
TEST_F(LineStrikeTest, OffsetsPastTheThirtyTwoBitRangeSaturate) {
  const ConstAutoResource<TXK::ListStyle> list = AddList("Numbers", Level(0, 0));
  const TXK::ParagraphSheet::Handle big = Listed(list, 0, false, INT_MAX - 10);
  const TXK::ParagraphSheet::Handle low = Listed(list, 0, false, INT_MIN);
  struct Case {
    std::vector<TXK::ParagraphSheet::Handle> paragraphs;
    std::int32_t number;
  };
  const Case cases[] = {
      {{big, big}, INT_MAX},
      {{big, big, big}, INT_MAX},
      {{low, low}, INT_MIN},
  };
  for (const Case& c : cases) {
    MakeParagraphs(c.paragraphs);
    const std::int32_t last = static_cast<std::int32_t>(2 * (c.paragraphs.size() - 1));
    EXPECT_EQ(LineStrike::ListItemNumber(At(last), list.Get(), 0), c.number);
  }
  MakeParagraphs({big, big});
  TXK::GlyphRunBuffer buffer;
  LineStrike::BuildListLabelGlyphs(At(2), buffer, TXK::ShadowStyles(0));
  EXPECT_EQ(buffer.GlyphCount(), 10);  // "2147483647"
}

// A label 10 wide at reference 100 with offset 5: placed by its alignment
// and the paragraph direction.
TEST_F(LineStrikeTest, LabelPositionByAlignmentAndDirection) {
  struct Case {
    std::int32_t alignment;
    std::int32_t direction;
    Real x;
  };
  const Case cases[] = {{1, 0, 100}, {2, 0, 95}, {0, 0, 105}, {0, 1, 85}, {1, 1, 90}, {2, 1, 95}};
  for (const Case& c : cases) {
    const ConstAutoResource<TXK::ListStyle> list =
        AddList(("L" + std::to_string(c.alignment)).c_str(), Level(5, c.alignment));
    MakeParagraphs({Listed(list, 0, false, 0)});
    EXPECT_FLOAT_EQ(LineStrike::ListLabelPosition(At(0), 10, 100, c.direction), c.x)
        << "alignment " << c.alignment << " direction " << c.direction;
  }
}

// The first line of a list paragraph starts with its label; a skipped
// item's first line and any second line have none.
TEST_F(LineStrikeTest, LabelsOnlyOnFirstLinesOfCountedItems) {
  const ConstAutoResource<TXK::ListStyle> list = AddList("Bullets", Level(4, 0, Bullet()));
  MakeModel(u"one two\rskip\r");
  txktest::SetParagraph(*model, 0, 7, Listed(list, 0, false, 0));
  txktest::SetParagraph(*model, 8, 12, Listed(list, 0, true, 0));
  struct Case {
    std::int32_t start, end;
    bool label;
  };
  const Case cases[] = {{0, 4, true}, {4, 8, false}, {8, 13, false}};
  TXK::RowColStrike* cell = Cell();
  for (const Case& c : cases) {
    TXK::Array<TXK::ComposedSegment> segments;
    segments.Append(Segment(c.start, c.end, 10, 150, 20));
    LineStrike* line = BuildLine(*cell, segments, c.start);
    ASSERT_EQ(line->ChildCount(), c.label ? 2 : 1) << c.start;
    const TXK::VirtualStrike* first = TXK::StrikeList::Value(line->Children().First()).Get();
    EXPECT_EQ(dynamic_cast<const TXK::ListLabelStrike*>(first) != nullptr, c.label) << c.start;
    if (c.label) {
      // The bullet's glyph placed at the reference x plus the label offset.
      ASSERT_EQ(first->ChildCount(), 1);
      const auto* glyphs =
          dynamic_cast<const TXK::GlyphStrike*>(TXK::StrikeList::Value(first->ConstChildren().First()).Get());
      ASSERT_NE(glyphs, nullptr);
      ASSERT_EQ(glyphs->GlyphCount(), 1);
      std::int32_t o = 0;
      ASSERT_TRUE(sans.Get()->GetGlyphForCharacter(o, u'o', 0, 0));
      EXPECT_EQ(glyphs->Glyphs()[0], o);
      EXPECT_FLOAT_EQ(glyphs->Transform().origin.x, 14);
    }
    const TXK::VirtualStrike* segment = TXK::StrikeList::Value(line->Children().Last()).Get();
    ASSERT_NE(dynamic_cast<const SegmentStrike*>(segment), nullptr);
    EXPECT_FLOAT_EQ(segment->Transform().origin.x, 10);
    EXPECT_GT(segment->ChildCount(), 0);
    // With a label the segment takes the line's height.
    EXPECT_FLOAT_EQ(segment->Bounds().top, c.label ? -9.0f : 0.0f);
  }
}

// Two composed segments become two segment strikes in order, placed at
// their start x, over the line's members from the first segment.
TEST_F(LineStrikeTest, OneSegmentStrikePerComposedSegment) {
  MakeModel(u"left right\r");
  TXK::Array<TXK::ComposedSegment> segments;
  segments.Append(Segment(0, 5, 0, 60, 30));
  segments.Append(Segment(5, 11, 120, 200, 30, 2));
  LineStrike* line = BuildLine(*Cell(), segments, 0);
  EXPECT_FLOAT_EQ(line->Baseline(), 30);
  EXPECT_FLOAT_EQ(line->Transform().origin.y, 30);
  EXPECT_TRUE(line->LastBoxKind2());
  EXPECT_FALSE(line->LastBoxKind1());
  ASSERT_EQ(line->ChildCount(), 2);
  const TXK::VirtualStrike* a = TXK::StrikeList::Value(line->Children().First()).Get();
  const TXK::VirtualStrike* b = TXK::StrikeList::Value(line->Children().First()->next).Get();
  EXPECT_FLOAT_EQ(a->Transform().origin.x, 0);
  EXPECT_FLOAT_EQ(b->Transform().origin.x, 120);
  EXPECT_EQ(line->CharacterCount(), 11);
  // The glyphs' selection boxes reach at least the line's own extents.
  EXPECT_LE(line->SelectionAscent(), -9);
  EXPECT_GE(line->SelectionDescent(), 3);
}

// Baselines cover the visible characters: the paragraph's end mark and
// white characters at either end are left out; a line of white characters
// has none.
TEST_F(LineStrikeTest, BaselinesOfTheVisibleCharacters) {
  MakeModel(u" ab \tcd\r \t \r");
  struct Case {
    std::int32_t start, end;
    std::size_t ranges;
    std::int32_t from, to;  // characters the baselines run over
  };
  const Case cases[] = {{0, 8, 1, 1, 7}, {0, 3, 1, 1, 3}, {8, 12, 0, 0, 0}};
  for (const Case& c : cases) {
    roots = std::make_unique<TXK::StrikeList>();
    TXK::Array<TXK::ComposedSegment> segments;
    segments.Append(Segment(c.start, c.end, 0, 150, 20));
    LineStrike* line = BuildLine(*Cell(), segments, c.start);
    TXK::BaselineRanges ranges;
    TXK::AlwaysMatcher always;
    line->AppendBaselines(ranges, always, At(c.start));
    ASSERT_EQ(static_cast<std::size_t>(ranges.Length()), c.ranges) << c.start << " " << c.end;
    if (c.ranges == 0) continue;
    // The range runs from the first visible character's leading edge to
    // the last one's trailing edge.
    TXK::SelectionBoxes first, last;
    TextModelIterator at = At(c.start);
    line->AppendBoxes(first, TXK::CharacterRange{c.from - c.start, c.from - c.start + 1, 0}, at);
    at = At(c.start);
    line->AppendBoxes(last, TXK::CharacterRange{c.to - c.start - 1, c.to - c.start, 0}, at);
    ASSERT_EQ(first.Length(), 1);
    ASSERT_EQ(last.Length(), 1);
    const Real x0 = first[0].matrix.TransformPoint(TXK::Point<Real>{first[0].startX, 0}).x;
    const Real x1 = last[0].matrix.TransformPoint(TXK::Point<Real>{last[0].endX, 0}).x;
    EXPECT_LT(x0, x1);
    EXPECT_NEAR(ranges[0].minimum.x, x0, 0.01) << c.start;
    EXPECT_NEAR(ranges[0].maximum.x, x1, 0.01) << c.start;
    EXPECT_NEAR(ranges[0].minimum.y, 20, 0.01);
    EXPECT_TRUE(ranges[0].closed);
  }
}

// Boxes are stretched to the line's selection height, measured from the
// line; a box with its skip flag is left alone.
TEST_F(LineStrikeTest, BoxesStretchToTheLineUnlessSkipped) {
  MakeModel(u"ab\r");
  TXK::Array<TXK::ComposedSegment> segments;
  segments.Append(Segment(0, 3, 0, 150, 20));
  LineStrike* line = BuildLine(*Cell(), segments, 0);
  TXK::SelectionBox box;
  box.top = -1;
  box.bottom = 1;
  box.matrix = line->LocalToRootMatrix();
  line->StretchBox(box);
  EXPECT_FLOAT_EQ(box.top, line->SelectionAscent());
  EXPECT_FLOAT_EQ(box.bottom, line->SelectionDescent());
  TXK::SelectionBox skipped;
  skipped.top = -1;
  skipped.bottom = 1;
  skipped.skip = true;
  line->StretchBox(skipped);
  EXPECT_FLOAT_EQ(skipped.top, -1);
  EXPECT_FLOAT_EQ(skipped.bottom, 1);
}

// The boxes the line answers are stretched to its selection height also
// when the frame sits away from the root's origin.
TEST_F(LineStrikeTest, AnsweredBoxesReachTheLineHeight) {
  MakeModel(u"ab\r");
  for (const Real offset : {0.0f, 40.0f}) {
    roots = std::make_unique<TXK::StrikeList>();
    TXK::Array<TXK::ComposedSegment> segments;
    segments.Append(Segment(0, 3, 0, 150, 20));
    LineStrike* line = BuildLine(*Cell(offset, offset), segments, 0);
    TXK::SelectionBoxes boxes;
    TextModelIterator at = At(0);
    line->AppendBoxes(boxes, TXK::CharacterRange{0, 2, 0}, at);
    TXK::SelectionBox caret;
    at = At(0);
    ASSERT_TRUE(line->BoxAt(caret, TXK::CharacterPosition{1, 1}, at));
    boxes.Append(caret);
    ASSERT_GT(boxes.Length(), 1);
    const TXK::Matrix toLine = line->RootToLocalMatrix();
    for (std::int32_t i = 0; i < boxes.Length(); ++i) {
      const Real top = toLine.TransformPoint(boxes[i].matrix.TransformPoint(TXK::Point<Real>{0, boxes[i].top})).y;
      const Real bottom = toLine.TransformPoint(boxes[i].matrix.TransformPoint(TXK::Point<Real>{0, boxes[i].bottom})).y;
      EXPECT_LE(top, line->SelectionAscent() + 0.01f) << offset << " box " << i;
      EXPECT_GE(bottom, line->SelectionDescent() - 0.01f) << offset << " box " << i;
      // The selection box of the characters is the line's height exactly.
      if (i == 0) {
        EXPECT_NEAR(top, line->SelectionAscent(), 0.01) << offset;
        EXPECT_NEAR(bottom, line->SelectionDescent(), 0.01) << offset;
      }
    }
  }
}

// A start query of a labelled line goes to its label, the line's first
// child; without a label it goes to the segment.
TEST_F(LineStrikeTest, StartQueriesGoToTheFirstSegment) {
  const ConstAutoResource<TXK::ListStyle> list = AddList("Bullets", Level(4, 0, Bullet()));
  MakeModel(u"ab\rcd\r");
  txktest::SetParagraph(*model, 0, 2, Listed(list, 0, false, 0));
  for (const std::int32_t start : {0, 3}) {
    roots = std::make_unique<TXK::StrikeList>();
    TXK::Array<TXK::ComposedSegment> segments;
    segments.Append(Segment(start, start + 3, 10, 150, 20));
    LineStrike* line = BuildLine(*Cell(), segments, start);
    TextModelIterator at = At(start);
    const TXK::CharacterLocation located =
        line->LocateCharacter(TXK::CharacterPosition{0, 1}, at, TXK::ForestIterator(), true);
    ASSERT_TRUE(located.glyph.Current() != nullptr);
    const TXK::VirtualStrike* glyph = located.glyph.Current()->Get();
    const TXK::VirtualStrike* first = TXK::StrikeList::Value(line->Children().First()).Get();
    EXPECT_EQ(dynamic_cast<const TXK::ListLabelStrike*>(first) != nullptr, start == 0);
    EXPECT_EQ(glyph, TXK::StrikeList::Value(first->ConstChildren().First()).Get()) << start;
  }
}

using striketest::GlyphOrigins;

// A move to a new baseline moves every glyph strike by the change of the
// line's root translation.
TEST_F(LineStrikeTest, MoveToBaselineShiftsEveryGlyph) {
  LineStrike* line = BuildNumberedLine(u"ab cd\r");
  const std::vector<TXK::Point<Real>> before = GlyphOrigins(*line);
  ASSERT_GE(before.size(), 6u);  // the label's glyph and the line's
  const TXK::Point<Real> oldRoot = line->LocalToRootMatrix().TransformPoint(TXK::Point<Real>{0, 0});
  line->MoveToBaseline(32.5f, oldRoot.x, oldRoot.y, At(0));
  EXPECT_FLOAT_EQ(line->Baseline(), 32.5f);
  EXPECT_FLOAT_EQ(line->Transform().origin.y, 32.5f);
  const std::vector<TXK::Point<Real>> after = GlyphOrigins(*line);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_NEAR(after[i].x, before[i].x, 0.001) << i;
    EXPECT_NEAR(after[i].y, before[i].y + 12.5f, 0.001) << i;
  }
}

// A composition state that allows the direct fill (or not) and counts the
// fills it is asked for.
struct CountingState : TXK::MLineCompositionState {
  explicit CountingState(bool allows) : allows(allows) {}
  bool AllowsDirectFill() const override { return allows; }
  void FillSegment(SegmentStrike&, TXK::GlyphRunBuffer&, const TextModelIterator&, bool, TXK::Real&) override {
    ++fills;
  }
  bool allows;
  int fills = 0;
};

// The direct fill runs only for a line of one segment in a paragraph
// without a moji-kumi table, when the composition state allows it; every
// other segment is filled by the generator.
TEST_F(LineStrikeTest, DirectFillOnlyForOneSegmentLines) {
  MakeModel(u"left right\r");
  struct Case {
    bool allows;
    std::int32_t segments;
    int fills;
  };
  const Case cases[] = {{true, 1, 1}, {false, 1, 0}, {true, 2, 0}};
  for (const Case& c : cases) {
    roots = std::make_unique<TXK::StrikeList>();
    TXK::Array<TXK::ComposedSegment> segments;
    if (c.segments == 1) {
      segments.Append(Segment(0, 11, 0, 200, 20));
    } else {
      segments.Append(Segment(0, 5, 0, 60, 20));
      segments.Append(Segment(5, 11, 120, 200, 20));
    }
    TXK::RowColStrike* cell = Cell();
    Attach();
    auto* line = new LineStrike({}, 1, segments[0]);
    cell->Children().Append(AutoPtr<TXK::VirtualStrike>(line));
    Attach();
    CountingState state(c.allows);
    TXK::LineBuildContext context;
    context.ownCursor = TXK::StrikeCursor{&cell->Children(), cell->Children().Last(), 0};
    context.compositionState = &state;
    line->Build(context, At(0), segments, 0, segments.Length());
    EXPECT_EQ(state.fills, c.fills) << c.allows << " " << c.segments;
    ASSERT_EQ(line->ChildCount(), c.segments);
    // A segment the generator filled holds glyph strikes.
    const TXK::VirtualStrike* first = TXK::StrikeList::Value(line->Children().First()).Get();
    EXPECT_EQ(first->ChildCount() > 0, c.fills == 0);
  }
}

// A world-ready paragraph (composer engine 1) fills its segment through the
// world-ready generator.
TEST_F(LineStrikeTest, WorldReadyParagraphsFillThroughTheirGenerator) {
  MakeModel(u"left right\r");
  txktest::SetParagraph(*model, 0, 10, doc->AddParagraph("WorldReady", [](TXK::ParagraphSheet::Features& f) {
    f.ComposerEngine.Set(1);
  }));
  TXK::Array<TXK::ComposedSegment> segments;
  segments.Append(Segment(0, 11, 0, 200, 20));
  LineStrike* line = BuildLine(*Cell(), segments, 0);
  ASSERT_EQ(line->ChildCount(), 1);
  EXPECT_GT(GlyphOrigins(*line).size(), 0u);
  EXPECT_EQ(line->CharacterCount(), 11);
}

struct BracketRecorder : TXK::VirtualStrikeOutlinePlayer {
  void VisitGlyph(TXK::VirtualStrike&, std::int32_t v) override { log += "g" + std::to_string(v) + " "; }
  void VisitSegment(TXK::VirtualStrike&, std::int32_t p) override { log += "s" + std::to_string(p) + " "; }
  void VisitLine(TXK::VirtualStrike&, std::int32_t p) override { log += "l" + std::to_string(p) + " "; }
  void VisitFrame(TXK::VirtualStrike&, std::int32_t p) override { log += "f" + std::to_string(p) + " "; }
  void VisitRowColumn(TXK::VirtualStrike&, std::int32_t p) override { log += "r" + std::to_string(p) + " "; }
  void VisitGroup(TXK::VirtualStrike&, std::int32_t p) override { log += "o" + std::to_string(p) + " "; }
  std::string log;
};

// A built line visits its label and its segment between its own brackets,
// inside the cell, row and frame brackets.
TEST_F(LineStrikeTest, ABuiltTreeVisitsInBracketOrder) {
  BuildNumberedLine(u"ab\r");
  BracketRecorder player;
  TXK::StrikeList::Value(roots->First())->Accept(player);
  EXPECT_EQ(player.log.substr(0, 18), "f0 r0 r0 l0 s0 g2 ");
  EXPECT_EQ(player.log.substr(player.log.size() - 15), "s1 l1 r1 r1 f1 ");
  EXPECT_NE(player.log.find("s1 s0 g2 "), std::string::npos);
}

// Outline drawing through a frame strike: the characters' outlines become
// one graphics-manager path of moves and lines, filled with the non-zero
// rule; other modes fill no such path, and a singular frame matrix draws
// nothing and answers 1.
class FrameOutlineTest : public LineStrikeTest {
protected:
  void SetUp() override {
    LineStrikeTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
  }
  void TearDown() override {
    Zplg::Stop();
    LineStrikeTest::TearDown();
  }
  TXK::FrameStrike* BuiltFrame(const TXK::Matrix& matrix) {
    MakeModel(u"ab\r");
    TXK::Array<TXK::ComposedSegment> segments;
    segments.Append(Segment(0, 3, 10, 150, 20));
    BuildLine(*Cell(), segments, 0);
    auto* strike = dynamic_cast<TXK::FrameStrike*>(TXK::StrikeList::Value(roots->First()).Get());
    const_cast<TXK::TextFrame*>(strike->GetTextFrame())->ModifyData().frameMatrix = matrix;
    return strike;
  }
};

TEST_F(FrameOutlineTest, OutlinesFillOneNonZeroPath) {
  TXK::FrameStrike* strike = BuiltFrame(TXK::Matrix());
  struct Case {
    std::int32_t mode;
    std::size_t pathFills;
  };
  for (const Case c : {Case{4, 1}, Case{0, 0}}) {
    RecordingPort port;
    TXK::GraphicsManagerPort output(port.port);
    TXK::GlyphDrawParams params;
    params.mode = c.mode;
    TXK::AlwaysMatcher always;
    TextModelIterator at = At(0);
    strike->Draw(&output, at, &params, always);
    std::vector<Zplg::testing::PortPainting> fills;
    for (const auto& p : Zplg::testing::PortPaintings(port.port))
      if (p.kind == "FillPath") fills.push_back(p);
    ASSERT_EQ(fills.size(), c.pathFills) << "mode " << c.mode;
    if (c.pathFills == 0) continue;
    EXPECT_FLOAT_EQ(fills[0].fillRule, Zplg::kNonZeroFillRule);
    const std::vector<Zplg::testing::PathElement>& path = fills[0].path;
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(path[0].op, 0);
    std::size_t moves = 0;
    float left = path[0].pts[0], right = left;
    for (const auto& e : path) {
      EXPECT_TRUE(e.op == 0 || e.op == 1) << e.op;
      moves += e.op == 0 ? 1 : 0;
      left = std::min(left, e.pts[0]);
      right = std::max(right, e.pts[0]);
    }
    EXPECT_GE(moves, 2u);  // at least one contour a letter
    // Both letters' outlines are in the one path, side by side.
    EXPECT_GT(right - left, 8.0f);
  }
}

TEST_F(FrameOutlineTest, ASingularFrameMatrixDrawsNothing) {
  TXK::FrameStrike* strike = BuiltFrame(TXK::Matrix(0, 0, 0, 0, 5, 5));
  RecordingPort port;
  TXK::GraphicsManagerPort output(port.port);
  TXK::GlyphDrawParams params;
  params.mode = 4;
  TXK::AlwaysMatcher always;
  TextModelIterator at = At(0);
  EXPECT_EQ(strike->Draw(&output, at, &params, always), 1);
  EXPECT_TRUE(Zplg::testing::PortCalls(port.port).empty());
}

// A path of points and types is refused whole when a type is neither move
// nor line, or when it does not start with a move.
TEST_F(FrameOutlineTest, PointsPathsRefuseOtherTypes) {
  RecordingPort port;
  TXK::GraphicsManagerPort output(port.port);
  TXK::Array<TXK::Point<Real>> points;
  points.Append({0, 0});
  points.Append({10, 0});
  for (const std::vector<std::uint8_t>& kinds : {std::vector<std::uint8_t>{1, 1}, std::vector<std::uint8_t>{0, 2}}) {
    TXK::Array<std::uint8_t> types;
    for (std::uint8_t k : kinds) types.Append(k);
    EXPECT_ANY_THROW(output.FillPointsPath(points, types, 2.0f));
  }
  EXPECT_TRUE(Zplg::testing::PortPaintings(port.port).empty());
}

// A whole built tree (frame, row and cell, a labelled line with its
// segment and glyph strikes, a group glyph strike at the segment's end)
// written at stream versions 2 and 3, in the tags of that version, reads
// back through the reading process into an equivalent tree.
TEST_F(LineStrikeTest, ABuiltTreeReadsBackFromVersionsTwoAndThree) {
  BuildNumberedLine(u"ab cd\r");
  TXK::BoxSelectGroupCharacterStrike original;
  original.Children().Append(TXK::StrikeList::Value(roots->First())->Clone());
  TXK::VirtualStrike* copiedLine = &original;
  for (int depth = 0; depth < 4; ++depth) copiedLine = TXK::StrikeList::Value(copiedLine->Children().First()).Get();
  TXK::VirtualStrike* copiedSegment = TXK::StrikeList::Value(copiedLine->Children().Last()).Get();
  copiedSegment->Children().Append(AutoPtr<TXK::VirtualStrike>(
      new TXK::GroupGlyphStrike({}, TXK::TransformInParent({30, 0}, 0), TXK::Rectangle<Real>{-9, 3, 0, 12})));
  for (const std::int32_t version : {2, 3}) {
    SCOPED_TRACE(version);
    const std::string text = txktest::TextWritingStream::Write(original, "Root", version);
    EXPECT_NE(text.find(version == 3 ? "/StreamTag /L " : "/StreamTag /LineStrike "), std::string::npos);
    EXPECT_EQ(text.find(version == 3 ? "/StreamTag /LineStrike " : "/StreamTag /L "), std::string::npos);
    TXK::BoxSelectGroupCharacterStrike read;
    {
      TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
      TXK::MemoryFile file(text.data(), text.size());
      process.Read(file);
    }
    EXPECT_TRUE(read.IsEquivalent(original));
    EXPECT_TRUE(original.IsEquivalent(read));
    // Frame, row, cell, line, then the label and the segment.
    const TXK::VirtualStrike* level = &read;
    for (int depth = 0; depth < 4; ++depth) {
      ASSERT_EQ(level->ChildCount(), 1) << depth;
      level = TXK::StrikeList::Value(level->ConstChildren().First()).Get();
    }
    const auto* line = dynamic_cast<const LineStrike*>(level);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->Baseline(), 20);
    ASSERT_EQ(line->ChildCount(), 2);
    EXPECT_GT(GlyphOrigins(const_cast<LineStrike&>(*line)).size(), 4u);
    const TXK::VirtualStrike* segment = TXK::StrikeList::Value(line->ConstChildren().Last()).Get();
    const TXK::VirtualStrike* group = TXK::StrikeList::Value(segment->ConstChildren().Last()).Get();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(typeid(*group), typeid(TXK::GroupGlyphStrike));
    EXPECT_FLOAT_EQ(group->Transform().origin.x, 30);
  }
}

// ---- an area-text paragraph composed and built into line strikes --------------------

using composertest::FixedWidthCell;

// The visits of a tree: brackets, and at each glyph strike its glyphs.
struct OutlineRecorder : TXK::VirtualStrikeOutlinePlayer {
  void VisitGlyph(TXK::VirtualStrike& strike, std::int32_t value) override {
    auto& glyphs = dynamic_cast<TXK::GlyphStrike&>(strike);
    log += "g" + std::to_string(value) + " ";
    for (std::int32_t i = 0; i < glyphs.GlyphCount(); ++i) ids.push_back(glyphs.Glyphs()[i]);
  }
  void VisitSegment(TXK::VirtualStrike&, std::int32_t p) override { log += "s" + std::to_string(p) + " "; }
  void VisitLine(TXK::VirtualStrike&, std::int32_t p) override { log += "l" + std::to_string(p) + " "; }
  void VisitFrame(TXK::VirtualStrike&, std::int32_t p) override { log += "f" + std::to_string(p) + " "; }
  void VisitRowColumn(TXK::VirtualStrike&, std::int32_t p) override { log += "r" + std::to_string(p) + " "; }
  void VisitGroup(TXK::VirtualStrike&, std::int32_t p) override { log += "o" + std::to_string(p) + " "; }
  std::string log;
  std::vector<std::int32_t> ids;
};

// The paragraph's normal boxes composed over a frame 160 wide and each
// composed line built into a line strike: the lines hold the characters of
// the golden list, and the outline visit meets every glyph of the
// paragraph once, in reading order, inside the segment, line, row and
// column, and frame brackets.
TEST_F(FrameOutlineTest, AnAreaTextParagraphBuildsIntoTheGoldenLines) {
  const std::u16string text =
      u"Boxes of a paragraph go on lines whose breaks the composer chooses over a frame of fixed width, "
      u"one word at a time and never between the words that must stay together.\r";
  const std::vector<std::pair<int, int>> golden = {{0, 24},   {24, 46},   {46, 67},   {67, 89},
                                                   {89, 110}, {110, 133}, {133, 153}, {153, 168}};
  MakeModel(text);
  // The paragraph shaped whole: what the boxes measure from, and the glyphs
  // the lines must give back.
  boxtest::HandSegmentRoot whole(new SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false));
  TXK::GlyphRunBuffer buffer;
  composertest::ShapeParagraph(*model, buffer);
  whole.segment->BuildFromBoxes(TXK::ComposerBoxList(), buffer, At(0));
  whole.Place(*buffer.Mapping());
  TXK::ComposerBoxList boxes{0, 8};
  ASSERT_NO_FATAL_FAILURE(composertest::BuildNormalBoxes(*model, &whole.story, boxes));
  FixedWidthCell composerCell(160, 1000);
  TXK::Array<TXK::ComposedSegment> lines{0, 8};
  ASSERT_TRUE(composertest::ComposeInCell(boxes, composerCell, lines));

  // The line placement: one line strike a composed line, 14 apart.
  TXK::RowColStrike* cell = Cell();
  std::vector<std::pair<int, int>> built;
  std::int32_t lineStart = 0;
  for (std::int32_t i = 0; i < lines.Length(); ++i) {
    lines[i].baseline = 14.0f * static_cast<Real>(i + 1);
    TXK::Array<TXK::ComposedSegment> one;
    one.Append(lines[i]);
    LineStrike* line = BuildLine(*cell, one, lineStart);
    EXPECT_FLOAT_EQ(line->Baseline(), lines[i].baseline);
    built.emplace_back(lineStart, lineStart + line->CharacterCount());
    lineStart += line->CharacterCount();
  }
  EXPECT_EQ(built, golden);

  OutlineRecorder recorder;
  TXK::StrikeList::Value(roots->First())->Accept(recorder);
  std::string expected = "f0 r0 r0 ";
  for (std::int32_t i = 0; i < lines.Length(); ++i) {
    const TXK::VirtualStrike* line = nullptr;
    std::int32_t k = 0;
    for (auto* n = cell->Children().First(); n != cell->Children().Sentinel(); n = n->next, ++k)
      if (k == i) line = TXK::StrikeList::Value(n).Get();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->ChildCount(), 1);
    expected += "l0 s0 ";
    for (std::int32_t g = 0; g < TXK::StrikeList::Value(line->ConstChildren().First())->ChildCount(); ++g)
      expected += "g2 ";
    expected += "s1 l1 ";
  }
  expected += "r1 r1 f1 ";
  EXPECT_EQ(recorder.log, expected);
  std::vector<std::int32_t> shaped;
  shaped.reserve(size_t(buffer.GlyphCount()));
  for (std::int32_t i = 0; i < buffer.GlyphCount(); ++i) shaped.push_back(buffer.Glyphs()[i]);
  EXPECT_EQ(recorder.ids, shaped);
}

// A one-line paragraph whose composition state allows the direct fill: the
// line filled from the state through its cached boxes equals the line
// filled from the composed boxes.
TEST_F(FrameOutlineTest, TheDirectFillGivesTheGeneralFillsLine) {
  MakeModel(u"ao fa io\r");
  TXK::TextModelRange whole;
  model->MakeRange(whole, 0, model->GetLength());
  TXK::ParagraphCompositionState state;
  state.Update(whole, nullptr, nullptr, nullptr, 0, 0, false, true, true, false, 0);
  ASSERT_TRUE(state.AllowsDirectFill());
  TXK::ComposerBoxList boxes{0, 8};
  state.CopyBoxesTo(boxes);
  ASSERT_GT(boxes.Length(), 1);
  FixedWidthCell composerCell(400, 1000);
  TXK::Array<TXK::ComposedSegment> lines{0, 8};
  ASSERT_TRUE(composertest::ComposeInCell(boxes, composerCell, lines));
  ASSERT_EQ(lines.Length(), 1);
  lines[0].baseline = 14;

  std::vector<std::vector<TXK::Point<Real>>> filled;
  for (const bool direct : {true, false}) {
    roots = std::make_unique<TXK::StrikeList>();
    TXK::RowColStrike* cell = Cell();
    Attach();
    auto* line = new LineStrike({}, 1, lines[0]);
    cell->Children().Append(AutoPtr<TXK::VirtualStrike>(line));
    Attach();
    TXK::ParagraphCompositionFill fill(state);
    TXK::LineBuildContext context;
    context.ownCursor = TXK::StrikeCursor{&cell->Children(), cell->Children().Last(), 0};
    context.compositionState = direct ? &fill : nullptr;
    line->Build(context, At(0), lines, 0, 1);
    Attach();
    EXPECT_EQ(line->CharacterCount(), model->GetLength()) << direct;
    filled.push_back(GlyphOrigins(*line));
  }
  ASSERT_GT(filled[0].size(), 4u);
  ASSERT_EQ(filled[0].size(), filled[1].size());
  for (std::size_t i = 0; i < filled[0].size(); ++i) {
    EXPECT_NEAR(filled[0][i].x, filled[1][i].x, 0.01) << i;
    EXPECT_NEAR(filled[0][i].y, filled[1][i].y, 0.01) << i;
  }
}

}  // namespace
