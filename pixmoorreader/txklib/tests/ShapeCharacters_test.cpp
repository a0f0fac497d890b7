// Shaping a text-model range through the font against hb-shape with the
// same font, features, script and direction: glyph ids and the
// character-to-glyph mapping of HarfBuzz's clusters; the cases HarfBuzz has
// no answer for (a tab without a space glyph, an alternate glyph id past
// the glyph count); and the single-glyph lookup against the range shaping.
#include "HbShape.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"

#include "TXKGlyphRunBuffer.h"
#include "TXKShadowStyles.h"
#include "TXKTextModel.h"
#include "TXKTypewellFont.h"
#include "qelcore/String.h"

#include "Kux/KuxTesting.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Settings = TXK::StyleSheet::Features;

class ShapeRangeTest : public txktest::FontObjectTest {
protected:
  std::string FontDirs() const override { return std::string(TXKLIB_FONTS) + ":" + TXKLIB_FEATURE_FONTS; }
  static TXK::TypewellFont Font(const std::string& name) {
    const TXK::FontEngineHandle dict = txktest::FindDict(name);
    if (dict.IsEmpty()) throw std::string("no fixture font ") + name;
    return TXK::TypewellFont(dict, TXK::Array<TXK::Real>());
  }
};

struct StyledPart {
  int start, end;
  void (*edit)(Settings&);
};

// (glyph id, the character its cluster starts at) per glyph.
using Shaped = std::vector<std::pair<std::int32_t, std::int32_t>>;

Shaped Shape(const TXK::TypewellFont& font, const std::u16string& text, const std::vector<StyledPart>& parts,
             std::int32_t direction, TXK::GlyphRunBuffer& buffer, void (*prepare)(TXK::TextModel&) = nullptr) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(text + u"\r");
  int k = 0;
  for (const StyledPart& p : parts)
    txktest::SetStyle(*m, p.start, p.end, doc.AddStyle(("Part" + std::to_string(k++)).c_str(), p.edit));
  if (prepare) prepare(*m);
  TXK::TextModelRange range;
  m->MakeRange(range, 0, std::int32_t(text.size()));
  font.ShapeRange(buffer, range, direction, nullptr);
  Shaped out;
  for (std::int32_t g = 0; g < buffer.GlyphCount(); ++g) {
    const TXK::InputOutputMapping::CharacterEdge e = buffer.Mapping()->OutputToInput(TXK::GlyphPosition{g, 0}, 0);
    out.emplace_back(buffer.Glyphs()[g], e.edge == 1 ? e.position : e.position - 1);
  }
  return out;
}

// HarfBuzz's clusters count code points; the buffer's characters are UTF-16.
Shaped FromHarfBuzz(const std::vector<txktest::HbGlyph>& glyphs, const std::u16string& text) {
  std::vector<std::int32_t> unitOf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unitOf.push_back(std::int32_t(i));
    if (text[i] >= 0xD800 && text[i] < 0xDC00) ++i;
  }
  Shaped out;
  for (const auto& g : glyphs)
    out.emplace_back(g.gid, g.cluster < std::int32_t(unitOf.size()) ? unitOf[std::size_t(g.cluster)] : -1);
  return out;
}

// Every feature of the fixtures off, so HarfBuzz applies only those asked.
const char* const kSansOff = "-liga,-smcp,-ccmp,-salt,-kern,";
const char* const kFeaturesOff =
    "-aalt,-c2sc,-calt,-dlig,-frac,-hkna,-ital,-jp78,-liga,-numr,-onum,-ordn,-salt,-sinf,-smcp,-ss01,-ss03,-swsh,"
    "-titl,-tnum,-vert,-zero,-kern,-palt,-vkrn,-vpal,";

TEST_F(ShapeRangeTest, GlyphsAndClustersEqualHarfBuzz) {
  const struct {
    const char* what;
    const char* font;
    const char* folder;
    std::u16string text;
    std::vector<StyledPart> parts;
    std::int32_t direction;
    std::string hbFeatures, hbOptions;
  } cases[] = {
      {"liga on gives fi",
       "FixtureSans-Regular",
       TXKLIB_FONTS,
       u"fia",
       {},
       0,
       std::string(kSansOff) + "ccmp,locl,liga",
       ""},
      {"liga off, the one-to-two ccmp",
       "FixtureSans-Regular",
       TXKLIB_FONTS,
       u"fia",
       {{0, 4, [](Settings& f) { f.Ligatures.Set(false); }}},
       0,
       std::string(kSansOff) + "ccmp,locl",
       ""},
      {"ffi and fi",
       "FixtureFeatures-Regular",
       TXKLIB_FEATURE_FONTS,
       u"ffi fi",
       {},
       0,
       std::string(kFeaturesOff) + "ccmp,locl,liga",
       ""},
      {"ffi with liga off",
       "FixtureFeatures-Regular",
       TXKLIB_FEATURE_FONTS,
       u"ffi",
       {{0, 4, [](Settings& f) { f.Ligatures.Set(false); }}},
       0,
       std::string(kFeaturesOff) + "ccmp,locl",
       ""},
      {"smcp over part of a run",
       "FixtureSans-Regular",
       TXKLIB_FONTS,
       u"aaa",
       {{1, 2, [](Settings& f) { f.FontCaps.Set(1); }}},
       0,
       std::string(kSansOff) + "ccmp,locl,liga,smcp[1:2]",
       ""},
      {"discretionary ligatures",
       "FixtureFeatures-Regular",
       TXKLIB_FEATURE_FONTS,
       u"oo1",
       {{0, 4,
         [](Settings& f) {
           f.DiscretionaryLigatures.Set(true);
           f.FigureStyle.Set(4);
         }}},
       0,
       std::string(kFeaturesOff) + "ccmp,locl,liga,dlig,tnum,onum",
       ""},
      {"a surrogate pair", "FixtureAstral-Regular", TXKLIB_FONTS, u"A\U0001F600A", {}, 0, "", ""},
      {"a soft hyphen",
       "FixtureSans-Regular",
       TXKLIB_FONTS,
       u"a\u00ADa",
       {},
       0,
       std::string(kSansOff) + "ccmp,locl,liga",
       "--remove-default-ignorables"},
      {"vertical kana with vert",
       "FixtureMincho-Regular",
       TXKLIB_FONTS,
       u"\u3042\u65E5\u3042",
       {},
       1,
       "-vert,vert",
       "--direction=ttb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TXK::TypewellFont font = Font(c.font);
    TXK::GlyphRunBuffer buffer;
    const Shaped shaped = Shape(font, c.text, c.parts, c.direction, buffer);
    const auto hb = txktest::HbShape(std::string(c.folder) + "/" + c.font + ".ttf", c.hbFeatures,
                                     zereviz::utility::UTF16to8(c.text), c.hbOptions);
    ASSERT_FALSE(hb.empty());
    EXPECT_EQ(shaped, FromHarfBuzz(hb, c.text));
    // The buffer stays whole: a character unit per glyph, the mapping,
    // both runs and the positions agree with the glyphs.
    EXPECT_EQ(buffer.Characters()->Length(), buffer.GlyphCount());
    EXPECT_EQ(buffer.Mapping()->CharacterCount(), std::int32_t(c.text.size()));
    EXPECT_EQ(buffer.Mapping()->GlyphCount(), buffer.GlyphCount());
    EXPECT_EQ(buffer.GlyphDataRun().TotalLength(), buffer.GlyphCount());
    EXPECT_EQ(buffer.SecondRun().TotalLength(), buffer.GlyphCount());
    EXPECT_EQ(buffer.XOrigins().Length(), buffer.GlyphCount() + 1);
  }
}

// Each line is shaped right after a longer line of plain letters in the
// same thread, whose glyphs are what the per-unit scratch last held: the
// second unit of every surrogate pair still has no glyph of its own, in one
// run or in several.
TEST_F(ShapeRangeTest, SurrogatePairsAfterALongerLineEqualHarfBuzz) {
  const auto off = [](Settings& f) { f.Ligatures.Set(false); };
  const struct {
    const char* what;
    std::u16string text;
    std::vector<StyledPart> parts;
  } cases[] = {
      {"a pair alone", u"\U0001F600", {}},
      {"a pair between letters", u"A\U0001F600A", {}},
      {"two pairs first", u"\U0001F600\U0001F600A", {}},
      {"a pair last", u"AA\U0001F600", {}},
      {"a pair ending the first run", u"A\U0001F600AA", {{0, 3, off}, {3, 6, [](Settings&) {}}}},
      {"a pair starting the second run", u"AA\U0001F600A", {{0, 2, off}, {2, 6, [](Settings&) {}}}},
  };
  const TXK::TypewellFont astral = Font("FixtureAstral-Regular");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::GlyphRunBuffer longer;
    Shape(astral, std::u16string(40, u'A'), {}, 0, longer);
    TXK::GlyphRunBuffer buffer;
    const Shaped shaped = Shape(astral, c.text, c.parts, 0, buffer);
    const auto hb = txktest::HbShape(std::string(TXKLIB_FONTS) + "/FixtureAstral-Regular.ttf", "",
                                     zereviz::utility::UTF16to8(c.text), "");
    ASSERT_FALSE(hb.empty());
    EXPECT_EQ(shaped, FromHarfBuzz(hb, c.text));
    EXPECT_EQ(buffer.Characters()->Length(), buffer.GlyphCount());
    EXPECT_EQ(buffer.Mapping()->CharacterCount(), std::int32_t(c.text.size()));
    EXPECT_EQ(buffer.GlyphDataRun().TotalLength(), buffer.GlyphCount());
  }
}

void ChooseGlyph(TXK::TextModel& m, std::int32_t start, std::int32_t end, const TXK::AlternateGlyph& glyph) {
  TXK::BaseUndoRun& runs = m.GlyphRuns();
  runs.Split(start);
  runs.Split(end);
  runs.SetRunDataAt(runs.CursorAtRunIndex(runs.RunIndexAt(start, -1)),
                    TXK::AutoPtr<TXK::BaseUndoRunData>(new TXK::AlternateGlyphRunData(glyph)));
}

// An alternate glyph id inside the font is used; one equal to the glyph
// count is ignored and the character looked up; a tab in a font without a
// space glyph is glyph 1.
TEST_F(ShapeRangeTest, ChosenGlyphsAndTabsWithoutASpace) {
  const TXK::TypewellFont astral = Font("FixtureAstral-Regular");  // no layout features
  const std::int32_t count = astral.SafeNumGlyphs();
  ASSERT_GT(count, 3);
  std::int32_t A = -1;
  ASSERT_TRUE(astral.GetGlyphForCharacter(A, 'A', 0, 0));
  static std::int32_t chosen = 0;
  const struct {
    const char* what;
    std::int32_t glyph;
    Shaped expected;
  } cases[] = {
      {"inside the font", 3, {{A, 0}, {3, 1}, {A, 2}}},
      {"equal to the glyph count", count, {{A, 0}, {A, 1}, {A, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chosen = c.glyph;
    TXK::GlyphRunBuffer buffer;
    const Shaped shaped = Shape(astral, u"AAA", {}, 0, buffer, [](TXK::TextModel& m) {
      ChooseGlyph(m, 1, 2, TXK::AlternateGlyph(chosen, nullptr, 0, nullptr));
    });
    EXPECT_EQ(shaped, c.expected);
  }
  // A glyph chosen for two characters stands for both: the second has none.
  {
    chosen = 3;
    TXK::GlyphRunBuffer buffer;
    const Shaped shaped = Shape(astral, u"AAAA", {}, 0, buffer, [](TXK::TextModel& m) {
      ChooseGlyph(m, 1, 3, TXK::AlternateGlyph(chosen, nullptr, 0, nullptr));
    });
    EXPECT_EQ(shaped, (Shaped{{A, 0}, {3, 1}, {A, 3}}));
    EXPECT_EQ(buffer.GlyphCount(), 3);
    EXPECT_EQ(buffer.Characters()->Length(), 3);
    EXPECT_EQ(buffer.Mapping()->GlyphCount(), 3);
  }
  const TXK::TypewellFont bare = Font("FixtureNoSpace-Regular");
  TXK::GlyphRunBuffer buffer;
  std::int32_t a = -1;
  ASSERT_TRUE(bare.GetGlyphForCharacter(a, 'a', 0, 0));
  EXPECT_EQ(Shape(bare, u"a\ta", {}, 0, buffer), (Shaped{{a, 0}, {1, 1}, {a, 2}}));
}

// The single-glyph lookup answers the glyph that shaping the one character
// gives, and nothing where shaping gives none or several.
TEST_F(ShapeRangeTest, SingleGlyphEqualsShapingTheCharacter) {
  const struct {
    const char* font;
    std::u16string text;
    std::int32_t direction;
  } cases[] = {{"FixtureSans-Regular", u"AVafio\u00AD ", 0},
               {"FixtureFeatures-Regular", u"Aaflo01 ", 0},
               {"FixtureMincho-Regular", u"\u3042\u65E5", 1}};
  for (const auto& c : cases) {
    const TXK::TypewellFont font = Font(c.font);
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      SCOPED_TRACE(std::string(c.font) + " " + std::to_string(int(c.text[i])));
      TXK::GlyphRunBuffer buffer;
      const Shaped shaped = Shape(font, c.text.substr(i, 1), {}, c.direction, buffer);
      std::int32_t glyph = -7;
      const bool one = font.GetSingleGlyph(glyph, c.text[i], 0, c.direction, TXK::ShadowStyles(), 0);
      EXPECT_EQ(one, shaped.size() == 1);
      if (one && shaped.size() == 1) {
        EXPECT_EQ(glyph, shaped[0].first);
      }
    }
  }
}

}  // namespace

#include "TXKStyleRunCursor.h"

namespace {

// The road of a run: a text model styled with a fixture font of the
// document's set, a style-run cursor over it, the font's shaping into a
// glyph-run buffer and its pen positions with "kern" at 12 points, as
// HarfBuzz shapes and places the same text.
TEST_F(ShapeRangeTest, ShapedAndPlacedThroughTheCursorAsHarfBuzz) {
  txktest::ModelDocument doc(false, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
  const TXK::ConstAutoResource<TXK::VirtualFont> font =
      doc.Resources().FindOrAddFont(txktest::FindDict("FixtureSans-Regular"), TXK::Array<TXK::Real>());
  ASSERT_TRUE(font.IsSet());
  static TXK::ConstAutoResource<TXK::VirtualFont> styled;
  styled = font;
  const std::u16string text = u"AVfiAoVA";
  TXK::AutoPtr<TXK::TextModel> m = doc.Model(text + u"\r");
  txktest::SetStyle(*m, 0, std::int32_t(text.size()) + 1, doc.AddStyle("Sans", [](Settings& f) {
    f.Font.Set(styled);
    f.FontSize.Set(12);
    f.AutoKern.Set(1);
  }));
  styled.Clear();
  TXK::TextModelRange range;
  m->MakeRange(range, 0, std::int32_t(text.size()));
  const TXK::ShadowStyles none;
  TXK::StyleRunCursor cursor(TXK::TextModelIterator(m.Get(), 0), &none);
  ASSERT_EQ(cursor.GetFont().Get(), font.Get());
  TXK::GlyphRunBuffer buffer;
  font.Get()->ShapeCharacters(buffer, range, cursor, 0, 0);
  TXK::Array<TXK::Point<TXK::Real>> pens;
  font.Get()->PositionGlyphs(pens, buffer.Glyphs(), 0, buffer.GlyphCount(), TXK::Point<TXK::Real>{0, 0}, cursor, true,
                             true, nullptr);
  const auto hb = txktest::HbShape(std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf",
                                   std::string(kSansOff) + "ccmp,locl,liga,kern", zereviz::utility::UTF16to8(text));
  ASSERT_EQ(buffer.GlyphCount(), std::int32_t(hb.size()));
  ASSERT_EQ(pens.Length(), buffer.GlyphCount() + 1);
  for (std::int32_t g = 0; g < buffer.GlyphCount(); ++g) {
    EXPECT_EQ(buffer.Glyphs()[g], hb[std::size_t(g)].gid) << g;
    EXPECT_NEAR(pens[g].x, hb[std::size_t(g)].x * 12 / 1000, 0.01) << g;
  }
}

// The cursor's kerning kinds through PositionGlyphs: kind 1 kerns every
// pair, the last glyph included, while the kerning switch is on; kind 2
// (and the switch off) kerns none; a one-glyph run has nothing to kern.
TEST_F(ShapeRangeTest, PlacedThroughTheCursorByKerningKind) {
  const std::string sans = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";
  for (const std::u16string text : {u"AVAVA", u"A"}) {
    const auto kerned = txktest::HbShape(sans, std::string(kSansOff) + "kern", zereviz::utility::UTF16to8(text));
    const auto plain = txktest::HbShape(sans, kSansOff, zereviz::utility::UTF16to8(text));
    for (std::int32_t kind : {0, 1, 2}) {
      for (bool kerning : {true, false}) {
        SCOPED_TRACE(testing::Message() << text.size() << " glyphs, kind " << kind << ", switch " << kerning);
        txktest::ModelDocument doc(false, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
        const TXK::ConstAutoResource<TXK::VirtualFont> font =
            doc.Resources().FindOrAddFont(txktest::FindDict("FixtureSans-Regular"), TXK::Array<TXK::Real>());
        static TXK::ConstAutoResource<TXK::VirtualFont> styled;
        static std::int32_t autoKern;
        styled = font;
        autoKern = kind;
        TXK::AutoPtr<TXK::TextModel> m = doc.Model(text + u"\r");
        txktest::SetStyle(*m, 0, std::int32_t(text.size()) + 1, doc.AddStyle("Sans", [](Settings& f) {
          f.Font.Set(styled);
          f.FontSize.Set(12);
          f.AutoKern.Set(autoKern);
        }));
        styled.Clear();
        TXK::TextModelRange range;
        m->MakeRange(range, 0, std::int32_t(text.size()));
        const TXK::ShadowStyles none;
        TXK::StyleRunCursor cursor(TXK::TextModelIterator(m.Get(), 0), &none);
        TXK::GlyphRunBuffer buffer;
        font.Get()->ShapeCharacters(buffer, range, cursor, 0, 0);
        TXK::Array<TXK::Point<TXK::Real>> pens;
        font.Get()->PositionGlyphs(pens, buffer.Glyphs(), 0, buffer.GlyphCount(), TXK::Point<TXK::Real>{0, 0}, cursor,
                                   kerning, true, nullptr);
        const auto& expected = kind == 1 && kerning ? kerned : plain;
        ASSERT_EQ(pens.Length(), std::int32_t(expected.size()) + 1);
        for (std::size_t g = 0; g < expected.size(); ++g)
          EXPECT_NEAR(pens[std::int32_t(g)].x, expected[g].x * 12 / 1000, 0.01) << g;
      }
    }
  }
}

}  // namespace

namespace {

bool AllExportable(TXK::GlyphRunBuffer& buffer) {
  bool all = true;
  for (std::int32_t r = 0; r < buffer.GlyphDataRun().RunCount(); ++r) {
    const TXK::ShadowStyles* s = buffer.GlyphDataRun().DataAt(r);
    all = all && s && s->IsExportable();
  }
  return all;
}

// A substitution makes the run's glyphs stop standing for its text one by
// one, except a vertical form alone in vertical text.
TEST_F(ShapeRangeTest, SubstitutionsClearTheRunsExportableFlag) {
  const struct {
    const char* what;
    const char* font;
    std::u16string text;
    std::vector<StyledPart> parts;
    std::int32_t direction;
    bool exportable;
  } cases[] = {
      {"no substitution", "FixtureSans-Regular", u"AVa", {}, 0, true},
      {"a ligature", "FixtureSans-Regular", u"fia", {}, 0, false},
      {"one for one in horizontal text",
       "FixtureSans-Regular",
       u"aa",
       {{0, 3, [](Settings& f) { f.FontCaps.Set(1); }}},
       0,
       false},
      {"the vertical form in vertical text", "FixtureMincho-Regular", u"\u3042\u65E5", {}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::GlyphRunBuffer buffer;
    Shape(Font(c.font), c.text, c.parts, c.direction, buffer);
    ASSERT_GT(buffer.GlyphCount(), 0);
    EXPECT_EQ(AllExportable(buffer), c.exportable);
  }
}

// A font shaping run after run gives each run the glyphs a fresh copy of
// it gives: the vertical form in each vertical run, none in the horizontal
// runs between them.
TEST_F(ShapeRangeTest, RunAfterRunShapesAsAFreshFont) {
  const TXK::TypewellFont font = Font("FixtureMincho-Regular");
  const std::u16string text = u"\u3042\u65E5\u3042";
  for (const std::int32_t direction : {0, 1, 0, 2, 1}) {
    SCOPED_TRACE(testing::Message() << "direction " << direction);
    TXK::GlyphRunBuffer kept, fresh;
    EXPECT_EQ(Shape(font, text, {}, direction, kept), Shape(TXK::TypewellFont(font), text, {}, direction, fresh));
  }
  TXK::GlyphRunBuffer horizontal, vertical;
  EXPECT_NE(Shape(font, text, {}, 0, horizontal), Shape(font, text, {}, 1, vertical));
}

// Each position array of the buffer: the glyphs' values, or the pens.
std::vector<std::vector<TXK::Real>> PositionsOf(TXK::GlyphRunBuffer& b) {
  std::vector<std::vector<TXK::Real>> out;
  for (TXK::Array<TXK::Real>* a :
       {&b.DiacXOffsets(), &b.DiacYOffsets(), &b.LeftOffsets(), &b.XOrigins(), &b.YOrigins()})
    out.emplace_back(a->Elements(), a->Elements() + a->Length());
  return out;
}

Kux_T_NMT::KuxErrorRef FailingPresence(Kux_T_NMT::YWObject, std::int32_t*, const char*, const char*, const char*) {
  return static_cast<Kux_T_NMT::KuxErrorRef>(::KuxBrokerNewErrorWithID("made to fail", "Typewell", 2));
}

// Shaping after placed glyphs keeps their values and gives the new glyphs
// (after a ligature and two one-for-two substitutions) zero positions and
// one pen past them, the old end pen included; so does shaping that ends
// by an engine error.
TEST_F(ShapeRangeTest, NewGlyphsGetZeroPositionsAfterThePlacedOnes) {
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "an engine error" : "shaped");
    // A font of its own, whose presence queries still go to the engine.
    const TXK::TypewellFont font = Font("FixtureSans-Regular");
    TXK::GlyphRunBuffer buffer;
    Shape(Font("FixtureSans-Regular"), u"AV", {}, 0, buffer);
    ASSERT_EQ(buffer.GlyphCount(), 2);
    const TXK::Real placed[][3] = {{0.5f, 1.5f, 2.5f}, {-1, -2, -3}, {3, 4, 5}};
    for (std::int32_t g = 0; g < 2; ++g) {
      buffer.DiacXOffsets()[g] = placed[0][g];
      buffer.DiacYOffsets()[g] = placed[1][g];
      buffer.LeftOffsets()[g] = placed[2][g];
    }
    for (std::int32_t g = 0; g < 3; ++g) {
      buffer.XOrigins()[g] = 10.0f * TXK::Real(g + 1);
      buffer.YOrigins()[g] = -TXK::Real(g + 1);
    }
    const Kux_T_NMT::KuxProcEntry& entry =
        Kux_T_NMT::kTypewellFontDictEntries[Kux_T_NMT::TypewellFontDict::kIsFeaturePresent];
    if (failing) {
      Kux::testing::Unregister(Kux_T_NMT::TypewellFontDict::kInterface, entry.method);
      ASSERT_EQ(Kux_T_NMT::KuxRegisterProcAddress(Kux_T_NMT::TypewellFontDict::kInterface, entry.method, entry.proc,
                                                  reinterpret_cast<Kux_T_NMT::KuxProc>(&FailingPresence)),
                1);
    }
    txktest::ModelDocument doc;
    TXK::AutoPtr<TXK::TextModel> m = doc.Model(u"fiiia\r");
    txktest::SetStyle(*m, 0, 6, doc.AddStyle("Plain", [](Settings&) {}));
    TXK::TextModelRange range;
    m->MakeRange(range, 0, 5);
    if (failing)
      EXPECT_THROW(font.ShapeRange(buffer, range, 0, nullptr), Kux_T_NMT::CKuxError);
    else
      font.ShapeRange(buffer, range, 0, nullptr);
    if (failing) {
      Kux::testing::Unregister(Kux_T_NMT::TypewellFontDict::kInterface, entry.method);
      Typewell::Start(lookup_);
    }
    // AV, then f_i, i.dot and dotaccent twice, a; unshaped: f, i, i, i, a.
    const std::int32_t n = buffer.GlyphCount();
    ASSERT_EQ(n, failing ? 7 : 8);
    std::vector<std::vector<TXK::Real>> expected(5);
    for (int k = 0; k < 3; ++k) {
      expected[std::size_t(k)] = {placed[k][0], placed[k][1]};
      expected[std::size_t(k)].resize(std::size_t(n), 0);
    }
    expected[3] = {10, 20};
    expected[4] = {-1, -2};
    expected[3].resize(std::size_t(n) + 1, 0);
    expected[4].resize(std::size_t(n) + 1, 0);
    EXPECT_EQ(PositionsOf(buffer), expected);
  }
}

// Every ASCII unit, before ASCII, a non-ASCII letter, a combining mark, a
// line feed or nothing, in each case mode, gets the glyph the per-character
// lookup gives it (in a font without layout features, so the ids show).
TEST_F(ShapeRangeTest, AsciiUnitsTakeTheCharacterLookupsGlyph) {
  const TXK::TypewellFont font = Font("FixtureNoSpace-Regular");
  ASSERT_FALSE(font.HasLayoutFeatures());
  const TXK::FontEngineHandle unicode = font.NewInstance(0, 1, 1, true);
  const TXK::FontEngineHandle bytes = font.NewInstance(0, 1, 1, false);
  const std::u16string after[] = {u"a", u"\u00E9", u"\u0301", u"\n", u""};
  for (std::int32_t caps : {0, 1, 2}) {
    for (char16_t c = 1; c < 0x80; ++c) {
      for (const std::u16string& next : after) {
        const std::u16string text = std::u16string(1, c) + next;
        SCOPED_TRACE(testing::Message() << "unit " << int(c) << " before " << (next.empty() ? 0 : int(next[0]))
                                        << ", caps " << caps);
        std::int32_t glyph = -5, units = -5;
        font.CharacterToGlyphInRun(reinterpret_cast<const unsigned short*>(text.data()), std::int32_t(text.size()),
                                   glyph, units, caps, 0, unicode, bytes);
        TXK::GlyphRunBuffer buffer;
        static std::int32_t capsMode;
        capsMode = caps;
        Shape(font, text, {{0, int(text.size()) + 1, [](Settings& f) { f.FontCaps.Set(capsMode); }}}, 0, buffer);
        ASSERT_GT(buffer.GlyphCount(), 0);
        EXPECT_EQ(buffer.Glyphs()[0], glyph);
      }
    }
  }
}

// Texts of several units, ASCII and not, in one style run or two and in
// each case mode, get the glyphs the per-character lookup gives walking each
// run (the further units of a pair or a cluster give none): a stretch of
// ASCII units ends at a space-like control, before a non-ASCII unit and at
// the run's end, and a unit met again takes the same glyph.
TEST_F(ShapeRangeTest, RunsOfUnitsTakeTheCharacterLookupsGlyphs) {
  const TXK::TypewellFont font = Font("FixtureNoSpace-Regular");
  ASSERT_FALSE(font.HasLayoutFeatures());
  const TXK::FontEngineHandle unicode = font.NewInstance(0, 1, 1, true);
  const TXK::FontEngineHandle bytes = font.NewInstance(0, 1, 1, false);
  const std::u16string texts[] = {u"aaaa",       u"abc\tabc",       u"a\rb\u0003c\u0003", u"ab\u00E9cd",
                                  u"ab\u0301cd", u"a\U0001F600b",   u"\u00E9aa\u00E9",    u"Hello, World! 123",
                                  u"\tab\t",     u"x\u3042y\u3042", u"Ab\u0301\u0301Ab"};
  static std::int32_t firstCaps, secondCaps;
  for (const std::u16string& text : texts) {
    const std::int32_t n = std::int32_t(text.size());
    for (std::int32_t caps : {0, 1, 2}) {
      // One run, then two, cut after the second or the third unit where a
      // character starts (the second run in another case mode, so the runs
      // stay apart).
      for (std::int32_t cut : {n, 2, 3}) {
        if (cut > n || (cut < n && ((text[std::size_t(cut)] >= 0xDC00 && text[std::size_t(cut)] < 0xE000) ||
                                    (text[std::size_t(cut)] >= 0x0300 && text[std::size_t(cut)] < 0x0370))))
          continue;
        SCOPED_TRACE(testing::Message() << "text " << zereviz::utility::UTF16to8(text) << ", caps " << caps << ", cut "
                                        << cut);
        firstCaps = caps;
        secondCaps = (caps + 1) % 3;
        std::vector<StyledPart> parts = {{0, cut == n ? n + 1 : cut, [](Settings& f) { f.FontCaps.Set(firstCaps); }}};
        if (cut < n) parts.push_back({cut, n + 1, [](Settings& f) { f.FontCaps.Set(secondCaps); }});
        std::vector<std::int32_t> expected;
        for (const auto& [start, end, runCaps] :
             {std::tuple{0, cut, caps}, std::tuple{cut, n, cut < n ? secondCaps : caps}}) {
          for (std::int32_t i = start; i < end;) {
            std::int32_t glyph = -5, units = -5;
            font.CharacterToGlyphInRun(reinterpret_cast<const unsigned short*>(text.data()) + i, end - i, glyph, units,
                                       runCaps, 0, unicode, bytes);
            if (glyph != -1) expected.push_back(glyph);
            i += std::max(units, 1);
          }
        }
        TXK::GlyphRunBuffer buffer;
        std::vector<std::int32_t> glyphs;
        for (const auto& [glyph, character] : Shape(font, text, parts, 0, buffer)) glyphs.push_back(glyph);
        EXPECT_EQ(glyphs, expected);
      }
    }
  }
}

}  // namespace
