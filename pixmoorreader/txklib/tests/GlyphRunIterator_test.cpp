// The glyph-run iterator over segments of glyph strikes made from text the
// font-engine stand-in shapes: steps over merged runs and glyph by glyph,
// both composer engines, extra advances, composite-font components and
// their failure, the walk from segment to segment and frame to frame, and
// the characters behind glyphs through the segment's mapping.
#include "FontDocumentKit.h"
#include "GlyphGroupTestStrikes.h"
#include "HbShape.h"
#include "TestFontRetriever.h"
#include "TestStrike.h"
#include "TestTextModel.h"

#include "TXKCompositeFont.h"
#include "TXKException.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphRunIterator.h"
#include "TXKGlyphStrike.h"
#include "TXKGroupStrike.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKTextFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using TXK::ConstAutoResource;
using TXK::GlyphRunIterator;
using TXK::GlyphStrike;
using TXK::Real;
using TXK::Rectangle;
using TXK::SegmentStrike;
using TXK::SubGlyphRunData;
using TXK::VirtualFont;
using txktest::AddChild;
using txktest::TestFrameStrike;

// A composite font whose font-status answer the test chooses: the stand-in
// has no composed dictionaries, for which a composite font answers false.
class TestCompositeFont : public TXK::CompositeFont {
public:
  TestCompositeFont() = default;
  TestCompositeFont(const TestCompositeFont&) = default;
  bool HasFontStatusTwo() const override { return statusTwo; }
  TXK::AutoPtr<VirtualFont> Clone() const override { return TXK::AutoPtr<VirtualFont>(new TestCompositeFont(*this)); }
  bool statusTwo = false;
};

// One step of a walk: the strike, the glyph range and the run's datum.
struct Step {
  const GlyphStrike* strike;
  std::int32_t begin, end;
  Real extraAdvance;
  bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
  return out << "{" << s.strike << " " << s.begin << ".." << s.end << " extra " << s.extraAdvance << "}";
}

// The driver's loop: the datum of each step, then Next.
std::vector<Step> Walk(GlyphRunIterator& it, std::int32_t byStrike) {
  std::vector<Step> steps;
  while (it.NotAtEnd() && steps.size() < 100) {
    const SubGlyphRunData* data = it.CurrentRunData();
    steps.push_back(Step{it.CurrentStrike().Get(), it.Range().Begin().index, it.Range().End().index,
                         data ? data->extraAdvance : std::numeric_limits<Real>::quiet_NaN()});
    it.Next(byStrike);
  }
  return steps;
}

class GlyphRunIteratorTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
    sansSheet = doc->AddStyle("Sans", [&](TXK::StyleSheet::Features& f) { f.Font.Set(sans); });
    worldReady = doc->AddParagraph("WorldReady", [](TXK::ParagraphSheet::Features& f) { f.ComposerEngine.Set(1); });
    for (TXK::TextFrame* f : {&frameA, &frameB}) f->ModifyData().type = 1;
  }
  void TearDown() override {
    roots = std::make_unique<TXK::StrikeList>();
    model = TXK::AutoPtr<TXK::TextModel>();
    sansSheet.Clear();
    worldReady.Clear();
    sans.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }

  // The model of the text in the sans sheet.
  void MakeModel(const std::u16string& text) {
    model = doc->Model(text + u"\r");
    txktest::SetStyle(*model, 0, model->GetLength(), sansSheet);
  }
  TXK::TextModelIterator TextAt(std::int32_t position) const { return TXK::TextModelIterator(model.Get(), position); }

  // A frame strike for the frame with three levels down to a line.
  TXK::GroupStrike* AddLine(const TXK::TextFrame& frame) {
    auto* root = new TestFrameStrike();
    root->frame = &frame;
    roots->Append(TXK::AutoPtr<TXK::VirtualStrike>(root));
    TXK::GroupStrike* level = root;
    for (int n = 0; n < 3; ++n)
      level = AddChild(*level, new TXK::RowColStrike({}, {}, Rectangle<Real>{0, 50, 0, 100}, 1, n));
    return level;
  }

  // A segment of the model's characters [start, end) shaped by the sans
  // font, cut into glyph strikes at the given glyph counts. edit may change
  // the buffer (adjustments) before the strikes are made.
  template <class Edit>
  SegmentStrike* AddSegment(TXK::GroupStrike& line, std::int32_t start, std::int32_t end,
                            const std::vector<std::int32_t>& cuts, Edit edit) {
    TXK::GlyphRunBuffer buffer;
    TXK::TextModelRange range;
    model->MakeRange(range, start, end);
    const auto* font = dynamic_cast<const TXK::TypewellFont*>(sans.Get());
    font->ShapeRange(buffer, range, 0, nullptr);
    buffer.AppendDefaultAdjustments(buffer.GlyphCount());
    edit(buffer);
    auto* segment = AddChild(line, new SegmentStrike({}, {}, 0, start, false));
    segment->Mapping() = *buffer.Mapping();
    std::int32_t first = 0;
    for (std::int32_t n : cuts) {
      TXK::FlatRun<TXK::ShadowStyles> styles;
      TXK::ShadowStyles record;
      record.index = first < buffer.GlyphCount()
                         ? buffer.Mapping()->OutputToInput(TXK::GlyphPosition{first, 0}, 0).position
                         : end - start;
      styles.Append(record, n);
      AddChild(*segment, new GlyphStrike({}, {0, 0}, buffer, first, first + n, styles, TXK::PathTextLayout(),
                                         TextAt(start), 0, 0, 0, false, false, 0));
      first += n;
    }
    return segment;
  }
  SegmentStrike* AddSegment(TXK::GroupStrike& line, std::int32_t start, std::int32_t end,
                            const std::vector<std::int32_t>& cuts) {
    return AddSegment(line, start, end, cuts, [](TXK::GlyphRunBuffer&) {});
  }

  // Gives every strike its parent cursor.
  void Attach() {
    std::int32_t i = 0;
    for (auto* node = roots->First(); node != roots->Sentinel(); node = node->next, ++i)
      TXK::StrikeList::Value(node)->SetCursors({}, TXK::StrikeCursor{roots.get(), node, i});
  }

  // The position reached from the top by child indexes (frame, then down).
  TXK::ForestIterator At(const std::vector<int>& path) {
    TXK::ForestIterator it({}, {roots.get(), roots->First(), 0});
    for (int k = 0; k < path[0]; ++k) it.StepSibling(+1);
    for (std::size_t d = 1; d < path.size(); ++d) {
      it.DescendFirst();
      for (int k = 0; k < path[d]; ++k) it.StepSibling(+1);
    }
    return it;
  }

  // An iterator from the first glyph strike of the segment at the path.
  std::unique_ptr<GlyphRunIterator> IteratorAt(std::vector<int> segmentPath, std::int32_t options,
                                               const TXK::TextFrame& frame) {
    const TXK::ForestIterator scope = At(segmentPath);
    segmentPath.push_back(0);
    const auto* segment = static_cast<const SegmentStrike*>(scope.Current()->Get());
    return std::make_unique<GlyphRunIterator>(At(segmentPath), scope, TextAt(segment->FirstCharacterIndexInSegment()),
                                              options, TXK::FrameLayoutContext(frame, nullptr));
  }

  GlyphStrike* StrikeOf(SegmentStrike* segment, int index) {
    auto* node = segment->Children().First();
    for (int k = 0; k < index; ++k) node = node->next;
    return static_cast<GlyphStrike*>(TXK::StrikeList::Value(node).Get());
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  ConstAutoResource<VirtualFont> sans;
  TXK::StyleSheet::Handle sansSheet;
  TXK::ParagraphSheet::Handle worldReady;
  TXK::AutoPtr<TXK::TextModel> model;
  TXK::TextFrame frameA, frameB;
  std::unique_ptr<TXK::StrikeList> roots = std::make_unique<TXK::StrikeList>();
};

// Five glyphs of one style laid out by the engine's own composer merge into
// one run covering 0 to 5; the next step is the next strike, then the end.
TEST_F(GlyphRunIteratorTest, OneStyleMergesIntoOneRunPerStrike) {
  MakeModel(u"Hello world");
  SegmentStrike* segment = AddSegment(*AddLine(frameA), 0, 11, {5, 6});
  Attach();
  auto it = IteratorAt({0, 0, 0, 0, 0}, 0, frameA);
  ASSERT_NE(it->CurrentRunData(), nullptr);
  EXPECT_EQ(it->Runs().RunCount(), 1);
  EXPECT_EQ(it->Runs().RunLength(0), 5);
  EXPECT_EQ(it->RunIndex(), 0);
  EXPECT_EQ(it->Range().Begin().index, 0);
  EXPECT_EQ(it->Range().End().index, 5);
  EXPECT_EQ(it->Range().Container(), &StrikeOf(segment, 0)->Glyphs());
  EXPECT_EQ(it->CurrentRunData()->componentIndex, 0);
  EXPECT_TRUE(it->CurrentRunData()->style.font == sans);
  it->Next(1);
  EXPECT_EQ(it->CurrentStrike().Get(), StrikeOf(segment, 1));
  EXPECT_EQ(it->RunIndex(), -1);
  const std::vector<Step> rest = Walk(*it, 1);
  EXPECT_EQ(rest, (std::vector<Step>{{StrikeOf(segment, 1), 0, 6, 0}}));
  EXPECT_TRUE(it->AtEnd());
  EXPECT_FALSE(it->CurrentStrike());
}

// Per-glyph matrices, and a character rotation whose equal glyphs still
// merge into longer runs, step glyph by glyph.
TEST_F(GlyphRunIteratorTest, MatricesOrARotationStepGlyphByGlyph) {
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotation" : "matrices");
    roots = std::make_unique<TXK::StrikeList>();
    MakeModel(u"ooooo");
    if (rotated) {
      const auto turned = doc->AddStyle("Turned", [&](TXK::StyleSheet::Features& f) {
        f.Font.Set(sans);
        f.CharacterRotation.Set(30.0f);
      });
      txktest::SetStyle(*model, 0, model->GetLength(), turned);
    }
    SegmentStrike* segment = AddSegment(*AddLine(frameA), 0, 5, {5});
    GlyphStrike* strike = StrikeOf(segment, 0);
    if (!rotated)
      for (int i = 0; i < 5; ++i) strike->Glyphs().Matrices.Append(TXK::Matrix());
    Attach();
    auto it = IteratorAt({0, 0, 0, 0, 0}, 0, frameA);
    const std::vector<Step> steps = Walk(*it, 1);
    ASSERT_EQ(steps.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(steps[i].begin, i);
      EXPECT_EQ(steps[i].end, i + 1);
    }
    // Longer runs than the steps: the steps are the glyphs, not the runs.
    EXPECT_LT(it->Runs().RunCount(), 3);
  }
}

// The engine's own composer steps run by run; the world-ready composer's
// strike is one step, answering its first glyph's datum.
TEST_F(GlyphRunIteratorTest, ComposerEngineOneIsOneStep) {
  struct Case {
    bool worldReady;
    std::vector<std::pair<int, int>> steps;
  };
  for (const Case& c : {Case{false, {{0, 1}, {1, 5}}}, Case{true, {{0, 5}}}}) {
    SCOPED_TRACE(c.worldReady);
    roots = std::make_unique<TXK::StrikeList>();
    MakeModel(u"Hello");
    const auto narrow = doc->AddStyle("Narrow", [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(sans);
      f.HorizontalScale.Set(0.5f);
    });
    txktest::SetStyle(*model, 0, 1, narrow);
    if (c.worldReady) txktest::SetParagraph(*model, 0, model->GetLength(), worldReady);
    SegmentStrike* segment = AddSegment(*AddLine(frameA), 0, 5, {5});
    // Two style runs in the strike: the first glyph, then the rest.
    GlyphStrike* strike = StrikeOf(segment, 0);
    TXK::FlatRun<TXK::ShadowStyles>& styles = *strike->ShadowStylesRun();
    styles.lengths[0] = 1;
    TXK::ShadowStyles rest;
    rest.index = 1;
    styles.Append(rest, 4);
    Attach();
    auto it = IteratorAt({0, 0, 0, 0, 0}, 0, frameA);
    const SubGlyphRunData* first = it->CurrentRunData();
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->style.scale[0], 0.5f);
    ASSERT_EQ(it->Runs().RunCount(), 2);
    EXPECT_FLOAT_EQ(it->Runs().DataAt(1)->style.scale[0], 1.0f);
    std::vector<std::pair<int, int>> got;
    for (const Step& s : Walk(*it, 1)) got.emplace_back(s.begin, s.end);
    EXPECT_EQ(got, c.steps);
  }
}

// A glyph widened by 2.0 past its own advance carries an extra advance of
// 2.0 and stands in a run of its own between runs of 0.
TEST_F(GlyphRunIteratorTest, AnExtraAdvanceKeepsItsGlyphApart) {
  MakeModel(u"Hello");
  SegmentStrike* segment = AddSegment(*AddLine(frameA), 0, 5, {5}, [](TXK::GlyphRunBuffer& buffer) {
    TXK::GlyphAdjustments wider;
    wider.backFixed = 2.0f;
    auto& runs = buffer.SecondRun();
    runs.DeleteRange(runs.PositionAt(2), runs.PositionAt(3), false);
    runs.InsertRun(runs.PositionAt(2),
                   TXK::ToBaseRunDataHandle(TXK::AutoPtr<TXK::GlyphAdjustments>(new TXK::GlyphAdjustments(wider))), 1);
  });
  Attach();
  auto it = IteratorAt({0, 0, 0, 0, 0}, 0, frameA);
  const std::vector<Step> steps = Walk(*it, 1);
  GlyphStrike* strike = StrikeOf(segment, 0);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0], (Step{strike, 0, 2, 0}));
  EXPECT_EQ(steps[1].begin, 2);
  EXPECT_EQ(steps[1].end, 3);
  EXPECT_NEAR(steps[1].extraAdvance, 2.0f, 1e-4);
  EXPECT_EQ(steps[2], (Step{strike, 3, 5, 0}));
}

// Option bit 0 turns kerning off for the font's own pens only: the
// composed pens keep the kerned "AV", which becomes an extra advance.
TEST_F(GlyphRunIteratorTest, OptionBitZeroPositionsWithoutKerning) {
  MakeModel(u"AVo");
  AddSegment(*AddLine(frameA), 0, 3, {3});
  Attach();
  for (std::int32_t options : {0, 1}) {
    auto it = IteratorAt({0, 0, 0, 0, 0}, options, frameA);
    const std::vector<Step> steps = Walk(*it, 1);
    if (options == 0) {
      ASSERT_EQ(steps.size(), 1u);
      EXPECT_EQ(steps[0].extraAdvance, 0);
    } else {
      ASSERT_EQ(steps.size(), 2u);
      EXPECT_LT(steps[0].extraAdvance, -0.1f);
      EXPECT_EQ(steps[0].end, 1);
    }
  }
}

// A strike without glyphs is one empty step without a datum, as is a child
// that is not a glyph strike; the walk goes on past both to its end.
TEST_F(GlyphRunIteratorTest, AStrikeWithoutGlyphsIsAnEmptyStep) {
  for (bool engineOne : {false, true}) {
    SCOPED_TRACE(engineOne);
    roots = std::make_unique<TXK::StrikeList>();
    MakeModel(u"Hello world");
    if (engineOne) txktest::SetParagraph(*model, 0, model->GetLength(), worldReady);
    SegmentStrike* segment = AddSegment(*AddLine(frameA), 0, 11, {5, 0, 6});
    // A child that is not a glyph strike is passed over.
    AddChild(*segment, new txktest::TestStrike("other"));
    Attach();
    auto it = IteratorAt({0, 0, 0, 0, 0}, 0, frameA);
    const std::vector<Step> steps = Walk(*it, 1);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[3].strike, nullptr);
    EXPECT_EQ(steps[0].strike, StrikeOf(segment, 0));
    EXPECT_EQ(steps[1].strike, StrikeOf(segment, 1));
    EXPECT_EQ(steps[1].begin, 0);
    EXPECT_EQ(steps[1].end, 0);
    EXPECT_TRUE(std::isnan(steps[1].extraAdvance));
    EXPECT_EQ(steps[2], (Step{StrikeOf(segment, 2), 0, 6, 0}));
    EXPECT_TRUE(it->AtEnd());
    it->Next(1);
    EXPECT_TRUE(it->AtEnd());
  }
}

// Crossing into the next segment moves the text by the segment left
// behind; with byStrike 1 the walk ends with the line, with 0 it goes on to
// the next line's segment, taking that frame's context only when the frame
// changes.
TEST_F(GlyphRunIteratorTest, SegmentAndFrameSteps) {
  MakeModel(u"Hello world again");
  TXK::GroupStrike* lineA = AddLine(frameA);
  SegmentStrike* a1 = AddSegment(*lineA, 0, 6, {6});
  SegmentStrike* a2 = AddSegment(*lineA, 6, 12, {3, 3});
  TXK::GroupStrike* lineB = AddLine(frameB);
  SegmentStrike* b1 = AddSegment(*lineB, 12, 17, {5});
  Attach();
  {
    auto it = IteratorAt({0, 0, 0, 0, 0}, 0, frameA);
    const std::vector<Step> steps = Walk(*it, 1);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].strike, StrikeOf(a1, 0));
    EXPECT_EQ(steps[1].strike, StrikeOf(a2, 0));
    EXPECT_EQ(steps[2].strike, StrikeOf(a2, 1));
    EXPECT_EQ(it->Text().Position(), 6);
  }
  auto it = IteratorAt({0, 0, 0, 0, 0}, 0, frameA);
  const TXK::FrameLayoutContext* first = it->FrameContext().Get();
  EXPECT_EQ(first->Frame(), &frameA);
  std::vector<const GlyphStrike*> visited;
  std::vector<std::int32_t> texts;
  std::vector<const TXK::FrameLayoutContext*> contexts;
  while (it->NotAtEnd() && visited.size() < 10) {
    it->CurrentRunData();
    visited.push_back(it->CurrentStrike().Get());
    texts.push_back(it->Text().Position());
    contexts.push_back(it->FrameContext().Get());
    it->Next(0);
  }
  EXPECT_EQ(visited,
            (std::vector<const GlyphStrike*>{StrikeOf(a1, 0), StrikeOf(a2, 0), StrikeOf(a2, 1), StrikeOf(b1, 0)}));
  EXPECT_EQ(texts, (std::vector<std::int32_t>{0, 6, 6, 12}));
  EXPECT_EQ(contexts[1], first);
  EXPECT_EQ(contexts[2], first);
  ASSERT_NE(contexts[3], first);
  EXPECT_EQ(contexts[3]->Frame(), &frameB);
  EXPECT_EQ(contexts[3]->FrameStrike(), TXK::StrikeList::Value(roots->Last()).Get());
  EXPECT_TRUE(it->AtEnd());
}

// The composed pens are the strike's origins as realized in the context's
// frame: in a frame of text on a path the strike is placed on the path
// there, which gives it matrices, and the walk then goes glyph by glyph.
TEST_F(GlyphRunIteratorTest, ComposedPensFollowTheFramesPath) {
  MakeModel(u"Hello");
  SegmentStrike* segment = AddSegment(*AddLine(frameA), 0, 5, {5});
  Attach();
  GlyphStrike* strike = StrikeOf(segment, 0);
  TXK::Array<TXK::Point<Real>> flat;
  TXK::ComposedPenPositions(flat, *strike, TextAt(0), TXK::FrameLayoutContext(frameA, nullptr));
  ASSERT_EQ(flat.Length(), 6);
  for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(flat[i].x, strike->Glyphs().Origins[i].x) << i;
  EXPECT_FALSE(strike->Glyphs().IsOnPath());

  TXK::TextFrame onPath;
  onPath.ModifyData().type = 2;
  TXK::Bezier path;
  path.AppendSegment(TXK::BezierSegment{{{0, 0}, {0, -100}, {200, -100}, {200, 0}}});
  onPath.ModifyPath() = path;
  onPath.ModifyData().textOnPathRange.minimum = 0;
  onPath.ModifyData().textOnPathRange.maximum = 1;
  onPath.ModifyData().pathData.version3Behavior = false;
  onPath.RebuildPaths();
  auto it = IteratorAt({0, 0, 0, 0, 0}, 0, onPath);
  const std::vector<Step> steps = Walk(*it, 1);
  EXPECT_TRUE(strike->Glyphs().IsOnPath());
  EXPECT_EQ(strike->Glyphs().Matrices.Length(), 5);
  ASSERT_EQ(steps.size(), 5u);
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(steps[i], (Step{strike, i, i + 1, 0})) << i;
}

// The iterator keeps its own copy of the context: the path tables of a
// path frame are copied, not shared, and outlive the caller's context.
TEST(FrameLayoutContext, TheIteratorCopiesTheTables) {
  TXK::TextFrame frame;
  frame.ModifyData().type = 2;
  TXK::Bezier path;
  path.AppendSegment(TXK::BezierSegment{{{0, 0}, {10, 0}, {20, 0}, {30, 0}}});
  frame.ModifyPath() = path;
  frame.ModifyData().textOnPathRange.minimum = 0;
  frame.ModifyData().textOnPathRange.maximum = 1;
  frame.ModifyData().pathData.version3Behavior = false;
  frame.RebuildPaths();
  // Set after the rebuild: the tables need no offset path.
  frame.ModifyData().pathData.spacing = 2;
  auto context = std::make_unique<TXK::FrameLayoutContext>(frame, nullptr);
  const TXK::PathTextTables& original = context->PathLayout().Tables();
  ASSERT_GT(original.sampledLength.Length(), 2);
  ASSERT_GT(original.offsets.Length(), 2);
  const std::vector<Real> lengths(original.sampledLength.Elements(),
                                  original.sampledLength.Elements() + original.sampledLength.Length());
  TXK::StrikeList empty;
  GlyphRunIterator it(TXK::ForestIterator({}, {&empty, empty.Sentinel(), 0}), TXK::ForestIterator(),
                      TXK::TextModelIterator(), 3, *context);
  const TXK::PathTextTables& copy = it.FrameContext()->PathLayout().Tables();
  EXPECT_NE(copy.sampledLength.Elements(), original.sampledLength.Elements());
  EXPECT_NE(copy.rawAngles.Elements(), original.rawAngles.Elements());
  EXPECT_NE(copy.smoothedAngles.Elements(), original.smoothedAngles.Elements());
  EXPECT_NE(copy.offsets.Elements(), original.offsets.Elements());
  context.reset();
  ASSERT_EQ(copy.sampledLength.Length(), static_cast<std::int32_t>(lengths.size()));
  for (std::size_t i = 0; i < lengths.size(); ++i)
    EXPECT_EQ(copy.sampledLength[static_cast<std::int32_t>(i)], lengths[i]);
  EXPECT_EQ(it.FrameContext()->Frame(), &frame);
  EXPECT_EQ(it.Options(), 3);
  EXPECT_EQ(it.RunIndex(), -1);
  EXPECT_TRUE(it.AtEnd());
  EXPECT_EQ(it.CurrentRunData(), nullptr);
}

// ---- composite fonts ---------------------------------------------------------------------

class CompositeRunTest : public GlyphRunIteratorTest {
protected:
  // A composite font over the sans dictionary: component 0 for kanji,
  // component 1 (Size 100, HScale 80, VScale 100, centred) for ASCII.
  void MakeComposite(bool statusTwo) {
    auto& classes = doc->Resources().CompositeFontClassSet();
    TXK::AutoPtr<TestCompositeFont> font(new TestCompositeFont());
    font->statusTwo = statusTwo;
    for (char c : std::string("FixtureSans-Regular"))
      font->CompositeIdentifier().psName.Append(static_cast<unsigned short>(c));
    TXK::CompositeFontComponent kanji;
    kanji.characterClass = classes.Add(txktest::CompositeClass(1, 0x4E00, 0x9FFF), false);
    kanji.size = 50;
    TXK::CompositeFontComponent ascii;
    ascii.characterClass = classes.Add(txktest::CompositeClass(2, 0x0020, 0x007F), false);
    ascii.size = 100;
    ascii.hScale = 80;
    ascii.vScale = 100;
    ascii.center = true;
    font->Data().components.Append(kanji);
    font->Data().components.Append(ascii);
    font->SetStreamContext(doc->Context());
    ASSERT_FALSE(font->GetFontDict().IsEmpty());
    composite = doc->Resources().FontSet().Add(TXK::AutoPtr<VirtualFont>(font), false);
    const std::string name = "Composite" + std::to_string(++made);
    compositeSheet = doc->AddStyle(name.c_str(), [&](TXK::StyleSheet::Features& f) { f.Font.Set(composite); });
  }
  void TearDown() override {
    compositeSheet.Clear();
    composite.Clear();
    GlyphRunIteratorTest::TearDown();
  }
  // A one-strike segment of the text in the composite font.
  std::unique_ptr<GlyphRunIterator> Over(const std::u16string& text, std::int32_t options) {
    roots = std::make_unique<TXK::StrikeList>();
    MakeModel(text);
    txktest::SetStyle(*model, 0, model->GetLength(), compositeSheet);
    AddSegment(*AddLine(frameA), 0, static_cast<std::int32_t>(text.size()), {static_cast<std::int32_t>(text.size())});
    Attach();
    return IteratorAt({0, 0, 0, 0, 0}, options, frameA);
  }
  ConstAutoResource<VirtualFont> composite;
  TXK::StyleSheet::Handle compositeSheet;
  int made = 0;
};

// Components only with option bit 1 and a font that does not report status
// 2: then the ASCII component's index, its 0.8 horizontal scale and its
// centring; otherwise the datum keeps component 0 and the run's scales.
TEST_F(CompositeRunTest, ComponentsByOptionAndFontStatus) {
  struct Case {
    std::int32_t options;
    bool statusTwo;
    std::int32_t component;
    Real horizontal;
    bool centred;
  };
  const Case cases[] = {
      {2, false, 1, 0.8f, true},
      {0, false, 0, 1.0f, false},
      {2, true, 0, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.options) + (c.statusTwo ? " status 2" : ""));
    MakeComposite(c.statusTwo);
    auto it = Over(u"Hi", c.options);
    EXPECT_EQ(it->CompositeFontOfRun().IsSet(), c.options == 2 && !c.statusTwo);
    const SubGlyphRunData* data = it->CurrentRunData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->componentIndex, c.component);
    EXPECT_NEAR(data->style.scale[0], c.horizontal, 1e-5);
    EXPECT_NEAR(data->style.scale[1], 1.0f, 1e-5);
    EXPECT_EQ(data->componentCentred, c.centred);
    compositeSheet.Clear();
    composite.Clear();
  }
}

// The component's factors multiply the run's scales; under orientation 1
// the two are swapped afterwards.
TEST_F(CompositeRunTest, ComponentScalesAndTheOrientationSwap) {
  MakeComposite(false);
  auto it = Over(u"Hi", 2);
  struct Case {
    std::int32_t orientation;
    Real horizontal, vertical;
  };
  for (const Case& c : {Case{0, 0.4f, 2.0f}, Case{1, 2.0f, 0.4f}, Case{2, 0.4f, 2.0f}}) {
    SubGlyphRunData data;
    data.style.scale = {0.5f, 2.0f};
    it->ApplyCompositeComponent(data, 1, c.orientation);
    EXPECT_EQ(data.componentIndex, 1) << c.orientation;
    EXPECT_NEAR(data.style.scale[0], c.horizontal, 1e-5) << c.orientation;
    EXPECT_NEAR(data.style.scale[1], c.vertical, 1e-5) << c.orientation;
  }
}

// A character no component holds fails with line 773; the runs keep the
// glyphs before it and the run index stays 0.
TEST_F(CompositeRunTest, ACharacterNoComponentHoldsFails) {
  MakeComposite(false);
  for (bool engineOne : {false, true}) {
    SCOPED_TRACE(engineOne);
    auto it = Over(u"ab\u00E9d", 2);
    if (engineOne) txktest::SetParagraph(*model, 0, model->GetLength(), worldReady);
    try {
      it->CurrentRunData();
      ADD_FAILURE() << "no exception";
    } catch (const TXK::ProgrammerException& e) {
      EXPECT_EQ(e.File(), std::string(TXK::kGlyphRunIteratorSource));
      EXPECT_EQ(e.Line(), 773);
    }
    EXPECT_EQ(it->Runs().TotalLength(), 2);
    EXPECT_EQ(it->RunIndex(), 0);
  }
}

// ---- characters behind glyphs -------------------------------------------------------------

// Against the shaped mapping, from the second strike of a segment that
// starts at character 3: the "fi" ligature's glyph and the two glyphs of a
// dotted i (with ligatures off) name their characters under both engines,
// through the translations of the engine's own shaping and through a
// substitution log of HarfBuzz's clusters, as the world-ready composer keeps
// it (where the second glyph of the i starts past the middle of its
// character: a trailing edge, one character back).
TEST_F(GlyphRunIteratorTest, CharactersOfLigaturesAndExpandedCharacters) {
  struct Case {
    const char* what;
    bool ligatures;
    bool engineOne;
    bool log;
    std::vector<std::int32_t> characters;  // of glyphs 0 and 1 of the second strike
    std::u16string units;
  };
  // "fia fi" from character 3: f_i a | space f_i; with ligatures off
  // f i.dot | dotaccent a space f i.dot dotaccent.
  const Case cases[] = {
      {"ligature", true, false, false, {6, 7}, u" f"},
      {"ligature, world-ready", true, true, false, {6, 7}, u" f"},
      {"ligature, log, world-ready", true, true, true, {6, 7}, u" f"},
      {"two glyphs of i", false, false, false, {4, 5}, u"ia"},
      {"two glyphs of i, world-ready", false, true, false, {4, 5}, u"ia"},
      {"two glyphs of i, log", false, false, true, {4, 5}, u"ia"},
      {"two glyphs of i, log, world-ready", false, true, true, {4, 5}, u"ia"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    roots = std::make_unique<TXK::StrikeList>();
    MakeModel(u"ab fia fi");
    if (!c.ligatures) {
      const auto plain = doc->AddStyle("NoLigatures", [&](TXK::StyleSheet::Features& f) {
        f.Font.Set(sans);
        f.Ligatures.Set(false);
      });
      txktest::SetStyle(*model, 0, model->GetLength(), plain);
    }
    if (c.engineOne) txktest::SetParagraph(*model, 0, model->GetLength(), worldReady);
    SegmentStrike* segment = AddSegment(*AddLine(frameA), 3, 9, {2, c.ligatures ? 2 : 6});
    ASSERT_EQ(segment->Mapping().GlyphCount(), c.ligatures ? 4 : 8);
    if (c.log) {
      const std::string features =
          std::string("-liga,-smcp,-ccmp,-salt,-kern,ccmp,locl") + (c.ligatures ? ",liga" : "");
      const auto glyphs = txktest::HbShape(std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf", features, "fia fi");
      ASSERT_EQ(glyphs.size(), c.ligatures ? 4u : 8u);
      std::vector<std::uint32_t> clusters;
      clusters.reserve(glyphs.size());
      for (const auto& g : glyphs) clusters.push_back(static_cast<std::uint32_t>(g.cluster));
      TXK::InputOutputMapping log;
      log.SetMode(1);
      log.Log().BuildFromClusters(clusters.data(), static_cast<std::int32_t>(clusters.size()), 6);
      segment->Mapping() = log;
    }
    Attach();
    auto it = IteratorAt({0, 0, 0, 0, 0}, 0, frameA);
    it->CurrentRunData();
    while (it->NotAtEnd() && it->CurrentStrike().Get() != StrikeOf(segment, 1)) it->Next(1);
    ASSERT_TRUE(it->NotAtEnd());
    EXPECT_EQ(it->GlyphIndexBase(1), 3);
    for (std::int32_t n = 0; n < 2; ++n) {
      EXPECT_EQ(it->CharacterIndexOfGlyph(n), c.characters[n]) << n;
      EXPECT_EQ(it->CharacterAtGlyph(n), c.units[n]) << n;
    }
  }
}

}  // namespace
