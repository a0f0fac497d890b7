// The moji-kumi pass's working records: the glyph context read from a
// style-run cursor, and the applicator's lifecycle, spacing, has-adjustment
// test and tsume over a glyph buffer whose font leaves known empty sides;
// and the kerning pass's run group reset.
#include "TXKMojiKumiApplicator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TXKGlyphGenerator.h"
#include "TXKTypewellFont.h"
#include "TestTextModel.h"

namespace {

using TXK::MojiKumiApplicator;
using TXK::Real;

// A font whose every glyph leaves lead and trail em shares empty before and
// after its ink, and whose metrics are the size and the scale pair; it
// keeps the last bearing question.
class BearingFont : public TXK::TypewellFont {
public:
  BearingFont(const char* name, Real lead, Real trail) : lead_(lead), trail_(trail) {
    TXK::TypewellFontIdentifier id;
    for (const char* c = name; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
    SetName(id);
  }
  BearingFont(const BearingFont& other) = default;

  void GetGlyphBearings(Real& lead, Real& trail, std::int32_t glyph, std::int32_t direction, Real scaleX,
                        Real scaleY) const override {
    lead = lead_ * scaleX;
    trail = trail_ * scaleX;
    asked = Question{glyph, direction, scaleX, scaleY};
    ++questions;
  }
  void GetFontMetrics(TXK::FontGroupInfo& out, std::int32_t, Real size, Real horizontalScale,
                      Real verticalScale) const override {
    out = TXK::FontGroupInfo();
    out.ScaleTo(size, horizontalScale, verticalScale);
  }
  TXK::AutoPtr<TXK::VirtualFont> Clone() const override {
    return TXK::AutoPtr<TXK::VirtualFont>(new BearingFont(*this));
  }

  struct Question {
    std::int32_t glyph = -1;
    std::int32_t direction = -1;
    Real scaleX = 0;
    Real scaleY = 0;
  };
  mutable Question asked;
  mutable int questions = 0;

private:
  Real lead_;
  Real trail_;
};

const BearingFont& Bearings(const TXK::ConstAutoResource<TXK::VirtualFont>& font) {
  return dynamic_cast<const BearingFont&>(*font.Get());
}

// A document with a bearing font (0.1 em before the ink, -0.05 em after)
// and a model of the text; the cursor's override record names the font.
struct Line {
  explicit Line(const std::u16string& text, std::int32_t orientation = 0) {
    font = doc.Resources().FindOrAddFont(TXK::AutoPtr<TXK::VirtualFont>(new BearingFont("Bearing", 0.1f, -0.05f)));
    model = doc.Model(text);
    record.font = font;
    record.fontSet = true;
    record.orientation = orientation;
    record.orientationSet = true;
    for (std::size_t i = 0; i < text.size(); ++i) buffer.AppendGlyph(static_cast<std::int32_t>(40 + i), 0, 0, 0, 0, 0);
    buffer.AppendCharacters(
        std::span<const unsigned short>(reinterpret_cast<const unsigned short*>(text.data()), text.size()));
    buffer.AppendDefaultAdjustments(static_cast<std::int32_t>(text.size()));
  }
  // Puts the applicator at glyph i, with the em pair of a 20-unit font.
  void Place(MojiKumiApplicator& a, std::int32_t i) {
    a.styleCursor = TXK::StyleRunCursor(TXK::TextModelIterator(model.Get(), i), &record);
    a.adjustmentCursor.position = i;
    a.glyphDataCursor.position = i;
    a.emPair = {20, 16};
    a.em = 20;
  }

  txktest::ModelDocument doc;
  TXK::ConstAutoResource<TXK::VirtualFont> font;
  TXK::AutoPtr<TXK::TextModel> model;
  TXK::ShadowStyles record;
  TXK::GlyphRunBuffer buffer;
};

// The context takes the run's values from the cursor: from the override
// record where it sets them, else from the style sheet.
TEST(MojiKumiCharacterContext, ReadsTheCursor) {
  txktest::ModelDocument doc;
  const TXK::ConstAutoResource<TXK::VirtualFont> sheetFont =
      doc.Resources().FindOrAddFont(TXK::AutoPtr<TXK::VirtualFont>(new BearingFont("SheetFont", 0, 0)));
  const TXK::ConstAutoResource<TXK::VirtualFont> recordFont =
      doc.Resources().FindOrAddFont(TXK::AutoPtr<TXK::VirtualFont>(new BearingFont("RecordFont", 0, 0)));
  const TXK::StyleSheet::Handle style = doc.AddStyle("Run", [&](TXK::StyleSheet::Features& f) {
    f.Font.Set(sheetFont);
    f.FontSize.Set(20);
    f.HorizontalScale.Set(0.8f);
    f.BaselineDirection.Set(1);
  });
  TXK::AutoPtr<TXK::TextModel> model = doc.Model(u"\u6F22\u5B57");
  txktest::SetStyle(*model, 0, 2, style);

  TXK::MojiKumiSideData side;
  TXK::MojiKumiData data;
  const TXK::MojiKumiAutoTsumeMapping mapping(-0.5f, 0, 0x3002);
  const int generator = 0;

  struct Case {
    const char* name;
    bool withRecord;
    std::int32_t direction, baselineDirection;
    const TXK::VirtualFont* font;
    Real emScaled;
  };
  const Case cases[] = {
      // The sheet: direction 0, its baseline direction, 20 at 0.8.
      {"sheet", false, 0, 1, sheetFont.Get(), 16},
      // The record: its direction, baseline direction, font and scale.
      {"record", true, 2, 3, recordFont.Get(), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXK::ShadowStyles record;
    record.font = recordFont;
    record.fontSet = true;
    record.orientation = 2;
    record.orientationSet = true;
    record.baselineDirection = 3;
    record.baselineDirectionSet = true;
    record.scale = {0.5f, 0.9f};
    record.scaleSet = true;
    TXK::StyleRunCursor cursor(TXK::TextModelIterator(model.Get(), 1), c.withRecord ? &record : nullptr);
    const TXK::MojiKumiCharacterContext context(0x5B57, cursor, &side, 7, &mapping, &generator, &data);
    EXPECT_EQ(context.character, 0x5B57);
    EXPECT_EQ(context.directionOverride, c.direction);
    EXPECT_EQ(context.baselineDirection, c.baselineDirection);
    EXPECT_EQ(context.fontMetrics, &cursor.GetFontMetrics());
    EXPECT_FLOAT_EQ(context.emScaled, c.emScaled);
    EXPECT_FLOAT_EQ(context.emUnscaled, 20);
    EXPECT_EQ(context.font.Get(), c.font);
    EXPECT_EQ(context.side, &side);
    EXPECT_EQ(context.index, 7);
    EXPECT_EQ(context.mappings, &mapping);
    EXPECT_EQ(context.generatorContext, &generator);
    EXPECT_EQ(context.data, &data);
  }
}

// A new applicator stands at glyph 0 of both of the buffer's runs, one step
// at a time, with nothing to write.
TEST(MojiKumiApplicator, StartsAtTheFirstGlyphOfBothRuns) {
  TXK::GlyphRunBuffer buffer;
  const MojiKumiApplicator a(buffer, TXK::TextModelRange(), true, 9);
  EXPECT_EQ(a.glyphBuffer, &buffer);
  EXPECT_TRUE(a.tablePresent);
  EXPECT_EQ(a.reserved, 9);
  EXPECT_EQ(a.adjustmentCursor.array, &buffer.SecondRun());
  EXPECT_EQ(a.glyphDataCursor.array, &buffer.GlyphDataRun());
  for (const TXK::RunPosition& p : {a.adjustmentCursor, a.glyphDataCursor}) {
    EXPECT_EQ(p.position, 0);
    EXPECT_EQ(p.hint, -1);
  }
  EXPECT_EQ(a.step, 1);
  EXPECT_TRUE(a.current == TXK::MojiKumiData());
  EXPECT_TRUE(a.adjustments == TXK::GlyphAdjustments());
  EXPECT_FALSE(a.styleCursor.IsValid());
  EXPECT_FALSE(a.HasAdjustment());
}

// The entry's spacing adds to the fixed amounts already there.
TEST(MojiKumiApplicator, AccumulateAmountsAddsTheSpacing) {
  TXK::GlyphRunBuffer buffer;
  MojiKumiApplicator a(buffer, TXK::TextModelRange(), true, 0);
  a.adjustments.frontFixed = 1;
  a.adjustments.backFixed = -2;
  a.adjustments.frontScale = 0.25f;
  a.spacingBefore = 5;
  a.spacingAfter = -2.5f;
  a.AccumulateAmounts();
  EXPECT_FLOAT_EQ(a.adjustments.frontFixed, 6);
  EXPECT_FLOAT_EQ(a.adjustments.backFixed, -4.5f);
  EXPECT_FLOAT_EQ(a.adjustments.frontScale, 0.25f);
  EXPECT_FLOAT_EQ(a.adjustments.backScale, 0);
}

// Each condition alone, on both sides of its 0.005 tolerance.
TEST(MojiKumiApplicator, HasAdjustmentForEachCondition) {
  struct Case {
    const char* name;
    bool autoTsume;
    Real tsume, before, after, left, right;
    bool expected;
  };
  const Case cases[] = {
      {"nothing", false, 0, 0, 0, -1, -1, false},
      {"auto tsume", true, 0, 0, 0, -1, -1, true},
      {"tsume within", false, 0.004f, 0, 0, -1, -1, false},
      {"tsume", false, 0.006f, 0, 0, -1, -1, true},
      {"negative tsume", false, -0.006f, 0, 0, -1, -1, true},
      {"before within", false, 0, -0.004f, 0, -1, -1, false},
      {"before", false, 0, 0.01f, 0, -1, -1, true},
      {"after within", false, 0, 0, 0.004f, -1, -1, false},
      {"after", false, 0, 0, -0.01f, -1, -1, true},
      {"left aki near unset", false, 0, 0, 0, -0.996f, -1, false},
      {"left aki 0", false, 0, 0, 0, 0, -1, true},
      {"left aki below unset", false, 0, 0, 0, -1.01f, -1, true},
      {"right aki near unset", false, 0, 0, 0, -1, -1.004f, false},
      {"right aki 0.5", false, 0, 0, 0, -1, 0.5f, true},
  };
  TXK::GlyphRunBuffer buffer;
  for (const Case& c : cases) {
    MojiKumiApplicator a(buffer, TXK::TextModelRange(), false, 0);
    a.autoTsume = c.autoTsume;
    a.tsume = c.tsume;
    a.spacingBefore = c.before;
    a.spacingAfter = c.after;
    a.leftAki = c.left;
    a.rightAki = c.right;
    EXPECT_EQ(a.HasAdjustment(), c.expected) << c.name;
  }
}

// Tsume takes its share of each empty side (bearing plus spacing, never
// below 0) from the fixed amounts already there. The font leaves 0.1 em
// before and -0.05 em after; the em is 20.
TEST(MojiKumiApplicator, TsumeTakesTheEmptySides) {
  struct Case {
    const char* name;
    Real tsume, before, after;
    Real front, back;  // the change
  };
  const Case cases[] = {
      // 0.1 em * 0.5 = 0.05 em off the front; the negative back counts as 0.
      {"bearings only", 0.5f, 0, 0, -0.05f * 20, 0},
      {"with spacing", 0.5f, 4, 2, -(2 + 4) * 0.5f, -(-1 + 2) * 0.5f},
      {"spacing below the ink", 1, -3, -1, 0, 0},
      {"whole tsume", 1, 0, 3, -2, -2},
      {"no tsume", 0, 4, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line(u"\u6F22");
    MojiKumiApplicator a(line.buffer, TXK::TextModelRange(), true, 0);
    line.Place(a, 0);
    a.adjustments.frontFixed = 1;
    a.adjustments.backFixed = 1;
    a.tsume = c.tsume;
    a.spacingBefore = c.before;
    a.spacingAfter = c.after;
    a.ApplyTsume();
    EXPECT_NEAR(a.adjustments.frontFixed, 1 + c.front, 1e-5);
    EXPECT_NEAR(a.adjustments.backFixed, 1 + c.back, 1e-5);
  }
}

// The font is asked about the glyph at the adjustment cursor, in the run's
// direction, at the first em value both ways; the character comes from the
// glyph-data cursor's position.
TEST(MojiKumiApplicator, TsumeAsksTheFontAboutTheCursorsGlyph) {
  Line line(u"a\u6F22 ", 2);
  MojiKumiApplicator a(line.buffer, TXK::TextModelRange(), true, 0);
  line.Place(a, 1);
  a.tsume = 0.5f;
  a.ApplyTsume();
  const BearingFont& font = Bearings(line.font);
  ASSERT_EQ(font.questions, 1);
  EXPECT_EQ(font.asked.glyph, 41);
  EXPECT_EQ(font.asked.direction, 2);
  EXPECT_FLOAT_EQ(font.asked.scaleX, 20);
  EXPECT_FLOAT_EQ(font.asked.scaleY, 20);
  // The character is read at the glyph-data cursor: a space there keeps
  // the glyph as it is.
  MojiKumiApplicator onSpace(line.buffer, TXK::TextModelRange(), true, 0);
  line.Place(onSpace, 1);
  onSpace.glyphDataCursor.position = 2;
  onSpace.tsume = 0.5f;
  onSpace.ApplyTsume();
  EXPECT_EQ(font.questions, 1);
  EXPECT_TRUE(onSpace.adjustments == TXK::GlyphAdjustments());
}

// Spaces and the tab are left as they are under tsume; every glyph gets
// the entry's auto-tsume mark.
TEST(MojiKumiApplicator, SpacesUnderTsumeKeepTheirSides) {
  for (const char16_t c : {u' ', u'\u00A0', u'\u2002', u'\u2003', u'\u2009', u'\u200A', u'\u3000', u'\t'}) {
    Line line(std::u16string(1, c));
    MojiKumiApplicator a(line.buffer, TXK::TextModelRange(), true, 0);
    line.Place(a, 0);
    a.tsume = 0.5f;
    a.spacingBefore = 4;
    a.autoTsume = true;
    a.ApplyTsume();
    EXPECT_FLOAT_EQ(a.adjustments.frontFixed, 0) << std::hex << static_cast<int>(c);
    EXPECT_FLOAT_EQ(a.adjustments.backFixed, 0) << std::hex << static_cast<int>(c);
    EXPECT_TRUE(a.adjustments.containsAutoTsume) << std::hex << static_cast<int>(c);
    EXPECT_EQ(Bearings(line.font).questions, 0);
  }
  // The mark follows the entry both ways.
  Line line(u"\u3002");
  MojiKumiApplicator a(line.buffer, TXK::TextModelRange(), true, 0);
  line.Place(a, 0);
  a.adjustments.containsAutoTsume = true;
  a.autoTsume = false;
  a.ApplyTsume();
  EXPECT_FALSE(a.adjustments.containsAutoTsume);
}

// A cursor never placed on a run, or off the buffer, names no glyph to
// tighten.
TEST(MojiKumiApplicator, TsumeWithoutAGlyphChangesNothing) {
  Line line(u"\u6F22");
  MojiKumiApplicator unplaced(line.buffer, TXK::TextModelRange(), true, 0);
  unplaced.tsume = 0.5f;
  unplaced.ApplyTsume();
  EXPECT_TRUE(unplaced.adjustments == TXK::GlyphAdjustments());
  MojiKumiApplicator past(line.buffer, TXK::TextModelRange(), true, 0);
  line.Place(past, 0);
  past.adjustmentCursor.position = 1;
  past.glyphDataCursor.position = 1;
  past.tsume = 0.5f;
  past.ApplyTsume();
  EXPECT_TRUE(past.adjustments == TXK::GlyphAdjustments());
  EXPECT_EQ(Bearings(line.font).questions, 0);
}

// The kerning pass's run group forgets both of its positions.
TEST(KerningRunGroup, ResetRunPositionsEmptiesBoth) {
  TXK::GlyphRunBuffer buffer;
  TXK::KerningRunGroup group;
  group.begin = TXK::RunPosition{&buffer.GlyphDataRun(), 3, 1};
  group.end = TXK::RunPosition{&buffer.GlyphDataRun(), 7, 2};
  group.ResetRunPositions();
  for (const TXK::RunPosition& p : {group.begin, group.end}) {
    EXPECT_EQ(p.array, nullptr);
    EXPECT_EQ(p.position, -1);
    EXPECT_EQ(p.hint, -1);
  }
}

}  // namespace
