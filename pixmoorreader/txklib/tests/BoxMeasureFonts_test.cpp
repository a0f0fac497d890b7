// Box measurement over a line really laid out: a fixture paragraph in the
// optical-kerning fixture sans (no positioning features, so its advances
// are the font's own) is shaped by the generation driver into a segment strike,
// and boxes over it measure through its carets and its style runs. The
// natural widths against hb-shape, the em extents of n glyphs, the font
// values of the line metrics, the drop-cap offset, the tracking after the
// last glyph and the side-bearing hangs.
#include "TXKParagraphBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FontDocumentKit.h"
#include "HbShape.h"
#include "ParagraphBoxKit.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKLineAdjustments.h"
#include "TXKSegmentStrike.h"
#include "TXKStyleRunCursor.h"
#include "TXKZVBFont.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"
#include "qelcore/String.h"

namespace {

using TXK::AutoPtr;
using TXK::ComposerRawWidths;
using TXK::Real;
using TXK::TextModelIterator;
using TXK::TextRange;

constexpr Real kSize = 12;
constexpr Real kUnit = kSize / 1000;  // one font unit of the fixture at 12 points

std::string SansFile() { return std::string(TXKLIB_FONTS) + "/ZVBSans-Regular.ttf"; }

using boxtest::LineBox;

class MeasuredLine : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "ZVBSans-Regular"));
  }
  void TearDown() override {
    boxes.clear();
    root.reset();
    buffer.reset();
    model = AutoPtr<TXK::TextModel>();
    sans.Clear();
    doc.reset();
    Zplg::Stop();
    FontObjectTest::TearDown();
  }
  TXK::StyleSheet::Handle Style(Real size, std::int32_t tracking = 0, Real horizontal = 1, Real vertical = 1) {
    const std::string name = "S" + std::to_string(++sheets_);
    return doc->AddStyle(name.c_str(), [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(sans);
      f.FontSize.Set(size);
      f.AutoKern.Set(1);
      if (tracking != 0) f.Tracking.Set(tracking);
      if (horizontal != 1) f.HorizontalScale.Set(horizontal);
      if (vertical != 1) f.VerticalScale.Set(vertical);
    });
  }
  // The text (a paragraph break added) shaped as one line, stretches of
  // it in their own styles, and the segment strike built from it; with
  // cut, every style run becomes a glyph strike of its own.
  void Lay(const std::u16string& text, const std::vector<std::pair<std::int32_t, TXK::StyleSheet::Handle>>& styles = {},
           bool cut = false) {
    model = doc->Model(text + u"\r");
    const auto n = static_cast<std::int32_t>(text.size());
    txktest::SetStyle(*model, 0, n + 1, Style(kSize));
    std::int32_t from = 0;
    for (const auto& [to, style] : styles) {
      txktest::SetStyle(*model, from, to, style);
      from = to;
    }
    buffer.reset(new TXK::GlyphRunBuffer());
    TXK::TextModelRange range;
    model->MakeRange(range, 0, n);
    const TXK::ComposerLineAdjustments adjustments(1.0f, 0.0f, 1.0f);
    const TXK::Array<std::int32_t> lineStarts;
    TXK::Array<TXK::TabAssignment> tabs;
    TXK::GenerateGlyphs(true, *buffer, range, adjustments, lineStarts, tabs, 0, {}, {}, 0, false);
    if (cut) boxtest::EndStrikeAtEveryRun(*buffer);
    auto* segment = new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false);
    root.reset(new boxtest::HandSegmentRoot(segment));
    segment->BuildFromBoxes(TXK::Array<TXK::ConstAutoPtr<TXK::ComposerBox>>(), *buffer,
                            TextModelIterator(model.Get(), 0));
    root->Place(*buffer->Mapping());
  }
  LineBox& Box(std::int32_t start, std::int32_t end, std::int32_t trailing = 0) {
    boxes.push_back(AutoPtr<LineBox>(new LineBox(&root->story)));
    LineBox& box = *boxes.back();
    box.SetIterator(TextModelIterator(model.Get(), start), TextRange{start, end, false});
    box.TrailingLength = trailing;
    return box;
  }
  // The font metrics record of a run of the size, as the style-run cursor
  // reads it.
  TXK::FontGroupInfo Metrics(Real size, Real horizontal = 1, Real vertical = 1) const {
    TXK::FontGroupInfo m;
    sans.Get()->GetFontMetrics(m, 0, size, horizontal, vertical);
    return m;
  }
  // The style-run cursor of the glyph strike that shows the character.
  static TXK::StyleRunCursor CursorAt(const LineBox& box, std::int32_t character) {
    TXK::StyleRunCursor cursor;
    EXPECT_TRUE(box.StrikeStyleRun(character, cursor));
    return cursor;
  }
  std::int32_t GlyphOf(std::int32_t character) const { return buffer->Glyphs()[character]; }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> sans;
  AutoPtr<TXK::TextModel> model;
  std::unique_ptr<TXK::GlyphRunBuffer> buffer;
  std::unique_ptr<boxtest::HandSegmentRoot> root;
  std::vector<AutoPtr<LineBox>> boxes;
  int sheets_ = 0;
};

// ---- widths -------------------------------------------------------------------------------

TEST_F(MeasuredLine, NaturalWidthsOfTheWordBoxesAreHbShapeAdvanceSums) {
  const std::u16string text = u"HoVx AT Top. xHo  To pA";
  Lay(text);
  const std::vector<txktest::HbGlyph> hb = txktest::HbShape(SansFile(), "", zereviz::utility::UTF16to8(text));
  ASSERT_FALSE(hb.empty());
  // Every glyph's advance goes to the character that starts its cluster.
  std::vector<double> perCharacter(text.size(), 0.0);
  for (const auto& g : hb) perCharacter[static_cast<std::size_t>(g.cluster)] += g.advance;
  std::int32_t from = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  while (from < n) {
    std::int32_t to = from;
    while (to < n && text[static_cast<std::size_t>(to)] != u' ') ++to;
    std::int32_t trailing = 0;
    for (; to < n && text[static_cast<std::size_t>(to)] == u' '; ++to) ++trailing;
    LineBox& box = Box(from, to, trailing);
    double want = 0;
    for (std::int32_t c = from; c < to; ++c) want += perCharacter[static_cast<std::size_t>(c)];
    Real natural = -1;
    box.GetNaturalWidth(natural, false, false);
    SCOPED_TRACE(testing::Message() << "box " << from << "-" << to);
    EXPECT_NEAR(natural, want * kUnit, 0.01);
    from = to;
  }
}

// Tracking after the last glyph is left out when asked; only the last
// glyph's run counts.
TEST_F(MeasuredLine, TrackingOfTheLastGlyphIsLeftOutWhenAsked) {
  Lay(u"HoVx To", {{5, Style(kSize)}, {7, Style(kSize, 100)}}, true);
  LineBox& box = Box(0, 7);
  const Real all = box.MeasureRange(box.GetRange(), 0, false, false);
  EXPECT_NEAR(box.MeasureRange(box.GetRange(), 0, false, true), all - 100 * kSize / 1000, 1e-4);
  // The first word's run has no tracking.
  const Real word = box.MeasureRange(TextRange{0, 4, false}, 0, false, false);
  EXPECT_NEAR(box.MeasureRange(TextRange{0, 4, false}, 0, false, true), word, 1e-4);
}

// ---- em extents and line metrics ------------------------------------------------------------

// n glyphs without trailing characters hand n size values to the start
// and middle records and n - 1 to the alone and end ones; one glyph hands
// none to those.
TEST_F(MeasuredLine, EmExtentsOfNGlyphs) {
  Lay(u"HoVx AT p T");
  struct Case {
    std::int32_t start, end, trailing;
    Real startMiddle, aloneEnd;
  };
  const Case cases[] = {
      {0, 4, 0, 4 * kSize, 3 * kSize},  // four glyphs
      {5, 7, 0, 2 * kSize, 1 * kSize},  // two
      {8, 9, 0, 1 * kSize, 0},          // one
      {5, 8, 1, 1 * kSize, 1 * kSize},  // two and a trailing space: nothing added for the last
      {10, 11, 0, 1 * kSize, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "-" << c.end);
    LineBox& box = Box(c.start, c.end, c.trailing);
    ComposerRawWidths alone, start, middle, endw, hung;
    TXK::ComposerLineMetrics metrics;
    box.ComputeMeasures(metrics, &alone, &start, &middle, &endw, &hung);
    EXPECT_FLOAT_EQ(start.m[2], c.startMiddle);
    EXPECT_FLOAT_EQ(middle.m[2], c.startMiddle);
    EXPECT_FLOAT_EQ(alone.m[2], c.aloneEnd);
    EXPECT_FLOAT_EQ(endw.m[2], c.aloneEnd);
  }
}

// The font values are the greatest over the box's glyph strikes: values 1
// to 4 without the scale factors, 6 to 8 with them only when asked, 9 and
// 10 always with them.
TEST_F(MeasuredLine, LineMetricsTakeTheGreatestFontValuesOfTheBoxStrikes) {
  Lay(u"HoVx ATo", {{5, Style(kSize)}, {8, Style(20, 0, 0.8f, 1.5f)}}, true);
  LineBox& box = Box(0, 8);
  // The records the runs' cursors read.
  TXK::StyleRunCursor first = CursorAt(box, 0), second = CursorAt(box, 7);
  const TXK::FontGroupInfo small = first.GetFontMetrics();
  const TXK::FontGroupInfo big = second.GetFontMetrics();
  ASSERT_FLOAT_EQ(big.size, 20);
  ASSERT_NE(big.verticalScale, 1);
  for (std::int32_t scaled : {0, 1}) {
    SCOPED_TRACE(scaled);
    TXK::ComposerLineMetrics metrics;
    Real em = 0, emWithLast = 0, lastSize = 0;
    box.ComputeLineMetrics(metrics, em, emWithLast, lastSize, scaled);
    const auto want = [&](auto read) { return std::max(read(small, scaled != 0), read(big, scaled != 0)); };
    EXPECT_FLOAT_EQ(metrics[0], box.GetLeading());
    EXPECT_FLOAT_EQ(metrics[1],
                    std::max(small.BoxA(true)[1] - small.BoxA(true)[0], big.BoxA(true)[1] - big.BoxA(true)[0]));
    EXPECT_FLOAT_EQ(metrics[2], std::max(small.NegatedBoxAFirst(true), big.NegatedBoxAFirst(true)));
    EXPECT_FLOAT_EQ(metrics[3], std::max(small.MetricFourToSeven(5, true), big.MetricFourToSeven(5, true)));
    EXPECT_FLOAT_EQ(metrics[4], std::max(small.MetricThree(true), big.MetricThree(true)));
    EXPECT_EQ(metrics[5], 0);
    const auto height = [](const Real* b, const TXK::FontGroupInfo& m, bool s) {
      return (b[1] - b[0]) * (s ? m.verticalScale : 1);
    };
    EXPECT_FLOAT_EQ(metrics[6], want([&](const TXK::FontGroupInfo& m, bool s) { return height(m.boxA, m, s); }));
    EXPECT_FLOAT_EQ(metrics[7], want([&](const TXK::FontGroupInfo& m, bool s) { return height(m.boxB, m, s); }));
    EXPECT_FLOAT_EQ(metrics[8], want([&](const TXK::FontGroupInfo& m, bool s) { return height(m.boxC, m, s); }));
    EXPECT_FLOAT_EQ(metrics[9], std::max(small.BoxAEdge(), big.BoxAEdge()));
    EXPECT_FLOAT_EQ(metrics[10], std::max(small.MetricTwo(), big.MetricTwo()));
    // The bigger run wins everywhere; the scale shows in the extents only
    // when asked for.
    EXPECT_GT(metrics[1], kSize);
    EXPECT_FLOAT_EQ(metrics[6], scaled ? big.verticalScale * metrics[1] : metrics[1]);
    EXPECT_FLOAT_EQ(lastSize, 20);
  }
}

// The drop-cap offset: the first character's width and the line count
// times the em height the box's glyphs give.
TEST_F(MeasuredLine, DropCapOffsetReadsTheEmHeightOfTheBoxGlyphs) {
  Lay(u"Hox", {{1, Style(20)}, {3, Style(kSize)}}, true);
  LineBox& box = Box(0, 3);
  TXK::Point<Real> offset{-1, -1};
  box.GetDropCapOffset(offset);
  EXPECT_EQ(offset.x, 0);
  EXPECT_EQ(offset.y, 0);
  box.dropCapLines = 3;
  box.GetDropCapOffset(offset);
  EXPECT_NEAR(offset.x, box.MeasureRange(TextRange{0, 1, false}, 0, false, false), 1e-4);
  EXPECT_GT(offset.x, 0);
  const TXK::FontGroupInfo big = Metrics(20);
  EXPECT_FLOAT_EQ(offset.y, 3 * (big.BoxA(true)[1] - big.BoxA(true)[0]));
}

// ---- side-bearing hangs ---------------------------------------------------------------------

TEST_F(MeasuredLine, SideBearingHangAddsTheInsetAndNeverPassesOne) {
  Lay(u"To pA");
  LineBox& box = Box(0, 2);
  TXK::StyleRunCursor cursor = CursorAt(box, 0);
  const TXK::ZVBFontTriple kerner(sans, kSize);
  Real lead = 0, trail = 0;
  kerner.LeadingInset(lead, kSize, GlyphOf(0));
  kerner.TrailingInset(trail, kSize, GlyphOf(1));
  ASSERT_GT(std::fabs(lead), 0.01f);
  ASSERT_GT(std::fabs(trail), 0.01f);
  box.AddSideBearingHang(cursor, sans, GlyphOf(0), false);
  EXPECT_NEAR(box.GetStartHang(), std::fabs(lead) / kSize, 1e-5);
  EXPECT_EQ(box.GetEndHang(), 0);
  box.AddSideBearingHang(cursor, sans, GlyphOf(1), true);
  EXPECT_NEAR(box.GetEndHang(), std::fabs(trail) / kSize, 1e-5);
  // However often it is added, a hang stays at most 1.
  for (int i = 0; i < 40; ++i) {
    box.AddSideBearingHang(cursor, sans, GlyphOf(0), false);
    box.AddSideBearingHang(cursor, sans, GlyphOf(1), true);
    ASSERT_LE(box.GetStartHang(), 1);
    ASSERT_LE(box.GetEndHang(), 1);
  }
  EXPECT_EQ(box.GetStartHang(), 1);
  EXPECT_EQ(box.GetEndHang(), 1);
}

// The four hang computations: through the strike and through the glyph
// buffer, the first glyph's leading inset and the last counted glyph's
// trailing inset (not the glyph after it, nor a trailing space).
TEST_F(MeasuredLine, StartAndEndHangsOfTheFirstAndLastGlyph) {
  Lay(u"To pA AT");
  const TXK::ZVBFontTriple kerner(sans, kSize);
  const auto inset = [&](std::int32_t character, bool atEnd) {
    Real v = 0;
    if (atEnd)
      kerner.TrailingInset(v, kSize, GlyphOf(character));
    else
      kerner.LeadingInset(v, kSize, GlyphOf(character));
    return std::fabs(v) / kSize;
  };
  struct Case {
    std::int32_t start, end, trailing;
    std::int32_t first, last;  // the characters whose glyphs hang
  };
  const Case cases[] = {{0, 3, 1, 0, 1}, {3, 6, 1, 3, 4}, {6, 8, 0, 6, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "-" << c.end);
    LineBox& strikeBox = Box(c.start, c.end, c.trailing);
    strikeBox.ComputeStartHang();
    EXPECT_NEAR(strikeBox.GetStartHang(), inset(c.first, false), 1e-5);
    LineBox& bufferBox = Box(c.start, c.end, c.trailing);
    bufferBox.ComputeStartHang(*buffer, 0);
    bufferBox.ComputeEndHang(*buffer, 0);
    EXPECT_NEAR(bufferBox.GetStartHang(), inset(c.first, false), 1e-5);
    EXPECT_NEAR(bufferBox.GetEndHang(), inset(c.last, true), 1e-5);
  }
  // Through the strike the end is the box's last character, here with no
  // trailing space.
  LineBox& box = Box(6, 8);
  box.ComputeEndHang();
  EXPECT_NEAR(box.GetEndHang(), inset(7, true), 1e-5);
  EXPECT_GT(box.GetEndHang(), 0);
  // Glyphs set across the line (direction override 1) hang no side bearing.
  auto& runs = buffer->GlyphDataRun();
  TXK::ShadowStyles across = *runs.DataAt(0);
  across.orientation = 1;
  across.orientationSet = true;
  runs.SetRunDataAt(runs.CursorAtRunIndex(0),
                    AutoPtr<TXK::BaseUndoRunData>(AutoPtr<TXK::ShadowStyles>(new TXK::ShadowStyles(across))));
  LineBox& turned = Box(0, 3, 1);
  turned.ComputeStartHang(*buffer, 0);
  turned.ComputeEndHang(*buffer, 0);
  EXPECT_EQ(turned.GetStartHang(), 0);
  EXPECT_EQ(turned.GetEndHang(), 0);
  // A box without a text model takes nothing.
  LineBox bare(&root->story);
  bare.ComputeStartHang();
  bare.ComputeEndHang(*buffer, 0);
  EXPECT_EQ(bare.GetStartHang(), 0);
  EXPECT_EQ(bare.GetEndHang(), 0);
}

}  // namespace
