// World-ready lines composed through the paragraph engine: the glyphs,
// positions and clusters HarfBuzz gives for the fixture lines, the visual
// order of a mixed-direction line, the hyphen rules of the boxes, the
// attribute word, the tab stops that are sent, the paragraph break sent as a
// space and stored back, and the line offset of justified lines.
#include <ostream>
#include <sstream>

#include "ParagraphBoxKit.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"

#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKParagraphSheet.h"
#include "TXKTabStops.h"

#include "KWServices/KWServices.h"
#include "KWServices/KWSubstitutionLog.h"
#include "WorldReadyLines.h"

#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kSize = 12;
constexpr float kUnit = kSize / 1000;  // one font unit of the fixtures at 12 points

using ParagraphSettings = TXK::ParagraphSheet::Features;

using kwtest::HbGlyph;

struct ShapedLine {
  std::string name, psName, direction;
  std::u16string text;
  std::vector<HbGlyph> glyphs;
};

// make_world_ready_lines.py's lines without client features, ligatures on
// and no caps: the plain single-style lines.
std::vector<ShapedLine> ReadPlainLines() {
  std::vector<ShapedLine> lines;
  for (const kwtest::WorldReadyLine& l : kwtest::ReadWorldReadyLines(TXKLIB_KW_TEST_DATA)) {
    if (!l.features.empty() || !l.ligatures || l.caps != 0) continue;
    const size_t slash = l.font.rfind('/'), dot = l.font.rfind('.');
    lines.push_back(ShapedLine{l.name, l.font.substr(slash + 1, dot - slash - 1), l.direction, l.text, l.glyphs});
  }
  return lines;
}

// A test box with a text array (its own characters with context) and the
// hyphen answer.
class ContextBox : public boxtest::TestBox {
public:
  ContextBox(std::int32_t s, std::int32_t e, const std::u16string& units, bool hyphen) : hyphen_(hyphen) {
    start = s;
    end = e;
    for (char16_t u : units) text_.Append(static_cast<unsigned short>(u));
  }
  bool HasText() const override { return text_.Length() > 0; }
  const TXK::Array<unsigned short>& GetText() const override { return text_; }
  bool EndsWithHyphen() const override { return hyphen_; }

private:
  TXK::Array<unsigned short> text_{0, 8};
  bool hyphen_;
};

class ComposeWorldReadyTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    doc = std::make_unique<txktest::ModelDocument>(false, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
  }
  void TearDown() override {
    models.clear();
    fonts.clear();
    doc.reset();
    FontObjectTest::TearDown();
  }

  TXK::StyleSheet::Handle Style(const std::string& psName, float size = kSize) {
    auto found = fonts.find(psName);
    if (found == fonts.end()) {
      const TXK::FontEngineHandle dict = txktest::FindDict(psName);
      EXPECT_FALSE(dict.IsEmpty()) << psName;
      found = fonts.emplace(psName, doc->Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>())).first;
    }
    const TXK::ConstAutoResource<TXK::VirtualFont> font = found->second;
    return doc->AddStyle(("Style" + std::to_string(++sheets)).c_str(), [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(font);
      f.FontSize.Set(size);
      f.AutoKern.Set(0);  // no pair kerning: the lines are HarfBuzz's alone
    });
  }

  // A model of the text (and a paragraph break) in one style and a
  // paragraph sheet with the edit.
  TXK::TextModel& Model(const std::u16string& text, const std::string& psName,
                        const std::function<void(ParagraphSettings&)>& edit = {}) {
    models.push_back(doc->Model(text + u"\r"));
    TXK::TextModel& m = *models.back();
    const std::int32_t n = std::int32_t(text.size()) + 1;
    txktest::SetStyle(m, 0, n, Style(psName));
    txktest::SetParagraph(m, 0, n,
                          doc->AddParagraph(("Para" + std::to_string(++sheets)).c_str(), [&](ParagraphSettings& f) {
                            if (edit) edit(f);
                          }));
    return m;
  }

  struct Line {
    TXK::TextModelRange range;
    std::vector<std::uint8_t> levels;
    TXK::GlyphGenerator::WorldReadyLine args;
    TXK::Real offset = 0;
    bool usedContext = false;
  };

  // Composes [start, end) of the model at the given levels (one for all
  // characters when a single one is given).
  void Compose(Line& line, TXK::GlyphRunBuffer& buffer, TXK::TextModel& m, std::int32_t s, std::int32_t e,
               std::vector<std::uint8_t> levels,
               const std::function<void(TXK::GlyphGenerator::WorldReadyLine&)>& edit = {}) {
    m.MakeRange(line.range, s, e);
    if (levels.size() == 1) levels.assign(std::size_t(e - s), levels[0]);
    line.levels = levels;
    line.args.buffer = &buffer;
    line.args.range = &line.range;
    line.args.levels = line.levels;
    line.args.lineOffset = &line.offset;
    if (edit) edit(line.args);
    line.usedContext = TXK::GlyphGenerator::ComposeWorldReady(line.args);
  }

  // The engine the last line used: the pool hands back the one last given.
  KWParagraphEngine* LastEngine() {
    KWParagraphEngine* engine = KWServicesFontContext()->BorrowEngine();
    borrowed = engine;
    return engine;
  }
  void ReturnEngine() {
    if (borrowed) KWServicesFontContext()->ReturnEngine(borrowed);
    borrowed = nullptr;
  }

  std::u16string Output(const TXK::GlyphRunBuffer& buffer) {
    std::u16string s;
    for (std::int32_t i = 0; i < buffer.Characters()->Length(); ++i) s.push_back(char16_t((*buffer.Characters())[i]));
    return s;
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  std::vector<TXK::AutoPtr<TXK::TextModel>> models;
  std::map<std::string, TXK::ConstAutoResource<TXK::VirtualFont>> fonts;
  KWParagraphEngine* borrowed = nullptr;
  int sheets = 0;
};

// ---- shaping as HarfBuzz shapes ---------------------------------------------------------

// Single-style unjustified lines: HarfBuzz's glyphs, pen positions, mark
// offsets and clusters, in visual order.
TEST_F(ComposeWorldReadyTest, PlainLinesMatchHarfBuzz) {
  const std::vector<ShapedLine> lines = ReadPlainLines();
  ASSERT_FALSE(lines.empty());
  for (const ShapedLine& shaped : lines) {
    SCOPED_TRACE(shaped.name);
    const bool rtl = shaped.direction == "rtl";
    TXK::TextModel& m = Model(shaped.text, shaped.psName, [&](ParagraphSettings& f) {
      if (rtl) f.ParagraphDirection.Set(1);
    });
    TXK::GlyphRunBuffer buffer;
    Line line;
    Compose(line, buffer, m, 0, std::int32_t(shaped.text.size()), {std::uint8_t(rtl ? 1 : 0)});
    ASSERT_EQ(buffer.GlyphCount(), std::int32_t(shaped.glyphs.size()));
    float pen = 0;
    const SubstitutionLog& log = buffer.Mapping()->Log();
    for (std::size_t g = 0; g < shaped.glyphs.size(); ++g) {
      SCOPED_TRACE(g);
      const HbGlyph& hb = shaped.glyphs[g];
      EXPECT_EQ(buffer.Glyphs()[std::int32_t(g)], hb.g);
      EXPECT_NEAR(buffer.XOrigins()[std::int32_t(g)], pen, 0.01);
      EXPECT_NEAR(buffer.DiacXOffsets()[std::int32_t(g)], hb.dx * kUnit, 0.01);
      EXPECT_NEAR(buffer.DiacYOffsets()[std::int32_t(g)], -hb.dy * kUnit, 0.01);
      EXPECT_EQ(const_cast<SubstitutionLog&>(log).GetSubs()[g], hb.cl);
      pen += hb.ax * kUnit;
    }
    // The pen after the last glyph closes the origins; one style run, one
    // output unit per glyph, the paragraph's direction.
    EXPECT_NEAR(buffer.XOrigins()[buffer.GlyphCount()], pen, 0.01);
    EXPECT_EQ(buffer.GlyphDataRun().TotalLength(), buffer.GlyphCount());
    EXPECT_EQ(buffer.SecondRun().TotalLength(), buffer.GlyphCount());
    EXPECT_EQ(buffer.Characters()->Length(), buffer.GlyphCount());
    EXPECT_EQ(buffer.ParagraphDirection(), rtl ? 1 : 0);
    EXPECT_TRUE(buffer.WorldReadyValid());
    EXPECT_FALSE(line.usedContext);
  }
}

// A Latin word, a Hebrew word and a Latin word in a left-to-right
// paragraph: the runs come in the order ICU's visual runs give, each with
// its style and level.
TEST_F(ComposeWorldReadyTest, MixedDirectionRunsInVisualOrder) {
  const std::u16string text = u"ab \u05e9\u05d0\u05d1 cd";
  TXK::TextModel& m = Model(text, "FixtureHebrew-Regular");
  const std::vector<std::uint8_t> levels = {0, 0, 0, 1, 1, 1, 0, 0, 0};
  TXK::GlyphRunBuffer buffer;
  Line line;
  Compose(line, buffer, m, 0, std::int32_t(text.size()), levels);

  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  std::vector<UBiDiLevel> icuLevels(levels.begin(), levels.end());
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), std::int32_t(text.size()), 0, icuLevels.data(),
                &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::int32_t runs = ubidi_countRuns(bidi, &status);
  std::vector<std::int32_t> expected;  // the characters in visual order
  for (std::int32_t r = 0; r < runs; ++r) {
    std::int32_t start = 0, length = 0;
    const UBiDiDirection d = ubidi_getVisualRun(bidi, r, &start, &length);
    for (std::int32_t k = 0; k < length; ++k) expected.push_back(d == UBIDI_RTL ? start + length - 1 - k : start + k);
  }
  ubidi_close(bidi);

  // One glyph per character here: the glyphs' clusters are the characters
  // in visual order.
  ASSERT_EQ(buffer.GlyphCount(), std::int32_t(text.size()));
  SubstitutionLog& log = buffer.Mapping()->Log();
  for (std::size_t g = 0; g < expected.size(); ++g) EXPECT_EQ(log.GetSubs()[g], expected[g]) << g;
  // Three glyph-data runs (level 0, 1, 0), each with its level.
  EXPECT_EQ(buffer.GlyphDataRun().RunCount(), 3);
  std::vector<std::int32_t> runLevels;
  for (std::int32_t r = 0; r < buffer.GlyphDataRun().RunCount(); ++r) {
    const auto* style = dynamic_cast<const TXK::ShadowStyles*>(buffer.GlyphDataRun().RunData(r).Get());
    ASSERT_NE(style, nullptr);
    runLevels.push_back(style->embeddingLevel);
  }
  EXPECT_EQ(runLevels, (std::vector<std::int32_t>{0, 1, 0}));
  // The output text is the characters of the glyphs, in visual order.
  std::u16string visual;
  for (std::int32_t c : expected) visual.push_back(text[std::size_t(c)]);
  EXPECT_EQ(Output(buffer), visual);
}

// Each style stretch is one style run of the client: a line in two sizes
// gives two glyph-data runs, the second run's glyphs twice as wide, and the
// runs' shadow styles start at their stretch.
TEST_F(ComposeWorldReadyTest, StyleRunsThroughTheClient) {
  TXK::TextModel& m = Model(u"abab", "FixtureSans-Regular");
  txktest::SetStyle(m, 2, 4, Style("FixtureSans-Regular", 2 * kSize));
  TXK::GlyphRunBuffer buffer;
  Line line;
  Compose(line, buffer, m, 0, 4, {0});
  ASSERT_EQ(buffer.GlyphCount(), 4);
  const TXK::Real a = buffer.XOrigins()[1] - buffer.XOrigins()[0], b = buffer.XOrigins()[2] - buffer.XOrigins()[1];
  EXPECT_NEAR(buffer.XOrigins()[3] - buffer.XOrigins()[2], 2 * a, 0.01);
  EXPECT_NEAR(buffer.XOrigins()[4] - buffer.XOrigins()[3], 2 * b, 0.01);
  ASSERT_EQ(buffer.GlyphDataRun().RunCount(), 2);
  std::vector<std::int32_t> starts, lengths;
  for (std::int32_t r = 0; r < 2; ++r) {
    const auto* style = dynamic_cast<const TXK::ShadowStyles*>(buffer.GlyphDataRun().RunData(r).Get());
    ASSERT_NE(style, nullptr);
    starts.push_back(style->index);
    lengths.push_back(buffer.GlyphDataRun().RunLength(r));
  }
  EXPECT_EQ(starts, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(lengths, (std::vector<std::int32_t>{2, 2}));
}

// ---- the boxes' context and hyphens -------------------------------------------------------

// The last character of a hyphenated line: a Hebrew soft hyphen shows
// U+05BE, a Latin one "-"; a line ending otherwise gets "-" as trailing
// context; a text array gives its context.
TEST_F(ComposeWorldReadyTest, HyphenAndContextRules) {
  struct Case {
    const char* name;
    std::u16string text;
    const char* font;
    std::uint8_t level;
    std::u16string boxText;  // the box's text array (empty: none)
    bool hyphen;
    char16_t lastShown;
    std::vector<std::uint32_t> trailing;
    std::vector<std::uint32_t> leading;
  };
  const std::vector<Case> cases = {
      {"hebrew soft hyphen", u"\u05e9\u05d0\u00ad", "FixtureHebrew-Regular", 1, u"", true, u'\u05be', {}, {}},
      {"latin soft hyphen", u"ab\u00ad", "FixtureSans-Regular", 0, u"", true, u'-', {}, {}},
      {"hebrew maqaf after latin", u"a\u05be", "FixtureHebrew-Regular", 0, u"", true, u'-', {}, {}},
      {"plain end", u"ab", "FixtureSans-Regular", 0, u"", true, u'b', {u'-'}, {}},
      {"text array, hyphen", u"ab", "FixtureSans-Regular", 0, u"abcd", true, u'b', {u'c', u'd', u'-'}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXK::TextModel& m = Model(c.text, c.font);
    const std::int32_t n = std::int32_t(c.text.size());
    TXK::AutoPtr<TXK::ParagraphBox> box(new ContextBox(0, n, c.boxText, c.hyphen));
    TXK::GlyphRunBuffer buffer;
    Line line;
    Compose(line, buffer, m, 0, n, {c.level}, [&](auto& a) { a.firstBox = a.lastBox = box; });
    const std::u16string out = Output(buffer);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(c.level ? out.front() : out.back(), c.lastShown);
    EXPECT_EQ(line.usedContext, !c.boxText.empty());
    KWParagraphEngine* engine = LastEngine();
    EXPECT_EQ(engine->GetTrailingContext(), c.trailing);
    EXPECT_EQ(engine->GetLeadingContext(), c.leading);
    ReturnEngine();
  }
}

// A first box's text array gives its leading units as context and its own
// units over the text; of more than 16 the 16 nearest the line pass.
TEST_F(ComposeWorldReadyTest, FirstBoxTextArrayGivesLeadingContext) {
  TXK::TextModel& m = Model(u"abc", "FixtureSans-Regular");
  std::u16string array;
  for (int i = 0; i < 20; ++i) array.push_back(char16_t(u'A' + i));
  array += u"xy";  // the box's two characters, changed
  TXK::AutoPtr<TXK::ParagraphBox> first(new ContextBox(0, 2, array, false));
  TXK::AutoPtr<TXK::ParagraphBox> last(new ContextBox(2, 3, u"", false));
  TXK::GlyphRunBuffer buffer;
  Line line;
  Compose(line, buffer, m, 0, 3, {0}, [&](auto& a) {
    a.firstBox = first;
    a.lastBox = last;
  });
  EXPECT_TRUE(line.usedContext);
  EXPECT_EQ(Output(buffer), u"xyc");
  KWParagraphEngine* engine = LastEngine();
  std::vector<std::uint32_t> expected;
  for (int i = 4; i < 20; ++i) expected.push_back(std::uint32_t(u'A' + i));
  EXPECT_EQ(engine->GetLeadingContext(), expected);
  EXPECT_TRUE(engine->GetTrailingContext().empty());
  ReturnEngine();
}

// ---- paragraph settings ---------------------------------------------------------------------

// The attribute word: justification 5 on a last line goes with the bits of
// 2; no alignment keeps the alignment bits and 0x8000 clear; an unjustified
// line sends 0x8000 and width 0.
TEST_F(ComposeWorldReadyTest, AttributeWord) {
  struct Case {
    const char* name;
    bool justify, lastLine, noAlignment;
    std::int32_t justification, method, singleWord;
    std::int32_t word;
    float width;
  };
  const std::vector<Case> cases = {
      {"unjustified", false, false, false, 5, 0, 0, 0x8000, 0},
      {"5 on the last line", true, true, false, 5, 0, 0, 0x8000 | 0x4000 | 1, 200},
      {"5 elsewhere", true, false, false, 5, 0, 0, 0x8000 | 0x6000 | 1, 200},
      {"6 on the last line", true, true, false, 6, 1, 1, 0x8000 | 0x6000 | 0x800 | 2, 200},
      {"3 on the last line", true, true, false, 3, 2, 2, 0x8000 | 0x1000 | 3, 200},
      {"no alignment", true, false, true, 1, 0, 3, 0x1800 | 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXK::TextModel& m = Model(u"ab cd", "FixtureSans-Regular", [&](ParagraphSettings& f) {
      f.Justification.Set(c.justification);
      f.JustificationMethod.Set(c.method);
      f.SingleWordJustification.Set(c.singleWord);
    });
    TXK::GlyphRunBuffer buffer;
    Line line;
    Compose(line, buffer, m, 0, 5, {0}, [&](auto& a) {
      a.justify = c.justify;
      a.lastLine = c.lastLine;
      a.noAlignment = c.noAlignment;
      a.width = 200;
    });
    KWParagraphEngine* engine = LastEngine();
    EXPECT_EQ(engine->GetParagraphAttributes(), c.word);
    EXPECT_EQ(engine->GetParagraphWidth(), c.width);
    EXPECT_EQ(engine->GetComposeMode(), 3);
    ReturnEngine();
  }
}

// One box for the whole line with full justification follows the
// single-word setting for its alignment bits.
TEST_F(ComposeWorldReadyTest, OneBoxLineTakesSingleWordAlignment) {
  TXK::TextModel& m = Model(u"ab", "FixtureSans-Regular", [&](ParagraphSettings& f) {
    f.Justification.Set(6);
    f.SingleWordJustification.Set(2);
  });
  TXK::AutoPtr<TXK::ParagraphBox> box(new ContextBox(0, 2, u"", false));
  TXK::GlyphRunBuffer buffer;
  Line line;
  Compose(line, buffer, m, 0, 2, {0}, [&](auto& a) {
    a.justify = true;
    a.width = 100;
    a.firstBox = a.lastBox = box;
  });
  KWParagraphEngine* engine = LastEngine();
  EXPECT_EQ(engine->GetParagraphAttributes(), 0x8000 | 0x4000 | 0x1000 | 1);
  ReturnEngine();
}

// The spacing values: word and letter in thousandths, glyph scaling as it
// is, then the two fixed values.
TEST_F(ComposeWorldReadyTest, SpacingValues) {
  TXK::TextModel& m = Model(u"ab", "FixtureSans-Regular", [&](ParagraphSettings& f) {
    f.WordSpacing.Set(TXK::MakeSpacing(0.8f, 1.0f, 1.33f));
    f.LetterSpacing.Set(TXK::MakeSpacing(-0.05f, 0.0f, 0.1f));
    f.GlyphSpacing.Set(TXK::MakeSpacing(0.95f, 1.0f, 1.05f));
  });
  TXK::GlyphRunBuffer buffer;
  Line line;
  Compose(line, buffer, m, 0, 2, {0});
  KWParagraphEngine* engine = LastEngine();
  const float expected[] = {800, 1000, 1330, -50, 0, 100, 0.95f, 1.0f, 1.05f, -0.2333f, 0.08f};
  for (int i = 0; i < KWParagraphEngine::kSpacingValues; ++i)
    EXPECT_NEAR(engine->GetSpacingValues()[i], expected[i], 0.01) << i;
  ReturnEngine();
}

// Tab stops at or beyond the width, at or before the indent, or not
// increasing are not sent; the alignment codes turn; leaders end in 0;
// default tabs start at the negated indent.
TEST_F(ComposeWorldReadyTest, TabStopsSent) {
  TXK::TabStops stops;
  auto add = [&](float position, std::int32_t type, const std::u16string& leader = u"") {
    TXK::TabStop stop;
    stop.position = position;
    stop.type = type;
    for (char16_t u : leader) stop.leader.Append(static_cast<unsigned short>(u));
    stop.leaderPresent = !leader.empty();
    stops.stops.Append(stop);
  };
  add(10, 0);        // at the indent: p = 0
  add(30, 1, u".");  // p = 20
  add(25, 2);        // not increasing
  add(60, 2);        // p = 50
  add(60, 3);        // equal: not increasing
  TXK::TabStop decimal(80, 3, u',');
  stops.stops.Append(decimal);  // p = 70
  add(110, 0);                  // p = 100: the width
  add(130, 0);                  // beyond
  TXK::TextModel& m = Model(u"a\tb", "FixtureSans-Regular", [&](ParagraphSettings& f) { f.DefaultTabWidth.Set(24); });
  TXK::GlyphRunBuffer buffer;
  Line line;
  Compose(line, buffer, m, 0, 3, {0}, [&](auto& a) {
    a.justify = true;
    a.width = 100;
    a.indent = 10;
    a.tabStops = &stops;
  });
  KWParagraphEngine* engine = LastEngine();
  const std::vector<KWGlyphraTabStop>& sent = engine->GetTabStops();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].alignment, 2);
  EXPECT_FLOAT_EQ(sent[0].position, 20);
  EXPECT_EQ(sent[0].leader, (std::vector<std::uint32_t>{u'.'}));
  EXPECT_EQ(sent[1].alignment, 1);
  EXPECT_FLOAT_EQ(sent[1].position, 50);
  EXPECT_TRUE(sent[1].leader.empty());
  EXPECT_EQ(sent[2].alignment, 3);
  EXPECT_FLOAT_EQ(sent[2].position, 70);
  EXPECT_EQ(sent[2].decimal, std::uint32_t(u','));
  EXPECT_FLOAT_EQ(engine->GetDefaultTabWidth(), 24);
  EXPECT_FLOAT_EQ(engine->GetDefaultTabOrigin(), -10);
  ReturnEngine();

  // Without justify no stop is sent; with no alignment a negative indent
  // counts as 0.
  TXK::GlyphRunBuffer unjustified;
  Line plain;
  Compose(plain, unjustified, m, 0, 3, {0}, [&](auto& a) { a.tabStops = &stops; });
  EXPECT_TRUE(LastEngine()->GetTabStops().empty());
  ReturnEngine();
  TXK::GlyphRunBuffer negative;
  Line noAlign;
  Compose(noAlign, negative, m, 0, 3, {0}, [&](auto& a) {
    a.justify = true;
    a.noAlignment = true;
    a.width = 100;
    a.indent = -10;
    a.tabStops = &stops;
  });
  engine = LastEngine();
  ASSERT_FALSE(engine->GetTabStops().empty());
  EXPECT_FLOAT_EQ(engine->GetTabStops()[0].position, 10);
  EXPECT_FLOAT_EQ(engine->GetDefaultTabOrigin(), 0);
  ReturnEngine();
}

// A line ending with the paragraph break sends a space and stores the
// break again as its last output character.
TEST_F(ComposeWorldReadyTest, ParagraphBreakSentAsSpaceAndStoredBack) {
  TXK::TextModel& m = Model(u"ab", "FixtureSans-Regular");
  TXK::GlyphRunBuffer buffer;
  Line line;
  Compose(line, buffer, m, 0, 3, {0});
  const std::u16string out = Output(buffer);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out, std::u16string(u"ab\r"));
  // The engine shaped a space there: its trailing white space is the
  // space's advance.
  KWParagraphEngine* engine = LastEngine();
  EXPECT_GT(engine->GetTrailingWidth(), 0);
  ReturnEngine();
}

// ---- the line offset of justified lines -----------------------------------------------------

// The offset for every alignment code, both directions, with and without
// tabs, worked out from the engine's composed and trailing widths.
TEST_F(ComposeWorldReadyTest, LineOffsetByAlignment) {
  const float width = 300, lineStart = 20, given = 7;
  for (std::int32_t justification : {0, 1, 2, 6}) {
    for (bool rtl : {false, true}) {
      for (bool tabs : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "justification " << justification << (rtl ? " rtl" : " ltr") << (tabs ? " tabs" : ""));
        const std::u16string text = tabs ? u"ab\tcd " : u"ab cd ";
        TXK::TextModel& m = Model(text, "FixtureSans-Regular", [&](ParagraphSettings& f) {
          f.Justification.Set(justification);
          if (rtl) f.ParagraphDirection.Set(1);
        });
        TXK::GlyphRunBuffer buffer;
        Line line;
        line.offset = given;
        Compose(line, buffer, m, 0, std::int32_t(text.size()), {std::uint8_t(rtl ? 1 : 0)}, [&](auto& a) {
          a.justify = true;
          a.width = width;
          a.lineStart = lineStart;
        });
        KWParagraphEngine* engine = LastEngine();
        const float u = engine->GetComposedWidth(), t = engine->GetTrailingWidth();
        ReturnEngine();
        ASSERT_GT(t, 0);
        float start = lineStart, mm = u - start;
        switch (justification) {
          case 0: mm = rtl ? mm : 0; break;
          case 1: mm = rtl ? 0 : mm; break;
          case 2:
            if (rtl && tabs) {
              start = width - (width - lineStart) * 0.5f;
              mm = u - start + t * 0.5f;
            } else if (rtl) {
              mm = (t + mm) * 0.5f;
            } else if (tabs) {
              mm = 0;
            } else {
              mm = (u - start - t) * 0.5f;
            }
            break;
          default: mm = rtl ? given - (width - u) : given; break;
        }
        float expected = given - mm;
        if (u + expected - width > 0.005f) expected = width - u;
        EXPECT_NEAR(line.offset, expected, 1e-4);
        EXPECT_FLOAT_EQ(line.args.lineStart, start);
      }
    }
  }
}

// A composed width beyond the room left moves the line back to end at the
// width.
TEST_F(ComposeWorldReadyTest, LineOffsetKeepsTheLineInsideTheWidth) {
  TXK::TextModel& m = Model(u"ab cd", "FixtureSans-Regular", [&](ParagraphSettings& f) { f.Justification.Set(6); });
  TXK::GlyphRunBuffer buffer;
  Line line;
  line.offset = 50;
  Compose(line, buffer, m, 0, 5, {0}, [&](auto& a) {
    a.justify = true;
    a.width = 20;
  });
  const float u = buffer.XOrigins()[buffer.GlyphCount()];
  ASSERT_GT(u, 0);
  EXPECT_NEAR(line.offset, 20 - u, 1e-4);
}

}  // namespace
