// The style-run cursor over stories read from a fixture document with the
// font-engine stand-in's fonts: override records against the sheets, the
// hidden-glyph and list-label modes, the glyph matrices, the run style it
// fills, the sheet accessors and the model's state record; and the default
// selection box.
#include "TXKStyleRunCursor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TXKDocument.h"
#include "TXKSelectionBox.h"
#include "TXKStreamReader.h"
#include "TXKTextObject.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"

namespace {

using TXK::ConstAutoResource;
using TXK::Matrix;
using TXK::Real;
using TXK::ShadowStyles;
using TXK::StyleRunCursor;
using TXK::TextModelIterator;
using TXK::VirtualFont;

// Positions of story 0: "Plain " Normal, "Tiny " Tiny, "Styled " Styled,
// "Dotted\r" Dotted.
constexpr std::int32_t kPlain = 2, kTiny = 7, kStyled = 12, kDotted = 20;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TXKLIB_TEST_DATA) + "/cursor/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class StyleRunCursorTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    txktest::FontObjectTest::SetUp();
    document.reset(new TXK::Document(context, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever), &client));
    const std::string data = Fixture("style_runs.txt");
    ASSERT_FALSE(data.empty());
    TXK::MemoryFile file(data.data(), data.size());
    document->Read(file, nullptr, 0, 0);
    ASSERT_EQ(document->TextObjectCount(), 3);
  }
  void TearDown() override {
    document.reset();
    txktest::FontObjectTest::TearDown();
  }

  TextModelIterator At(std::int32_t story, std::int32_t position) {
    return TextModelIterator(document->TextObjectAt(story)->model.Get(), position);
  }
  ConstAutoResource<VirtualFont> Font(std::int32_t index) { return document->Resources().FontSet().Handles()[index]; }
  const VirtualFont* FontObject(std::int32_t index) { return Font(index).Get(); }

  TXK::AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  TXK::DocumentClientValues client{0x40000000, 0x40000000, 20};
  std::unique_ptr<TXK::Document> document;
  const ShadowStyles none{};  // sets nothing
};

// Without set override values every value is the sheet's; each set value
// of the record wins over the sheet.
TEST_F(StyleRunCursorTest, OverrideValuesWinOverTheSheet) {
  StyleRunCursor sheetOnly(At(0, kStyled), &none);
  EXPECT_EQ(sheetOnly.GetFont().Get(), FontObject(1));
  EXPECT_FLOAT_EQ(sheetOnly.GetBaselineShift(), -1.5f);
  EXPECT_EQ(sheetOnly.GetScale(true), (TXK::RealPair{0.8f, 1.25f}));
  EXPECT_EQ(sheetOnly.GetScale(false), (TXK::RealPair{1.25f, 0.8f}));
  EXPECT_EQ(sheetOnly.GetBaselineDirection(), 3);
  EXPECT_EQ(sheetOnly.GetAutoKern(), 2);
  EXPECT_EQ(sheetOnly.GetOrientation(), 0);
  EXPECT_TRUE(sheetOnly.IsTateChuYoko());
  EXPECT_TRUE(sheetOnly.IsWariChuOrTateChuYoko());

  struct Case {
    const char* name;
    std::function<void(ShadowStyles&)> set;
    std::function<bool(StyleRunCursor&)> holds;
  };
  const VirtualFont* regular = FontObject(0);
  const Case cases[] = {
      {"font",
       [&](ShadowStyles& r) {
         r.font = Font(0);
         r.fontSet = true;
       },
       [&](StyleRunCursor& c) { return c.GetFont().Get() == regular; }},
      {"scale, as stored whatever the argument",
       [](ShadowStyles& r) {
         r.scale = {2.0f, 3.0f};
         r.scaleSet = true;
       },
       [](StyleRunCursor& c) {
         return c.GetScale(false) == TXK::RealPair{2.0f, 3.0f} && c.GetScale(true) == TXK::RealPair{2.0f, 3.0f};
       }},
      {"orientation",
       [](ShadowStyles& r) {
         r.orientation = 2;
         r.orientationSet = true;
       },
       [](StyleRunCursor& c) { return c.GetOrientation() == 2; }},
      {"baseline direction",
       [](ShadowStyles& r) {
         r.baselineDirection = 1;
         r.baselineDirectionSet = true;
       },
       [](StyleRunCursor& c) { return c.GetBaselineDirection() == 1 && !c.IsTateChuYoko(); }},
      {"baseline shift",
       [](ShadowStyles& r) {
         r.baselineShift = 7.0f;
         r.baselineShiftSet = true;
       },
       [](StyleRunCursor& c) { return c.GetBaselineShift() == 7.0f; }},
      {"kern type",
       [](ShadowStyles& r) {
         r.kernType = 0;
         r.kernTypeSet = true;
       },
       [](StyleRunCursor& c) { return c.GetAutoKern() == 0; }},
  };
  for (const Case& c : cases) {
    ShadowStyles record;
    c.set(record);
    StyleRunCursor cursor(At(0, kStyled), &record);
    EXPECT_TRUE(c.holds(cursor)) << c.name;
  }
  // The orientation is 0 without a record too.
  StyleRunCursor bare(At(0, kStyled), nullptr);
  EXPECT_EQ(bare.GetOrientation(), 0);
}

// The record's index moves the cursor on from the strike's first character,
// and the strike start moves back by it; Reset leaves no model.
TEST_F(StyleRunCursorTest, PositionStrikeStartValidityAndReset) {
  ShadowStyles record;
  record.index = 8;
  StyleRunCursor cursor(At(0, 4), &record);
  EXPECT_EQ(cursor.GetIterator().Position(), kStyled);
  EXPECT_EQ(cursor.GetFont().Get(), FontObject(1));
  TextModelIterator start;
  cursor.StrikeStart(start);
  EXPECT_EQ(start.Position(), 4);
  EXPECT_TRUE(cursor.IsValid());
  EXPECT_FALSE(StyleRunCursor(At(0, 4), nullptr).IsValid());
  EXPECT_FALSE(StyleRunCursor().IsValid());
  EXPECT_EQ(cursor.Reset(), -1);
  EXPECT_FALSE(cursor.IsValid());
  EXPECT_EQ(cursor.GetIterator().GetModel(), nullptr);
  EXPECT_FALSE(cursor.GetStyleSheet().IsSet());
}

// A cursor without a record takes the one given; one with a record keeps
// it; the target is the iterator plus the record's index, clamped to the
// last character.
TEST_F(StyleRunCursorTest, SyncToKeepsADifferentRecord) {
  ShadowStyles first, second;
  first.index = 1;
  second.index = 5;
  StyleRunCursor empty;
  empty.SyncTo(At(0, kTiny), &first);
  EXPECT_EQ(empty.OverrideRecord(), &first);
  EXPECT_EQ(empty.GetIterator().Position(), kTiny + 1);
  EXPECT_FLOAT_EQ(empty.GetScale(true)[0], 0.05f);

  StyleRunCursor held(At(0, 0), &first);
  held.SyncTo(At(0, kStyled), &second);
  EXPECT_EQ(held.OverrideRecord(), &first);
  EXPECT_EQ(held.GetIterator().Position(), kStyled + 1);
  EXPECT_EQ(held.GetFont().Get(), FontObject(1));
  held.SyncTo(At(0, 24), &second);
  EXPECT_EQ(held.GetIterator().Position(), 24);
  // The same position of another story is another place: the cursor moves
  // there and reads that story's paragraph.
  StyleRunCursor moved(At(0, 0), &none);
  moved.SyncTo(At(2, 0), &none);
  EXPECT_EQ(moved.GetIterator().GetModel(), document->TextObjectAt(2)->model.Get());
  EXPECT_EQ(moved.GetParagraphDirection(), 1);
}

// Tracking in thousandths of the scaled size; the kern after the position
// keeps a manual kern only where the run's auto-kern kind is the manual
// kind.
TEST_F(StyleRunCursorTest, TrackingAndTheKernAfter) {
  StyleRunCursor plain(At(0, kPlain), &none);
  EXPECT_NEAR(plain.GetTrackingAmount(), 1.2f, 1e-5f);
  struct Case {
    std::int32_t position;
    std::pair<std::int32_t, std::int32_t> kern;
  };
  for (const Case& c : {Case{1, {1, 0}}, Case{19, {0, 40}}, Case{3, {1, 0}}, Case{kStyled, {2, 0}}}) {
    StyleRunCursor cursor(At(0, c.position), &none);
    EXPECT_EQ(cursor.GetKernAfter(), c.kern) << c.position;
  }
}

// A scaled size below 0.1 gives exactly 0.1; a hidden glyph is mirrored in
// a right-to-left paragraph only; orientation 2 and the character rotation
// turn the oriented and the full matrices.
TEST_F(StyleRunCursorTest, GlyphMatrices) {
  StyleRunCursor tiny(At(0, kTiny), &none);
  Matrix m;
  tiny.GetGlyphMatrix(m);
  EXPECT_FLOAT_EQ(m.a, 0.1f);
  EXPECT_FLOAT_EQ(m.d, 2.0f);

  struct Mirror {
    std::int32_t story;
    Real sign;
  };
  for (const Mirror& c : {Mirror{0, 1}, Mirror{2, -1}}) {
    StyleRunCursor cursor(At(c.story, 0), &none);
    StyleRunCursor twin;
    cursor.CopyInto(twin);
    EXPECT_TRUE(twin.IsHiddenGlyph());
    cursor.GetGlyphMatrix(m);
    EXPECT_FLOAT_EQ(m.a, 12.0f) << c.story;
    twin.GetGlyphMatrix(m);
    EXPECT_FLOAT_EQ(m.a, 12.0f * c.sign) << c.story;
  }

  // Styled: size 10 at (0.8, 1.25), baseline direction 3 exchanges them.
  ShadowStyles turned;
  turned.orientation = 2;
  turned.orientationSet = true;
  StyleRunCursor styled(At(0, kStyled), &turned);
  const TXK::RealPair size = {styled.GetFontMetrics().ScaledSize()[0], styled.GetFontMetrics().ScaledSize()[1]};
  Matrix plain, oriented, full, rotation;
  styled.GetGlyphMatrix(plain);
  EXPECT_FLOAT_EQ(plain.a, std::max(size[1], 0.1f));
  EXPECT_FLOAT_EQ(plain.d, std::max(size[0], 0.1f));
  styled.GetOrientedGlyphMatrix(oriented);
  Matrix expected = plain;
  expected.Rotate(90);
  EXPECT_TRUE(oriented == expected);
  styled.GetFullGlyphMatrix(full);
  expected.Rotate(-30);
  EXPECT_TRUE(full == expected);
  styled.GetGlyphRotation(rotation);
  EXPECT_TRUE(rotation == Matrix::MakeRotation(60));
  StyleRunCursor upright(At(0, kStyled), &none);
  upright.GetGlyphRotation(rotation);
  EXPECT_TRUE(rotation == Matrix::MakeRotation(-30));
}

// The list-label cursor takes the list level's font; a level without one
// falls back to the hidden-glyph font in that mode, else to the run's.
TEST_F(StyleRunCursorTest, ListLabelFontAndItsFallbacks) {
  StyleRunCursor level(At(1, 0), &none, true);
  EXPECT_EQ(level.GetFont().Get(), FontObject(1));
  StyleRunCursor noFont(At(1, 7), &none, true);
  EXPECT_EQ(noFont.GetFont().Get(), FontObject(0));
  StyleRunCursor hidden;
  noFont.CopyInto(hidden);
  EXPECT_EQ(hidden.GetFont().Get(), FontObject(2));
  // Not a label: the run's font, whatever the list.
  StyleRunCursor run(At(1, 0), &none);
  EXPECT_EQ(run.GetFont().Get(), FontObject(0));
}

// Justification 3 forces fractional widths; otherwise the story decides;
// the paragraph look-ups read the paragraph at the position.
TEST_F(StyleRunCursorTest, ParagraphValues) {
  struct Case {
    std::int32_t story;
    bool fractional;
    std::int32_t direction, engine;
  };
  for (const Case& c : {Case{0, false, 0, 0}, Case{2, true, 1, 1}}) {
    StyleRunCursor cursor(At(c.story, 0), &none);
    EXPECT_EQ(cursor.UseFractionalWidths(), c.fractional) << c.story;
    EXPECT_EQ(cursor.GetParagraphDirection(), c.direction) << c.story;
    TextModelIterator it = At(c.story, 0);
    EXPECT_EQ(StyleRunCursor::GetComposerEngine(it), c.engine) << c.story;
    EXPECT_FALSE(StyleRunCursor::GetMojiKumiTable(it).IsSet());
  }
}

// Every field of the filled run style is the cursor's or the sheet's value;
// a hidden-glyph twin paints in the hidden-glyph colour with width 1.
TEST_F(StyleRunCursorTest, FillRunStyleFieldByField) {
  for (std::int32_t position : {kPlain, kTiny, kStyled, kDotted}) {
    SCOPED_TRACE(position);
    StyleRunCursor cursor(At(0, position), &none);
    TXK::GlyphRunStyle style;
    cursor.FillRunStyle(style);
    const TXK::StyleSheet& sheet = *cursor.GetStyleSheet().Get();
    TextModelIterator it = cursor.GetIterator();
    const TXK::StyleSheet::Features* d = it.ParagraphDefaultStyle();
    EXPECT_TRUE(style.font == sheet.GetFont(d));
    EXPECT_FLOAT_EQ(style.metrics.size, cursor.GetFontMetrics().size);
    EXPECT_EQ(style.antiAlias, 3);
    EXPECT_EQ(style.orientation, 0);
    const bool cross = sheet.GetBaselineDirection(d) == 3;
    EXPECT_EQ(style.scale, cursor.GetScale(!cross));
    EXPECT_FLOAT_EQ(style.baselineShift, sheet.GetBaselineShift(d));
    EXPECT_EQ(style.fillPaint.Get(), sheet.GetFillColor(d).Get());
    EXPECT_EQ(style.strokePaint.Get(), sheet.GetStrokeColor(d).Get());
    EXPECT_EQ(style.blend.Get(), sheet.GetBlend(d).Get());
    EXPECT_EQ(style.fillFlag, sheet.GetFillFlag(d));
    EXPECT_EQ(style.fillVisible, sheet.GetFillVisibleFlag(d));
    EXPECT_EQ(style.strokeFlag, sheet.GetStrokeFlag(d));
    EXPECT_EQ(style.strokeVisible, sheet.GetStrokeVisibleFlag(d));
    EXPECT_EQ(style.fillFirst, sheet.GetFillFirst(d));
    EXPECT_EQ(style.fillOverPrint, sheet.GetFillOverPrint(d));
    EXPECT_EQ(style.strokeOverPrint, sheet.GetStrokeOverPrint(d));
    EXPECT_EQ(style.strikethroughPosition, sheet.GetStrikethroughPosition(d));
    EXPECT_EQ(style.underlinePosition, sheet.GetUnderlinePosition(d));
    EXPECT_EQ(style.lineCap, sheet.GetLineCap(d));
    EXPECT_EQ(style.lineJoin, sheet.GetLineJoin(d));
    EXPECT_FLOAT_EQ(style.lineWidth, sheet.GetLineWidth(d));
    EXPECT_FLOAT_EQ(style.miterLimit, sheet.GetMiterLimit(d));
    EXPECT_FLOAT_EQ(style.lineDashOffset, sheet.GetLineDashOffset(d));
    EXPECT_TRUE(TXK::RealArraysEqual(style.lineDashArray, sheet.GetLineDashArray(d)));
  }
  // The Styled run's values, read from the fixture.
  StyleRunCursor styled(At(0, kStyled), &none);
  TXK::GlyphRunStyle style;
  styled.FillRunStyle(style);
  EXPECT_EQ(style.font.Get(), FontObject(1));
  EXPECT_EQ(style.scale, (TXK::RealPair{1.25f, 0.8f}));
  EXPECT_FLOAT_EQ(style.lineWidth, 2.5f);
  EXPECT_EQ(style.lineCap, 1);
  EXPECT_EQ(style.lineJoin, 2);
  EXPECT_TRUE(style.strokeFlag);
  EXPECT_FALSE(style.fillVisible);
  EXPECT_EQ(style.underlinePosition, 1);
  EXPECT_EQ(style.strikethroughPosition, 2);
  ASSERT_EQ(style.lineDashArray.Length(), 2);
  EXPECT_FLOAT_EQ(style.lineDashArray[1], 2.0f);

  // The twin in story 2 (anti-alias 2).
  StyleRunCursor cursor(At(2, 0), &none);
  StyleRunCursor twin;
  cursor.CopyInto(twin);
  TXK::GlyphRunStyle hidden;
  twin.FillRunStyle(hidden);
  EXPECT_EQ(hidden.antiAlias, 2);
  EXPECT_EQ(hidden.font.Get(), FontObject(2));
  EXPECT_FLOAT_EQ(hidden.lineWidth, 1.0f);
  ASSERT_TRUE(hidden.fillPaint);
  EXPECT_EQ(hidden.fillPaint.Get(), hidden.strokePaint.Get());
  const TXK::Color* colour = hidden.fillPaint->GetColor();
  ASSERT_NE(colour, nullptr);
  EXPECT_TRUE(*colour == TXK::HiddenGlyphColor());
  const Real argb[4] = {1.0f, 82.0f / 255.0f, 155.0f / 255.0f, 1.0f};
  EXPECT_TRUE(TXK::HiddenGlyphColor() == TXK::Color(1, argb));
  EXPECT_EQ(&TXK::HiddenGlyphColor(), &TXK::HiddenGlyphColor());
}

// The run styles of one style run merge as sub-glyph run data; those of
// two different runs do not.
TEST_F(StyleRunCursorTest, FilledStylesMergeWithinARunOnly) {
  auto datum = [&](std::int32_t position) {
    StyleRunCursor cursor(At(0, position), &none);
    TXK::SubGlyphRunData d;
    cursor.FillRunStyle(d.style);
    return d;
  };
  EXPECT_TRUE(datum(kStyled).CanMergeWith(datum(kStyled + 2)));
  EXPECT_FALSE(datum(kStyled).CanMergeWith(datum(kTiny)));
  EXPECT_FALSE(datum(kPlain).CanMergeWith(datum(kTiny)));
}

// The accessors read the sheet at the cursor; a hidden-glyph twin answers
// line width 1.0; only underline style 1 is dashed.
TEST_F(StyleRunCursorTest, SheetAccessors) {
  StyleRunCursor styled(At(0, kStyled), &none);
  Real value = 0;
  EXPECT_TRUE(styled.GetStrokeFlag());
  EXPECT_EQ(styled.GetLanguage(), 3);
  styled.GetCharacterRotation(value);
  EXPECT_FLOAT_EQ(value, 30.0f);
  EXPECT_FLOAT_EQ(styled.GetLineWidth(), 2.5f);
  styled.GetLeftAki(value);
  EXPECT_FLOAT_EQ(value, 0.5f);
  styled.GetRightAki(value);
  EXPECT_FLOAT_EQ(value, 0.75f);
  styled.GetTsume(value);
  EXPECT_FLOAT_EQ(value, 0.25f);
  EXPECT_TRUE(styled.GetProportionalMetrics());
  EXPECT_TRUE(styled.GetEnableWariChu());
  EXPECT_TRUE(styled.HasStrikethrough());
  EXPECT_TRUE(styled.HasUnderline());
  styled.GetDashedUnderlineGapLength(value);
  EXPECT_FLOAT_EQ(value, 4.0f);
  styled.GetDashedUnderlineDashLength(value);
  EXPECT_FLOAT_EQ(value, 5.0f);
  StyleRunCursor twin;
  styled.CopyInto(twin);
  EXPECT_FLOAT_EQ(twin.GetLineWidth(), 1.0f);

  StyleRunCursor plain(At(0, kPlain), &none);
  EXPECT_FALSE(plain.GetStrokeFlag());
  EXPECT_FALSE(plain.HasStrikethrough());
  EXPECT_FALSE(plain.HasUnderline());
  EXPECT_FALSE(plain.GetEnableWariChu());
  struct Case {
    std::int32_t position, style;
    bool dashed;
  };
  for (const Case& c : {Case{kPlain, 0, false}, Case{kStyled, 1, true}, Case{kDotted, 2, false}}) {
    StyleRunCursor cursor(At(0, c.position), &none);
    EXPECT_EQ(cursor.GetStyleSheet().Get()->GetUnderlineStyle(cursor.GetIterator().ParagraphDefaultStyle()), c.style);
    EXPECT_EQ(cursor.IsDashedUnderline(), c.dashed) << c.style;
  }
}

// The value and flag of the model's current state record; a model without
// records answers 0 and clear.
TEST_F(StyleRunCursorTest, ModelStateRecord) {
  StyleRunCursor cursor(At(0, 0), &none);
  EXPECT_EQ(cursor.GetModelStateValue(), 0);
  EXPECT_FALSE(cursor.GetModelStateFlag());
  TXK::TextModel& model = *document->TextObjectAt(0)->model;
  model.StateRecords().Append(TXK::TextModel::StateRecord{7, false});
  model.StateRecords().Append(TXK::TextModel::StateRecord{9, true});
  EXPECT_EQ(cursor.GetModelStateValue(), 7);
  EXPECT_FALSE(cursor.GetModelStateFlag());
  model.SetCurrentState(1);
  EXPECT_EQ(cursor.GetModelStateValue(), 9);
  EXPECT_TRUE(cursor.GetModelStateFlag());
  EXPECT_EQ(StyleRunCursor().GetModelStateValue(), 0);
}

// The test at an iterator answers the style-boundary test for the same
// arguments: a warichu change always, a baseline-direction-3 change only
// with the second byte set and the first clear.
TEST_F(StyleRunCursorTest, TestAtWithOptionIsTheStyleBoundaryTest) {
  struct Case {
    std::int32_t a, b, flags;
    bool boundary;
  };
  const Case cases[] = {
      {kPlain, kPlain + 1, 0, false},
      {kPlain, kStyled, 0, true},
      {kPlain, kTiny, 0x100, false},
  };
  for (const Case& c : cases) {
    TextModelIterator a = At(0, c.a), b = At(0, c.b);
    EXPECT_EQ(a.TestAtWithOption(b, c.flags), c.boundary) << c.a << " " << c.b;
    EXPECT_EQ(a.TestAtWithOption(b, c.flags), a.DiffersForCompositionFrom(b, c.flags));
  }
}

// The font metrics are asked once per cursor, at the run's size and scale.
TEST_F(StyleRunCursorTest, MetricsAreCachedPerCursor) {
  StyleRunCursor cursor(At(0, kPlain), &none);
  const TXK::FontGroupInfo& first = cursor.GetFontMetrics();
  EXPECT_FLOAT_EQ(first.size, 12.0f);
  EXPECT_EQ(&cursor.GetFontMetrics(), &first);
  StyleRunCursor tiny(At(0, kTiny), &none);
  EXPECT_FLOAT_EQ(tiny.GetFontMetrics().size, 1.0f);
  EXPECT_FLOAT_EQ(tiny.GetFontMetrics().horizontalScale, 0.05f);
}

// The run values a cursor answers, each after the ones before were read;
// with the font, its metrics and what rests on them.
std::vector<double> RunValues(StyleRunCursor& cursor, bool withFont) {
  std::vector<double> values = {
      double(cursor.GetBaselineDirection()),   double(cursor.GetAutoKern()),
      double(cursor.GetScale(true)[0]),        double(cursor.GetScale(true)[1]),
      double(cursor.GetScale(false)[0]),       double(cursor.GetBaselineShift()),
      double(cursor.GetCharacterRotation()),   double(cursor.GetEnableWariChu()),
      double(cursor.IsWariChuOrTateChuYoko()), double(cursor.GetStrokeFlag()),
      double(cursor.GetBaselineDirection()),   double(cursor.GetCharacterRotation()),
  };
  if (withFont) {
    const TXK::FontGroupInfo& metrics = cursor.GetFontMetrics();
    for (const double v : {double(metrics.size), double(metrics.horizontalScale), double(metrics.verticalScale),
                           double(cursor.GetTrackingAmount())})
      values.push_back(v);
    for (const auto fill : {&StyleRunCursor::GetGlyphMatrix, &StyleRunCursor::GetFullGlyphMatrix}) {
      Matrix m;
      (cursor.*fill)(m);
      const TXK::Point<Real> unit = m.TransformPoint(TXK::Point<Real>{1, 1});
      values.push_back(unit.x);
      values.push_back(unit.y);
    }
  }
  return values;
}

// A cursor moved into another run answers as a cursor made there, also for
// the values and the metrics it had read in the run it left.
TEST_F(StyleRunCursorTest, AMovedCursorAnswersForTheRunItMovedTo) {
  struct Move {
    std::int32_t from, to;
  };
  for (const Move m : {Move{kPlain, kTiny}, Move{kTiny, kStyled}, Move{kStyled, kDotted}, Move{kDotted, kPlain},
                       Move{kStyled, kPlain}}) {
    SCOPED_TRACE(std::to_string(m.from) + " to " + std::to_string(m.to));
    StyleRunCursor moved(At(0, m.from), &none);
    StyleRunCursor there(At(0, m.to), &none);
    const std::vector<double> before = RunValues(moved, true);
    const std::vector<double> expected = RunValues(there, true);
    ASSERT_NE(before, expected);
    moved.SyncTo(At(0, m.to), nullptr);
    EXPECT_EQ(RunValues(moved, true), expected);
    // A copy keeps what was read and answers the same.
    StyleRunCursor copy = moved;
    EXPECT_EQ(RunValues(copy, true), expected);
  }
}

// A run below a sheet with a parent answers the parent's values where its
// own sheet sets none; a cursor moved between the parent's run and the
// child's answers each run's own; a record taken where the cursor stands
// wins over the sheet's value read before.
TEST_F(StyleRunCursorTest, RunsOfASheetAndItsChildAnswerTheirOwnValues) {
  txktest::ModelDocument doc;
  const TXK::StyleSheet::Handle parent = doc.AddStyle("Parent", [](TXK::StyleSheet::Features& f) {
    f.HorizontalScale.Set(0.5f);
    f.BaselineShift.Set(3);
    f.CharacterRotation.Set(15);
    f.BaselineDirection.Set(3);
    f.AutoKern.Set(0);
  });
  const TXK::StyleSheet::Handle child = doc.AddStyle(
      "Child",
      [](TXK::StyleSheet::Features& f) {
        f.CharacterRotation.Set(45);
        f.StrokeFlag.Set(true);
      },
      parent);
  TXK::AutoPtr<TXK::TextModel> model = doc.Model(u"abcdefgh\r");
  txktest::SetStyle(*model, 0, 4, parent);
  txktest::SetStyle(*model, 4, 9, child);
  txktest::SetStyle(*model, 6, 9, doc.normalStyle);
  struct Case {
    std::int32_t position;
    Real rotation, shift;
    bool stroke;
    std::int32_t baselineDirection, autoKern;
  };
  const Case cases[] = {{1, 15, 3, false, 3, 0}, {5, 45, 3, true, 3, 0}, {7, 0, 0, false, 2, 1}};
  for (const Case& from : cases)
    for (const Case& to : cases) {
      SCOPED_TRACE(std::to_string(from.position) + " to " + std::to_string(to.position));
      StyleRunCursor cursor(TextModelIterator(model.Get(), from.position), &none);
      EXPECT_FLOAT_EQ(cursor.GetCharacterRotation(), from.rotation);
      RunValues(cursor, false);
      cursor.SyncTo(TextModelIterator(model.Get(), to.position), nullptr);
      StyleRunCursor fresh(TextModelIterator(model.Get(), to.position), &none);
      EXPECT_EQ(RunValues(cursor, false), RunValues(fresh, false));
      EXPECT_FLOAT_EQ(cursor.GetCharacterRotation(), to.rotation);
      EXPECT_FLOAT_EQ(cursor.GetBaselineShift(), to.shift);
      EXPECT_EQ(cursor.GetStrokeFlag(), to.stroke);
      EXPECT_EQ(cursor.GetBaselineDirection(), to.baselineDirection);
      EXPECT_EQ(cursor.GetAutoKern(), to.autoKern);
      EXPECT_FLOAT_EQ(cursor.GetScale(true)[0], to.position < 6 ? 0.5f : 1.0f);
    }

  ShadowStyles record;
  record.baselineShiftSet = true;
  record.baselineShift = -4;
  record.baselineDirectionSet = true;
  record.baselineDirection = 1;
  record.kernTypeSet = true;
  record.kernType = 2;
  StyleRunCursor bare(TextModelIterator(model.Get(), 5), nullptr);
  EXPECT_FLOAT_EQ(bare.GetBaselineShift(), 3);
  EXPECT_EQ(bare.GetBaselineDirection(), 3);
  EXPECT_EQ(bare.GetAutoKern(), 0);
  bare.SyncTo(TextModelIterator(model.Get(), 5), &record);
  EXPECT_EQ(bare.OverrideRecord(), &record);
  EXPECT_FLOAT_EQ(bare.GetBaselineShift(), -4);
  EXPECT_EQ(bare.GetBaselineDirection(), 1);
  EXPECT_EQ(bare.GetAutoKern(), 2);
}

// The metrics are those of the font the run's chain gives: the nearest
// sheet that sets one, the record's own above all; none set anywhere: the
// root's.
TEST_F(StyleRunCursorTest, MetricsComeFromTheFontTheChainGives) {
  txktest::ModelDocument doc(false, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
  const ConstAutoResource<VirtualFont> sans =
      doc.Resources().FindOrAddFont(txktest::FindDict("FixtureSans-Regular"), TXK::Array<Real>());
  const ConstAutoResource<VirtualFont> mincho =
      doc.Resources().FindOrAddFont(txktest::FindDict("FixtureMincho-Regular"), TXK::Array<Real>());
  ASSERT_TRUE(sans.IsSet() && mincho.IsSet());
  const TXK::StyleSheet::Handle withMincho =
      doc.AddStyle("WithMincho", [&](TXK::StyleSheet::Features& f) { f.Font.Set(mincho); });
  const TXK::StyleSheet::Handle below = doc.AddStyle(
      "Below", [](TXK::StyleSheet::Features&) {}, withMincho);
  const TXK::StyleSheet::Handle ownSans = doc.AddStyle(
      "OwnSans", [&](TXK::StyleSheet::Features& f) { f.Font.Set(sans); }, withMincho);
  const TXK::StyleSheet::Handle plain = doc.AddStyle("Plain", [](TXK::StyleSheet::Features&) {});
  ShadowStyles record;
  record.fontSet = true;
  record.font = sans;
  struct Case {
    const char* name;
    TXK::StyleSheet::Handle sheet;
    const ShadowStyles* record;
    const VirtualFont* font;  // null: the root's own
  };
  const Case cases[] = {
      {"own", withMincho, &none, mincho.Get()}, {"parent's", below, &none, mincho.Get()},
      {"nearest", ownSans, &none, sans.Get()},  {"record over sheet", below, &record, sans.Get()},
      {"root's", plain, &none, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXK::AutoPtr<TXK::TextModel> model = doc.Model(u"abc\r");
    txktest::SetStyle(*model, 0, 4, c.sheet);
    StyleRunCursor cursor(TextModelIterator(model.Get(), 1), c.record);
    const ConstAutoResource<VirtualFont> expected = c.font ? cursor.GetFont() : doc.normalStyle.Get()->GetFont();
    if (c.font) {
      ASSERT_EQ(expected.Get(), c.font);
    }
    TXK::FontGroupInfo want;
    if (expected.IsSet()) expected.Get()->GetFontMetrics(want, 0, 12, 1, 1);
    const TXK::FontGroupInfo& got = cursor.GetFontMetrics();
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.metrics1to3[0], want.metrics1to3[0]);
    EXPECT_EQ(got.metrics1to3[1], want.metrics1to3[1]);
    EXPECT_EQ(got.metrics4to7[0], want.metrics4to7[0]);
    EXPECT_EQ(got.boxA[1], want.boxA[1]);
    EXPECT_EQ(got.boxA[3], want.boxA[3]);
  }
}

// A default selection box: zero counts and extents, the identity, flags
// clear.
TEST(SelectionBox, Default) {
  const TXK::SelectionBox box;
  EXPECT_EQ(box.glyphCount, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 0);
  EXPECT_EQ(box.startX, 0);
  EXPECT_EQ(box.endX, 0);
  EXPECT_TRUE(box.matrix.IsIdentity());
  EXPECT_FALSE(box.specialSelection);
  EXPECT_FALSE(box.crossStream);
}

}  // namespace
