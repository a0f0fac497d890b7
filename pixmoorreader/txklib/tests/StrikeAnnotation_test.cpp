// Underline and strike-through runs of segment strikes: the run data's two
// constructors and merging, averaging of neighbouring underlines, the runs
// built from the glyph-based model runs of segments over the fixture fonts
// (merging, 12 and 24 points averaged, an offset that prevents averaging,
// the script cut of vertical strike-throughs, the TCY group), the polygons
// along the selection boxes (trailing spaces, the frame's placement, the
// dash pattern, the TCY bars), and drawing on the stand-in's recording port,
// to an outline sink and into a polygon array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FontDocumentKit.h"
#include "GlyphGroupTestStrikes.h"
#include "GraphicsManagerFixture.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "TXKException.h"
#include "TXKFeatures.h"
#include "TXKGlyphBasedModelRuns.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKGraphicsManagerPort.h"
#include "TXKLineAdjustments.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStart.h"
#include "TXKSegmentStrike.h"
#include "TXKStrikeAnnotation.h"
// The importer's outline recorder, for the seam test at the end.
#include "PixmoorReader/HostModules.h"
#include "QRILoaderLibrary_v3/HostStandIn.h"
#include "StrokeRecorder.h"

namespace {

using TXK::AnnotationPolygonList;
using TXK::AnnotationRuns;
using TXK::AutoPtr;
using TXK::GlyphStrikeAnnotation;
using TXK::Point;
using TXK::Real;
using TXK::StrikeAnnotation;
using Settings = TXK::StyleSheet::Features;
using Zplg::testing::PortPainting;

bool Close(Real a, Real b, Real within = 0.01f) { return std::fabs(a - b) <= within; }

// Top 9 and bottom 2 underline offsets, strike-throughs at -3 (x-height)
// and -4, width 0.6, gap 2 and dash 5.
GlyphStrikeAnnotation Glyphs(bool averagable = true, bool tcy = false, bool wariChu = false) {
  return GlyphStrikeAnnotation(9, 2, -3, -4, 0.6f, averagable, tcy, wariChu, false, 2, 5);
}

StrikeAnnotation Underline(std::int32_t position, Real offset = 0, bool horizontal = true,
                           const GlyphStrikeAnnotation& glyphs = Glyphs()) {
  return StrikeAnnotation(position, 0, glyphs, horizontal, 0, TXK::StyleRunCursor(), offset, {}, {}, true, true, false,
                          false);
}

// ---- the run data ----------------------------------------------------------------------

// Where an underline lies, and which underlines may be averaged.
TEST(StrikeAnnotationData, UnderlinePlacementAndAveraging) {
  struct Case {
    const char* name;
    std::int32_t position;
    bool horizontal;
    Real underlineOffset;
    GlyphStrikeAnnotation glyphs;
    Real offset, thickness;
    std::int32_t averageSide;
    std::uint32_t tcySide;
  };
  const Case cases[] = {
      {"no underline", 0, true, 0, Glyphs(), 0, 0, 0, 0},
      {"top in a vertical line", 1, false, 0, Glyphs(), -9, 0.6f, 2, 0},
      {"top in a horizontal line goes below", 1, true, 0, Glyphs(), 2, 0.6f, 1, 0},
      {"bottom", 2, false, 0, Glyphs(), 2, 0.6f, 1, 0},
      {"an offset prevents averaging", 2, true, 1.5f, Glyphs(), 3.5f, 0.6f, 0, 0},
      {"the top offset moves away from the baseline", 1, false, 1.5f, Glyphs(), -10.5f, 0.6f, 0, 0},
      {"an offset within 0.005 still averages", 2, true, 0.004f, Glyphs(), 2.004f, 0.6f, 1, 0},
      {"a TCY top underline", 1, false, 0, Glyphs(true, true), -9, 0.6f, 0, 2},
      {"a TCY bottom underline", 2, false, 0, Glyphs(true, true), 2, 0.6f, 0, 1},
      {"a warichu underline", 2, true, 0, Glyphs(true, false, true), 2, 0.6f, 0, 0},
      {"not averagable", 2, true, 0, Glyphs(false), 2, 0.6f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StrikeAnnotation a = Underline(c.position, c.underlineOffset, c.horizontal, c.glyphs);
    EXPECT_FLOAT_EQ(a.Offset, c.offset);
    EXPECT_FLOAT_EQ(a.Thickness, c.thickness);
    EXPECT_EQ(a.AverageSide, c.averageSide);
    EXPECT_EQ(a.TCYSide, c.tcySide);
    EXPECT_EQ(a.IsWariChu, c.glyphs.isWariChuUnderline);
    EXPECT_FALSE(a.IsTCY);
    EXPECT_EQ(a.Horizontal, c.horizontal);
  }
  const StrikeAnnotation dashed(2, 1, Glyphs(), true, 7, TXK::StyleRunCursor(), 0, {}, {}, false, true, true, false);
  EXPECT_TRUE(dashed.IsDashed);
  EXPECT_EQ(dashed.GapLength, 2);
  EXPECT_EQ(dashed.DashLength, 5);
  EXPECT_EQ(dashed.Context, 7);
  EXPECT_FALSE(dashed.Fill);
  EXPECT_TRUE(dashed.FillVisible);
  EXPECT_TRUE(dashed.Stroke);
  EXPECT_FALSE(dashed.StrokeVisible);
}

// Strike-throughs at their two positions, never averaged nor dashed.
TEST(StrikeAnnotationData, StrikethroughPlacement) {
  struct Case {
    std::int32_t position;
    bool tcy;
    Real offset, thickness;
  };
  for (const Case& c :
       {Case{0, false, 0, 0}, Case{1, false, -3, 0.6f}, Case{2, false, -4, 0.6f}, Case{2, true, -4, 0.6f}}) {
    SCOPED_TRACE(c.position);
    GlyphStrikeAnnotation glyphs = Glyphs(true, c.tcy);
    glyphs.isDashed = true;
    const StrikeAnnotation a(c.position, glyphs, false, 0, TXK::StyleRunCursor(), {}, {}, true, true, false, false);
    EXPECT_FLOAT_EQ(a.Offset, c.offset);
    EXPECT_FLOAT_EQ(a.Thickness, c.thickness);
    EXPECT_EQ(a.IsTCY, c.tcy);
    EXPECT_EQ(a.AverageSide, 0);
    EXPECT_EQ(a.TCYSide, 0u);
    EXPECT_FALSE(a.IsDashed);
    EXPECT_EQ(a.GapLength, 3.0f);
    EXPECT_EQ(a.DashLength, 3.0f);
  }
}

// Runs merge when everything that shows is equal; runs without a line
// merge whatever else differs.
TEST(StrikeAnnotationData, MergingRules) {
  const AutoPtr<TXK::VirtualPaint> red(new TXK::SimplePaint());
  const AutoPtr<TXK::VirtualPaint> other(new TXK::SimplePaint());
  StrikeAnnotation base = Underline(2);
  base.FillPaint = red;
  struct Case {
    const char* name;
    std::function<void(StrikeAnnotation&)> change;
    bool merges;
  };
  const Case cases[] = {
      {"equal", [](StrikeAnnotation&) {}, true},
      {"offset within 0.005", [](StrikeAnnotation& a) { a.Offset += 0.004f; }, true},
      {"offset beyond 0.005", [](StrikeAnnotation& a) { a.Offset += 0.006f; }, false},
      {"thickness", [](StrikeAnnotation& a) { a.Thickness += 0.01f; }, false},
      {"side", [](StrikeAnnotation& a) { a.AverageSide = 0; }, false},
      {"context", [](StrikeAnnotation& a) { a.Context = 3; }, false},
      {"TCY side", [](StrikeAnnotation& a) { a.TCYSide = 1; }, false},
      {"TCY strike-through", [](StrikeAnnotation& a) { a.IsTCY = true; }, false},
      {"orientation", [](StrikeAnnotation& a) { a.Horizontal = false; }, false},
      {"another paint object", [&](StrikeAnnotation& a) { a.FillPaint = other; }, false},
      {"a stroke paint", [&](StrikeAnnotation& a) { a.StrokePaint = red; }, false},
      {"stroke switch", [](StrikeAnnotation& a) { a.Stroke = true; }, false},
      {"fill visibility", [](StrikeAnnotation& a) { a.FillVisible = false; }, false},
      {"dashed", [](StrikeAnnotation& a) { a.IsDashed = true; }, false},
      {"dash length", [](StrikeAnnotation& a) { a.DashLength += 0.01f; }, false},
      {"gap within 0.005", [](StrikeAnnotation& a) { a.GapLength += 0.004f; }, true},
      {"warichu (not compared)", [](StrikeAnnotation& a) { a.IsWariChu = true; }, true},
  };
  for (const Case& c : cases) {
    StrikeAnnotation changed = base;
    c.change(changed);
    EXPECT_EQ(base.CanMergeWith(changed), c.merges) << c.name;
  }
  // No line on both sides: nothing else matters.
  StrikeAnnotation none = Underline(0);
  StrikeAnnotation otherNone = Underline(0, 0, false);
  otherNone.FillPaint = other;
  otherNone.Context = 9;
  otherNone.Thickness = 0.004f;
  EXPECT_TRUE(none.CanMergeWith(otherNone));
  EXPECT_FALSE(none.CanMergeWith(base));
  EXPECT_FALSE(base.CanMergeWith(none));
}

// The annotation of every glyph of a run array, for checks that do not
// depend on how the runs are cut.
std::vector<const StrikeAnnotation*> PerGlyph(const AnnotationRuns& runs) {
  std::vector<const StrikeAnnotation*> out;
  for (std::int32_t r = 0; r < runs.RunCount(); ++r)
    for (std::int32_t k = 0; k < runs.RunLength(r); ++k) out.push_back(runs.RunAt(r));
  return out;
}

// Groups of averagable runs take the farthest offset of their side and the
// length-weighted thickness; a run without a line, or of another side, ends
// a group.
TEST(StrikeAnnotationData, AveragingGroups) {
  struct Run {
    Real offset, thickness;
    std::int32_t side, length;
  };
  const Run runs[] = {
      {2, 0.6f, 1, 5},  {4, 1.2f, 1, 3},    // a bottom group
      {0, 0, 1, 2},                         // no line
      {1, 0.5f, 1, 1},                      // alone
      {-9, 0.6f, 2, 2}, {-12, 1.0f, 2, 2},  // a top group
      {1, 0.5f, 1, 1},                      // another side ends it
      {7, 2.0f, 0, 1},                      // not averaged
  };
  AnnotationRuns array;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    StrikeAnnotation a = Underline(2);
    a.Offset = runs[i].offset;
    a.Thickness = runs[i].thickness;
    a.AverageSide = runs[i].side;
    a.Context = std::int32_t(i);  // no two neighbours merge
    array.AppendRange(a, runs[i].length);
  }
  ASSERT_EQ(array.RunCount(), 8);
  TXK::SegmentStrike::AverageUnderlines(array);
  ASSERT_EQ(array.TotalLength(), 17);
  struct Expected {
    Real offset, thickness;
  };
  const Real bottom = (0.6f * 5 + 1.2f * 3) / 8;
  const Real top = (0.6f * 2 + 1.0f * 2) / 4;
  const Expected expected[] = {{4, bottom}, {4, bottom}, {0, 0},    {1, 0.5f},
                               {-12, top},  {-12, top},  {1, 0.5f}, {7, 2.0f}};
  for (std::int32_t r = 0; r < 8; ++r) {
    EXPECT_FLOAT_EQ(array.RunAt(r)->Offset, expected[r].offset) << r;
    EXPECT_FLOAT_EQ(array.RunAt(r)->Thickness, expected[r].thickness) << r;
  }
  // The run lengths stay.
  EXPECT_EQ(array.RunLength(0), 5);
  EXPECT_EQ(array.RunLength(1), 3);
}

// ---- segments over the fixture fonts ----------------------------------------------------

// One glyph strike of a segment: characters [from, to), one glyph each,
// with the orientation and alignment shift of its shadow styles; a TCY
// piece is wrapped in a group glyph strike carrying a TCY annotation.
struct Piece {
  std::int32_t from, to;
  std::int32_t orientation = 0;
  Real alignmentShift = 0;
  bool tcyGroup = false;
};

// A recording outline sink.
struct OutlineLog : TXK::VirtualStrikeOutlinePlayer {
  void VisitGlyph(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitSegment(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitLine(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitFrame(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitRowColumn(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitGroup(TXK::VirtualStrike&, std::int32_t) override {}
  void BeginPath() override { calls.push_back("begin"); }
  void MoveTo(const Point<Real>& p) override {
    calls.push_back("move");
    points.push_back(p);
  }
  void LineTo(const Point<Real>& p) override {
    calls.push_back("line");
    points.push_back(p);
  }
  void ClosePath() override { calls.push_back("close"); }
  void SetStyle(const TXK::OutlinePaintRecord& paint) override {
    calls.push_back("fill");
    styles.push_back(paint.style);
  }
  void EndPath() override { calls.push_back("end"); }
  std::vector<std::string> calls;
  std::vector<Point<Real>> points;
  std::vector<const TXK::StyleSheet*> styles;
};

class StrikeAnnotationTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    zplg_ = true;
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
    const Real red[4] = {1, 1, 0, 0};
    const Real blue[4] = {1, 0, 0, 1};
    redPaint = AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint(TXK::Color(1, red)));
    bluePaint = AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint(TXK::Color(1, blue)));
    base = doc->AddStyle("Under", [&](Settings& f) {
      f.Font.Set(sans);
      f.FontSize.Set(12);
      f.AutoKern.Set(0);
      f.UnderlinePosition.Set(2);
      f.FillColor.Set(redPaint);
      f.StrokeColor.Set(bluePaint);
    });
  }
  void TearDown() override {
    roots.Clear();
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
  // The text in the base style, then each stretch in its own.
  using StyleRuns = std::vector<std::pair<std::pair<int, int>, TXK::StyleSheet::Handle>>;
  void Make(const std::u16string& text, const StyleRuns& runs = {}) {
    model = doc->Model(text);
    txktest::SetStyle(*model, 0, std::int32_t(text.size()), base);
    for (const auto& [range, sheet] : runs) txktest::SetStyle(*model, range.first, range.second, sheet);
  }
  TXK::TextModelIterator At(std::int32_t position) const { return TXK::TextModelIterator(model.Get(), position); }

  std::int32_t GlyphOf(std::int32_t index) {
    TXK::StyleRunCursor style(At(index), &none);
    std::int32_t glyph = 0;
    const unsigned short c = At(index).GetCharacter();
    return style.GetFont().Get() != nullptr && style.GetFont().Get()->GetGlyphForCharacter(glyph, c, 0, 0) ? glyph : 0;
  }

  // A segment over the pieces, laid out from the font one after the other;
  // the root of the strike list, or four levels below a frame strike placed
  // at frameOrigin.
  TXK::SegmentStrike* Build(const std::vector<Piece>& pieces, const Point<Real>* frameOrigin = nullptr) {
    roots.Clear();
    TXK::GroupStrike* parent = nullptr;
    if (frameOrigin != nullptr) {
      auto* frame = new txktest::TestFrameStrike();
      frame->SetTransform(TXK::TransformInParent(*frameOrigin, 0));
      roots.Append(AutoPtr<TXK::VirtualStrike>(frame));
      parent = frame;
      for (int n = 0; n < 3; ++n)
        parent = txktest::AddChild(*parent, new TXK::RowColStrike({}, {}, TXK::Rectangle<Real>{0, 50, 0, 300}, 1, n));
    }
    auto* segment = new TXK::SegmentStrike({}, TXK::TransformInParent({20, 30}, 0), 0, 0, false);
    if (parent != nullptr)
      txktest::AddChild(*parent, segment);
    else
      roots.Append(AutoPtr<TXK::VirtualStrike>(segment));
    Real x = 0;
    std::int32_t total = 0;
    for (const Piece& p : pieces) {
      auto* strike = new TXK::GlyphStrike();
      const std::int32_t n = p.to - p.from;
      for (std::int32_t i = p.from; i < p.to; ++i) strike->Glyphs().Append(GlyphOf(i));
      strike->GlyphAdjustmentsRun()->Append(TXK::GlyphAdjustments(), n);
      // One shadow-style run a style run, as the generator cuts them.
      for (std::int32_t i = p.from; i < p.to;) {
        std::int32_t end = i + 1;
        while (end < p.to && At(end).GetStyleSheet().Get() == At(i).GetStyleSheet().Get()) ++end;
        TXK::ShadowStyles record(p.orientation);
        record.index = i;
        record.alignmentShift = p.alignmentShift;
        strike->ShadowStylesRun()->Append(record, end - i);
        i = end;
      }
      strike->SetSelectionExtent(-10, 3);
      TXK::TextModelIterator cursor = At(0);
      strike->Realize(cursor, TXK::PathTextLayout(), 0);
      const Real width = strike->XAtGlyphPosition(TXK::GlyphPosition{n, 0});
      if (p.tcyGroup) {
        auto* group = new TXK::GroupGlyphStrike({}, TXK::TransformInParent({x, 0}, 0), TXK::Rectangle<Real>{});
        GlyphStrikeAnnotation tcy = Glyphs();
        tcy.isTCYUnderline = true;
        group->SetAnnotation(tcy);
        group->Children().Append(AutoPtr<TXK::VirtualStrike>(strike));
        segment->Children().Append(AutoPtr<TXK::VirtualStrike>(group));
      } else {
        strike->SetTransform(TXK::TransformInParent({x, 0}, 0));
        segment->Children().Append(AutoPtr<TXK::VirtualStrike>(strike));
      }
      x += width;
      total += n;
    }
    TXK::InputOutputMapping mapping;
    mapping.AddCharacters(total);
    mapping.AddGlyphs(total);
    segment->Mapping() = mapping;
    TXK::StrikeList::Value(roots.First())->SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0});
    return segment;
  }
  // The model runs over the segment's characters from the text start.
  void ModelRuns(TXK::GlyphBasedModelRuns& runs, const TXK::SegmentStrike& segment) {
    TXK::TextModelRange range;
    model->MakeRange(range, 0, segment.CharacterCount());
    runs.Rebuild(segment.Mapping(), range, -1, 0);
  }
  // The underline runs (averaged) or the strike-through runs of a segment.
  void Underlines(AnnotationRuns& runs, TXK::SegmentStrike& segment, bool horizontal = true, bool average = true) {
    TXK::GlyphBasedModelRuns modelRuns;
    ModelRuns(modelRuns, segment);
    TXK::TextModelIterator cursor = At(0);
    segment.BuildUnderlineRuns(runs, modelRuns, cursor, horizontal, 0);
    if (average) TXK::SegmentStrike::AverageUnderlines(runs);
  }
  void Strikethroughs(AnnotationRuns& runs, TXK::SegmentStrike& segment, bool horizontal) {
    TXK::GlyphBasedModelRuns modelRuns;
    ModelRuns(modelRuns, segment);
    TXK::TextModelIterator cursor = At(0);
    segment.BuildStrikethroughRuns(runs, modelRuns, cursor, horizontal, 0);
  }
  // The annotation a glyph strike of the segment makes for a run.
  GlyphStrikeAnnotation AnnotationOf(TXK::SegmentStrike& segment, std::int32_t child, std::int32_t glyph) {
    auto* node = segment.Children().First();
    for (int k = 0; k < child; ++k) node = node->next;
    auto* strike = dynamic_cast<TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get());
    TXK::StyleRunCursor style;
    strike->CursorForGlyph(style, At(0), glyph);
    GlyphStrikeAnnotation a;
    TXK::MakeAnnotationOfRun(a, style, false);
    return a;
  }
  TXK::SelectionBoxes Boxes(TXK::SegmentStrike& segment, std::int32_t start, std::int32_t end) {
    TXK::SelectionBoxes boxes;
    TXK::TextModelIterator cursor = At(0);
    segment.AppendBoxes(boxes, TXK::CharacterRange{start, end, 0}, cursor);
    return boxes;
  }
  AnnotationPolygonList Polygons(TXK::SegmentStrike& segment, const StrikeAnnotation& a, std::int32_t first,
                                 std::int32_t end, std::int32_t flags) {
    AnnotationPolygonList polygons;
    TXK::TextModelIterator cursor = At(0);
    segment.AnnotationPolygons(polygons, a, first, end, cursor, flags);
    return polygons;
  }
  // "AVAfo" built as two segments and underlined as one run; answers the
  // run's polygons in frame space and leaves the segment and runs to play.
  AnnotationPolygonList UnderlinedPair(TXK::SegmentStrike*& segment, AnnotationRuns& runs) {
    Make(u"AVAfo");
    segment = Build({{0, 2}, {2, 5}});
    Underlines(runs, *segment);
    return Polygons(*segment, *runs.RunAt(0), 0, 5, TXK::kAnnotationAreas | TXK::kAnnotationToFrame);
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> sans;
  TXK::StyleSheet::Handle base;
  AutoPtr<TXK::VirtualPaint> redPaint, bluePaint;
  AutoPtr<TXK::TextModel> model;
  TXK::StrikeList roots;
  const TXK::ShadowStyles none{};
  bool zplg_ = false;
  int sheets_ = 0;
};

// Neighbouring model runs whose lines look the same make one run; runs
// without a line merge whatever their paint.
TEST_F(StrikeAnnotationTest, AdjacentRunsOfTheSameLookMerge) {
  const auto noBreak = Style([](Settings& f) { f.NoBreak.Set(true); });
  const auto plainRed = Style([](Settings& f) { f.UnderlinePosition.Set(0); });
  const auto plainBlue = Style([&](Settings& f) {
    f.UnderlinePosition.Set(0);
    f.FillColor.Set(bluePaint);
  });
  Make(u"AVAfoV", {{{2, 4}, noBreak}, {{4, 5}, plainRed}, {{5, 6}, plainBlue}});
  TXK::SegmentStrike* segment = Build({{0, 3}, {3, 6}});
  TXK::GlyphBasedModelRuns modelRuns;
  ModelRuns(modelRuns, *segment);
  ASSERT_EQ(modelRuns.RunCount(), 4);
  AnnotationRuns runs;
  Underlines(runs, *segment, true, false);
  ASSERT_EQ(runs.RunCount(), 2);
  EXPECT_EQ(runs.RunLength(0), 4);
  EXPECT_TRUE(runs.RunAt(0)->HasLine());
  EXPECT_EQ(runs.RunAt(0)->FillPaint.Get(), redPaint.Get());
  EXPECT_EQ(runs.RunLength(1), 2);
  EXPECT_FALSE(runs.RunAt(1)->HasLine());
  // The run takes the place and look of the first glyph strike's run.
  const GlyphStrikeAnnotation first = AnnotationOf(*segment, 0, 0);
  EXPECT_FLOAT_EQ(runs.RunAt(0)->Offset, first.bottomUnderline);
  EXPECT_FLOAT_EQ(runs.RunAt(0)->Thickness, first.width);
  EXPECT_TRUE(runs.RunAt(0)->Fill);
  EXPECT_FALSE(runs.RunAt(0)->Stroke);
  EXPECT_EQ(runs.RunAt(0)->AverageSide, 1);
}

// Model runs of part of a segment, shifted by a glyph offset: the runs keep
// the segment's glyph numbers, the glyphs before the offset without a line.
TEST_F(StrikeAnnotationTest, GlyphOffsetShiftsTheRuns) {
  Make(u"AVAfo");
  TXK::SegmentStrike* segment = Build({{0, 2}, {2, 5}});
  TXK::GlyphBasedModelRuns modelRuns;
  const AutoPtr<TXK::GlyphBasedModelRun> run(new TXK::GlyphBasedModelRun(At(2)));
  modelRuns.InsertRun(modelRuns.EndPosition(), AutoPtr<TXK::BaseUndoRunData>(run), 3);
  AnnotationRuns runs;
  TXK::TextModelIterator cursor = At(0);
  segment->BuildUnderlineRuns(runs, modelRuns, cursor, true, 2);
  ASSERT_EQ(runs.RunCount(), 2);
  EXPECT_EQ(runs.RunLength(0), 2);
  EXPECT_FALSE(runs.RunAt(0)->HasLine());
  EXPECT_EQ(runs.RunLength(1), 3);
  EXPECT_TRUE(runs.RunAt(1)->HasLine());
  // The line starts under the third glyph.
  AnnotationPolygonList polygons;
  segment->CollectAnnotations(runs, &polygons, cursor);
  ASSERT_EQ(polygons.Length(), 1);
  const TXK::SelectionBox box = Boxes(*segment, 2, 5)[0];
  EXPECT_NEAR(polygons[0][0].x, box.matrix.TransformPoint(Point<Real>{box.startX, 0}).x, 0.001f);
}

// Underlines of 12 and 24 points in one glyph strike are brought to the
// offset farthest below the baseline and the length-weighted thickness; an
// underline offset keeps a run out of the averaging.
TEST_F(StrikeAnnotationTest, TwelveAndTwentyFourPointsAverage) {
  const auto large = Style([](Settings& f) { f.FontSize.Set(24); });
  const auto shifted = Style([](Settings& f) {
    f.FontSize.Set(24);
    f.UnderlineOffset.Set(1.5f);
  });
  struct Case {
    const char* name;
    TXK::StyleSheet::Handle second;
    bool averaged;
  };
  for (const Case& c : {Case{"averaged", large, true}, Case{"with an offset", shifted, false}}) {
    SCOPED_TRACE(c.name);
    Make(u"AVAfo", {{{3, 5}, c.second}});
    TXK::SegmentStrike* segment = Build({{0, 5}});
    const GlyphStrikeAnnotation small = AnnotationOf(*segment, 0, 0);
    const GlyphStrikeAnnotation big = AnnotationOf(*segment, 0, 3);
    ASSERT_GT(big.bottomUnderline, small.bottomUnderline + 0.5f);
    ASSERT_GT(big.width, small.width);
    AnnotationRuns runs;
    Underlines(runs, *segment);
    const std::vector<const StrikeAnnotation*> glyphs = PerGlyph(runs);
    ASSERT_EQ(glyphs.size(), 5u);
    if (c.averaged) {
      const Real mean = (small.width * 3 + big.width * 2) / 5;
      for (const StrikeAnnotation* a : glyphs) {
        EXPECT_FLOAT_EQ(a->Offset, big.bottomUnderline);
        EXPECT_FLOAT_EQ(a->Thickness, mean);
      }
    } else {
      EXPECT_FLOAT_EQ(glyphs[0]->Offset, small.bottomUnderline);
      EXPECT_FLOAT_EQ(glyphs[0]->Thickness, small.width);
      EXPECT_FLOAT_EQ(glyphs[4]->Offset, big.bottomUnderline + 1.5f);
      EXPECT_FLOAT_EQ(glyphs[4]->Thickness, big.width);
      EXPECT_EQ(glyphs[4]->AverageSide, 0);
    }
  }
}

// A segment the glyph generator shaped and the segment built from its
// glyph-run buffer: each style run gets its own line (the second moved by
// its underline offset, so not averaged), and the paragraph break gets none.
TEST_F(StrikeAnnotationTest, GeneratedSegmentGetsItsUnderlines) {
  const auto shifted = Style([](Settings& f) { f.UnderlineOffset.Set(1.5f); });
  Make(u"AVAfo\r", {{{3, 6}, shifted}});
  TXK::TextModelRange range;
  model->MakeRange(range, 0, 6);
  TXK::GlyphRunBuffer buffer;
  const TXK::ComposerLineAdjustments adjustments(1.0f, 0.0f, 1.0f);
  TXK::Array<TXK::TabAssignment> tabs;
  TXK::GenerateGlyphs(false, buffer, range, adjustments, TXK::Array<std::int32_t>(), tabs, 0, {}, {}, 0, false);
  auto* segment = new TXK::SegmentStrike({}, {}, 0, 0, false);
  roots.Append(AutoPtr<TXK::VirtualStrike>(segment));
  segment->BuildFromBoxes(TXK::Array<TXK::ConstAutoPtr<TXK::ComposerBox>>(), buffer, At(0));
  TXK::StrikeList::Value(roots.First())->SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0});
  ASSERT_EQ(segment->GlyphCount(), 6);
  AnnotationRuns runs;
  Underlines(runs, *segment);
  ASSERT_EQ(runs.RunCount(), 2);
  EXPECT_EQ(runs.RunLength(0), 3);
  EXPECT_EQ(runs.RunLength(1), 3);
  const StrikeAnnotation& plain = *runs.RunAt(0);
  const StrikeAnnotation& moved = *runs.RunAt(1);
  EXPECT_EQ(plain.AverageSide, 1);
  EXPECT_EQ(moved.AverageSide, 0);
  EXPECT_FLOAT_EQ(moved.Offset, plain.Offset + 1.5f);
  EXPECT_GT(plain.Offset, 0);
  EXPECT_GT(plain.Thickness, 0);

  AnnotationPolygonList polygons;
  TXK::TextModelIterator cursor = At(0);
  segment->CollectAnnotations(runs, &polygons, cursor);
  ASSERT_EQ(polygons.Length(), 2);
  // The second line ends with the "o": the paragraph break is not underlined.
  const TXK::SelectionBox box = Boxes(*segment, 3, 5)[0];
  EXPECT_NEAR(polygons[1][1].x, box.matrix.TransformPoint(Point<Real>{box.endX, 0}).x, 0.001f);
  EXPECT_NEAR(polygons[1][0].y, moved.Offset - moved.Thickness / 2, 0.001f);
}

// The world-ready composer's paragraphs map runs through the mapping's
// ranges and take each run's style at its first character: over one-to-one
// glyphs they get the runs and polygons of the other composer.
TEST_F(StrikeAnnotationTest, WorldReadyParagraphsGetTheSameLines) {
  const auto shifted = Style([](Settings& f) { f.UnderlineOffset.Set(1.5f); });
  const auto worldReady =
      doc->AddParagraph("WorldReady", [](TXK::ParagraphSheet::Features& f) { f.ComposerEngine.Set(1); });
  std::vector<std::vector<Real>> offsets;
  std::vector<std::vector<Real>> polygonX;
  for (bool engine1 : {false, true}) {
    SCOPED_TRACE(engine1);
    Make(u"AVAfo", {{{3, 5}, shifted}});
    if (engine1) txktest::SetParagraph(*model, 0, 5, worldReady);
    TXK::TextModelIterator start = At(0);
    ASSERT_EQ(TXK::StyleRunCursor::GetComposerEngine(start), engine1 ? 1 : 0);
    TXK::SegmentStrike* segment = Build({{0, 2}, {2, 5}});
    // The model runs as the world-ready rebuild gives them for these glyphs.
    TXK::GlyphBasedModelRuns modelRuns;
    for (std::int32_t at : {0, 3})
      modelRuns.InsertRun(
          modelRuns.EndPosition(),
          AutoPtr<TXK::BaseUndoRunData>(AutoPtr<TXK::GlyphBasedModelRun>(new TXK::GlyphBasedModelRun(At(at)))),
          at == 0 ? 3 : 2);
    ASSERT_EQ(modelRuns.RunCount(), 2);
    AnnotationRuns runs;
    segment->BuildUnderlineRuns(runs, modelRuns, start, true, 0);
    TXK::SegmentStrike::AverageUnderlines(runs);
    offsets.emplace_back();
    for (const StrikeAnnotation* a : PerGlyph(runs)) offsets.back().push_back(a->Offset);
    AnnotationPolygonList polygons;
    segment->CollectAnnotations(runs, &polygons, start);
    polygonX.emplace_back();
    for (std::int32_t i = 0; i < polygons.Length(); ++i)
      polygonX.back().insert(polygonX.back().end(), {polygons[i][0].x, polygons[i][1].x});
  }
  ASSERT_EQ(offsets[0].size(), 5u);
  EXPECT_FLOAT_EQ(offsets[0][4], offsets[0][0] + 1.5f);
  EXPECT_EQ(offsets[1], offsets[0]);
  EXPECT_EQ(polygonX[1], polygonX[0]);
}

// In a vertical line a strike-through is cut where the characters change
// between East Asian and other blocks (a space does not cut); a horizontal
// line keeps each model run whole; a TCY group is one range.
TEST_F(StrikeAnnotationTest, VerticalStrikethroughsAreCutAtScriptChanges) {
  const auto struck = Style([](Settings& f) {
    f.UnderlinePosition.Set(0);
    f.StrikethroughPosition.Set(2);
  });
  Make(u"ab\u65e5 \u672ccd", {{{0, 7}, struck}});
  // Sideways Latin, an upright ideograph, then a sideways space: the
  // pieces' first glyph strikes place their lines differently.
  TXK::SegmentStrike* segment = Build({{0, 2, 2}, {2, 3, 0}, {3, 5, 2}, {5, 7, 2}});
  const GlyphStrikeAnnotation sideways = AnnotationOf(*segment, 0, 0);
  const GlyphStrikeAnnotation upright = AnnotationOf(*segment, 1, 0);
  ASSERT_FALSE(Close(sideways.strikethrough, upright.strikethrough));
  struct Case {
    bool horizontal;
    std::vector<std::int32_t> lengths;
    std::vector<Real> offsets;
  };
  for (const Case& c : {Case{false, {2, 3, 2}, {sideways.strikethrough, upright.strikethrough, sideways.strikethrough}},
                        Case{true, {7}, {sideways.strikethrough}}}) {
    SCOPED_TRACE(c.horizontal);
    AnnotationRuns runs;
    Strikethroughs(runs, *segment, c.horizontal);
    ASSERT_EQ(runs.RunCount(), std::int32_t(c.lengths.size()));
    for (std::int32_t r = 0; r < runs.RunCount(); ++r) {
      EXPECT_EQ(runs.RunLength(r), c.lengths[std::size_t(r)]) << r;
      EXPECT_FLOAT_EQ(runs.RunAt(r)->Offset, c.offsets[std::size_t(r)]) << r;
      EXPECT_FALSE(runs.RunAt(r)->IsTCY);
    }
  }
}

// Position 1 becomes 2 in a vertical line under a direction override, and
// the line follows its glyphs' alignment shift.
TEST_F(StrikeAnnotationTest, StrikethroughPositionAndAlignmentShift) {
  struct Case {
    const char* name;
    std::int32_t directionOverride;
    bool horizontal;
    Real shift;
    bool atCentre;  // position 2 rather than the x-height
  };
  const Case cases[] = {
      {"x-height", 0, false, 0, false},
      {"override 1 in a vertical line", 1, false, 0, true},
      {"override 3 in a vertical line", 3, false, 0, true},
      {"override 2 in a vertical line", 2, false, 0, false},
      {"override 1 in a horizontal line", 1, true, 0, false},
      {"shifted glyphs", 0, true, 2.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto struck = Style([&](Settings& f) {
      f.UnderlinePosition.Set(0);
      f.StrikethroughPosition.Set(1);
      f.DirOverride.Set(c.directionOverride);
    });
    Make(u"AVA", {{{0, 3}, struck}});
    TXK::SegmentStrike* segment = Build({{0, 3, 0, c.shift}});
    const GlyphStrikeAnnotation glyphs = AnnotationOf(*segment, 0, 0);
    AnnotationRuns runs;
    Strikethroughs(runs, *segment, c.horizontal);
    ASSERT_EQ(runs.RunCount(), 1);
    const Real expected = (c.atCentre ? glyphs.strikethrough : glyphs.xHeightStrikethrough) - c.shift;
    EXPECT_FLOAT_EQ(runs.RunAt(0)->Offset, expected);
    EXPECT_FLOAT_EQ(runs.RunAt(0)->Thickness, glyphs.width);
  }
}

// A TCY group's underline is one run over the whole group, placed by the
// group's annotation, drawn as a bar across the line at the group's start;
// its strike-through is a bar through the group's middle.
TEST_F(StrikeAnnotationTest, TCYGroupIsOneRunDrawnAcrossTheLine) {
  const auto tcy = Style([](Settings& f) {
    f.BaselineDirection.Set(3);
    f.StrikethroughPosition.Set(1);
  });
  const auto tcySecond = Style([](Settings& f) {
    f.BaselineDirection.Set(3);
    f.FontSize.Set(14);
  });
  Make(u"AfoVA", {{{1, 2}, tcy}, {{2, 3}, tcySecond}});
  TXK::SegmentStrike* segment = Build({{0, 1}, {1, 3, 0, 0, true}, {3, 5}});
  TXK::GlyphBasedModelRuns modelRuns;
  ModelRuns(modelRuns, *segment);
  ASSERT_EQ(modelRuns.RunCount(), 4);
  AnnotationRuns underlines;
  Underlines(underlines, *segment, false);
  const std::vector<const StrikeAnnotation*> glyphs = PerGlyph(underlines);
  ASSERT_EQ(glyphs.size(), 5u);
  // Glyphs 1 and 2 share one run with the group's annotation.
  EXPECT_EQ(glyphs[1], glyphs[2]);
  EXPECT_NE(glyphs[0], glyphs[1]);
  EXPECT_EQ(glyphs[1]->TCYSide, 1u);
  EXPECT_FLOAT_EQ(glyphs[1]->Offset, 2);
  EXPECT_EQ(glyphs[1]->AverageSide, 0);

  const TXK::SelectionBoxes boxes = Boxes(*segment, 1, 3);
  ASSERT_EQ(boxes.Length(), 1);
  const TXK::SelectionBox& box = boxes[0];
  const AnnotationPolygonList bar = Polygons(*segment, *glyphs[1], 1, 3, TXK::kAnnotationAreas);
  ASSERT_EQ(bar.Length(), 1);
  // At the box's start minus half the offset, as thick as the line, across
  // the whole box.
  const Real at = box.startX - 1;
  const Point<Real> corners[4] = {
      {at - 0.3f, box.top}, {at + 0.3f, box.top}, {at + 0.3f, box.bottom}, {at - 0.3f, box.bottom}};
  ASSERT_EQ(bar[0].Length(), 4);
  for (int k = 0; k < 4; ++k) {
    const Point<Real> want = box.matrix.TransformPoint(corners[k]);
    EXPECT_NEAR(bar[0][k].x, want.x, 0.001f) << k;
    EXPECT_NEAR(bar[0][k].y, want.y, 0.001f) << k;
  }

  // In a vertical line the TCY model runs are one strike-through range; the
  // group's annotation makes it a TCY strike-through.
  AnnotationRuns strikes;
  Strikethroughs(strikes, *segment, false);
  const std::vector<const StrikeAnnotation*> struck = PerGlyph(strikes);
  ASSERT_EQ(struck.size(), 5u);
  EXPECT_EQ(struck[1], struck[2]);
  EXPECT_TRUE(struck[1]->IsTCY);
  EXPECT_FLOAT_EQ(struck[1]->Offset, -4);  // made position 2
  EXPECT_FALSE(struck[0]->HasLine());
  const AnnotationPolygonList middle = Polygons(*segment, *struck[1], 1, 3, TXK::kAnnotationAreas);
  ASSERT_EQ(middle.Length(), 1);
  const Real centre = (box.startX + box.endX) / 2;
  const Point<Real> from = box.matrix.TransformPoint(Point<Real>{centre - 0.3f, box.top});
  const Point<Real> to = box.matrix.TransformPoint(Point<Real>{centre + 0.3f, box.bottom});
  EXPECT_NEAR(middle[0][0].x, from.x, 0.001f);
  EXPECT_NEAR(middle[0][0].y, from.y, 0.001f);
  EXPECT_NEAR(middle[0][2].x, to.x, 0.001f);
  EXPECT_NEAR(middle[0][2].y, to.y, 0.001f);
}

// The polygons of an underlined run: one a selection box, as long as the
// box, at the run's offset (as thick as the line with the areas switch); the
// frame switch keeps the frame's placement.
TEST_F(StrikeAnnotationTest, PolygonsFollowTheSelectionBoxes) {
  Make(u"AVAfo");
  const Point<Real> origin{100, 50};
  TXK::SegmentStrike* segment = Build({{0, 2}, {2, 5}}, &origin);
  AnnotationRuns runs;
  Underlines(runs, *segment);
  ASSERT_EQ(runs.RunCount(), 1);
  const StrikeAnnotation& run = *runs.RunAt(0);
  const TXK::SelectionBoxes boxes = Boxes(*segment, 0, 5);
  ASSERT_EQ(boxes.Length(), 2);
  const Real half = run.Thickness / 2;
  struct Case {
    std::int32_t flags;
    Real low, high;
    Point<Real> shift;
  };
  const Case cases[] = {
      {0, 0, 0, {-100, -50}},
      {TXK::kAnnotationAreas, -half, half, {-100, -50}},
      {TXK::kAnnotationToFrame, 0, 0, {0, 0}},
      {TXK::kAnnotationAreas | TXK::kAnnotationToFrame, -half, half, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const AnnotationPolygonList polygons = Polygons(*segment, run, 0, 5, c.flags);
    ASSERT_EQ(polygons.Length(), boxes.Length());
    for (std::int32_t i = 0; i < boxes.Length(); ++i) {
      const TXK::SelectionBox& box = boxes[i];
      const Point<Real> corners[4] = {{box.startX, run.Offset + c.low},
                                      {box.endX, run.Offset + c.low},
                                      {box.endX, run.Offset + c.high},
                                      {box.startX, run.Offset + c.high}};
      ASSERT_EQ(polygons[i].Length(), 4);
      for (int k = 0; k < 4; ++k) {
        const Point<Real> want = box.matrix.TransformPoint(corners[k]);
        EXPECT_NEAR(polygons[i][k].x, want.x + c.shift.x, 0.001f) << i << " " << k;
        EXPECT_NEAR(polygons[i][k].y, want.y + c.shift.y, 0.001f) << i << " " << k;
      }
    }
  }
  // Nothing for a run without a line, or an empty range.
  EXPECT_EQ(Polygons(*segment, Underline(0), 0, 5, 0).Length(), 0);
  EXPECT_EQ(Polygons(*segment, run, 3, 3, 0).Length(), 0);
}

// No line under a segment's final space or paragraph break; a space inside
// the segment is underlined.
TEST_F(StrikeAnnotationTest, NoUnderlineUnderATrailingSpace) {
  struct Case {
    std::u16string text;
    std::int32_t underlinedEnd;
  };
  for (const Case& c : {Case{u"AV ", 2}, Case{u"AV\r", 2}, Case{u"A V", 3}, Case{u" ", 0}}) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    Make(c.text);
    const std::int32_t n = std::int32_t(c.text.size());
    TXK::SegmentStrike* segment = Build({{0, n}});
    AnnotationRuns runs;
    Underlines(runs, *segment);
    ASSERT_EQ(runs.RunCount(), 1);
    const AnnotationPolygonList polygons = Polygons(*segment, *runs.RunAt(0), 0, n, TXK::kAnnotationToFrame);
    if (c.underlinedEnd == 0) {
      EXPECT_EQ(polygons.Length(), 0);
      continue;
    }
    ASSERT_EQ(polygons.Length(), 1);
    const TXK::SelectionBox box = Boxes(*segment, 0, c.underlinedEnd)[0];
    EXPECT_NEAR(polygons[0][1].x, box.matrix.TransformPoint(Point<Real>{box.endX, 0}).x, 0.001f);
  }
}

// A dashed underline is cut into dashes from one phase origin for the whole
// run, continuing from box to box; a pattern without a gap is solid and one
// without a dash draws nothing.
TEST_F(StrikeAnnotationTest, DashesContinueFromBoxToBox) {
  struct Case {
    const char* name;
    Real gap, dash;
    bool solid, nothing;
  };
  for (const Case& c : {Case{"gap 2, dash 4", 2, 4, false, false}, Case{"gap 1.5, dash 0.5", 1.5f, 0.5f, false, false},
                        Case{"no gap", 0, 4, true, false}, Case{"a negative gap", -2, 4, true, false},
                        Case{"no dash", 2, 0, false, true}, Case{"neither", 0, 0, false, true}}) {
    SCOPED_TRACE(c.name);
    const auto dashed = Style([&](Settings& f) {
      f.UnderlineStyle.Set(1);
      f.DashedUnderlineGapLength.Set(c.gap);
      f.DashedUnderlineDashLength.Set(c.dash);
    });
    Make(u"AVAfoA", {{{0, 6}, dashed}});
    TXK::SegmentStrike* segment = Build({{0, 2}, {2, 6}});
    AnnotationRuns runs;
    Underlines(runs, *segment);
    ASSERT_EQ(runs.RunCount(), 1);
    ASSERT_TRUE(runs.RunAt(0)->IsDashed);
    const AnnotationPolygonList polygons = Polygons(*segment, *runs.RunAt(0), 0, 6, TXK::kAnnotationToFrame);
    const TXK::SelectionBoxes boxes = Boxes(*segment, 0, 6);
    ASSERT_EQ(boxes.Length(), 2);
    // The expected pieces along the line in frame x (the line is horizontal).
    const Real origin = boxes[0].matrix.TransformPoint(Point<Real>{boxes[0].startX, 0}).x;
    std::vector<std::pair<Real, Real>> expected;
    for (std::int32_t i = 0; i < boxes.Length() && !c.nothing; ++i) {
      const Real s = boxes[i].matrix.TransformPoint(Point<Real>{boxes[i].startX, 0}).x;
      const Real e = boxes[i].matrix.TransformPoint(Point<Real>{boxes[i].endX, 0}).x;
      if (c.solid) {
        expected.emplace_back(s, e);
        continue;
      }
      const Real period = c.gap + c.dash;
      for (std::int32_t k = 0; origin + Real(k) * period < e; ++k) {
        const Real at = origin + Real(k) * period;
        const Real a = std::max(at, s), b = std::min(at + c.dash, e);
        if (b - a >= 0.005f) expected.emplace_back(a, b);
      }
    }
    ASSERT_EQ(polygons.Length(), std::int32_t(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(polygons[std::int32_t(i)][0].x, expected[i].first, 0.001f) << i;
      EXPECT_NEAR(polygons[std::int32_t(i)][1].x, expected[i].second, 0.001f) << i;
    }
  }
}

// Drawing on the recording port: per run a saved state, the run's polygons
// as one path at the run's line width, then filled (outline flag) or
// stroked with the style's paint as the mode and paint switches allow.
TEST_F(StrikeAnnotationTest, DrawingPaintsEachRunOnThePort) {
  const std::vector<float> red{1, 1, 0, 0};
  const std::vector<float> blue{1, 0, 0, 1};
  struct Case {
    const char* name;
    std::int32_t mode;
    bool outline;
    bool fill, fillVisible, stroke, strokeVisible;
    const char* kind;  // nullptr: nothing painted
    const std::vector<float>* paint;
  };
  const Case cases[] = {
      {"filled style, lines stroked", 0, false, true, true, false, true, "Stroke", &red},
      {"filled style, areas filled", 0, true, true, true, false, true, "Fill", &red},
      {"fill not visible: the stroke paint", 0, true, true, false, true, true, "Fill", &blue},
      {"mode 3 takes no fill", 3, false, true, true, true, true, "Stroke", &blue},
      {"mode 3, nothing stroked", 3, false, true, true, false, true, nullptr, nullptr},
      {"mode 2 takes no stroke", 2, false, false, true, true, true, nullptr, nullptr},
      {"mode 2 fills", 2, true, true, true, true, true, "Fill", &red},
      {"mode 1 strokes lines without a paint", 1, false, false, false, false, false, "Stroke", nullptr},
      {"mode 1 fills areas", 1, true, false, false, false, false, "Fill", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto styled = Style([&](Settings& f) {
      f.FillFlag.Set(c.fill);
      f.FillVisibleFlag.Set(c.fillVisible);
      f.StrokeFlag.Set(c.stroke);
      f.StrokeVisibleFlag.Set(c.strokeVisible);
    });
    Make(u"AVAfo", {{{0, 5}, styled}});
    TXK::SegmentStrike* segment = Build({{0, 2}, {2, 5}});
    AnnotationRuns runs;
    Underlines(runs, *segment);
    ASSERT_EQ(runs.RunCount(), 1);
    RecordingPort port;
    TXK::GraphicsManagerPort output(port.port);
    TXK::GlyphDrawParams params;
    params.mode = c.mode;
    params.outline = c.outline;
    TXK::TextModelIterator cursor = At(0);
    segment->DrawAnnotations(runs, &output, cursor, params);
    const std::vector<PortPainting> painted = Zplg::testing::PortPaintings(port.port);
    const std::vector<std::string> calls = Zplg::testing::PortCalls(port.port);
    EXPECT_EQ(calls.front(), "GSave");
    EXPECT_EQ(calls.back(), "GRestore");
    if (c.kind == nullptr) {
      EXPECT_TRUE(painted.empty());
      continue;
    }
    ASSERT_EQ(painted.size(), 1u);
    const PortPainting& p = painted[0];
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.depth, 1);
    EXPECT_FLOAT_EQ(p.lineWidth, runs.RunAt(0)->Thickness);
    if (c.paint != nullptr) {
      EXPECT_EQ(p.paintType, 1);
      EXPECT_EQ(p.paintValues, *c.paint);
    } else {
      EXPECT_EQ(p.paint, nullptr);
    }
    // The path: each polygon closed, in order.
    const AnnotationPolygonList polygons =
        Polygons(*segment, *runs.RunAt(0), 0, 5, (c.outline ? TXK::kAnnotationAreas : 0) | TXK::kAnnotationToFrame);
    ASSERT_EQ(p.path.size(), std::size_t(polygons.Length()) * 5);
    for (std::int32_t i = 0; i < polygons.Length(); ++i) {
      for (int k = 0; k < 4; ++k) {
        const Zplg::testing::PathElement& e = p.path[std::size_t(i) * 5 + std::size_t(k)];
        EXPECT_EQ(e.op, k == 0 ? 0 : 1);
        EXPECT_FLOAT_EQ(e.pts[0], polygons[i][k].x);
        EXPECT_FLOAT_EQ(e.pts[1], polygons[i][k].y);
      }
      EXPECT_EQ(p.path[std::size_t(i) * 5 + 4].op, 3);
    }
  }
}

// Runs without a line draw nothing at all; several runs each get their own
// saved state and painting.
TEST_F(StrikeAnnotationTest, DrawingSkipsRunsWithoutALine) {
  const auto plain = Style([](Settings& f) { f.UnderlinePosition.Set(0); });
  const auto large = Style([](Settings& f) {
    f.FontSize.Set(24);
    f.UnderlineOffset.Set(1);
  });
  Make(u"AVAfo", {{{1, 2}, plain}, {{3, 5}, large}});
  TXK::SegmentStrike* segment = Build({{0, 5}});
  AnnotationRuns runs;
  Underlines(runs, *segment);
  ASSERT_EQ(runs.RunCount(), 4);
  RecordingPort port;
  TXK::GraphicsManagerPort output(port.port);
  TXK::TextModelIterator cursor = At(0);
  segment->DrawAnnotations(runs, &output, cursor, TXK::GlyphDrawParams());
  const std::vector<PortPainting> painted = Zplg::testing::PortPaintings(port.port);
  ASSERT_EQ(painted.size(), 3u);
  EXPECT_FLOAT_EQ(painted[0].lineWidth, runs.RunAt(0)->Thickness);
  EXPECT_FLOAT_EQ(painted[2].lineWidth, runs.RunAt(3)->Thickness);
  const std::vector<std::string> calls = Zplg::testing::PortCalls(port.port);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GSave"), 3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GRestore"), 3);
}

// The outline sink receives each polygon as a closed path filled with the
// run's style; collecting appends the same polygons, and needs an array.
TEST_F(StrikeAnnotationTest, PlayingAndCollectingTheOutlines) {
  TXK::SegmentStrike* segment = nullptr;
  AnnotationRuns runs;
  const AnnotationPolygonList expected = UnderlinedPair(segment, runs);
  ASSERT_EQ(expected.Length(), 2);

  OutlineLog sink;
  TXK::TextModelIterator cursor = At(0);
  segment->PlayAnnotations(runs, sink, cursor);
  std::vector<std::string> calls;
  for (int i = 0; i < 2; ++i)
    calls.insert(calls.end(), {"begin", "move", "line", "line", "line", "close", "fill", "end"});
  EXPECT_EQ(sink.calls, calls);
  ASSERT_EQ(sink.points.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(sink.points[k].x, expected[std::int32_t(k / 4)][std::int32_t(k % 4)].x);
    EXPECT_FLOAT_EQ(sink.points[k].y, expected[std::int32_t(k / 4)][std::int32_t(k % 4)].y);
  }
  ASSERT_EQ(sink.styles.size(), 2u);
  EXPECT_EQ(sink.styles[0], base.Get());

  AnnotationPolygonList collected;
  collected.Append(TXK::AnnotationPolygon());  // kept: the runs' polygons are appended
  segment->CollectAnnotations(runs, &collected, cursor);
  ASSERT_EQ(collected.Length(), 3);
  for (std::int32_t i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(collected[i + 1][k].x, expected[i][k].x);
      EXPECT_EQ(collected[i + 1][k].y, expected[i][k].y);
    }
  try {
    segment->CollectAnnotations(runs, nullptr, cursor);
    FAIL() << "no array accepted";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKSegmentStrike");
    EXPECT_EQ(e.Line(), 2424);
  }
}

}  // namespace

// ---- the seam to the importer's outline recorder ----------------------------------

// The importer's host modules, which the recorder reaches; the test binds
// them to a host stand-in.
PixmoorReader::HostModules& PixmoorReader::Host() {
  static HostModules modules;
  return modules;
}

// The underlines a segment plays arrive in the importer's recorder as host
// paths of one shape, each polygon a closed subpath of its corners in
// twips (half away from zero), filled with the run's paint colour through
// the conversion; no host helper is left.
TEST_F(StrikeAnnotationTest, PlayedUnderlinesBecomeHostPathsInTwips) {
  TXK::SegmentStrike* segment = nullptr;
  AnnotationRuns runs;
  const AnnotationPolygonList expected = UnderlinedPair(segment, runs);
  ASSERT_EQ(expected.Length(), 2);

  QRI::HostStandIn host;
  void* module = nullptr;
  ASSERT_EQ(host.GetModule("QRIShapeModule", 0x30000, &module), 0);
  PixmoorReader::Host().shape = static_cast<QRI::QRIShapeModule*>(module);
  ASSERT_EQ(host.GetModule("QRIUtilsModule", 0x30000, &module), 0);
  PixmoorReader::Host().utils = static_cast<QRI::QRIUtilsModule*>(module);
  QRI::Handle item = 0;
  ASSERT_EQ(PixmoorReader::Host().shape->CreateShape(&item, host.ImportInfo().compositeFrame), 0);

  std::vector<std::int32_t> types;
  {
    PixmoorReader::QRIStrokeRecorder recorder(item, [&](const TXK::Color& c, QRI::ColourBytes& rgba) {
      types.push_back(c.Type());
      EXPECT_EQ(rgba.alpha, 255);
      rgba.red = static_cast<std::uint8_t>(std::lround(c.Values()[1] * 255.0f));
      rgba.green = static_cast<std::uint8_t>(std::lround(c.Values()[2] * 255.0f));
      rgba.blue = static_cast<std::uint8_t>(std::lround(c.Values()[3] * 255.0f));
    });
    TXK::TextModelIterator cursor = At(0);
    segment->PlayAnnotations(runs, recorder, cursor);
  }
  PixmoorReader::Host() = PixmoorReader::HostModules();
  EXPECT_EQ(host.LiveHelpers(), 0);

  const QRI::HostObjectRecord* shape = host.Find(item);
  ASSERT_EQ(shape->subpaths.size(), 2u);
  auto twips = [](Real v) { return static_cast<std::int32_t>(std::lround(v * 20.0f)); };
  for (std::int32_t p = 0; p < 2; ++p) {
    const auto& subpath = shape->subpaths[std::size_t(p)];
    ASSERT_EQ(subpath.size(), 5u) << p;
    std::string ops;
    for (const auto& segmentOp : subpath) ops += segmentOp.op;
    EXPECT_EQ(ops, "MLLLZ") << p;
    for (std::int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(subpath[std::size_t(k)].points[0].x, twips(expected[p][k].x)) << p << " " << k;
      EXPECT_EQ(subpath[std::size_t(k)].points[0].y, twips(expected[p][k].y)) << p << " " << k;
    }
  }
  // The base style fills with red.
  EXPECT_EQ(types, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(shape->fill, "bytes 255 0 0 255");
}
