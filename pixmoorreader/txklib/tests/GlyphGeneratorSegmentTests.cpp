// Glyph generator segments over small fixture documents in the fixture
// fonts: where a segment ends, the values it resolves, its comparison, its
// run record, its two alignment steps and the font box of a range.
#include "TXKGlyphGeneratorSegment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "TXKYWFontDictRetriever.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::FontGroupInfo;
using TXK::GlyphGeneratorSegment;
using TXK::LineFontBoxes;
using TXK::Real;
using TXK::StyleSheet;
using TXK::TextModel;
using TXK::VirtualFont;
using Features = StyleSheet::Features;
using Edit = std::function<void(Features&)>;

// ---- the rotation class ----------------------------------------------------------------

TEST(RotationClassOf, ByDirectionAndCharacter) {
  const struct {
    std::uint32_t direction;
    std::int32_t previous;
    unsigned short c;
    std::int32_t expected;
  } cases[] = {
      {2, 0, u'a', 2},    // set sideways in direction 2
      {2, 0, 0x6F22, 1},  // a kanji stands upright
      {2, 0, 0x0020, 2},  // a space is sideways
      {1, 0, u'a', 1},    // direction 1 sets nothing sideways
      {1, 0, 0x0020, 2},  // ... but a space counts as direction 2
      {1, 2, 0x6F22, 1},  //
      {2, 1, 0xFF71, 2},  // half-width katakana is set sideways
      {2, 1, 0xFB01, 2},  // so are the Latin ligatures
      {2, 1, 0xFFFD, 2},  // and the replacement character
      {2, 2, 0x001A, 1},  // but not U+001A
      {0, 2, u'a', 1},    // a direction the style data does not produce:
      {4, 2, u'a', 1},    // class 1, whatever came before
      {4, 0, 0x6F22, 1},  //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << " U+" << std::hex << c.c);
    EXPECT_EQ(TXK::RotationClassOf(c.direction, c.previous, c.c), c.expected);
  }
}

TEST(GlyphGeneratorSegment, DefaultHasNoFontAndNoModel) {
  const GlyphGeneratorSegment segment;
  EXPECT_FALSE(segment.IsSet());
  EXPECT_EQ(segment.begin.GetModel(), nullptr);
  EXPECT_EQ(segment.end.GetModel(), nullptr);
  EXPECT_TRUE(segment.IsPlain());
}

// ---- fixture documents -----------------------------------------------------------------

// A retriever that finds every font but no styled variant.
class NoStylesRetriever : public txktest::StandInRetriever {
public:
  void FindFontDict(TXK::FontEngineHandle& out, const TXK::TypewellFontIdentifier& id, bool* substituted,
                    bool noFallback) override {
    if (id.synthetic != 0) {
      ++styledCalls;
      out = TXK::FontEngineHandle();
      return;
    }
    StandInRetriever::FindFontDict(out, id, substituted, noFallback);
  }
};

class SegmentTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    MakeDocument(AutoPtr<TXK::MYWFontDictRetriever>(retriever));
  }
  void TearDown() override {
    models.clear();
    sans.Clear();
    mincho.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }
  void MakeDocument(const AutoPtr<TXK::MYWFontDictRetriever>& with) {
    models.clear();
    sans.Clear();
    mincho.Clear();
    doc.reset(new txktest::ModelDocument(false, with));
    sans = Font("FixtureSans-Regular");
    mincho = Font("FixtureMincho-Regular");
    ASSERT_TRUE(sans.IsSet());
    ASSERT_TRUE(mincho.IsSet());
  }
  ConstAutoResource<VirtualFont> Font(const std::string& name) {
    return doc->Resources().FindOrAddFont(txktest::FindDict(name), TXK::Array<Real>());
  }
  // A sheet in the Sans font at 10 points with the edit's features.
  StyleSheet::Handle Style(const Edit& edit = {}, const ConstAutoResource<VirtualFont>* font = nullptr) {
    const std::string name = "S" + std::to_string(++sheets_);
    const ConstAutoResource<VirtualFont>& f = font ? *font : sans;
    return doc->AddStyle(name.c_str(), [&](Features& x) {
      x.Font.Set(f);
      x.FontSize.Set(10.0f);
      if (edit) edit(x);
    });
  }
  TXK::ParagraphSheet::Handle Paragraph(std::int32_t dropCaps) {
    const std::string name = "P" + std::to_string(++sheets_);
    return doc->AddParagraph(name.c_str(), [&](TXK::ParagraphSheet::Features& f) { f.DropCaps.Set(dropCaps); });
  }
  // A model of the text, the style ranges given their sheets.
  TextModel& Text(const std::u16string& text,
                  const std::vector<std::pair<std::pair<int, int>, StyleSheet::Handle>>& styles) {
    models.push_back(doc->Model(text));
    TextModel& m = *models.back();
    for (const auto& [range, sheet] : styles) txktest::SetStyle(m, range.first, range.second, sheet);
    return m;
  }
  TextModel& Text(const std::u16string& text, const StyleSheet::Handle& sheet) {
    return Text(text, {{{0, static_cast<int>(text.size())}, sheet}});
  }
  struct Options {
    std::uint8_t layoutFlag = 1;
    TXK::ComposerLineAdjustments adjustments;
    const TXK::FrameBaselineAlignment* frame = nullptr;
    const LineFontBoxes* boxes = nullptr;
    std::int32_t rangeEnd = -1;
    std::uint8_t callerByte = 0;
    std::uint32_t callerWord = 0;
  };
  GlyphGeneratorSegment Segment(TextModel& m, std::int32_t at, const Options& o) {
    TXK::TextModelRange range;
    m.MakeRange(range, at, o.rangeEnd < 0 ? m.GetLength() : o.rangeEnd);
    flagAfter = o.layoutFlag;
    return GlyphGeneratorSegment(TXK::TextModelIterator(&m, at), range, flagAfter, o.callerByte, o.callerWord,
                                 o.adjustments, o.frame, o.boxes);
  }
  GlyphGeneratorSegment Segment(TextModel& m, std::int32_t at, std::uint8_t layoutFlag = 1) {
    Options o;
    o.layoutFlag = layoutFlag;
    return Segment(m, at, o);
  }
  // (start, end) of the segments from the start to the end of the text, as
  // the driver walks them.
  std::vector<std::pair<int, int>> Walk(TextModel& m, std::uint8_t layoutFlag = 1) {
    std::vector<std::pair<int, int>> out;
    for (std::int32_t at = 0; at < m.GetLength();) {
      const GlyphGeneratorSegment s = Segment(m, at, layoutFlag);
      out.emplace_back(s.begin.Position(), s.end.Position());
      if (s.end.Position() <= at) break;
      at = s.end.Position();
    }
    return out;
  }
  // The font's metrics as a segment asks them.
  static FontGroupInfo MetricsOf(const ConstAutoResource<VirtualFont>& font, std::int32_t rotationClass, Real size,
                                 Real h, Real v) {
    FontGroupInfo m;
    font.Get()->GetFontMetrics(m, rotationClass, size, h, v);
    return m;
  }
  TXK::DocumentSettings& Settings() { return doc->document.GetSettings(); }

  std::unique_ptr<txktest::ModelDocument> doc;
  ConstAutoResource<VirtualFont> sans, mincho;
  std::vector<AutoPtr<TextModel>> models;
  std::uint8_t flagAfter = 0;

private:
  int sheets_ = 0;
};

using Spans = std::vector<std::pair<int, int>>;

// ---- where a segment ends ---------------------------------------------------------------

TEST_F(SegmentTest, EndsAtTheNextRunChangeOrTheRangeEnd) {
  // A style change at 5, a paragraph end at 3.
  TextModel& m = Text(u"ab\rcdef", {{{0, 5}, Style()}, {{5, 7}, Style()}});
  EXPECT_EQ(Walk(m), (Spans{{0, 3}, {3, 5}, {5, 7}}));
  Options o;
  o.rangeEnd = 2;
  EXPECT_EQ(Segment(m, 0, o).end.Position(), 2);
  // At the text's end no change follows: the range's end ends it.
  const GlyphGeneratorSegment atEnd = Segment(m, 7);
  EXPECT_EQ(atEnd.begin.Position(), 7);
  EXPECT_EQ(atEnd.end.Position(), 7);
  // A manual kern (after the character before it) has a run of its own.
  TextModel& kerned = Text(u"abcd", Style());
  kerned.SetKernBefore(2, 50);
  EXPECT_EQ(Walk(kerned), (Spans{{0, 1}, {1, 2}, {2, 4}}));
}

// Two Latin letters then two kanji under kern kind 3: the letters (set
// sideways) take kern kind 1, the kanji 0.
TEST_F(SegmentTest, KernKindThreeCutsWhereSidewaysSettingChanges) {
  TextModel& m = Text(u"ab\u6F22\u5B57", Style([](Features& f) { f.AutoKern.Set(3); }));
  EXPECT_EQ(Walk(m), (Spans{{0, 2}, {2, 4}}));
  EXPECT_EQ(Segment(m, 0).kernKind, 1u);
  EXPECT_EQ(Segment(m, 2).kernKind, 0u);
  // Any other kind keeps the stretch whole.
  TextModel& other = Text(u"ab\u6F22\u5B57", Style([](Features& f) { f.AutoKern.Set(1); }));
  EXPECT_EQ(Walk(other), (Spans{{0, 4}}));
  EXPECT_EQ(Segment(other, 0).kernKind, 1u);
}

// The kern kind is the kern before the segment's second character: a
// manual kern there gives 0, else the auto-kern kind of the style at the
// start.
TEST_F(SegmentTest, KernKindIsTheKernBeforeTheSecondCharacter) {
  TextModel& m = Text(u"abcdef", {{{0, 3}, Style([](Features& f) { f.AutoKern.Set(2); })},
                                  {{3, 5}, Style([](Features& f) { f.AutoKern.Set(1); })},
                                  {{5, 6}, Style([](Features& f) { f.AutoKern.Set(2); })}});
  // Manual kerns before the characters at 2 and 5 (after those at 1 and 4).
  m.SetKernBefore(2, 50);
  m.SetKernBefore(5, 0);
  const std::uint32_t expected[] = {2, 0, 2, 1, 0, 2};
  for (std::int32_t at = 0; at < 6; ++at) EXPECT_EQ(Segment(m, at).kernKind, expected[at]) << "segment at " << at;
}

TEST_F(SegmentTest, VerticalTextCutsWhereTheRotationClassChanges) {
  TextModel& m = Text(u"\u6F22ab \u5B57", Style([](Features& f) {
                        f.HorizontalScale.Set(1.2f);
                        f.VerticalScale.Set(0.8f);
                      }));
  EXPECT_EQ(Walk(m, 0), (Spans{{0, 1}, {1, 4}, {4, 5}}));
  const GlyphGeneratorSegment upright = Segment(m, 0, 0);
  EXPECT_EQ(upright.rotationClass, 1);
  EXPECT_EQ(upright.baselineDirection, 2u);
  EXPECT_EQ(Segment(m, 1, 0).rotationClass, 2);
  // Rotated text swaps the scales; the glyph scaling widens after.
  Options o;
  o.layoutFlag = 0;
  o.adjustments = TXK::ComposerLineAdjustments(0.9f, 0, 1);
  const GlyphGeneratorSegment scaled = Segment(m, 0, o);
  EXPECT_FLOAT_EQ(scaled.scale[0], 0.8f * 0.9f);
  EXPECT_FLOAT_EQ(scaled.scale[1], 1.2f);
  // Set horizontally: one segment of class 0, the scales as they are.
  EXPECT_EQ(Walk(m, 1), (Spans{{0, 5}}));
  o.layoutFlag = 1;
  const GlyphGeneratorSegment flat = Segment(m, 0, o);
  EXPECT_EQ(flat.rotationClass, 0);
  EXPECT_FLOAT_EQ(flat.scale[0], 1.2f * 0.9f);
  EXPECT_FLOAT_EQ(flat.scale[1], 0.8f);
  // Direction 1 stands everything upright but the space.
  TextModel& one = Text(u"ab c", Style([](Features& f) { f.BaselineDirection.Set(1); }));
  EXPECT_EQ(Walk(one, 0), (Spans{{0, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(Segment(one, 0, 0).rotationClass, 1);
  EXPECT_EQ(Segment(one, 2, 0).rotationClass, 2);
}

TEST_F(SegmentTest, TateChuYokoSetsTheLayoutFlag) {
  const StyleSheet::Handle tcy = Style([](Features& f) {
    f.BaselineDirection.Set(3);
    f.HorizontalScale.Set(1.2f);
    f.VerticalScale.Set(0.8f);
  });
  // The stretch "12" ends its paragraph "X12\r"; the next paragraph "Y".
  TextModel& m = Text(u"\u6F2212\r\u5B57", {{{0, 1}, Style()}, {{1, 4}, tcy}, {{4, 5}, Style()}});
  txktest::SetParagraph(m, 0, 4, Paragraph(1));
  txktest::SetParagraph(m, 4, 5, Paragraph(1));

  const GlyphGeneratorSegment stretch = Segment(m, 1, 0);
  EXPECT_TRUE(stretch.tateChuYoko);
  EXPECT_FALSE(stretch.IsPlain());
  EXPECT_EQ(flagAfter, 1);
  EXPECT_EQ(stretch.rotationClass, 0);
  EXPECT_EQ(stretch.baselineDirection, 3u);
  EXPECT_FLOAT_EQ(stretch.scale[0], 0.8f);  // swapped for direction 3
  EXPECT_FLOAT_EQ(stretch.scale[1], 1.2f);
  EXPECT_TRUE(Segment(m, 2, 0).tateChuYoko);
  // The paragraph's last character is never part of the stretch: it is
  // set as vertical text of direction 2.
  const GlyphGeneratorSegment last = Segment(m, 3, 0);
  EXPECT_FALSE(last.tateChuYoko);
  EXPECT_TRUE(last.IsPlain());
  EXPECT_EQ(flagAfter, 0);
  EXPECT_EQ(last.baselineDirection, 2u);
  EXPECT_EQ(last.rotationClass, TXK::RotationClassOf(2, 0, u'\r'));
  // Set horizontally already: direction 2, class 0, not a stretch.
  const GlyphGeneratorSegment flat = Segment(m, 1, 1);
  EXPECT_FALSE(flat.tateChuYoko);
  EXPECT_EQ(flat.baselineDirection, 2u);
  EXPECT_EQ(flat.rotationClass, 0);
  EXPECT_FLOAT_EQ(flat.scale[0], 1.2f);
}

// "c a F e-acute" in small caps in a font without "smcp": c and a are
// upper-cased and scaled, F is not, e-acute is again.
TEST_F(SegmentTest, SyntheticSmallCapsCutsAtCaseChanges) {
  Settings().smallCapSize = 0.75f;
  const Edit caps = [](Features& f) { f.FontCaps.Set(1); };
  TextModel& m = Text(u"caF\u00E9", Style(caps, &mincho));
  EXPECT_EQ(Walk(m), (Spans{{0, 2}, {2, 3}, {3, 4}}));
  const struct {
    int at;
    bool upper;
    Real scale;
  } cases[] = {{0, true, 0.75f}, {2, false, 1.0f}, {3, true, 0.75f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    const GlyphGeneratorSegment s = Segment(m, c.at);
    EXPECT_TRUE(s.syntheticSmallCaps);
    EXPECT_EQ(bool(s.upperCased), c.upper);
    EXPECT_FLOAT_EQ(s.scale[0], c.scale);
    EXPECT_FLOAT_EQ(s.scale[1], c.scale);
  }
  // A font with "smcp" shapes them itself.
  TextModel& own = Text(u"caF\u00E9", Style(caps, &sans));
  EXPECT_EQ(Walk(own), (Spans{{0, 4}}));
  EXPECT_FALSE(Segment(own, 0).syntheticSmallCaps);
  EXPECT_FALSE(Segment(own, 0).upperCased);
}

TEST_F(SegmentTest, WariChuScalesButNotAtTheParagraphEnd) {
  TextModel& m = Text(u"ab\r", Style([](Features& f) {
                        f.EnableWariChu.Set(true);
                        f.WariChuSubLineAmount.Set(TXK::WariChuSubLineAmount(0.5f, true));
                        f.HorizontalScale.Set(0.8f);
                      }));
  const GlyphGeneratorSegment s = Segment(m, 0);
  EXPECT_TRUE(s.wariChu);
  EXPECT_FALSE(s.IsPlain());
  EXPECT_FLOAT_EQ(s.scale[0], 0.4f);
  EXPECT_FLOAT_EQ(s.scale[1], 0.5f);
  const GlyphGeneratorSegment last = Segment(m, 2);
  EXPECT_FALSE(last.wariChu);
  EXPECT_FLOAT_EQ(last.scale[0], 0.8f);
  EXPECT_FLOAT_EQ(last.scale[1], 1.0f);
}

// The offset of a super- or subscript: its document position times the
// vertical scale before the size applies times the font size; upright
// characters of vertical text rise by half of it and fall by 1.5 times.
TEST_F(SegmentTest, SuperAndSubscriptFromTheDocumentSettings) {
  Settings().superscriptPosition = 0.4f;
  Settings().superscriptSize = 0.5f;
  Settings().subscriptPosition = 0.2f;
  Settings().subscriptSize = 0.6f;
  const struct {
    const char* name;
    std::int32_t baseline;
    std::uint8_t layoutFlag;
    int at;  // in "Xa": 0 the kanji, 1 the letter
    std::int32_t rotationClass;
    Real shift;
    Real size;
  } cases[] = {
      {"superscript, horizontal", 1, 1, 0, 0, 1.5f + 0.4f * 0.8f * 10, 0.5f},
      {"superscript, upright in vertical text", 1, 0, 0, 1, 1.5f + 0.4f * 0.5f * 1.2f * 10, 0.5f},
      {"superscript, sideways in vertical text", 1, 0, 1, 2, 1.5f + 0.4f * 1.2f * 10, 0.5f},
      {"subscript, horizontal", 2, 1, 0, 0, 1.5f - 0.2f * 0.8f * 10, 0.6f},
      {"subscript, upright in vertical text", 2, 0, 0, 1, 1.5f - 0.2f * 1.5f * 1.2f * 10, 0.6f},
      {"subscript, sideways in vertical text", 2, 0, 1, 2, 1.5f - 0.2f * 1.2f * 10, 0.6f},
      {"neither", 0, 0, 0, 1, 1.5f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextModel& m = Text(u"\u6F22a", Style([&](Features& f) {
                          f.FontBaseline.Set(c.baseline);
                          f.BaselineShift.Set(1.5f);
                          f.HorizontalScale.Set(1.2f);
                          f.VerticalScale.Set(0.8f);
                        }));
    const GlyphGeneratorSegment s = Segment(m, c.at, c.layoutFlag);
    ASSERT_EQ(s.rotationClass, c.rotationClass);
    EXPECT_NEAR(s.baselineShift, c.shift, 1e-4);
    const Real h = c.rotationClass == 0 ? 1.2f : 0.8f;
    const Real v = c.rotationClass == 0 ? 0.8f : 1.2f;
    EXPECT_FLOAT_EQ(s.scale[0], h * c.size);
    EXPECT_FLOAT_EQ(s.scale[1], v * c.size);
  }
}

TEST_F(SegmentTest, StartsParagraphOnlyWithDropCaps) {
  for (std::int32_t dropCaps : {1, 3}) {
    SCOPED_TRACE(dropCaps);
    const StyleSheet::Handle a = Style();
    const StyleSheet::Handle b = Style();
    TextModel& m = Text(u"ab\rcd", {{{0, 1}, a}, {{1, 5}, b}});
    txktest::SetParagraph(m, 0, 3, Paragraph(dropCaps));
    txktest::SetParagraph(m, 3, 5, Paragraph(dropCaps));
    EXPECT_EQ(bool(Segment(m, 0).startsParagraph), dropCaps != 1);
    EXPECT_FALSE(Segment(m, 1).startsParagraph);
    EXPECT_EQ(bool(Segment(m, 3).startsParagraph), dropCaps != 1);
  }
}

// ---- faux styles -----------------------------------------------------------------------

// The engine's retriever over the stand-in: a faux style asks it for the
// font's dictionary in the synthetic style, which it finds under the
// style's name or makes synthetic.
class FauxStyleTest : public SegmentTest {
protected:
  void SetUp() override {
    SegmentTest::SetUp();
    set.reset(new Kux_T_NMT::CKuxTypewellFontSet(std::uint8_t(1)));
    engine = AutoPtr<TXK::TXKYWFontDictRetriever>(new TXK::TXKYWFontDictRetriever(set->Get()));
    MakeDocument(AutoPtr<TXK::MYWFontDictRetriever>(engine));
  }
  void TearDown() override {
    models.clear();
    sans.Clear();
    mincho.Clear();
    doc.reset();
    engine = AutoPtr<TXK::TXKYWFontDictRetriever>();
    set.reset();
    SegmentTest::TearDown();
  }
  std::string FontDirs() const override { return SegmentTest::FontDirs() + extraDirs; }

  std::string extraDirs;
  std::unique_ptr<Kux_T_NMT::CKuxTypewellFontSet> set;
  AutoPtr<TXK::TXKYWFontDictRetriever> engine;
};

class FauxStyleWithBoldFaceTest : public FauxStyleTest {
protected:
  FauxStyleWithBoldFaceTest() { extraDirs = ":" TXKLIB_TEST_DATA "/synthfonts"; }
};

TEST_F(FauxStyleTest, FauxStylesReachTheSyntheticDictionaries) {
  const struct {
    const char* name;
    bool bold, italic;
    std::int32_t style;
  } cases[] = {{"bold", true, false, 2}, {"italic", false, true, 1}, {"both", true, true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextModel& m = Text(u"ab", Style([&](Features& f) {
                          f.FauxBold.Set(c.bold);
                          f.FauxItalic.Set(c.italic);
                        }));
    const GlyphGeneratorSegment s = Segment(m, 0);
    ASSERT_TRUE(s.IsSet());
    EXPECT_NE(s.Get(), sans.Get());
    EXPECT_EQ(s.Get()->GetSyntheticStyle(), c.style);
    // The variant is an entry of the document's font set.
    EXPECT_TRUE(s.IsFromSet(&doc->Resources().FontSet()));
    EXPECT_TRUE(s.IsShared());
  }
  TextModel& plain = Text(u"ab", Style());
  EXPECT_EQ(Segment(plain, 0).Get(), sans.Get());
}

TEST_F(FauxStyleWithBoldFaceTest, ABoldFaceOfTheStyleNameIsTaken) {
  TextModel& m = Text(u"ab", Style([](Features& f) { f.FauxBold.Set(true); }));
  const GlyphGeneratorSegment s = Segment(m, 0);
  ASSERT_TRUE(s.IsSet());
  EXPECT_EQ(txktest::Ascii(s.Get()->GetFontName()), "FixtureSans-Regular-VNKSynthBold");
  // Italic has no face of its own: it is made.
  TextModel& italic = Text(u"ab", Style([](Features& f) { f.FauxItalic.Set(true); }));
  EXPECT_EQ(Segment(italic, 0).Get()->GetSyntheticStyle(), 1);
}

TEST_F(SegmentTest, ARetrieverWithoutVariantsLeavesTheStyleFont) {
  AutoPtr<NoStylesRetriever> none(new NoStylesRetriever());
  MakeDocument(AutoPtr<TXK::MYWFontDictRetriever>(none));
  TextModel& m = Text(u"ab", Style([](Features& f) { f.FauxBold.Set(true); }));
  const GlyphGeneratorSegment s = Segment(m, 0);
  EXPECT_EQ(none->styledCalls, 1);
  EXPECT_EQ(s.Get(), sans.Get());
}

// ---- the font box of a range ------------------------------------------------------------

TEST_F(SegmentTest, MeasureFontBoxOfAnEmptyRangeLeavesTheBoxes) {
  TextModel& m = Text(u"ab", Style());
  LineFontBoxes boxes;
  for (int k = 0; k < 4; ++k) {
    boxes.em[k] = Real(k + 1);
    boxes.icf[k] = Real(-k);
  }
  boxes.emHeight = 7;
  boxes.secondExtent = 8;
  const LineFontBoxes before = boxes;
  TXK::TextModelRange range;
  m.MakeRange(range, 1, 1);
  TXK::GlyphGenerator::MeasureFontBox(boxes, range, 1);
  EXPECT_EQ(boxes, before);
}

// Sans at 10 points then Mincho at 14: the first segment's boxes, widened
// by the second's (minima of the first and third values, maxima of the
// second and fourth and of the extents); a warichu segment between them
// is left out.
TEST_F(SegmentTest, MeasureFontBoxTakesTheWidestOfTheSegments) {
  const StyleSheet::Handle big = Style([](Features& f) { f.FontSize.Set(14.0f); }, &mincho);
  const StyleSheet::Handle note = Style([](Features& f) {
    f.FontSize.Set(40.0f);
    f.EnableWariChu.Set(true);
  });
  TextModel& m = Text(u"abcd\u6F22\u5B57x", {{{0, 2}, Style()}, {{2, 4}, note}, {{4, 7}, big}});
  const FontGroupInfo a = MetricsOf(sans, 0, 10, 1, 1);
  const FontGroupInfo b = MetricsOf(mincho, 0, 14, 1, 1);
  LineFontBoxes expected;
  bool firstWins = false, secondWins = false;
  for (int k = 0; k < 4; ++k) {
    const bool minimum = k == 0 || k == 2;
    const auto pick = [&](Real x, Real y) {
      const Real r = minimum ? std::min(x, y) : std::max(x, y);
      (r == x ? firstWins : secondWins) = true;
      return r;
    };
    expected.em[k] = pick(a.BoxA()[k], b.BoxA()[k]);
    expected.icf[k] = pick(a.BoxC()[k], b.BoxC()[k]);
  }
  expected.emHeight = std::max(a.BoxA()[1] - a.BoxA()[0], b.BoxA()[1] - b.BoxA()[0]);
  expected.secondExtent = std::max(a.BoxC()[1] - a.BoxC()[0], b.BoxC()[1] - b.BoxC()[0]);
  // Both fonts win somewhere, so neither one's boxes alone would do.
  ASSERT_TRUE(firstWins);
  ASSERT_TRUE(secondWins);

  LineFontBoxes boxes;
  TXK::TextModelRange range;
  m.MakeRange(range, 0, 7);
  TXK::GlyphGenerator::MeasureFontBox(boxes, range, 1);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(boxes.em[k], expected.em[k]) << k;
    EXPECT_FLOAT_EQ(boxes.icf[k], expected.icf[k]) << k;
  }
  EXPECT_FLOAT_EQ(boxes.emHeight, expected.emHeight);
  EXPECT_FLOAT_EQ(boxes.secondExtent, expected.secondExtent);

  // One segment alone: its own values, copied over what the boxes held.
  LineFontBoxes one;
  one.em[0] = -1000;
  m.MakeRange(range, 4, 7);
  TXK::GlyphGenerator::MeasureFontBox(one, range, 1);
  EXPECT_FLOAT_EQ(one.em[0], b.BoxA()[0]);
  EXPECT_FLOAT_EQ(one.icf[3], b.BoxC()[3]);
  EXPECT_FLOAT_EQ(one.emHeight, b.BoxA()[1] - b.BoxA()[0]);
}

// Vertical text with a tate-chu-yoko stretch in a larger size between two
// kanji: the stretch is left out, and the kanji after it is still measured
// upright (the stretch sets the layout flag for itself only).
TEST_F(SegmentTest, MeasureFontBoxLeavesOutATateChuYokoStretch) {
  const StyleSheet::Handle kanji = Style({}, &mincho);
  const StyleSheet::Handle tcy = Style(
      [](Features& f) {
        f.BaselineDirection.Set(3);
        f.FontSize.Set(40.0f);
      },
      &mincho);
  TextModel& m = Text(u"\u6F2212\u5B57\r", {{{0, 1}, kanji}, {{1, 3}, tcy}, {{3, 5}, kanji}});
  const FontGroupInfo upright = MetricsOf(mincho, 1, 10, 1, 1);
  const FontGroupInfo flat = MetricsOf(mincho, 0, 10, 1, 1);
  ASSERT_NE(upright.BoxA()[2], flat.BoxA()[2]);
  LineFontBoxes boxes;
  TXK::TextModelRange range;
  m.MakeRange(range, 0, 4);
  TXK::GlyphGenerator::MeasureFontBox(boxes, range, 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(boxes.em[k], upright.BoxA()[k]) << k;
    EXPECT_FLOAT_EQ(boxes.icf[k], upright.BoxC()[k]) << k;
  }
  EXPECT_FLOAT_EQ(boxes.emHeight, upright.BoxA()[1] - upright.BoxA()[0]);
}

// ---- the alignment steps ----------------------------------------------------------------

// The line's reference boxes, values no font gives.
LineFontBoxes Reference() {
  LineFontBoxes r;
  const Real em[4] = {-9.5f, 2.25f, -0.75f, 11.0f};
  const Real icf[4] = {-8.25f, 1.5f, 0.5f, 9.75f};
  for (int k = 0; k < 4; ++k) {
    r.em[k] = em[k];
    r.icf[k] = icf[k];
  }
  r.emHeight = 12.5f;
  r.secondExtent = 10.0f;
  return r;
}

// Every row of the table with the caller flag clear and set, E the
// segment's em box and I its ideographic character face box.
TEST_F(SegmentTest, StyleRunAlignmentTable) {
  const LineFontBoxes r = Reference();
  for (std::int32_t value : {0, 1, 2, 3, 4, 5}) {
    TextModel& m = Text(u"ab", Style(
                                   [&](Features& f) {
                                     f.StyleRunAlignment.Set(value);
                                     f.HorizontalScale.Set(1.1f);
                                     f.VerticalScale.Set(0.9f);
                                   },
                                   &mincho));
    for (bool flag : {false, true}) {
      SCOPED_TRACE(testing::Message() << "value " << value << " flag " << flag);
      GlyphGeneratorSegment s = Segment(m, 0, flag ? 1 : 0);
      const FontGroupInfo metrics = MetricsOf(mincho, s.rotationClass, 10, s.scale[0], s.scale[1]);
      const FontGroupInfo::Box e = metrics.BoxA();
      const FontGroupInfo::Box i = metrics.BoxC();
      const Real height = e[1] - e[0];
      const Real clear[6] = {r.em[2] - e[2],  r.icf[2] - i[2], 0, (height - r.emHeight) * 0.5f,
                             r.icf[3] - i[3], r.em[3] - e[3]};
      const Real set[6] = {-(r.em[1] - e[1]),  -(r.icf[1] - i[1]), 0, ((e[1] + e[0]) - (r.em[1] + r.em[0])) * 0.5f,
                           -(r.icf[0] - i[0]), -(r.em[0] - e[0])};
      s.ApplyStyleRunAlignment(&r, flag);
      EXPECT_NEAR(s.alignmentShift, (flag ? set : clear)[value], 1e-4);
      if (value != 2) {
        EXPECT_GT(std::abs(s.alignmentShift), 0.01f);
      }
      // The constructor runs the step with the layout flag it ends with.
      Options o;
      o.layoutFlag = flag ? 1 : 0;
      o.boxes = &r;
      EXPECT_NEAR(Segment(m, 0, o).alignmentShift, (flag ? set : clear)[value], 1e-4);
    }
  }
}

TEST_F(SegmentTest, StyleRunAlignmentLeavesSomeSegmentsAlone) {
  const LineFontBoxes r = Reference();
  const StyleSheet::Handle superscript = Style([](Features& f) {
    f.StyleRunAlignment.Set(0);
    f.FontBaseline.Set(1);
  });
  const StyleSheet::Handle wariChu = Style([](Features& f) {
    f.StyleRunAlignment.Set(0);
    f.EnableWariChu.Set(true);
  });
  const StyleSheet::Handle tcy = Style([](Features& f) {
    f.StyleRunAlignment.Set(0);
    f.BaselineDirection.Set(3);
  });
  const StyleSheet::Handle plain = Style([](Features& f) { f.StyleRunAlignment.Set(0); });
  const struct {
    const char* name;
    StyleSheet::Handle sheet;
    std::uint8_t layoutFlag;
    const LineFontBoxes* boxes;
  } cases[] = {{"without line boxes", plain, 1, nullptr},
               {"a superscript keeps its offset", superscript, 1, &r},
               {"warichu", wariChu, 1, &r},
               {"tate-chu-yoko", tcy, 0, &r}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextModel& m = Text(u"ab\r", c.sheet);
    Options o;
    o.layoutFlag = c.layoutFlag;
    o.boxes = c.boxes;
    GlyphGeneratorSegment s = Segment(m, 0, o);
    EXPECT_EQ(s.alignmentShift, 0.0f);
    s.alignmentShift = 3;
    s.ApplyStyleRunAlignment(c.boxes, c.layoutFlag != 0);
    EXPECT_EQ(s.alignmentShift, 0.0f);
  }
}

// Upper-cased small capitals are aligned at their full size; set
// vertically (flag clear) they also rise by half of what they lost.
TEST_F(SegmentTest, StyleRunAlignmentOfSmallCaps) {
  Settings().smallCapSize = 0.75f;
  const LineFontBoxes r = Reference();
  TextModel& m = Text(u"ab", Style(
                                 [](Features& f) {
                                   f.StyleRunAlignment.Set(5);
                                   f.FontCaps.Set(1);
                                 },
                                 &mincho));
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    GlyphGeneratorSegment s = Segment(m, 0, flag ? 1 : 0);
    ASSERT_TRUE(s.upperCased);
    const FontGroupInfo full = MetricsOf(mincho, s.rotationClass, 10, s.scale[0] / 0.75f, s.scale[1] / 0.75f);
    const FontGroupInfo::Box e = full.BoxA();
    const Real extent = e[1] - e[0];
    const Real expected = flag ? -(r.em[0] - e[0]) : r.em[3] - e[3] + (0.75f * extent - extent) * 0.5f;
    s.ApplyStyleRunAlignment(&r, flag);
    EXPECT_NEAR(s.alignmentShift, expected, 1e-4);
  }
}

TEST_F(SegmentTest, FrameBaselineAlignmentByType) {
  TextModel& m = Text(u"\u6F22a", Style({}, &mincho));
  const struct {
    const char* name;
    std::int32_t type;
    std::uint8_t layoutFlag;
    int at;
  } cases[] = {{"ascent", 0, 1, 0},
               {"ascent, upright", 0, 0, 0},
               // The fixture font's box ends at the baseline: upright, the
               // turned record has a descent.
               {"descent, upright", 1, 0, 0},
               {"half the em, class 0", 2, 1, 0},
               {"half the em, upright", 2, 0, 0},
               {"half the em, sideways", 2, 0, 1},
               {"another type", 5, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TXK::FrameBaselineAlignment request(c.type, 0);
    Options o;
    o.layoutFlag = c.layoutFlag;
    o.frame = &request;
    const GlyphGeneratorSegment s = Segment(m, c.at, o);
    const FontGroupInfo metrics = MetricsOf(mincho, s.rotationClass, 10, s.scale[0], s.scale[1]);
    const Real em = metrics.BoxA()[1] - metrics.BoxA()[0];
    Real expected = 0;
    if (c.type == 0)
      expected = -metrics.BoxAEdge();
    else if (c.type == 1)
      expected = metrics.MetricTwo();
    else if (c.type == 2)
      expected = s.rotationClass == 0 ? -em * 0.5f : em * 0.5f;
    EXPECT_NEAR(s.baselineShift, expected, 1e-4);
    if (c.type < 3) {
      EXPECT_GT(std::abs(s.baselineShift), 0.1f);
    }
  }
  // Nothing without a request, or for a tate-chu-yoko stretch.
  EXPECT_EQ(Segment(m, 0).baselineShift, 0.0f);
  TextModel& tcy = Text(u"12\r", Style([](Features& f) { f.BaselineDirection.Set(3); }, &mincho));
  const TXK::FrameBaselineAlignment request(0, 0);
  Options o;
  o.layoutFlag = 0;
  o.frame = &request;
  const GlyphGeneratorSegment s = Segment(tcy, 0, o);
  ASSERT_TRUE(s.tateChuYoko);
  EXPECT_EQ(s.baselineShift, 0.0f);
}

// ---- comparison, the run record and copies ------------------------------------------------

TEST_F(SegmentTest, EqualSheetsCompareEqual) {
  const Edit same = [](Features& f) { f.HorizontalScale.Set(0.9f); };
  TextModel& m = Text(u"abcd", {{{0, 2}, Style(same)}, {{2, 4}, Style(same)}});
  const GlyphGeneratorSegment a = Segment(m, 0);
  const GlyphGeneratorSegment b = Segment(m, 2);
  ASSERT_NE(a.styleSheet.Get(), b.styleSheet.Get());
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(a == b);
}

TEST_F(SegmentTest, ComparisonInItsOrder) {
  // Variants are never found, so faux styles differ only in the sheets.
  MakeDocument(AutoPtr<TXK::MYWFontDictRetriever>(new NoStylesRetriever()));
  const struct {
    const char* name;
    Edit edit;
    bool differs;
  } sheets[] = {
      {"font size 0.004 apart", [](Features& f) { f.FontSize.Set(10.004f); }, false},
      {"font size 0.006 apart", [](Features& f) { f.FontSize.Set(10.006f); }, true},
      {"horizontal scale", [](Features& f) { f.HorizontalScale.Set(1.01f); }, true},
      {"vertical scale", [](Features& f) { f.VerticalScale.Set(1.01f); }, true},
      {"baseline shift 0.004 apart", [](Features& f) { f.BaselineShift.Set(0.004f); }, false},
      {"baseline shift", [](Features& f) { f.BaselineShift.Set(0.5f); }, true},
      {"faux bold", [](Features& f) { f.FauxBold.Set(true); }, true},
      {"faux italic", [](Features& f) { f.FauxItalic.Set(true); }, true},
      {"character rotation", [](Features& f) { f.CharacterRotation.Set(0.5f); }, true},
      {"warichu line count", [](Features& f) { f.WariChuLineCount.Set(3); }, true},
      {"warichu line gap", [](Features& f) { f.WariChuLineGap.Set(2); }, true},
      {"warichu sub-line amount",
       [](Features& f) { f.WariChuSubLineAmount.Set(TXK::WariChuSubLineAmount(0.3f, true)); }, true},
      {"warichu widow amount", [](Features& f) { f.WariChuWidowAmount.Set(5); }, true},
      {"warichu orphan amount", [](Features& f) { f.WariChuOrphanAmount.Set(5); }, true},
      {"warichu justification", [](Features& f) { f.WariChuJustification.Set(1); }, true},
      {"ji-dori", [](Features& f) { f.JiDori.Set(2); }, true},
      {"encoding names",
       [](Features& f) {
         TXK::Array<TXK::StupidCharString> names;
         TXK::StupidCharString name;
         for (char c : std::string("Latin1")) name.Append(c);
         names.Append(name);
         f.Type1EncodingNames.Set(names);
       },
       true},
      {"tracking (not compared)", [](Features& f) { f.Tracking.Set(50); }, false},
  };
  for (const auto& c : sheets) {
    SCOPED_TRACE(c.name);
    TextModel& m = Text(u"abcd", {{{0, 2}, Style()}, {{2, 4}, Style(c.edit)}});
    EXPECT_EQ(Segment(m, 0) != Segment(m, 2), c.differs);
    EXPECT_EQ(Segment(m, 2) != Segment(m, 0), c.differs);
  }

  // The segment's own values.
  TextModel& m = Text(u"ab", Style());
  const GlyphGeneratorSegment base = Segment(m, 0);
  const struct {
    const char* name;
    std::function<void(GlyphGeneratorSegment&)> change;
    bool differs;
  } values[] = {
      {"font", [&](GlyphGeneratorSegment& s) { s.ConstAutoResource<VirtualFont>::operator=(mincho); }, true},
      {"scale 0.004 apart", [](GlyphGeneratorSegment& s) { s.scale[1] += 0.004f; }, false},
      {"scale", [](GlyphGeneratorSegment& s) { s.scale[0] += 0.01f; }, true},
      {"upper-cased", [](GlyphGeneratorSegment& s) { s.upperCased = 1; }, true},
      {"baseline shift", [](GlyphGeneratorSegment& s) { s.baselineShift = 0.01f; }, true},
      {"alignment shift", [](GlyphGeneratorSegment& s) { s.alignmentShift = 0.01f; }, true},
      {"rotation class", [](GlyphGeneratorSegment& s) { s.rotationClass = 2; }, true},
      {"baseline direction", [](GlyphGeneratorSegment& s) { s.baselineDirection = 1; }, true},
      {"starts paragraph", [](GlyphGeneratorSegment& s) { s.startsParagraph = 1; }, true},
      {"caller byte", [](GlyphGeneratorSegment& s) { s.callerByte = 1; }, true},
      {"caller word", [](GlyphGeneratorSegment& s) { s.callerWord = 7; }, true},
      // Not compared: the same sheet decides.
      {"kern kind", [](GlyphGeneratorSegment& s) { s.kernKind = 3; }, false},
      {"warichu", [](GlyphGeneratorSegment& s) { s.wariChu = 1; }, false},
  };
  for (const auto& c : values) {
    SCOPED_TRACE(c.name);
    GlyphGeneratorSegment changed = base;
    c.change(changed);
    EXPECT_EQ(changed != base, c.differs);
  }
}

TEST_F(SegmentTest, ShadowStylesOfASegment) {
  TextModel& m = Text(u"\u6F22a", Style([](Features& f) { f.AutoKern.Set(2); }));
  Options o;
  o.layoutFlag = 0;
  o.callerByte = 1;
  o.callerWord = 4;
  GlyphGeneratorSegment s = Segment(m, 1, o);
  ASSERT_EQ(s.rotationClass, 2);
  s.alignmentShift = 1.25f;
  const TXK::ShadowStyles styles = s.MakeShadowStyles(3, 2);
  EXPECT_EQ(styles.index, 3);
  EXPECT_TRUE(styles.flagH);
  EXPECT_EQ(styles.embeddingLevel, 4);
  EXPECT_EQ(styles.complementaryFontIndex, 2);
  EXPECT_TRUE(styles.exportable);
  EXPECT_FLOAT_EQ(styles.alignmentShift, 1.25f);
  // What the sheet gives alike is flattened away; the rotation is kept.
  EXPECT_FALSE(styles.fontSet);
  EXPECT_FALSE(styles.scaleSet);
  EXPECT_FALSE(styles.kernTypeSet);
  EXPECT_FALSE(styles.baselineShiftSet);
  EXPECT_TRUE(styles.orientationSet);
  EXPECT_EQ(styles.orientation, 2);
  // A value the segment changed stays.
  s.scale[0] = 0.5f;
  s.baselineShift = 2;
  ConstAutoResource<VirtualFont>& font = s;
  font = mincho;
  const TXK::ShadowStyles changed = s.MakeShadowStyles(0, 0);
  EXPECT_TRUE(changed.scaleSet);
  EXPECT_FLOAT_EQ(changed.scale[0], 0.5f);
  EXPECT_TRUE(changed.baselineShiftSet);
  EXPECT_TRUE(changed.fontSet);
  EXPECT_EQ(changed.font.Get(), mincho.Get());
}

// The segment's font is the one the run's sheet chain resolves with the
// paragraph's default style: the run's own, a parent's, the paragraph
// style's only where no sheet of the chain assigns one, and where nothing
// assigns one what the getter gives. Fails when only the sheet's own value
// is read, or when the paragraph style wins over the chain.
TEST_F(SegmentTest, TheFontIsTheOneTheSheetChainResolves) {
  const auto noFont = [](Features& f) { f.FontSize.Set(10.0f); };
  const StyleSheet::Handle withParent = doc->AddStyle("Child", noFont, Style({}, &mincho));
  const StyleSheet::Handle bare = doc->AddStyle("Bare", noFont);
  const StyleSheet::Handle own = Style({}, &sans);
  const TXK::ParagraphSheet::Handle minchoParagraph =
      doc->AddParagraph("MinchoDefault", [&](TXK::ParagraphSheet::Features& f) {
        f.DefaultStyle.value.Font.Set(mincho);
        f.DefaultStyle.assigned = true;
      });
  const struct {
    const char* what;
    const StyleSheet::Handle* sheet;
    bool paragraph;
    const ConstAutoResource<VirtualFont>* font;  // null: what the getter gives
  } cases[] = {
      {"the run's own", &own, false, &sans},
      {"the parent's", &withParent, false, &mincho},
      {"the parent's over the paragraph style's", &withParent, true, &mincho},
      {"the run's own over the paragraph style's", &own, true, &sans},
      {"the paragraph style's where no sheet assigns one", &bare, true, &mincho},
      {"the getter's where nothing assigns one", &bare, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextModel& m = Text(u"ab", *c.sheet);
    if (c.paragraph) txktest::SetParagraph(m, 0, m.GetLength(), minchoParagraph);
    const GlyphGeneratorSegment s = Segment(m, 0);
    ASSERT_NE(s.styleSheet.Get(), nullptr);
    const ConstAutoResource<VirtualFont> expected = c.font ? *c.font : s.styleSheet.Get()->GetFont(s.paragraphStyle);
    const ConstAutoResource<VirtualFont>& font = s;
    EXPECT_EQ(font.IsSet(), expected.IsSet());
    EXPECT_TRUE(font == expected);
    if (expected.IsSet()) {
      EXPECT_EQ(font.Get(), expected.Get());
    }
  }
}

TEST_F(SegmentTest, AssignCopiesEveryMember) {
  Settings().smallCapSize = 0.75f;
  TextModel& m = Text(u"ab\r", Style(
                                   [](Features& f) {
                                     f.FontCaps.Set(1);
                                     f.EnableWariChu.Set(true);
                                     f.AutoKern.Set(2);
                                   },
                                   &mincho));
  Options o;
  o.callerByte = 1;
  o.callerWord = 9;
  const GlyphGeneratorSegment s = Segment(m, 0, o);
  GlyphGeneratorSegment copy;
  copy.Assign(s);
  EXPECT_FALSE(copy != s);
  EXPECT_EQ(copy.Get(), s.Get());
  EXPECT_EQ(copy.begin.Position(), 0);
  EXPECT_EQ(copy.end.Position(), s.end.Position());
  EXPECT_EQ(copy.end.GetModel(), &m);
  EXPECT_EQ(copy.styleSheet.Get(), s.styleSheet.Get());
  EXPECT_EQ(copy.paragraphStyle, s.paragraphStyle);
  EXPECT_EQ(copy.kernKind, 2u);
  EXPECT_TRUE(copy.wariChu);
  EXPECT_TRUE(copy.upperCased);
  EXPECT_TRUE(copy.syntheticSmallCaps);
  EXPECT_EQ(copy.callerWord, 9u);
  EXPECT_FLOAT_EQ(copy.scale[0], s.scale[0]);
}

}  // namespace
