// Segment strikes built from a line's boxes over the glyph generator's
// buffer of a fixture paragraph (the break type, one strike-maker call for
// plain boxes, boxes set across the line making their own strikes in line
// order, world-ready paragraphs in one call and never justified), the
// underline rectangle, the rebuild from another segment, and drawing on the
// stand-in's recording port: backgrounds, glyph runs, underlines, then
// strike-throughs, or the lines collected in mode 4; range drawing to an
// outline sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FontDocumentKit.h"
#include "GlyphGroupTestStrikes.h"
#include "GraphicsManagerFixture.h"
#include "ParagraphBoxKit.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "TXKException.h"
#include "TXKFeatures.h"
#include "TXKGlyphBasedModelRuns.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKGlyphStrikeEmission.h"
#include "TXKGraphicsManagerPort.h"
#include "TXKLineAdjustments.h"
#include "TXKSegmentStrike.h"
#include "TXKStrikeAnnotation.h"

namespace {

using TXK::AnnotationPolygonList;
using TXK::AnnotationRuns;
using TXK::AutoPtr;
using TXK::ParagraphBox;
using TXK::Point;
using TXK::Real;
using TXK::Rectangle;
using Settings = TXK::StyleSheet::Features;
using Zplg::testing::PortPainting;
using BoxList = TXK::Array<AutoPtr<ParagraphBox>>;

// A box set across the line: it makes a group of its own glyphs after the
// receiving strike's last child, with the annotation it is given, and logs
// what it was asked.
class AcrossBox : public boxtest::LineBox {
public:
  AcrossBox(std::vector<std::string>* log, Real lineWidth) : LineBox(nullptr), log_(log), lineWidth_(lineWidth) {}
  bool IsCrossOrientation() const override { return true; }
  void EmitOwnGlyphs(TXK::VirtualStrike& parent, const TXK::GlyphRunBuffer& buffer, const TXK::TextRange& characters,
                     const TXK::TextModelIterator& iterator, bool isFirst, bool isLast) override {
    log_->push_back("emit " + std::to_string(characters.start) + "-" + std::to_string(characters.end) +
                    (isFirst ? " first" : "") + (isLast ? " last" : ""));
    TXK::StrikeList& children = parent.Children();
    const Real x =
        children.First() == children.Sentinel() ? 0 : TXK::StrikeList::Value(children.Last())->BoundsInParent().right;
    auto* group = new TXK::GroupGlyphStrike({}, TXK::TransformInParent({x, 0}, 0), Rectangle<Real>{});
    TXK::GlyphStrikeAnnotation annotation(9, 2, -3, -4, lineWidth_, false, false, false, false, 2, 5);
    group->SetAnnotation(annotation);
    TXK::BuildGlyphStrikes(*group, {}, buffer, characters.start, characters.end, iterator, TXK::PathTextLayout(), 0, 0,
                           true, isFirst, false);
    const Real width = group->Children().First() == group->Children().Sentinel()
                           ? 0
                           : TXK::StrikeList::Value(group->Children().Last())->BoundsInParent().right;
    group->SetBounds(Rectangle<Real>{-10, 3, 0, width});
    children.Append(AutoPtr<TXK::VirtualStrike>(group));
  }

private:
  std::vector<std::string>* log_;
  Real lineWidth_;
};

// The outputs of range drawing in one log: the port's fills, the glyph
// outlines and the played lines.
struct RangeOutput : TXK::GraphicsPort, TXK::PathSink, TXK::VirtualStrikeOutlinePlayer {
  void DrawGlyphs(const TXK::VirtualFont&, const TXK::GlyphGeometry&, TXK::StyleRunCursor&, const TXK::GlyphDrawParams&,
                  const Rectangle<Real>&, const Rectangle<Real>&) override {
    log.push_back("port glyphs");
  }
  void Begin() override {}
  void SetFillValue(Real) override {}
  void NewPath() override {}
  void ClosePath() override {}
  void Fill() override { log.push_back("port fill"); }
  void End() override {}
  // Both the port and the sink take points; only the sink's are outlines.
  void MoveTo(const Point<Real>&) override { log.push_back("move"); }
  void LineTo(const Point<Real>&) override {}
  void Begin(const TXK::GlyphRunStyle&) override { log.push_back("glyph run"); }
  void BeginContour() override {}
  void CurveTo(const Point<Real>&, const Point<Real>&, const Point<Real>&) override {}
  void EndContour() override {}
  void VisitGlyph(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitSegment(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitLine(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitFrame(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitRowColumn(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitGroup(TXK::VirtualStrike&, std::int32_t) override {}
  void BeginPath() override { log.push_back("line"); }
  void SetStyle(const TXK::OutlinePaintRecord&) override {}
  void EndPath() override {}
  std::vector<std::string> log;
};

class SegmentBuildTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    zplg_ = true;
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
    const Real red[4] = {1, 1, 0, 0};
    const Real green[4] = {1, 0, 1, 0};
    redPaint = AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint(TXK::Color(1, red)));
    greenPaint = AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint(TXK::Color(1, green)));
    base = doc->AddStyle("Plain", [&](Settings& f) {
      f.Font.Set(sans);
      f.FontSize.Set(12);
      f.AutoKern.Set(0);
      f.FillColor.Set(redPaint);
    });
  }
  void TearDown() override {
    roots.Clear();
    buffer.reset();
    model = AutoPtr<TXK::TextModel>();
    base.Clear();
    sans.Clear();
    doc.reset();
    if (zplg_) Zplg::Stop();
    FontObjectTest::TearDown();
  }

  template <class Edit>
  TXK::StyleSheet::Handle Style(Edit edit) {
    const std::string name = "S" + std::to_string(++sheets_);
    return doc->AddStyle(name.c_str(), edit, base);
  }
  // Underlined, struck through and on a green background.
  TXK::StyleSheet::Handle Decorated() {
    return Style([&](Settings& f) {
      f.UnderlinePosition.Set(2);
      f.StrikethroughPosition.Set(1);
      f.FillBackgroundFlag.Set(true);
      f.FillBackgroundColor.Set(greenPaint);
    });
  }
  // The text in one style (the base one when none is given), under a
  // paragraph sheet when one is given.
  void Make(const std::u16string& text, const TXK::StyleSheet::Handle& style = {},
            const TXK::ParagraphSheet::Handle& paragraph = {}) {
    model = doc->Model(text);
    const auto n = static_cast<std::int32_t>(text.size());
    txktest::SetStyle(*model, 0, n, style.IsSet() ? style : base);
    if (paragraph.IsSet()) txktest::SetParagraph(*model, 0, n, paragraph);
  }
  TXK::TextModelIterator At(std::int32_t position) const { return TXK::TextModelIterator(model.Get(), position); }
  // The characters [0, end) shaped as the line's buffer.
  void Shape(std::int32_t end) {
    buffer.reset(new TXK::GlyphRunBuffer());
    TXK::TextModelRange range;
    model->MakeRange(range, 0, end);
    const TXK::ComposerLineAdjustments adjustments(1.0f, 0.0f, 1.0f);
    TXK::Array<TXK::TabAssignment> tabs;
    TXK::GenerateGlyphs(false, *buffer, range, adjustments, TXK::Array<std::int32_t>(), tabs, 0, {}, {}, 0, false);
  }
  // An empty segment at (20, 30) in a frame-like group at the root, or at
  // the root itself.
  TXK::SegmentStrike* NewSegment(bool withParent = true) {
    roots.Clear();
    auto* segment = new TXK::SegmentStrike({}, TXK::TransformInParent({20, 30}, 0), 0, 0, false);
    if (withParent) {
      auto* frame = new txktest::TestFrameStrike();
      roots.Append(AutoPtr<TXK::VirtualStrike>(frame));
      txktest::AddChild(*frame, segment);
    } else {
      roots.Append(AutoPtr<TXK::VirtualStrike>(segment));
    }
    TXK::StrikeList::Value(roots.First())->SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0});
    return segment;
  }
  AutoPtr<ParagraphBox> Box(std::int32_t start, std::int32_t end, std::int32_t kind = 0) {
    AutoPtr<ParagraphBox> box(new boxtest::LineBox(nullptr));
    box->SetIterator(At(start), TXK::TextRange{start, end, false});
    box->boxKind = kind;
    return box;
  }
  AutoPtr<ParagraphBox> Across(std::int32_t start, std::int32_t end, Real lineWidth = 0.6f) {
    AutoPtr<ParagraphBox> box(new AcrossBox(&log, lineWidth));
    box->SetIterator(At(start), TXK::TextRange{start, end, false});
    return box;
  }
  // A segment of the boxes over the buffer.
  TXK::SegmentStrike* Build(const std::vector<AutoPtr<ParagraphBox>>& boxes, bool withParent = true,
                            bool noSelfMade = false, bool justify = false, Real* remaining = nullptr) {
    TXK::SegmentStrike* segment = NewSegment(withParent);
    BoxList list;
    for (const auto& b : boxes) list.Append(b);
    Real left = remaining != nullptr ? *remaining : 0;
    segment->BuildFromBoxes(*buffer, list, At(0), justify, left, noSelfMade);
    if (remaining != nullptr) *remaining = left;
    return segment;
  }
  // The children as (kind, glyph count): G a glyph strike, R a group.
  static std::vector<std::pair<char, std::int32_t>> Children(TXK::SegmentStrike& segment) {
    std::vector<std::pair<char, std::int32_t>> out;
    for (auto* n = segment.Children().First(); n != segment.Children().Sentinel(); n = n->next) {
      TXK::VirtualStrike* child = TXK::StrikeList::Value(n).Get();
      out.emplace_back(dynamic_cast<TXK::GlyphStrike*>(child) != nullptr ? 'G' : 'R', TXK::GlyphCountOf(child));
    }
    return out;
  }
  // The averaged underline runs of a segment.
  void Underlines(AnnotationRuns& runs, TXK::SegmentStrike& segment) {
    TXK::GlyphBasedModelRuns modelRuns;
    TXK::TextModelRange range;
    model->MakeRange(range, 0, segment.CharacterCount());
    modelRuns.Rebuild(segment.Mapping(), range, -1, 0);
    TXK::TextModelIterator cursor = At(0);
    segment.BuildUnderlineRuns(runs, modelRuns, cursor, true, 0);
    TXK::SegmentStrike::AverageUnderlines(runs);
  }
  void Strikethroughs(AnnotationRuns& runs, TXK::SegmentStrike& segment) {
    TXK::GlyphBasedModelRuns modelRuns;
    TXK::TextModelRange range;
    model->MakeRange(range, 0, segment.CharacterCount());
    modelRuns.Rebuild(segment.Mapping(), range, -1, 0);
    TXK::TextModelIterator cursor = At(0);
    segment.BuildStrikethroughRuns(runs, modelRuns, cursor, true, 0);
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> sans;
  TXK::StyleSheet::Handle base;
  AutoPtr<TXK::VirtualPaint> redPaint, greenPaint;
  AutoPtr<TXK::TextModel> model;
  std::unique_ptr<TXK::GlyphRunBuffer> buffer;
  TXK::StrikeList roots;
  std::vector<std::string> log;
  bool zplg_ = false;
  int sheets_ = 0;
};

// ---- building ------------------------------------------------------------------------------

// A line of one content box: its glyphs in one strike-maker call (one style
// run, one strike) hung under the segment, the break type from the box's
// kind, and the ends-in-return flag only when the box ends its paragraph.
TEST_F(SegmentBuildTest, OneContentBoxMakesTheWholeLine) {
  struct Case {
    const char* name;
    std::int32_t end;
    std::int32_t kind;
    bool endsParagraph;
  };
  const Case cases[] = {
      {"the paragraph's last line", 6, 2, true},
      {"a line inside the paragraph", 3, 1, false},
      {"kind 0", 6, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(u"AVAfo\r");
    Shape(c.end);
    TXK::SegmentStrike* segment = Build({Box(0, c.end, c.kind)});
    EXPECT_EQ(segment->BreakType(), c.kind);
    EXPECT_EQ(segment->CharacterCount(), c.end);
    EXPECT_EQ(segment->Mapping().GlyphCount(), buffer->GlyphCount());
    ASSERT_EQ(Children(*segment), (std::vector<std::pair<char, std::int32_t>>{{'G', buffer->GlyphCount()}}));
    const TXK::VirtualStrike* child = TXK::StrikeList::Value(segment->Children().First()).Get();
    EXPECT_EQ(dynamic_cast<const TXK::GlyphStrike*>(child)->EndsInCR(), c.endsParagraph);
    // The strike tree knows the new children.
    EXPECT_EQ(child->Parent(), segment);
  }
}

// The first box's start hang moves the line's first strike back by the
// width of the hanging characters (measured on the box's strike, as the
// composer took it off the line); the strikes after it follow its right
// edge, so the line moves once. A hang of 0.005 or less moves nothing.
TEST_F(SegmentBuildTest, TheFirstBoxsStartHangMovesTheLineBack) {
  Make(u"AVAfoVA\r");
  Shape(8);
  // The box's strike: the same line without a hang.
  TXK::StrikeList ownList;
  const AutoPtr<TXK::SegmentStrike> ownHandle(
      new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false));
  TXK::SegmentStrike* own = ownHandle.Get();
  ownList.Append(AutoPtr<TXK::VirtualStrike>(ownHandle));
  own->SetCursors({}, TXK::StrikeCursor{&ownList, ownList.First(), 0});
  {
    BoxList plain;
    plain.Append(Box(0, 8));
    Real none = 0;
    own->BuildFromBoxes(*buffer, plain, At(0), false, none, false);
  }
  const auto caret = [&](std::int32_t index) {
    TXK::TextModelIterator cursor = At(0);
    return own->GetCaretCoordinate(TXK::CharacterPosition{index, 0}, 0, true, true, cursor);
  };
  const Real first = caret(1) - caret(0);
  const Real second = caret(2) - caret(1);
  const Real whole = TXK::StrikeList::Value(own->Children().Last())->BoundsInParent().right;
  ASSERT_GT(first, 1);
  ASSERT_GT(second, 1);
  struct Case {
    const char* name;
    Real hang;
    bool across;  // a box set across the line after the first box
    Real shift;
  };
  const Case cases[] = {
      {"no hang", 0, false, 0},
      {"0.004", 0.004f, false, 0},
      {"half the first character", 0.5f, false, first / 2},
      {"the first character", 1, false, first},
      {"one and a half characters", 1.5f, false, first + second / 2},
      {"a box across the line after it", 1, true, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    std::vector<AutoPtr<ParagraphBox>> boxes;
    boxes.push_back(Box(0, c.across ? 3 : 8));
    boxes[0]->Strike = ownHandle;
    boxes[0]->StartHang = c.hang;
    if (c.across) {
      boxes.push_back(Across(3, 5));
      boxes.push_back(Box(5, 8));
    }
    TXK::SegmentStrike* segment = Build(boxes);
    ASSERT_NE(segment->Children().First(), segment->Children().Sentinel());
    EXPECT_NEAR(TXK::StrikeList::Value(segment->Children().First())->Transform().origin.x, -c.shift, 0.01f);
    Real right = TXK::StrikeList::Value(segment->Children().First())->BoundsInParent().right;
    for (auto* n = segment->Children().First()->next; n != segment->Children().Sentinel(); n = n->next) {
      EXPECT_NEAR(TXK::StrikeList::Value(n)->Transform().origin.x, right, 0.01f);
      right = TXK::StrikeList::Value(n)->BoundsInParent().right;
    }
    EXPECT_NEAR(right, whole - c.shift, 0.01f);
  }
}

// Boxes set across the line flush the pending text before them and make
// their own strikes, with the first-box and last-box flags; the text after
// them continues after their glyphs. With self-made strikes forbidden the
// whole line is text.
TEST_F(SegmentBuildTest, BoxesSetAcrossTheLineMakeTheirOwnStrikesInOrder) {
  using Kinds = std::vector<std::pair<char, std::int32_t>>;
  struct Case {
    const char* name;
    std::int32_t acrossStart, acrossEnd;
    bool noSelfMade;
    Kinds children;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"in the middle", 2, 4, false, {{'G', 2}, {'R', 2}, {'G', 4}}, {"emit 2-4"}},
      {"first", 0, 2, false, {{'R', 2}, {'G', 6}}, {"emit 0-2 first"}},
      {"last", 4, 8, false, {{'G', 4}, {'R', 4}}, {"emit 4-8 last"}},
      {"self-made strikes forbidden", 2, 4, true, {{'G', 8}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Make(u"AVAfoVA\r");
    Shape(8);
    std::vector<AutoPtr<ParagraphBox>> boxes;
    if (c.acrossStart > 0) boxes.push_back(Box(0, c.acrossStart));
    boxes.push_back(Across(c.acrossStart, c.acrossEnd));
    if (c.acrossEnd < 8) boxes.push_back(Box(c.acrossEnd, 8));
    TXK::SegmentStrike* segment = Build(boxes, true, c.noSelfMade);
    EXPECT_EQ(Children(*segment), c.children);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(segment->GlyphCount(), 8);
    // Each strike starts where the one before it ends.
    Real right = 0;
    for (auto* n = segment->Children().First(); n != segment->Children().Sentinel(); n = n->next) {
      const Rectangle<Real> placed = TXK::StrikeList::Value(n)->BoundsInParent();
      EXPECT_NEAR(TXK::StrikeList::Value(n)->Transform().origin.x, right, 0.01f);
      right = placed.right;
    }
  }
}

// A world-ready paragraph is made in one call over the whole buffer: no box
// is asked for its own strikes and the line is never justified.
TEST_F(SegmentBuildTest, WorldReadyParagraphIsOneCallAndNeverJustified) {
  const auto worldReady =
      doc->AddParagraph("WorldReady", [](TXK::ParagraphSheet::Features& f) { f.ComposerEngine.Set(1); });
  Make(u"AVAfoVA\r", {}, worldReady);
  Shape(8);
  std::vector<TXK::GlyphAdjustments> before;
  auto& adjustments = buffer->SecondRun();
  before.reserve(size_t(buffer->GlyphCount()));
  for (std::int32_t g = 0; g < buffer->GlyphCount(); ++g)
    before.push_back(*adjustments.DataAt(adjustments.RunIndexAt(g)));
  Real remaining = 12;
  TXK::SegmentStrike* segment = Build({Box(0, 2), Across(2, 4), Box(4, 8, 2)}, true, false, true, &remaining);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Children(*segment), (std::vector<std::pair<char, std::int32_t>>{{'G', 8}}));
  EXPECT_EQ(segment->BreakType(), 2);
  EXPECT_FLOAT_EQ(remaining, 12);
  for (std::int32_t g = 0; g < buffer->GlyphCount(); ++g)
    EXPECT_FLOAT_EQ(adjustments.DataAt(adjustments.RunIndexAt(g))->backFixed, before[std::size_t(g)].backFixed) << g;
}

// ---- the underline rectangle ---------------------------------------------------------------

// The rectangle covers the averaged underlines in the segment's own
// coordinates (not under the trailing paragraph break); a segment without
// underlines, or whose only line has thickness 0, has the all-zero
// rectangle; a segment without a parent is not measured.
TEST_F(SegmentBuildTest, UnderlineInvalidationCoversTheLines) {
  const auto underlined = Style([](Settings& f) { f.UnderlinePosition.Set(2); });
  const Rectangle<Real> preset{1, 2, 3, 4};
  struct Case {
    const char* name;
    bool underline;
    bool acrossOnly;
    bool withParent;
  };
  const Case cases[] = {
      {"underlined", true, false, true},
      {"no underline", false, false, true},
      {"only a line of thickness 0", true, true, true},
      {"no parent", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(u"AVAfo\r", c.underline ? underlined : base);
    Shape(6);
    TXK::SegmentStrike* segment = NewSegment(c.withParent);
    segment->SetUnderlineInvalidation(preset);
    BoxList list;
    list.Append(c.acrossOnly ? Across(0, 6, 0) : Box(0, 6));
    Real remaining = 0;
    segment->BuildFromBoxes(*buffer, list, At(0), false, remaining, false);
    const Rectangle<Real>& u = segment->UnderlineInvalidation();
    if (!c.withParent) {
      EXPECT_EQ(u.top, preset.top);
      EXPECT_EQ(u.right, preset.right);
      continue;
    }
    if (!c.underline || c.acrossOnly) {
      EXPECT_EQ(u.top, 0);
      EXPECT_EQ(u.bottom, 0);
      EXPECT_EQ(u.left, 0);
      EXPECT_EQ(u.right, 0);
      continue;
    }
    AnnotationRuns runs;
    Underlines(runs, *segment);
    ASSERT_EQ(runs.RunCount(), 1);
    const TXK::StrikeAnnotation& line = *runs.RunAt(0);
    EXPECT_NEAR(u.top, line.Offset - line.Thickness / 2, 0.001f);
    EXPECT_NEAR(u.bottom, line.Offset + line.Thickness / 2, 0.001f);
    // Along the line: from the first glyph's start to the end of the "o".
    TXK::SelectionBoxes boxes;
    TXK::TextModelIterator cursor = At(0);
    segment->AppendBoxes(boxes, TXK::CharacterRange{0, 5, 0}, cursor);
    ASSERT_EQ(boxes.Length(), 1);
    const TXK::Matrix toLocal = segment->RootToLocalMatrix();
    const Real start = toLocal.TransformPoint(boxes[0].matrix.TransformPoint(Point<Real>{boxes[0].startX, 0})).x;
    const Real end = toLocal.TransformPoint(boxes[0].matrix.TransformPoint(Point<Real>{boxes[0].endX, 0})).x;
    EXPECT_NEAR(u.left, start, 0.001f);
    EXPECT_NEAR(u.right, end, 0.001f);
    EXPECT_GT(u.right - u.left, 10);
  }
}

// A rebuild re-strikes the other segment's children in place with its
// mapping and first character; the break type becomes 0.
TEST_F(SegmentBuildTest, RebuildFromAnotherSegment) {
  const auto underlined = Style([](Settings& f) { f.UnderlinePosition.Set(2); });
  Make(u"AVAfoVA\r", underlined);
  Shape(8);
  TXK::SegmentStrike* original = Build({Box(0, 3), Across(3, 5), Box(5, 8, 2)});
  // The across box's group is not a glyph strike: rebuild from glyph strikes.
  TXK::SegmentStrike source = *original;
  source.Children().Clear();
  for (auto* n = original->Children().First(); n != original->Children().Sentinel(); n = n->next)
    if (dynamic_cast<TXK::GlyphStrike*>(TXK::StrikeList::Value(n).Get()) != nullptr)
      source.Children().Append(TXK::StrikeList::Value(n));
  source.SetFirstCharacterIndexInSegment(0);
  ASSERT_EQ(source.BreakType(), 2);

  TXK::SegmentStrike* rebuilt = NewSegment();
  rebuilt->SetBreakType(1);
  rebuilt->RebuildFrom(source, At(0));
  EXPECT_EQ(rebuilt->BreakType(), 0);
  EXPECT_EQ(rebuilt->Mapping().CharacterCount(), 8);
  EXPECT_EQ(rebuilt->FirstCharacterIndexInSegment(), 0);
  ASSERT_EQ(Children(*rebuilt), (std::vector<std::pair<char, std::int32_t>>{{'G', 3}, {'G', 3}}));
  auto* from = source.Children().First();
  for (auto* n = rebuilt->Children().First(); n != rebuilt->Children().Sentinel(); n = n->next, from = from->next) {
    EXPECT_NE(TXK::StrikeList::Value(n).Get(), TXK::StrikeList::Value(from).Get());
    EXPECT_FLOAT_EQ(TXK::StrikeList::Value(n)->Transform().origin.x,
                    TXK::StrikeList::Value(from)->Transform().origin.x);
    EXPECT_EQ(TXK::StrikeList::Value(n)->Parent(), rebuilt);
  }
  EXPECT_GT(rebuilt->UnderlineInvalidation().right, rebuilt->UnderlineInvalidation().left);

  // Rebuilding a segment from itself keeps its children's count.
  rebuilt->RebuildFrom(*rebuilt, At(0));
  EXPECT_EQ(Children(*rebuilt), (std::vector<std::pair<char, std::int32_t>>{{'G', 3}, {'G', 3}}));
}

// ---- drawing -------------------------------------------------------------------------------

// Draw paints, in order, the background of the characters whose style asks
// for one, the glyph runs, the underline and then the strike-through; the
// iterator moves on by the segment's characters. In mode 4 the lines are
// collected instead, into the options' array, which must be given.
TEST_F(SegmentBuildTest, DrawPaintsBackgroundsGlyphsUnderlinesThenStrikethroughs) {
  const std::vector<float> red{1, 1, 0, 0};
  const std::vector<float> green{1, 0, 1, 0};
  const auto decorated = Decorated();
  Make(u"AVAfo\r", decorated);
  Shape(6);
  TXK::SegmentStrike* segment = Build({Box(0, 6, 2)});

  RecordingPort port;
  TXK::GraphicsManagerPort output(port.port);
  TXK::GlyphDrawParams params;
  TXK::TextModelIterator cursor = At(0);
  TXK::AlwaysMatcher always;
  EXPECT_EQ(segment->Draw(&output, cursor, &params, always), 1);
  EXPECT_EQ(cursor.Position(), 6);
  const std::vector<PortPainting> painted = Zplg::testing::PortPaintings(port.port);
  ASSERT_EQ(painted.size(), 4u);
  EXPECT_EQ(painted[0].kind, "Fill");
  EXPECT_EQ(painted[0].paintValues, green);
  EXPECT_EQ(painted[1].kind, "Fill");
  EXPECT_EQ(painted[1].paintValues, red);
  EXPECT_EQ(painted[2].kind, "Stroke");
  EXPECT_EQ(painted[3].kind, "Stroke");
  // Each line lies at its runs' offset from the baseline (y 30).
  AnnotationRuns underline, strikethrough;
  Underlines(underline, *segment);
  Strikethroughs(strikethrough, *segment);
  ASSERT_EQ(underline.RunCount(), 1);
  ASSERT_EQ(strikethrough.RunCount(), 1);
  const Real underlineY = 30 + underline.RunAt(0)->Offset;
  const Real strikethroughY = 30 + strikethrough.RunAt(0)->Offset;
  ASSERT_GT(std::fabs(underlineY - strikethroughY), 0.5f);
  ASSERT_FALSE(painted[2].path.empty());
  ASSERT_FALSE(painted[3].path.empty());
  EXPECT_NEAR(painted[2].path[0].pts[1], underlineY, 0.001f);
  EXPECT_NEAR(painted[3].path[0].pts[1], strikethroughY, 0.001f);
  EXPECT_FLOAT_EQ(painted[2].lineWidth, underline.RunAt(0)->Thickness);
  // The background is the selection box of the five characters before the
  // paragraph break, in root coordinates.
  TXK::SelectionBoxes boxes;
  TXK::TextModelIterator text = At(0);
  segment->AppendBoxes(boxes, TXK::CharacterRange{0, 5, 0}, text);
  ASSERT_EQ(boxes.Length(), 1);
  const Point<Real> corner = boxes[0].matrix.TransformPoint(Point<Real>{boxes[0].startX, boxes[0].top});
  ASSERT_EQ(painted[0].path.size(), 5u);
  EXPECT_NEAR(painted[0].path[0].pts[0], corner.x, 0.001f);
  EXPECT_NEAR(painted[0].path[0].pts[1], corner.y, 0.001f);

  // Mode 4: the two lines' polygons go to the array, the port shows only
  // the background and the glyphs.
  AnnotationPolygonList polygons;
  params.mode = 4;
  params.polygons = &polygons;
  cursor = At(0);
  segment->Draw(&output, cursor, &params, always);
  const std::vector<PortPainting> shown = Zplg::testing::PortPaintings(port.port);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].paintValues, red);
  ASSERT_EQ(polygons.Length(), 2);
  EXPECT_NEAR(polygons[0][0].y, underlineY - underline.RunAt(0)->Thickness / 2, 0.001f);
  EXPECT_NEAR(polygons[1][0].y, strikethroughY - strikethrough.RunAt(0)->Thickness / 2, 0.001f);

  params.polygons = nullptr;
  cursor = At(0);
  try {
    segment->Draw(&output, cursor, &params, always);
    FAIL() << "mode 4 without an array";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKSegmentStrike");
    EXPECT_EQ(e.Line(), 2424);
  }
}

// When the glyph children draw nothing (a child stops the walk) no line is
// drawn either.
TEST_F(SegmentBuildTest, NoLinesWhenTheGlyphsDrewNothing) {
  const auto underlined = Style([](Settings& f) { f.UnderlinePosition.Set(2); });
  for (bool childDraws : {true, false}) {
    SCOPED_TRACE(childDraws);
    Make(u"AVAfo\r", underlined);
    Shape(6);
    TXK::SegmentStrike* segment = Build({Box(0, 6)});
    auto* leaf = new txktest::TestGlyphLeaf("stop", 0, nullptr);
    leaf->drawAnswer = childDraws;
    segment->Children().Append(AutoPtr<TXK::VirtualStrike>(leaf));
    RecordingPort port;
    TXK::GraphicsManagerPort output(port.port);
    TXK::GlyphDrawParams params;
    TXK::TextModelIterator cursor = At(0);
    TXK::AlwaysMatcher always;
    EXPECT_EQ(segment->Draw(&output, cursor, &params, always), childDraws ? 1 : 0);
    const std::vector<PortPainting> painted = Zplg::testing::PortPaintings(port.port);
    const auto strokes =
        std::count_if(painted.begin(), painted.end(), [](const PortPainting& p) { return p.kind == "Stroke"; });
    EXPECT_EQ(strokes, childDraws ? 1 : 0);
  }
}

// Range drawing: the range's background on the port, the range's glyph
// outlines to the sink, then the segment's underline and strike-through
// played as outlines.
TEST_F(SegmentBuildTest, DrawRangeShowsTheRangeThenPlaysTheLines) {
  const auto decorated = Decorated();
  Make(u"AVAfo\r", decorated);
  Shape(6);
  TXK::SegmentStrike* segment = Build({Box(0, 6)});
  RangeOutput output;
  TXK::TextModelIterator cursor = At(0);
  TXK::AlwaysMatcher always;
  segment->DrawRange(TXK::CharacterRange{1, 3, 0}, &output, cursor, nullptr, always);
  ASSERT_GE(output.log.size(), 4u);
  EXPECT_EQ(output.log[0], "move");  // the background box
  EXPECT_EQ(output.log[1], "port fill");
  const auto firstLine = std::find(output.log.begin(), output.log.end(), "line");
  ASSERT_NE(firstLine, output.log.end());
  // The glyph outlines come between the background and the lines.
  EXPECT_NE(std::find(output.log.begin() + 2, firstLine, "glyph run"), firstLine);
  EXPECT_EQ(std::count(firstLine, output.log.end(), "line"), 2);
  EXPECT_EQ(std::count(output.log.begin(), output.log.end(), "port glyphs"), 0);
  EXPECT_EQ(cursor.Position(), 0);
}

}  // namespace
