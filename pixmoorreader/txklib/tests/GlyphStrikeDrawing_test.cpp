// Glyph strikes drawn onto a port of the graphics manager (the stand-in's
// recording port) through their font, with the run's paint read from the
// style sheets of a fixture document; greeking on the port; the strike laid
// out from the font's advances against the shaping reference; a strike
// made from a shaped glyph-run buffer written and read back; the hidden
// glyphs found through the character mapping; the resolved shadow styles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CursorDocumentFixture.h"
#include "GraphicsManagerFixture.h"
#include "HbShape.h"
#include "RecordingStream.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKGraphicsManagerPort.h"
#include "TXKInputOutputMapping.h"
#include "TXKReadStreamProcess.h"
#include "TXKTextModel.h"
#include "TXKVirtualFile.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"
#include "kuxglue/KuxGlue.h"

namespace {

using TXK::GlyphStrike;
using TXK::Point;
using TXK::Real;
using Zplg::testing::PortPainting;

// The fixture document's story: "AVaf oViA " (sheet Fill), then one
// character of each of the sheets FillStroke, StrokeFill, StrokeHidden,
// Overprint and NoFill ("aifoA"), then "f\r" (Fill). The fixture font has
// glyphs for these letters only.
constexpr char16_t kStory[] = u"AVaf oViA aifoAf\r";
const std::vector<float> kRed{1, 1, 0, 0};
const std::vector<float> kBlue{0.5f, 0, 0, 1};

class StrikeDrawing : public txktest::CursorDocumentTest {
protected:
  std::string DocumentFile() const override { return "strikes/paints.txt"; }
  void SetUp() override {
    txktest::CursorDocumentTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    started_ = true;
    model = document->TextObjectAt(0)->model.Get();
  }
  void TearDown() override {
    if (started_) Zplg::Stop();
    txktest::CursorDocumentTest::TearDown();
  }
  TXK::TextModelIterator At(std::int32_t position) const { return TXK::TextModelIterator(model, position); }
  const TXK::VirtualFont& Font() {
    TXK::StyleRunCursor style(At(0), &none);
    return *style.GetFont().Get();
  }
  // The font's glyph of a character; .notdef (0) for the return, which it
  // does not map.
  std::int32_t GlyphOf(char16_t c) {
    std::int32_t glyph = 0;
    return Font().GetGlyphForCharacter(glyph, c, 0, 0) ? glyph : 0;
  }
  // A strike of the story's characters [from, to), one glyph each, one
  // style run, laid out from the font when realized.
  void Make(GlyphStrike& s, std::int32_t from, std::int32_t to) {
    for (std::int32_t i = from; i < to; ++i) s.Glyphs().Append(GlyphOf(kStory[i]));
    s.GlyphAdjustmentsRun()->Append(TXK::GlyphAdjustments(), to - from);
    s.ShadowStylesRun()->Append(TXK::ShadowStyles(), to - from);
    s.SetSelectionExtent(-10, 3);
    s.SetBoundsWanted(true);
  }
  TXK::TextModel* model = nullptr;
  bool started_ = false;
};

// One painting as a case expects it: its kind, whose paint ('R' the red
// fill colour, 'B' the blue stroke colour, 'C' the caller's paint), the
// overprint value.
struct Expected {
  const char* kind;
  char paint;
  std::int32_t overprint;
};

TEST_F(StrikeDrawing, RunsArePaintedWithTheirStylesPaint) {
  void* caller = Zplg::testing::NewObject("ZplgPaint");
  struct Case {
    const char* name;
    std::int32_t position;  // the story character drawn
    bool callerPaint;
    std::int32_t kind;
    bool overprint;
    std::vector<Expected> paintings;
  };
  const Case cases[] = {
      {"filled only", 0, false, 0, false, {{"Fill", 'R', 0}}},
      {"fill first", 10, false, 0, false, {{"Fill", 'R', 0}, {"Stroke", 'B', 0}}},
      {"stroke first", 11, false, 0, false, {{"Stroke", 'B', 0}, {"Fill", 'R', 0}}},
      {"stroke not visible", 12, false, 0, false, {{"Fill", 'R', 0}}},
      {"overprinting style, switch off", 13, false, 0, false, {{"Fill", 'R', 0}, {"Stroke", 'B', 0}}},
      {"overprinting style, switch on", 13, false, 0, true, {{"Fill", 'R', 1}, {"Stroke", 'B', 1}}},
      {"switch on, style without overprint", 10, false, 0, true, {{"Fill", 'R', 0}, {"Stroke", 'B', 0}}},
      {"stroked only", 14, false, 0, false, {{"Stroke", 'B', 0}}},
      {"the caller's paint for both kinds", 15, true, 0, false, {{"Fill", 'C', 0}, {"Stroke", 'C', 0}}},
      {"the caller's paint of kind 1 is not used", 15, true, 1, false, {{"Fill", 'R', 0}}},
  };
  for (const Case& c : cases) {
    GlyphStrike s;
    Make(s, c.position, c.position + 1);
    TXK::GlyphDrawParams params;
    if (c.callerPaint) params.paint.paint = static_cast<TXK::KuxContainer>(caller);
    params.paint.kind = c.kind;
    params.paint.overprint = c.overprint;
    RecordingPort port;
    TXK::GraphicsManagerPort output(port.port);
    bool decorated = false;
    TXK::TextModelIterator cursor = At(c.position);
    EXPECT_TRUE(s.VisitGlyphs(&output, &params, cursor, nullptr, nullptr, {}, decorated, 0));
    const std::vector<PortPainting> painted = Zplg::testing::PortPaintings(port.port);
    ASSERT_EQ(painted.size(), c.paintings.size()) << c.name;
    for (std::size_t i = 0; i < painted.size(); ++i) {
      const Expected& e = c.paintings[i];
      EXPECT_EQ(painted[i].kind, e.kind) << c.name << " " << i;
      EXPECT_EQ(painted[i].depth, 1) << c.name;  // inside the saved state
      EXPECT_EQ(painted[i].overprint, e.overprint) << c.name << " " << i;
      if (e.paint == 'C') {
        EXPECT_EQ(painted[i].paint, caller) << c.name;
      } else {
        EXPECT_EQ(painted[i].paintType, 1) << c.name;
        EXPECT_EQ(painted[i].paintValues, e.paint == 'R' ? kRed : kBlue) << c.name << " " << i;
      }
      if (std::string(e.kind) == "Stroke") {
        EXPECT_EQ(painted[i].lineWidth, 2.5f) << c.name;
      }
      ASSERT_FALSE(painted[i].path.empty()) << c.name;
      EXPECT_EQ(painted[i].path.front().op, 0) << c.name;
    }
    const std::vector<std::string> calls = Zplg::testing::PortCalls(port.port);
    ASSERT_FALSE(calls.empty()) << c.name;
    EXPECT_EQ(calls.front(), "GSave") << c.name;
    EXPECT_EQ(calls.back(), "GRestore") << c.name;
  }
  Kux_T_NMT::CZplgHolder drop(static_cast<TXK::KuxContainer>(caller), true);
}

// What the port paints is the strike's outline (the font's outline
// operation over the same glyphs), in the strike's coordinates.
TEST_F(StrikeDrawing, ThePaintedPathIsTheStrikesOutline) {
  GlyphStrike s;
  Make(s, 0, 4);
  TXK::TextModelIterator cursor = At(0);
  RecordingPort port;
  TXK::GraphicsManagerPort output(port.port);
  TXK::GlyphDrawParams params;
  bool decorated = false;
  s.VisitGlyphs(&output, &params, cursor, nullptr, nullptr, {}, decorated, 0);
  const std::vector<PortPainting> painted = Zplg::testing::PortPaintings(port.port);
  ASSERT_EQ(painted.size(), 1u);

  struct Points : TXK::PathSink {
    void Begin(const TXK::GlyphRunStyle&) override {}
    void BeginContour() override {}
    void MoveTo(const Point<Real>& p) override { points.push_back(p); }
    void LineTo(const Point<Real>& p) override { points.push_back(p); }
    void CurveTo(const Point<Real>& a, const Point<Real>& b, const Point<Real>& c) override {
      points.insert(points.end(), {a, b, c});
    }
    void ClosePath() override {}
    void EndContour() override {}
    std::vector<Point<Real>> points;
  } outline;
  s.VisitGlyphRange({{0, 0}, {4, 0}}, &outline, cursor, nullptr, false);
  std::vector<Point<Real>> shown;
  for (const auto& e : painted[0].path)
    for (int k = 0; k < (e.op == 2 ? 3 : e.op == 3 ? 0 : 1); ++k) shown.push_back({e.pts[2 * k], e.pts[2 * k + 1]});
  ASSERT_FALSE(shown.empty());
  ASSERT_EQ(shown.size(), outline.points.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NEAR(shown[i].x, outline.points[i].x, 1e-4) << i;
    EXPECT_NEAR(shown[i].y, outline.points[i].y, 1e-4) << i;
  }
}

// Too small to read: the selection box is filled in grey 0.5 on the port's
// own path, inside a saved state, and no glyph is shown.
TEST_F(StrikeDrawing, GreekedTextIsFilledGreyOnThePort) {
  GlyphStrike s;
  Make(s, 0, 4);
  TXK::TextModelIterator cursor = At(0);
  RecordingPort port;
  TXK::GraphicsManagerPort output(port.port);
  TXK::GlyphDrawParams params;
  params.minimumSize = 100;
  bool decorated = false;
  s.VisitGlyphs(&output, &params, cursor, nullptr, nullptr, {}, decorated, 0);
  EXPECT_EQ(Zplg::testing::PortCalls(port.port),
            (std::vector<std::string>{"GSave", "SetColorServer", "NewPath", "MoveTo", "LineTo", "LineTo", "LineTo",
                                      "ClosePath", "Fill", "GRestore"}));
  const std::vector<PortPainting> painted = Zplg::testing::PortPaintings(port.port);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].paintType, 0);
  EXPECT_EQ(painted[0].paintValues, (std::vector<float>{1, 0.5f}));
  EXPECT_EQ(painted[0].depth, 1);
  TXK::SelectionBoxes boxes;
  s.AppendSelectionBoxes(boxes, {0, 0}, {4, 0}, cursor);
  ASSERT_EQ(boxes.Length(), 1);
  const TXK::SelectionBox& box = boxes[0];
  const float corners[4][2] = {
      {box.startX, box.top}, {box.endX, box.top}, {box.endX, box.bottom}, {box.startX, box.bottom}};
  ASSERT_EQ(painted[0].path.size(), 5u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(painted[0].path[k].op, k == 0 ? 0 : 1);
    const Point<Real> p = box.matrix.TransformPoint({corners[k][0], corners[k][1]});
    EXPECT_NEAR(painted[0].path[k].pts[0], p.x, 1e-4) << k;
    EXPECT_NEAR(painted[0].path[k].pts[1], p.y, 1e-4) << k;
  }
  EXPECT_EQ(painted[0].path[4].op, 3);
}

// A run's paint record holds a paint only for the kinds its style switches
// on: the other kind is never painted.
TEST_F(StrikeDrawing, PaintsAreMadeOnlyForTheKindsSwitchedOn) {
  const struct {
    const char* name;
    std::int32_t position;
    bool fill, stroke;
  } cases[] = {
      {"filled only", 0, true, false},
      {"fill and stroke", 10, true, true},
      {"stroke not visible", 12, true, false},
      {"stroked only", 14, false, true},
  };
  for (const auto& c : cases) {
    TXK::StyleRunCursor style(At(c.position), &none);
    TXK::GlyphPaintRecord record;
    TXK::FillRunPaint(style, record);
    EXPECT_EQ(record.fillPaint != nullptr, c.fill) << c.name;
    EXPECT_EQ(record.strokePaint != nullptr, c.stroke) << c.name;
    EXPECT_EQ(record.fillOn[0] && record.fillOn[1], c.fill) << c.name;
    EXPECT_EQ(record.strokeOn[0] && record.strokeOn[1], c.stroke) << c.name;
  }
}

// A strike drawn again after its character took another style paints in
// the new style: the cursor a drawing seats does not outlive the drawing.
TEST_F(StrikeDrawing, ADrawingAfterAStyleChangeReadsTheNewStyle) {
  GlyphStrike s;
  Make(s, 0, 1);
  const TXK::GlyphDrawParams params;
  const auto paintedKinds = [&] {
    RecordingPort port;
    TXK::GraphicsManagerPort output(port.port);
    bool decorated = false;
    TXK::TextModelIterator cursor = At(0);
    EXPECT_TRUE(s.VisitGlyphs(&output, &params, cursor, nullptr, nullptr, {}, decorated, 0));
    std::vector<std::string> kinds;
    for (const PortPainting& p : Zplg::testing::PortPaintings(port.port)) kinds.push_back(p.kind);
    return kinds;
  };
  EXPECT_EQ(paintedKinds(), (std::vector<std::string>{"Fill"}));
  // The sheet of story character 11 strokes before it fills.
  txktest::SetStyle(*model, 0, 1, At(11).GetStyleSheet());
  EXPECT_EQ(paintedKinds(), (std::vector<std::string>{"Stroke", "Fill"}));
}

// A Latin run realized from the font: the pens are the reference shaper's
// positions without features at the run's size, and the adjustments move
// them as worked out here.
TEST_F(StrikeDrawing, LayoutFromTheFontsAdvances) {
  const std::string file = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";
  const std::vector<txktest::HbGlyph> hb = txktest::HbShape(file, "-kern,-liga,-ccmp,-locl", "AVaf oViA ");
  const std::vector<txktest::HbGlyph> end = txktest::HbShape(file, "-kern,-liga,-ccmp,-locl", "AVaf oViA A");
  ASSERT_EQ(hb.size(), 10u);
  ASSERT_EQ(end.size(), 11u);
  const Real scale = 12.0f / 1000;
  std::vector<Real> pens;
  pens.reserve(hb.size() + 1);
  for (const auto& g : hb) pens.push_back(Real(g.x) * scale);
  pens.push_back(Real(end[10].x) * scale);

  GlyphStrike plain;
  Make(plain, 0, 10);
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(plain.Glyphs()[i], hb[std::size_t(i)].gid) << i;
  TXK::TextModelIterator cursor = At(0);
  plain.Realize(cursor, TXK::PathTextLayout(), 0);
  ASSERT_EQ(plain.Glyphs().Origins.Length(), 11);
  for (std::int32_t i = 0; i <= 10; ++i) {
    EXPECT_NEAR(plain.Glyphs().Origins[i].x, pens[std::size_t(i)], 0.01) << i;
    EXPECT_NEAR(plain.Glyphs().Boundaries[i], pens[std::size_t(i)], 0.01) << i;
    EXPECT_EQ(plain.Glyphs().Origins[i].y, 0) << i;
  }

  // Glyph 2 moved 1.5 forward with 0.5 after it; glyph 4 (the space) a
  // fixed advance of 20; glyph 6 pulled back by 3 more than its advance.
  TXK::GlyphAdjustments none, moved, fixed, back;
  moved.frontFixed = 1.5f;
  moved.backFixed = 0.5f;
  fixed.fixedAdvanceSet = true;
  fixed.fixedAdvance = 20;
  back.backFixed = -(pens[7] - pens[6]) - 3;
  GlyphStrike adjusted;
  Make(adjusted, 0, 10);
  TXK::FlatRun<TXK::GlyphAdjustments>& runs = *adjusted.GlyphAdjustmentsRun();
  runs.Clear(0);
  runs.Append(none, 2);
  runs.Append(moved, 1);
  runs.Append(none, 1);
  runs.Append(fixed, 1);
  runs.Append(none, 1);
  runs.Append(back, 1);
  runs.Append(none, 3);
  adjusted.Realize(cursor, TXK::PathTextLayout(), 0);
  Real shift = 0, lastBoundary = 0;
  for (std::int32_t i = 0; i <= 10; ++i) {
    const Real a = i < 10 ? pens[std::size_t(i) + 1] - pens[std::size_t(i)] : 0;
    Real origin = pens[std::size_t(i)] + shift;
    const Real boundary = std::max(lastBoundary, origin);
    Real advance = a;
    if (i == 2) {
      origin += 1.5f;
      advance += 2;
    } else if (i == 4) {
      advance = 20;
    } else if (i == 6) {
      advance += back.backFixed;
    }
    shift += advance - a;
    lastBoundary = boundary;
    EXPECT_NEAR(adjusted.Glyphs().Origins[i].x, origin, 0.01) << i;
    EXPECT_NEAR(adjusted.Glyphs().Boundaries[i], boundary, 0.01) << i;
    if (i > 0) {
      EXPECT_GE(adjusted.Glyphs().Boundaries[i], adjusted.Glyphs().Boundaries[i - 1]) << i;
    }
  }
  // The pulled-back glyph leaves the boundary where it was.
  EXPECT_LT(adjusted.Glyphs().Origins[7].x, adjusted.Glyphs().Boundaries[7]);
}

// The composer's path over a shaped buffer: the strike written (the
// recording stream gives what the writer sends) and read back from that
// form realizes to the same boundaries and origins.
TEST_F(StrikeDrawing, AShapedStrikeReadBackRealizesTheSame) {
  TXK::TextModelRange range;
  model->MakeRange(range, 0, 10);
  TXK::StyleRunCursor style(At(0), &none);
  TXK::GlyphRunBuffer buffer;
  Font().ShapeCharacters(buffer, range, style, 0, 0);
  ASSERT_GE(buffer.GlyphCount(), 10);  // the font's "i" is two glyphs
  ASSERT_FALSE(buffer.WorldReadyValid());
  if (buffer.SecondRun().TotalLength() < buffer.GlyphCount())
    buffer.AppendDefaultAdjustments(buffer.GlyphCount() - buffer.SecondRun().TotalLength());
  TXK::FlatRun<TXK::ShadowStyles> styles;
  styles.Append(TXK::ShadowStyles(), 7);
  GlyphStrike s(TXK::StrikeCursor(), {40, 30}, buffer, 2, 9, styles, TXK::PathTextLayout(), At(2), -11, 4, 0, true,
                false, 0);
  ASSERT_EQ(s.GlyphCount(), 7);
  ASSERT_EQ(s.Glyphs().Boundaries.Length(), 8);
  EXPECT_GT(s.Glyphs().Boundaries[7], s.Glyphs().Boundaries[0]);

  txktest::RecordingStream writer(1);
  writer.version = 6;
  writer.versionInfo.version = 6;
  writer.keepContainers = true;
  s.Stream(writer);
  // The default runs are left out; the ids and the three rectangles go.
  const std::string ops = writer.Operations();
  EXPECT_EQ(ops.find("GlyphAdjustments"), std::string::npos);
  EXPECT_EQ(ops.find("ShadowStylesRun"), std::string::npos);
  ASSERT_EQ(writer.keptInts.size(), 1u);
  auto list = [](auto& container) {
    std::string out = "[ ";
    for (auto it = container->NewIterator(); it->More(); it->Next()) out += std::to_string(it->Current()) + " ";
    return out + "]";
  };
  // The rectangles the writer sent, by key (the strike base's "Bounds"
  // first), in the reader's form.
  std::string body = "/Glyphs " + list(writer.keptInts[0]);
  std::size_t real = 0;
  for (const auto& call : writer.calls) {
    if (call.operation != "RealContainer") continue;
    ASSERT_LT(real, writer.keptReals.size());
    if (call.key != "Bounds") body += " /" + call.key + " " + list(writer.keptReals[real]);
    ++real;
  }
  EXPECT_NE(body.find("/VisualBounds"), std::string::npos);
  body += " /SelectionAscent -11.0 /SelectionDescent 4.0";
  const std::string text = "<< /VersionInfo << /StreamVersion 6 >> /Root << " + body + " >> >>";
  GlyphStrike read;
  {
    TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
  }
  ASSERT_EQ(read.GlyphCount(), 7);
  read.SetTransform(s.Transform());  // the strike base's stored placement
  TXK::TextModelIterator cursor = At(2);
  read.Realize(cursor, TXK::PathTextLayout(), 0);
  ASSERT_EQ(read.Glyphs().Boundaries.Length(), 8);
  for (std::int32_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(read.Glyphs().Boundaries[i], s.Glyphs().Boundaries[i], 1e-4) << i;
    EXPECT_NEAR(read.Glyphs().Origins[i].x, s.Glyphs().Origins[i].x, 1e-4) << i;
    EXPECT_NEAR(read.Glyphs().Origins[i].y, s.Glyphs().Origins[i].y, 1e-4) << i;
  }
  EXPECT_EQ(read.VisualBounds().left, s.VisualBounds().left);
  EXPECT_EQ(read.VisualBounds().right, s.VisualBounds().right);
}

// Hidden glyphs come from the characters the mapping gives each glyph,
// looked up in the document's hidden-glyph table, once.
TEST_F(StrikeDrawing, HiddenGlyphsThroughTheCharacterMapping) {
  struct Mark {
    std::int32_t index;
    unsigned short glyph;
  };
  struct Case {
    const char* name;
    std::int32_t first, last;  // the strike's characters, one glyph each unless the ligature
    bool ligature;             // "Wa" one glyph
    std::int32_t mappingOffset;
    std::vector<Mark> marks;
  };
  const Case cases[] = {
      {"one to one", 0, 10, false, 0, {{4, 183}, {9, 183}}},
      {"after a ligature", 0, 10, true, 0, {{3, 183}, {8, 183}}},
      {"a strike further into the segment", 5, 10, false, 5, {{4, 183}}},
      {"the return", 15, 17, false, 15, {{1, 182}}},
  };
  for (const Case& c : cases) {
    GlyphStrike s;
    Make(s, c.first, c.last);
    TXK::InputOutputMapping mapping;
    mapping.AddCharacters(c.last);
    if (c.ligature) {
      mapping.RecordLigature(0, 2);
      s.Glyphs().RemoveRange(0, 1);
      s.GlyphAdjustmentsRun()->lengths[0] -= 1;
      s.ShadowStylesRun()->lengths[0] -= 1;
    }
    TXK::TextModelIterator cursor = At(0);
    bool decorated = false;
    EXPECT_FALSE(s.HiddenGlyphsBuilt());
    s.VisitGlyphs(nullptr, nullptr, cursor, &mapping, nullptr, {}, decorated, c.mappingOffset);
    EXPECT_TRUE(s.HiddenGlyphsBuilt()) << c.name;
    ASSERT_EQ(s.HiddenGlyphs().Length(), std::int32_t(c.marks.size())) << c.name;
    for (std::size_t i = 0; i < c.marks.size(); ++i) {
      EXPECT_EQ(s.HiddenGlyphs()[std::int32_t(i)].glyphIndex, c.marks[i].index) << c.name;
      EXPECT_EQ(s.HiddenGlyphs()[std::int32_t(i)].character, c.marks[i].glyph) << c.name;
    }
    // Built once: another mapping changes nothing.
    TXK::InputOutputMapping other;
    other.AddCharacters(c.last);
    other.RecordLigature(0, c.last);
    s.BuildHiddenGlyphs(cursor, 0);
    EXPECT_EQ(s.HiddenGlyphs().Length(), std::int32_t(c.marks.size())) << c.name;
  }
  // Without a mapping nothing is built.
  GlyphStrike s;
  Make(s, 0, 10);
  TXK::TextModelIterator cursor = At(0);
  s.Realize(cursor, TXK::PathTextLayout(), 0);
  EXPECT_FALSE(s.HiddenGlyphsBuilt());
  EXPECT_EQ(s.HiddenGlyphs().Length(), 0);
}

// Older writers get every run's styles filled in from the cached cursor,
// keeping the run's own index, alignment shift, embedding level, component
// and kern type when it sets one.
TEST_F(StrikeDrawing, ResolvedShadowStylesForOlderStreams) {
  GlyphStrike s;
  Make(s, 0, 4);
  TXK::FlatRun<TXK::ShadowStyles>& runs = *s.ShadowStylesRun();
  runs.lengths[0] = 1;
  TXK::ShadowStyles own;
  own.index = 5;
  own.alignmentShift = 3;
  own.embeddingLevel = 1;
  own.complementaryFontIndex = 2;
  own.kernType = 2;
  own.kernTypeSet = true;
  own.exportable = false;
  runs.Append(own, 3);
  // No cached cursor yet: nothing is resolved.
  s.ResolveShadowStyles();
  EXPECT_EQ(s.ResolvedShadowStylesRun().data.Length(), 0);

  TXK::TextModelIterator cursor = At(0);
  s.Realize(cursor, TXK::PathTextLayout(), 0);
  s.ResolveShadowStyles();
  const TXK::FlatRun<TXK::ShadowStyles>& resolved = s.ResolvedShadowStylesRun();
  ASSERT_EQ(resolved.data.Length(), 2);
  EXPECT_EQ(resolved.lengths[0], 1);
  EXPECT_EQ(resolved.lengths[1], 3);
  TXK::StyleRunCursor style(cursor, &none);
  for (std::int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(resolved.data[i].font.Get(), style.GetFont().Get()) << i;
    EXPECT_FLOAT_EQ(resolved.data[i].baselineShift, style.GetBaselineShift()) << i;
    EXPECT_EQ(resolved.data[i].orientation, style.GetOrientation()) << i;
  }
  EXPECT_EQ(resolved.data[0].kernType, style.GetAutoKern());  // the sheet's: no kerning
  EXPECT_EQ(resolved.data[0].index, 0);
  EXPECT_EQ(resolved.data[1].kernType, 2);
  EXPECT_EQ(resolved.data[1].index, 5);
  EXPECT_EQ(resolved.data[1].alignmentShift, 3);
  EXPECT_EQ(resolved.data[1].embeddingLevel, 1);
  EXPECT_EQ(resolved.data[1].complementaryFontIndex, 2);
  EXPECT_FALSE(resolved.data[1].exportable);
}

}  // namespace
