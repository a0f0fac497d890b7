// The boxes, the box cache, the composer and the segment build as one
// engine: a vertical Japanese paragraph with a tate-chu-yoko run and a
// warichu run is cut by the box cache, composed by the composer, and its
// line built into segment strikes with justification.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ComposeLinesKit.h"
#include "ComposerTestBoxes.h"
#include "ParagraphBoxKit.h"
#include "StrikeOriginsKit.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"

#include "TXKBoxCache.h"
#include "TXKComposer.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKLineAdjustments.h"
#include "TXKLineStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKTCYBox.h"
#include "TXKWariChuBox.h"

namespace {

using TXK::AutoPtr;
using TXK::ParagraphBox;
using TXK::Real;
using TXK::TextModelIterator;
using striketest::GlyphOrigins;
using Settings = TXK::StyleSheet::Features;

constexpr Real kSize = 12;
constexpr Real kCellWidth = 400;

// Ideographs and kana, a tate-chu-yoko group of two kana, kana, the
// warichu note, kana and the paragraph mark.
const std::u16string kText = u"\u65E5\u3042\u30A2\u3042\u30A2\u65E5\u3042\u30A2\u3042\u30A2\u65E5\u3042\u30A2\u65E5\r";
constexpr std::int32_t kGroupStart = 2, kGroupEnd = 4;
constexpr std::int32_t kNoteStart = 6, kNoteEnd = 11;

class EngineSeamsTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    doc.reset(new txktest::ModelDocument(false, AutoPtr<TXK::MYWFontDictRetriever>(retriever)));
    mincho = doc->Resources().FindOrAddFont(txktest::FindDict("FixtureMincho-Regular"), TXK::Array<Real>());
    sans = doc->Resources().FindOrAddFont(txktest::FindDict("FixtureSans-Regular"), TXK::Array<Real>());
    ASSERT_TRUE(mincho.IsSet());
    ASSERT_TRUE(sans.IsSet());
    const std::int32_t n = static_cast<std::int32_t>(kText.size());
    model = doc->Model(kText);
    txktest::SetStyle(*model, 0, n, doc->AddStyle("Text", [&](Settings& f) {
      f.Font.Set(mincho);
      f.FontSize.Set(kSize);
    }));
    txktest::SetStyle(*model, kGroupStart, kGroupEnd, doc->AddStyle("Group", [&](Settings& f) {
      f.Font.Set(mincho);
      f.FontSize.Set(kSize);
      f.BaselineDirection.Set(3);
    }));
    txktest::SetStyle(*model, kNoteStart, kNoteEnd, doc->AddStyle("Note", [&](Settings& f) {
      f.Font.Set(mincho);
      f.FontSize.Set(kSize);
      f.EnableWariChu.Set(true);
      f.WariChuLineCount.Set(2);
    }));
    // Every line justified: the note (justification 7) follows, so both its
    // sub-lines are justified too.
    txktest::SetParagraph(*model, 0, n, doc->AddParagraph("Justified", [&](TXK::ParagraphSheet::Features& f) {
      f.Justification.Set(6);
    }));
  }
  void TearDown() override {
    root.reset();
    cache.reset();
    model = AutoPtr<TXK::TextModel>();
    mincho.Clear();
    sans.Clear();
    doc.reset();
    Zplg::Stop();
    FontObjectTest::TearDown();
  }

  TXK::TextModelRange Range(std::int32_t from, std::int32_t to) {
    TXK::TextModelRange range;
    model->MakeRange(range, from, to);
    return range;
  }
  // [from, to) of the model shaped as one vertical line.
  std::unique_ptr<TXK::GlyphRunBuffer> Shape(std::int32_t from, std::int32_t to,
                                             const TXK::ComposerLineAdjustments& adjustments,
                                             const TXK::Array<std::int32_t>& subLineStarts) {
    std::unique_ptr<TXK::GlyphRunBuffer> buffer(new TXK::GlyphRunBuffer());
    TXK::Array<TXK::TabAssignment> tabs;
    TXK::GenerateGlyphs(false, *buffer, Range(from, to), adjustments, subLineStarts, tabs, 0, {}, {}, 0, false);
    // Every style run a glyph strike of its own: the runs have fonts of
    // their own.
    boxtest::EndStrikeAtEveryRun(*buffer);
    return buffer;
  }
  // The paragraph shaped and struck as one line, the strike its boxes
  // measure through, and the paragraph's boxes cut by the box cache.
  void CutParagraph() {
    const std::int32_t n = model->GetLength();
    paragraphBuffer = Shape(0, n, TXK::ComposerLineAdjustments(), TXK::Array<std::int32_t>());
    // Turned as a vertical line is: its carets run along y.
    root.reset(
        new boxtest::HandSegmentRoot(new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 90), 0, 0, false)));
    root->segment->BuildFromBoxes(TXK::ComposerBoxList(), *paragraphBuffer, TextModelIterator(model.Get(), 0));
    root->Place(*paragraphBuffer->Mapping());
    cache.reset(new TXK::BoxCache());
    cache->Update(Range(0, n), nullptr, &root->story, paragraphBuffer.get(), 0, n, true, false, true, false, 0);
  }
  // The composer's lines over the cached boxes in a cell of kCellWidth.
  TXK::Array<TXK::ComposedSegment> Compose() {
    TXK::ComposerBoxList list{0, 8};
    cache->CopyBoxesTo(list);
    composertest::RectCell cell(kCellWidth, 1000);
    TXK::Array<TXK::ComposedSegment> lines{0, 8};
    EXPECT_TRUE(composertest::ComposeInCell(list, cell, lines));
    return lines;
  }
  // The cached boxes that a composed line holds, in its order.
  TXK::Array<AutoPtr<ParagraphBox>> BoxesOf(const TXK::ComposedSegment& line) {
    TXK::Array<AutoPtr<ParagraphBox>> cached{0, 8}, boxes{0, 8};
    cache->CopyBoxesTo(cached);
    for (std::int32_t j = 0; j < line.Length(); ++j)
      for (std::int32_t i = 0; i < cached.Length(); ++i)
        if (cached[i].Get() == line[j].Get()) boxes.Append(cached[i]);
    return boxes;
  }

  // A segment built over the line's boxes from a freshly shaped buffer (the
  // build writes its shares into the buffer).
  struct Built {
    std::unique_ptr<TXK::GlyphRunBuffer> buffer;
    TXK::StrikeList roots;
    TXK::SegmentStrike* segment = nullptr;
    Real remaining = 0;
  };
  std::unique_ptr<Built> Build(const TXK::Array<AutoPtr<ParagraphBox>>& boxes, bool justify, Real remaining,
                               const TXK::ComposerLineAdjustments& adjustments) {
    std::unique_ptr<Built> built(new Built());
    TXK::Array<std::int32_t> subLineStarts;
    for (std::int32_t i = 0; i < boxes.Length(); ++i) boxes[i]->AppendSegmentStarts(subLineStarts);
    const std::int32_t from = boxes[0]->start;
    built->buffer = Shape(from, boxes[boxes.Length() - 1]->end, adjustments, subLineStarts);
    built->segment = new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, from, false);
    built->roots.Append(AutoPtr<TXK::VirtualStrike>(built->segment));
    built->remaining = remaining;
    built->segment->BuildFromBoxes(*built->buffer, boxes, TextModelIterator(model.Get(), from), justify,
                                   built->remaining, false, &adjustments);
    built->segment->SetCursors({}, TXK::StrikeCursor{&built->roots, built->roots.First(), 0});
    return built;
  }

  // The segment's children: G one or more glyph strikes, T a group of kind 1 turned by
  // -90 (the tate-chu-yoko group), W a group of kind 2 (the warichu) with
  // its sub-line groups of kind 1 in brackets.
  static std::string Kinds(TXK::SegmentStrike& segment) {
    std::string out;
    for (auto* n = segment.Children().First(); n != segment.Children().Sentinel(); n = n->next) {
      TXK::VirtualStrike* child = TXK::StrikeList::Value(n).Get();
      if (dynamic_cast<TXK::GlyphStrike*>(child)) {
        if (out.empty() || out.back() != 'G') out += 'G';
      } else if (auto* group = dynamic_cast<TXK::GroupGlyphStrike*>(child)) {
        if (group->Procession() == 1 && group->Transform().rotation == -90) {
          out += 'T';
        } else if (group->Procession() == 2) {
          out += "W[";
          for (auto* s = group->Children().First(); s != group->Children().Sentinel(); s = s->next) {
            auto* subLine = dynamic_cast<TXK::GroupGlyphStrike*>(TXK::StrikeList::Value(s).Get());
            out += subLine && subLine->Procession() == 1 ? "1" : "?";
          }
          out += "]";
        } else {
          out += '?';
        }
      } else {
        out += '?';
      }
    }
    return out;
  }
  // Where the segment's last child ends along the line.
  static Real LineEnd(TXK::SegmentStrike& segment) {
    if (segment.Children().First() == segment.Children().Sentinel()) return 0;
    return TXK::StrikeList::Value(segment.Children().Last())->BoundsInParent().right;
  }
  static TXK::VirtualStrike* WariChuGroup(TXK::SegmentStrike& segment) {
    for (auto* n = segment.Children().First(); n != segment.Children().Sentinel(); n = n->next)
      if (auto* group = dynamic_cast<TXK::GroupGlyphStrike*>(TXK::StrikeList::Value(n).Get()))
        if (group->Procession() == 2) return group;
    return nullptr;
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> mincho, sans;
  AutoPtr<TXK::TextModel> model;
  std::unique_ptr<TXK::GlyphRunBuffer> paragraphBuffer;
  std::unique_ptr<boxtest::HandSegmentRoot> root;
  std::unique_ptr<TXK::BoxCache> cache;
};

// The box cache cuts the real boxes: the group a tate-chu-yoko box, the
// note a warichu box with glyphs of its own, over which it composes two
// sub-lines.
TEST_F(EngineSeamsTest, TheBoxCacheCutsTheGroupAndTheNoteIntoTheirBoxes) {
  CutParagraph();
  const TXK::BoxCache::BoxArray& boxes = cache->Boxes();
  ASSERT_GT(boxes.Length(), 2);
  EXPECT_EQ(boxes[0]->start, 0);
  EXPECT_EQ(boxes[boxes.Length() - 1]->end, model->GetLength());
  const TXK::TCYBox* group = nullptr;
  TXK::WariChuParagraphBox* note = nullptr;
  for (std::int32_t i = 0; i < boxes.Length(); ++i) {
    if (i > 0) {
      EXPECT_EQ(boxes[i]->start, boxes[i - 1]->end) << "box " << i;
    }
    if (auto* tcy = dynamic_cast<const TXK::TCYBox*>(boxes[i].Get())) group = tcy;
    if (auto* wariChu = dynamic_cast<const TXK::WariChuParagraphBox*>(boxes[i].Get()))
      note = const_cast<TXK::WariChuParagraphBox*>(wariChu);
  }
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->start, kGroupStart);
  EXPECT_EQ(group->end, kGroupEnd);
  EXPECT_TRUE(group->IsCrossOrientation());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->start, kNoteStart);
  EXPECT_EQ(note->end, kNoteEnd);
  EXPECT_TRUE(note->glyphBufferValid);
  EXPECT_EQ(note->OwnGlyphBuffer().GlyphCount(), kNoteEnd - kNoteStart);
  EXPECT_EQ(note->GetSegments().Length(), 2);
}

// The line the composer sets over the cached boxes, built with
// justification: the text before the group, the group's own strike, the
// text between, the warichu's strike with its two sub-lines, the text after
// it, in that order; the line reaches its width, and the warichu is as wide
// as its widest sub-line plus the line's letter spacing over its stretch
// amount.
TEST_F(EngineSeamsTest, AJustifiedLineStrikesTheGroupAndTheNoteInOrderAndReachesItsWidth) {
  const struct {
    const char* name;
    Real letterSpacing;
  } cases[] = {{"no letter spacing", 0}, {"letter spacing", 0.1f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes of their own per case: justification leaves its amounts in them.
    CutParagraph();
    const TXK::Array<TXK::ComposedSegment> lines = Compose();
    ASSERT_EQ(lines.Length(), 1);
    const TXK::Array<AutoPtr<ParagraphBox>> boxes = BoxesOf(lines[0]);
    ASSERT_EQ(boxes.Length(), cache->Boxes().Length());
    const TXK::ComposerLineAdjustments adjustments(1, c.letterSpacing, 1);
    const std::unique_ptr<Built> natural = Build(boxes, false, 0, adjustments);
    EXPECT_EQ(Kinds(*natural->segment), "GTGW[11]G");
    const Real naturalEnd = LineEnd(*natural->segment);
    ASSERT_GT(naturalEnd, kCellWidth / 4);
    ASSERT_LT(naturalEnd, kCellWidth);

    const std::unique_ptr<Built> justified = Build(boxes, true, kCellWidth - naturalEnd, adjustments);
    EXPECT_EQ(Kinds(*justified->segment), "GTGW[11]G");
    EXPECT_NEAR(justified->remaining, 0, 0.005);
    EXPECT_NEAR(LineEnd(*justified->segment), kCellWidth, 0.01);

    const TXK::WariChuParagraphBox* note = nullptr;
    for (std::int32_t i = 0; i < boxes.Length(); ++i)
      if (auto* wariChu = dynamic_cast<const TXK::WariChuParagraphBox*>(boxes[i].Get())) note = wariChu;
    ASSERT_NE(note, nullptr);
    EXPECT_FLOAT_EQ(note->stretchRatio, c.letterSpacing);
    // The widest sub-line holds three of the note's five characters: two em
    // sizes of 12 between them.
    ASSERT_TRUE(note->stretchComputed);
    EXPECT_FLOAT_EQ(note->stretchAmount, 2 * kSize);
    // Both sub-lines are justified to the widest one's width plus the line's
    // letter spacing over the stretch amount, and the warichu's strike is as
    // wide as that: the line passes leave the letter spacing of its glyphs to
    // the box.
    const Real widest = const_cast<TXK::WariChuParagraphBox*>(note)->GetWidestSubLineWidth();
    const Real stretched = widest + c.letterSpacing * note->stretchAmount;
    for (std::int32_t i = 0; i < note->segments.Length(); ++i)
      EXPECT_NEAR(note->segments[i].GetTotalWidth(), stretched, 0.01) << "sub-line " << i;
    TXK::VirtualStrike* group = WariChuGroup(*justified->segment);
    ASSERT_NE(group, nullptr);
    EXPECT_NEAR(group->Bounds().right - group->Bounds().left, stretched, 0.01);
  }
}

// The same line built by the line strike itself: one segment strike that
// holds the text, the group's strike, the text, the warichu's strike with
// its two sub-lines and the text, as long as the segment built straight
// from the line's boxes; a new baseline moves every glyph once.
TEST_F(EngineSeamsTest, ALineStrikeBuildsTheGroupAndTheNoteThroughItsSegment) {
  CutParagraph();
  const TXK::Array<TXK::ComposedSegment> lines = Compose();
  ASSERT_EQ(lines.Length(), 1);
  TXK::StrikeList lineList;
  auto* line = new TXK::LineStrike({}, 1, lines[0]);
  lineList.Append(AutoPtr<TXK::VirtualStrike>(line));
  line->SetCursors({}, TXK::StrikeCursor{&lineList, lineList.First(), 0});
  TXK::LineBuildContext context;
  context.ownCursor = TXK::StrikeCursor{&lineList, lineList.First(), 0};
  line->Build(context, TextModelIterator(model.Get(), 0), lines, 0, lines.Length());

  ASSERT_EQ(line->ChildCount(), 1);
  auto* segment = dynamic_cast<TXK::SegmentStrike*>(TXK::StrikeList::Value(line->Children().First()).Get());
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(line->CharacterCount(), model->GetLength());
  EXPECT_EQ(Kinds(*segment), "GTGW[11]G");
  // As long as the segment built straight from the line's boxes.
  const std::unique_ptr<Built> direct =
      Build(BoxesOf(lines[0]), lines[0].valueB != 0, TXK::FixedToReal(lines[0].startValues[2]),
            TXK::ComposerLineAdjustments());
  EXPECT_NEAR(LineEnd(*segment), LineEnd(*direct->segment), 0.01);
  TXK::VirtualStrike* note = WariChuGroup(*segment);
  ASSERT_NE(note, nullptr);
  for (auto* s = note->Children().First(); s != note->Children().Sentinel(); s = s->next)
    EXPECT_GT(TXK::StrikeList::Value(s)->ChildCount(), 0) << "each sub-line holds glyph strikes";

  // A new baseline moves every glyph once, those inside the groups too.
  const std::vector<TXK::Point<Real>> before = GlyphOrigins(*line);
  ASSERT_EQ(before.size(), static_cast<std::size_t>(model->GetLength()));
  const TXK::Point<Real> oldRoot = line->LocalToRootMatrix().TransformPoint(TXK::Point<Real>{0, 0});
  line->MoveToBaseline(line->Baseline() + 7.5f, oldRoot.x, oldRoot.y, TextModelIterator(model.Get(), 0));
  const std::vector<TXK::Point<Real>> after = GlyphOrigins(*line);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_NEAR(after[i].x, before[i].x, 0.001) << i;
    EXPECT_NEAR(after[i].y, before[i].y + 7.5f, 0.001) << i;
  }
}

}  // namespace
