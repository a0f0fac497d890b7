// Box measurement: the glyph range without a closing paragraph break,
// widths from the segment strike's carets, the raw-widths records with
// their trailing characters and hangs, the hang widths and the records
// that are copied instead of measured; the spacing of a paragraph without
// a moji-kumi table.
#include "TXKParagraphBox.h"

#include <gtest/gtest.h>

#include <map>

#include "GlyphGroupTestStrikes.h"
#include "ParagraphBoxKit.h"
#include "TXKSegmentStrike.h"

namespace {

using TXK::AutoPtr;
using TXK::ComposerRawWidths;
using TXK::Real;
using TXK::TextModelIterator;
using TXK::TextRange;

using CaretBox = boxtest::LineBox;

// A box whose characters have the widths of a table (10 for the others),
// for the hang widths.
class WidthBox : public TXK::ParagraphBox {
public:
  WidthBox() : ParagraphBox(false, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()) {}
  void CollectChildBoxes(TXK::ComposerBoxList&) override {}
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<TXK::ComposerBox>&) override {}
  Real MeasureRange(const TextRange& range, std::int32_t, bool, bool) const override {
    Real w = 0;
    TextModelIterator at = Position;
    for (std::int32_t p = range.start; p < range.end; ++p) {
      at.SetPosition(p);
      const auto found = widths.find(at.GetCharacter());
      w += found == widths.end() ? 10.0f : found->second;
    }
    return w;
  }
  std::map<unsigned short, Real> widths;
};

// A segment strike over n characters from text position 0, one glyph of
// 10 units each in one leaf.
struct OneGlyphEach : boxtest::HandSegmentRoot {
  explicit OneGlyphEach(std::int32_t n)
      : HandSegmentRoot(new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false)) {
    txktest::AddChild(*segment, new txktest::CaretLeaf("g", n, &log));
    TXK::InputOutputMapping m;
    m.AddCharacters(n);
    Place(m);
  }
};

struct Boxed {
  Boxed(const std::u16string& text, std::int32_t trailing, bool endsInTab = false)
      : strike(static_cast<std::int32_t>(text.size())) {
    model = doc.Model(text);
    box = AutoPtr<CaretBox>(new CaretBox(&strike.story));
    const auto n = static_cast<std::int32_t>(text.size());
    box->SetIterator(TextModelIterator(model.Get(), 0), TextRange{0, n, false});
    box->TrailingLength = trailing;
    box->endsInTab = endsInTab;
  }
  boxtest::BoxDocument doc;
  OneGlyphEach strike;
  AutoPtr<TXK::TextModel> model;
  AutoPtr<CaretBox> box;
};

TEST(BoxMeasure, GlyphRangeLeavesOutTheClosingParagraphBreak) {
  struct Case {
    std::u16string text;
    TextRange range;
    bool trim;
    std::int32_t wantStart, wantEnd;
  };
  const Case cases[] = {
      {u"abc\r", {0, 4, false}, false, 0, 3},     {u"abc\r", {0, 4, false}, true, -1, 3},
      {u"abc\u2029", {1, 4, false}, false, 1, 3}, {u"abc\x03", {0, 4, false}, false, 0, 3},
      {u"abcd", {0, 4, false}, true, 0, 4},       {u"ab\rc", {0, 3, false}, false, 0, 2},
      {u"ab\rc", {3, 3, false}, false, 3, 3},  // empty: the break is not looked at
  };
  for (const Case& c : cases) {
    Boxed b(c.text, 0);
    SCOPED_TRACE(testing::Message() << c.range.start << "-" << c.range.end << (c.trim ? " trim" : ""));
    const TXK::BoxGlyphRange g = b.box->GetGlyphRange(c.range, c.trim);
    EXPECT_EQ(g.start.index, c.wantStart);
    EXPECT_EQ(g.start.side, 1);
    EXPECT_EQ(g.end.index, c.wantEnd);
    EXPECT_EQ(g.end.side, -1);
    EXPECT_TRUE(g.valid);
  }
}

TEST(BoxMeasure, WidthsComeFromTheCaretsWithoutTheParagraphBreak) {
  Boxed b(u"abc\r", 0);
  EXPECT_FLOAT_EQ(b.box->MeasureRange(b.box->GetRange(), 0, false, false), 30);
  EXPECT_FLOAT_EQ(b.box->MeasureRange(TextRange{1, 3, false}, 0, false, false), 20);
  EXPECT_FLOAT_EQ(b.box->MeasureRange(TextRange{2, 2, true}, 0, false, false), 0);
  Real natural = -1;
  b.box->GetNaturalWidth(natural, true, true);
  EXPECT_FLOAT_EQ(natural, 30);
  // The test leaves carry no style run, so no tracking is taken off.
  EXPECT_FLOAT_EQ(b.box->MeasureRange(TextRange{0, 3, false}, 0, false, true), 30);
}

TEST(BoxMeasure, TrailingCharactersInTheMiddleAndEndRecords) {
  struct Case {
    const char* name;
    std::u16string text;
    std::int32_t trailing;
    bool tab;
    Real startWidth, startTrailing, middleWidth, middleTrailing, endWidth, endTrailing;
  };
  const Case cases[] = {
      {"word and a space", u"ab ", 1, false, 30, 10, 30, 10, 20, 0},
      {"word and a tab", u"ab\t", 1, true, 20, 0, 20, 0, 20, 0},
      {"two spaces", u"ab  ", 2, false, 40, 20, 40, 20, 20, 0},
      {"no trailing", u"abc", 0, false, 30, 0, 30, 0, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boxed b(c.text, c.trailing, c.tab);
    ComposerRawWidths alone, start, middle, endw, hung;
    hung.m[0] = 99;
    TXK::ComposerLineMetrics metrics;
    b.box->ComputeMeasures(metrics, &alone, &start, &middle, &endw, &hung);
    EXPECT_FLOAT_EQ(start.m[0], c.startWidth);
    EXPECT_FLOAT_EQ(start.m[1], c.startTrailing);
    EXPECT_FLOAT_EQ(middle.m[0], c.middleWidth);
    EXPECT_FLOAT_EQ(middle.m[1], c.middleTrailing);
    EXPECT_FLOAT_EQ(endw.m[0], c.endWidth);
    EXPECT_FLOAT_EQ(endw.m[1], c.endTrailing);
    EXPECT_FLOAT_EQ(alone.m[0], c.endWidth);
    EXPECT_FLOAT_EQ(alone.m[1], 0);
    // No moji-kumi table: cleared spacing, valid; no burasagari: hung end
    // cleared.
    for (const ComposerRawWidths* r : {&alone, &start, &middle, &endw}) {
      EXPECT_EQ(r->m[3], 0);
      EXPECT_EQ(r->m[4], 0);
      EXPECT_EQ(r->m[5], 0);
      EXPECT_TRUE(r->flag);
      EXPECT_EQ(r->subtracted, 0);
    }
    EXPECT_EQ(hung.m[0], 0);
    EXPECT_EQ(metrics[0], b.box->GetLeading());
  }
}

TEST(BoxMeasure, NullRecordsAreSkippedAndHangsComeOffTheWidth) {
  Boxed b(u"\u201Cab\u201D ", 1);
  b.box->StartHang = 1;
  b.box->EndHang = 1;
  ComposerRawWidths alone, endw, middle;
  TXK::ComposerLineMetrics metrics;
  b.box->ComputeMeasures(metrics, &alone, nullptr, &middle, &endw, nullptr);
  EXPECT_FLOAT_EQ(alone.m[0], 20);   // both quotes hang
  EXPECT_FLOAT_EQ(middle.m[0], 50);  // inside a line nothing hangs
  EXPECT_FLOAT_EQ(endw.m[0], 30);    // only the closing quote
}

TEST(BoxMeasure, HangWidthsCoverWholeAndPartCharacters) {
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"\u201CAbc\u201D.  ");
  WidthBox box;
  box.widths = {{0x201C, 6}, {0x201D, 6}, {u'.', 4}};
  box.SetIterator(TextModelIterator(m.Get(), 0), TextRange{0, 8, false});
  box.TrailingLength = 2;
  struct Case {
    Real hang;
    Real start, end;
  };
  const Case cases[] = {
      {0.5f, 3, 2},   {1.0f, 6, 4}, {1.5f, 11, 7}, {2.0f, 16, 10},   {0.005f, 0, 0},
      {0.004f, 0, 0}, {0, 0, 0},    {-1, 0, 0},    {0.25f, 1.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hang);
    box.StartHang = c.hang;
    box.EndHang = c.hang;
    EXPECT_NEAR(box.StartHangWidth(c.hang), c.start, 1e-4);
    EXPECT_NEAR(box.EndHangWidth(c.hang), c.end, 1e-4);
  }
}

TEST(BoxMeasure, EndWidthsTakeTheStartHangWhenItReachesTheTrailingRange) {
  // One hanging quote and a space: the start hang covers the whole counted
  // part, so the end record takes it off as well.
  boxtest::BoxDocument doc;
  AutoPtr<TXK::TextModel> m = doc.Model(u"\u201C ");
  WidthBox box;
  box.widths = {{0x201C, 6}};
  box.SetIterator(TextModelIterator(m.Get(), 0), TextRange{0, 2, false});
  box.TrailingLength = 1;
  box.StartHang = 1;
  ComposerRawWidths endw, start;
  TXK::ComposerLineMetrics metrics;
  box.ComputeMeasures(metrics, nullptr, &start, nullptr, &endw, nullptr);
  EXPECT_FLOAT_EQ(endw.m[0], 0);
  EXPECT_FLOAT_EQ(start.m[0], 10);  // the space stays in the start record
}

// Under burasagari the hung-end record measures the characters the end
// hang covers, with the trailing ones; without it the record is cleared.
TEST(BoxMeasure, HungEndRecordUnderBurasagari) {
  struct Case {
    std::int32_t burasagari;
    Real endHang;
    Real width, trailing;
  };
  const Case cases[] = {
      {1, 1.0f, 4 + 10, 10},       // the comma and the space
      {1, 0.5f, 4 + 10, 10},       // half a comma still hangs the comma
      {1, 2.0f, 10 + 4 + 10, 10},  // two characters
      {0, 1.0f, 0, 0},             // no burasagari: cleared
      {1, 0, 0, 0},                // nothing hangs: cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.burasagari << " " << c.endHang);
    boxtest::BoxDocument doc;
    AutoPtr<TXK::TextModel> m = doc.Text(u"abc, ", doc.Rules({}, true, false, c.burasagari));
    WidthBox box;
    box.widths = {{u',', 4}};
    box.SetIterator(TextModelIterator(m.Get(), 0), TextRange{0, 5, false});
    box.TrailingLength = 1;
    box.EndHang = c.endHang;
    ComposerRawWidths hung;
    hung.m[0] = 99;
    hung.m[2] = 99;
    TXK::ComposerLineMetrics metrics;
    box.ComputeMeasures(metrics, nullptr, nullptr, nullptr, nullptr, &hung);
    EXPECT_FLOAT_EQ(hung.m[0], c.width);
    EXPECT_FLOAT_EQ(hung.m[1], c.trailing);
    EXPECT_FLOAT_EQ(hung.m[2], 0);
  }
}

TEST(BoxJustification, NoMojiKumiTableGivesNoSpacing) {
  Boxed b(u"\u3042\u3044\u3002", 0);
  TXK::JustificationRange r;
  r.natural = 5;
  r.valid = false;
  b.box->GetJustificationRange(r, true, true, 1, -1);
  EXPECT_EQ(r.natural, 0);
  EXPECT_EQ(r.minimum, 0);
  EXPECT_EQ(r.maximum, 0);
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.extra, 0);
  const TXK::JustificationCapacity cap = b.box->GetJustificationCapacity(true, true, 3);
  EXPECT_EQ(cap.first, 0);
  EXPECT_EQ(cap.shrink, 0);
  EXPECT_EQ(cap.stretch, 0);
  EXPECT_TRUE(cap.valid);
  EXPECT_TRUE(TXK::ParagraphBox::IsNotCrossStream(0));
  EXPECT_FALSE(TXK::ParagraphBox::IsNotCrossStream(3));
}

}  // namespace
