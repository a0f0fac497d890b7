// The glyph generation driver over fixture documents in the fixture fonts:
// the glyphs of a line against hb-shape, an empty range, the hyphen of a
// hyphenated line end, replacement text and segments that shape apart.
#include "FontDocumentKit.h"
#include "HbShape.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"

#include "TXKException.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphStrikeEmission.h"
#include "TXKSegmentStrike.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKLineAdjustments.h"
#include "TXKSegmentStart.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextModel.h"
#include "qelcore/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using TXK::AutoPtr;
using TXK::Real;
using TXK::ReplacementText;
using Settings = TXK::StyleSheet::Features;

// Every feature of the fixture font off, so hb-shape applies only those asked.
const char* const kSansOff = "-liga,-smcp,-ccmp,-salt,-kern,";

// The path handed to hb-shape has to name the same font file that SetUp opens by its name, because
// glyph ids from two different fonts can't be compared.
std::string SansFile() { return std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf"; }

// The range counts characters of the paragraph and excludes its end, so Record(0, 2, u"AV") puts
// "AV" in place of characters 0 and 1. As the trailing record, the active flag decides whether a
// hyphen ends the line.
AutoPtr<ReplacementText> Record(int start, int end, const std::u16string& text, bool active = true) {
  return AutoPtr<ReplacementText>(new ReplacementText(TXK::TextRange{start, end, false}, text, active));
}

class GenerateGlyphsTest : public txktest::FontObjectTest {
protected:
  // The assertion wrapper ends SetUp when the font document can't be opened, so no test body runs
  // with a null document or an empty font handle.
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
  }
  // The model and the font handle are let go before the document they were obtained through, and
  // all three before the base class tears down. Keep this order when adding members that refer to
  // the document.
  void TearDown() override {
    model = AutoPtr<TXK::TextModel>();
    sans.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }
  // The counter gives each sheet a name of its own, so two styles of the same size are still two
  // sheets. AutoKern is 1 to match the "kern" that HbGlyphs asks of hb-shape; changing one without
  // the other makes the two sides shape by different rules.
  TXK::StyleSheet::Handle Style(TXK::Real size) {
    const std::string name = "S" + std::to_string(++sheets_);
    return doc->AddStyle(name.c_str(), [&](Settings& f) {
      f.Font.Set(sans);
      f.FontSize.Set(size);
      f.AutoKern.Set(1);
    });
  }
  // The text and a paragraph end, each stretch of sizes in its own style.
  void Make(const std::u16string& text, const std::vector<std::pair<int, TXK::Real>>& sizes = {}) {
    // Callers pass the length of their own text as the range end, so the added paragraph end stays
    // outside the shaped range: "office" makes a model of 7 characters and is shaped over [0, 6).
    model = doc->Model(text + u"\r");
    // The 12 point style goes on first and covers the paragraph end too, so any character that the
    // sizes leave out still has the font.
    txktest::SetStyle(*model, 0, std::int32_t(text.size()) + 1, Style(12));
    int start = 0;
    // Each pair holds an end position, not a length, and starts where the previous one stopped:
    // {{3, 10}, {6, 14}} sets [0, 3) at 10 points and [3, 6) at 14.
    for (const auto& [end, size] : sizes) {
      txktest::SetStyle(*model, start, end, Style(size));
      start = end;
    }
  }
  // Layout flag 0 sets the line in a vertical frame, 1 horizontally.
  bool Generate(int start, int end, bool boxMode, const AutoPtr<ReplacementText>& leading = {},
                const AutoPtr<ReplacementText>& trailing = {}, bool skip = false, std::uint8_t layoutFlag = 0) {
    // Wraps the driver with neutral inputs, no line starts and no tabs, so that a test varies just
    // the range, the mode and the records. The tests expect true when a record changed the glyphs,
    // by replacement text or by a hyphen, and false otherwise. The glyphs themselves are left in
    // the shared buffer.
    TXK::TextModelRange range;
    model->MakeRange(range, start, end);
    const TXK::ComposerLineAdjustments adjustments(1.0f, 0.0f, 1.0f);
    const TXK::Array<std::int32_t> lineStarts;
    TXK::Array<TXK::TabAssignment> tabs;
    return TXK::GenerateGlyphs(boxMode, buffer, range, adjustments, lineStarts, tabs, layoutFlag, leading, trailing, 0,
                               skip);
  }
  std::vector<std::int32_t> Glyphs() const {
    std::vector<std::int32_t> ids;
    ids.reserve(size_t(buffer.GlyphCount()));
    for (std::int32_t g = 0; g < buffer.GlyphCount(); ++g) ids.push_back(buffer.Glyphs()[g]);
    return ids;
  }
  // The character a glyph's cluster starts at.
  std::int32_t CharacterOf(std::int32_t glyph) const {
    // The mapping answers with a position and an edge. Edge 1 names the character itself; with
    // another edge the position lies one past it, so position 4 stands for character 3. The result
    // counts from the start of the shaped range, not of the paragraph: after Generate(1, 7) on
    // "xoffice" the "o" is character 0.
    const TXK::InputOutputMapping::CharacterEdge e = buffer.Mapping()->OutputToInput(TXK::GlyphPosition{glyph, 0}, 0);
    return e.edge == 1 ? e.position : e.position - 1;
  }
  // Gives the expected glyph ids from an independent shaper. kSansOff comes first in the feature
  // list and the wanted features after it, because the later entry for a tag overrides the earlier
  // one.
  static std::vector<std::int32_t> HbGlyphs(const std::u16string& text) {
    std::vector<std::int32_t> ids;
    for (const auto& g :
         txktest::HbShape(SansFile(), std::string(kSansOff) + "ccmp,locl,liga,kern", zereviz::utility::UTF16to8(text)))
      ids.push_back(g.gid);
    return ids;
  }
  // The per-glyph structures agree with the glyph count.
  void ExpectConsistent() const {
    // Later code indexes these structures by the same glyph number, so one that is shorter or
    // longer would pair a glyph with another's data. The x origins hold one entry more than the
    // glyphs, since the end of the last glyph needs an edge as well: 3 glyphs have 4 origins.
    const std::int32_t n = buffer.GlyphCount();
    EXPECT_EQ(buffer.Characters()->Length(), n);
    EXPECT_EQ(buffer.GlyphDataRun().TotalLength(), n);
    EXPECT_EQ(buffer.SecondRun().TotalLength(), n);
    EXPECT_EQ(buffer.Mapping()->GlyphCount(), n);
    EXPECT_EQ(buffer.XOrigins().Length(), n + 1);
    EXPECT_EQ(buffer.DiacXOffsets().Length(), n);
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> sans;
  AutoPtr<TXK::TextModel> model;
  // Tests that generate several times destroy this member and construct it again in place, so
  // nothing of one case reaches the next. The two statements belong directly together: the
  // fixture's own destructor will destroy the member once more, so a live object has to stand here
  // whenever a test returns.
  TXK::GlyphRunBuffer buffer;
  // Shared by Style and by the tests that add their own sheets, so names of the form "S" plus a
  // number don't repeat within one document.
  int sheets_ = 0;
};

// ---- shaping ---------------------------------------------------------------------------

TEST_F(GenerateGlyphsTest, LatinLineGivesHarfBuzzGlyphsInBothModes) {
  // The text holds sequences that can form ligatures, "fi", "ffi" and "fl", beside pairs that can
  // be kerned. Only ids and counts are compared here; advances are checked in the strike test
  // further down.
  const std::u16string text = u"AVfiAoVA office flies";
  for (bool boxMode : {true, false}) {
    SCOPED_TRACE(boxMode ? "box mode" : "line mode");
    Make(text);
    buffer.~GlyphRunBuffer();
    new (&buffer) TXK::GlyphRunBuffer();
    EXPECT_FALSE(Generate(0, std::int32_t(text.size()), boxMode));
    EXPECT_EQ(Glyphs(), HbGlyphs(text));
    EXPECT_EQ(buffer.Mapping()->CharacterCount(), std::int32_t(text.size()));
    ExpectConsistent();
  }
}

// The size changes after three characters, so the driver has to shape "off" and "ice" in two calls
// and join the results in one buffer.
TEST_F(GenerateGlyphsTest, SegmentsOfDifferentSizesShapeApartEachWithItsStyles) {
  // "fi" across the cut makes no ligature: each segment is shaped alone.
  const std::u16string text = u"office";
  Make(text, {{3, 10}, {std::int32_t(text.size()), 14}});
  EXPECT_FALSE(Generate(0, std::int32_t(text.size()), true));
  std::vector<std::int32_t> expected = HbGlyphs(u"off");
  for (std::int32_t id : HbGlyphs(u"ice")) expected.push_back(id);
  // Guards the test itself. If the font shaped "office" to the same glyphs as "off" and "ice"
  // joined, the comparison below would pass even when the driver ignored the cut.
  ASSERT_NE(expected, HbGlyphs(text));
  EXPECT_EQ(Glyphs(), expected);
  ExpectConsistent();
  auto& runs = buffer.GlyphDataRun();
  ASSERT_EQ(runs.RunCount(), 2);
  // Runs are positioned by glyph, not by character, so the expected start is the glyph count of
  // "off" as hb-shape gives it rather than the constant 3.
  EXPECT_EQ(runs.RunStart(1), std::int32_t(HbGlyphs(u"off").size()));
}

// A run's shadow-style index counts from the range's first character (where
// the strikes' text cursors stand), also in a stretch shaped after another.
TEST_F(GenerateGlyphsTest, EveryShapedStretchIndexesItsStylesFromTheRangeStart) {
  // The leading "x" stays outside the range. It makes positions in the paragraph and positions in
  // the range differ by one, so an index counted from the wrong origin shows up.
  const std::u16string text = u"xoffice";
  const int begin = 1;
  const std::vector<int> runStarts = {1, 4};  // "off" at 10 points, "ice" at 14
  for (bool boxMode : {true, false}) {
    SCOPED_TRACE(boxMode ? "box mode" : "line mode");
    // The first size covers "xoff", so the range begins inside a style rather than at its edge.
    Make(text, {{4, 10}, {std::int32_t(text.size()), 14}});
    buffer.~GlyphRunBuffer();
    new (&buffer) TXK::GlyphRunBuffer();
    Generate(begin, std::int32_t(text.size()), boxMode);
    auto& runs = buffer.GlyphDataRun();
    ASSERT_EQ(runs.RunCount(), std::int32_t(runStarts.size()));
    // Rebuilds the range that Generate used, because its begin iterator is the anchor from which
    // the cursor below applies the index.
    TXK::TextModelRange range;
    model->MakeRange(range, begin, std::int32_t(text.size()));
    for (std::int32_t r = 0; r < runs.RunCount(); ++r) {
      SCOPED_TRACE(r);
      const TXK::ShadowStyles* styles = runs.DataAt(r);
      ASSERT_NE(styles, nullptr);
      // For the second run this is 4 - 1 = 3. An index counted from the paragraph would be 4, and
      // one counted from the stretch itself would be 0.
      EXPECT_EQ(styles->index, runStarts[std::size_t(r)] - begin);
      EXPECT_EQ(CharacterOf(runs.RunStart(r)), runStarts[std::size_t(r)] - begin);
      // The style a strike's cursor reads for the run is the run's own.
      TXK::StyleRunCursor cursor(range.begin, styles);
      // The cursor starts at paragraph position 1 and adds the run's index: 1 + 3 = 4, the "i" of
      // "ice". With an index of 0 it would stay at 1 and read the 10 point style for a 14 point
      // run.
      EXPECT_EQ(cursor.GetIterator().Position(), runStarts[std::size_t(r)]);
      TXK::TextModelIterator at = range.begin;
      at.SetPosition(runStarts[std::size_t(r)]);
      EXPECT_EQ(cursor.GetIterator().GetStyleSheet().Get(), at.GetStyleSheet().Get());
    }
  }
}

// Outside box mode each shaped stretch is read from its own characters
// with its own style: the whole paragraph, a range inside it, stretches cut
// by their sizes (also after a range start inside the first), a range
// starting where ligatures are turned off, and a leading record inside the
// first of two. The glyphs are hb-shape's for each stretch, and each
// stretch is one style run starting at its first glyph.
TEST_F(GenerateGlyphsTest, EachStretchOutsideBoxModeIsShapedFromItsOwnCharacters) {
  // The ends are cumulative positions in the paragraph, as in Make, and they must ascend because
  // the loop starts each style where the previous one ended.
  struct Styled {
    int end;
    TXK::Real size;
    bool ligatures;
  };
  struct Stretch {
    std::u16string shaped;  // as hb-shape sees it
    bool ligatures;
  };
  // Each case lists the text of every stretch as it should reach the shaper, already cut by the
  // range and with the record put in. For "fiAVofficeVA" over [0, 9) the sizes cut at 4 and 7 and
  // the range end cuts at 9, which leaves "fiAV", "off" and "ic". In the record case "AV" takes
  // the place of "xx", and the first stretch of five characters becomes "AVoff".
  const struct {
    const char* name;
    std::u16string text;
    std::vector<Styled> styles;  // from 0, each up to its end
    int start, end;
    int recordEnd;  // a leading record "AV" over [0, recordEnd) (none when 0)
    std::vector<Stretch> stretches;
  } cases[] = {
      {"the whole paragraph", u"AVfiAoVA office", {}, 0, 15, 0, {{u"AVfiAoVA office", true}}},
      {"inside the paragraph", u"AVfiAoVA office", {}, 2, 12, 0, {{u"fiAoVA off", true}}},
      {"two sizes", u"office", {{3, 10, true}, {6, 14, true}}, 0, 6, 0, {{u"off", true}, {u"ice", true}}},
      {"two sizes after a start inside the first",
       u"xoffice",
       {{4, 10, true}, {7, 14, true}},
       1,
       7,
       0,
       {{u"off", true}, {u"ice", true}}},
      {"three sizes, the range ending in the last",
       u"fiAVofficeVA",
       {{4, 10, true}, {7, 14, true}, {12, 12, true}},
       0,
       9,
       0,
       {{u"fiAV", true}, {u"off", true}, {u"ic", true}}},
      {"starting where ligatures are off",
       u"fiofficefi",
       {{2, 12, true}, {10, 12, false}},
       2,
       10,
       0,
       {{u"officefi", false}}},
      {"ligatures off, then on",
       u"fiofficefi",
       {{5, 12, false}, {10, 12, true}},
       0,
       10,
       0,
       {{u"fioff", false}, {u"icefi", true}}},
      {"a leading record in the first of two",
       u"xxoffice",
       {{5, 10, true}, {8, 14, true}},
       0,
       8,
       2,
       {{u"AVoff", true}, {u"ice", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the default 12 point style on the whole paragraph; the cases without styles of their
    // own keep it as a single stretch.
    Make(c.text);
    int from = 0;
    for (const Styled& styled : c.styles) {
      const std::string name = "S" + std::to_string(++sheets_);
      txktest::SetStyle(*model, from, styled.end, doc->AddStyle(name.c_str(), [&](Settings& f) {
        f.Font.Set(sans);
        f.FontSize.Set(styled.size);
        f.AutoKern.Set(1);
        f.Ligatures.Set(styled.ligatures);
      }));
      from = styled.end;
    }
    buffer.~GlyphRunBuffer();
    new (&buffer) TXK::GlyphRunBuffer();
    const bool replaced = c.recordEnd > 0;
    EXPECT_EQ(Generate(c.start, c.end, false, replaced ? Record(0, c.recordEnd, u"AV") : AutoPtr<ReplacementText>()),
              replaced);
    std::vector<std::int32_t> ids;
    std::vector<std::int32_t> runStarts;
    // Shapes every expected stretch alone and joins the glyphs. The number of ids gathered before
    // a stretch is the glyph at which its run has to start. Only "liga" follows the stretch's
    // setting; "kern" stays on because these styles all set AutoKern to 1.
    for (const Stretch& stretch : c.stretches) {
      runStarts.push_back(std::int32_t(ids.size()));
      const std::string features =
          std::string(kSansOff) + (stretch.ligatures ? "ccmp,locl,liga,kern" : "ccmp,locl,kern");
      for (const auto& g : txktest::HbShape(SansFile(), features, zereviz::utility::UTF16to8(stretch.shaped)))
        ids.push_back(g.gid);
    }
    EXPECT_EQ(Glyphs(), ids);
    ExpectConsistent();
    auto& runs = buffer.GlyphDataRun();
    ASSERT_EQ(runs.RunCount(), std::int32_t(runStarts.size()));
    for (std::int32_t r = 0; r < runs.RunCount(); ++r)
      EXPECT_EQ(runs.RunStart(r), runStarts[std::size_t(r)]) << "run " << r;
  }
}

// The range lies between two characters of a paragraph that has text, so it is the empty range and
// not an empty model that has to stop the shaping. Both values of the skip argument must end the
// same way.
TEST_F(GenerateGlyphsTest, EmptyRangeShapesNothing) {
  Make(u"abc");
  for (bool skip : {false, true}) {
    EXPECT_FALSE(Generate(1, 1, false, {}, {}, skip));
    EXPECT_EQ(buffer.GlyphCount(), 0);
    EXPECT_EQ(buffer.Mapping()->CharacterCount(), 0);
  }
}

// Line mode shapes "AVfi" and returns true; box mode is given the same record, keeps the
// paragraph's own "xxfi" and returns false.
TEST_F(GenerateGlyphsTest, ReplacementTextIsShapedOutsideBoxModeOnly) {
  // The leading record stands for the first two characters.
  const std::u16string text = u"xxfi";
  Make(text);
  EXPECT_TRUE(Generate(0, 4, false, Record(0, 2, u"AV")));
  EXPECT_EQ(Glyphs(), HbGlyphs(u"AVfi"));
  ExpectConsistent();

  // Without a new buffer the glyphs of the line mode pass would still be there when box mode runs,
  // and the two results couldn't be told apart.
  buffer.~GlyphRunBuffer();
  new (&buffer) TXK::GlyphRunBuffer();
  EXPECT_FALSE(Generate(0, 4, true, Record(0, 2, u"AV")));
  EXPECT_EQ(Glyphs(), HbGlyphs(text));
}

// ---- the hyphen --------------------------------------------------------------------------

TEST_F(GenerateGlyphsTest, ActiveTrailingRecordEndsTheLineWithAHyphen) {
  const std::u16string text = u"hyphen";
  const std::vector<std::int32_t> hyphen = HbGlyphs(u"-");
  // The expected line takes only hyphen[0], so the font has to give exactly one glyph for "-".
  ASSERT_EQ(hyphen.size(), 1u);
  const struct {
    const char* name;
    bool active;
    bool hyphenated;
  } cases[] = {{"active", true, true}, {"inactive", false, false}};
  // The record sits at position 7 for a text of six characters: 6 is the paragraph end and 7 lies
  // beyond it. Both cases use the same range and position, which leaves the active flag as the
  // only difference.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(text);
    buffer.~GlyphRunBuffer();
    new (&buffer) TXK::GlyphRunBuffer();
    // The record lies past the range, so it changes none of its characters.
    const bool result = Generate(0, std::int32_t(text.size()), false, {},
                                 Record(std::int32_t(text.size()) + 1, std::int32_t(text.size()) + 1, u"", c.active));
    EXPECT_EQ(result, c.hyphenated);
    std::vector<std::int32_t> expected = HbGlyphs(text);
    if (c.hyphenated) expected.push_back(hyphen[0]);
    EXPECT_EQ(Glyphs(), expected);
    ExpectConsistent();
    const std::int32_t last = buffer.GlyphCount() - 1;
    // The hyphen has no character of its own in the text, so it maps to the last one. The last
    // glyph belongs to character 5 with or without the hyphen, and the character count below stays
    // 6.
    EXPECT_EQ(CharacterOf(last), std::int32_t(text.size()) - 1);
    EXPECT_EQ(buffer.Mapping()->CharacterCount(), std::int32_t(text.size()));
    // The per-glyph characters do record the hyphen itself, although the mapping ties its glyph to
    // the "n".
    EXPECT_EQ((*buffer.Characters())[last], c.hyphenated ? u'-' : u'n');
    if (c.hyphenated) {
      auto& runs = buffer.GlyphDataRun();
      const TXK::ShadowStyles* styles = runs.DataAt(runs.RunCount() - 1);
      ASSERT_NE(styles, nullptr);
      // The hyphen forms a run of one glyph at the end of the buffer. Its style index points at
      // the last character, 5 here, so the hyphen is set in the style of the text it follows.
      EXPECT_EQ(runs.RunStart(runs.RunCount() - 1), last);
      EXPECT_EQ(styles->index, std::int32_t(text.size()) - 1);
    }
  }
}

// The record is active and lies past the paragraph, as in the test above, but an empty range has
// no last character for a hyphen to attach to. Nothing is added and the driver returns false.
TEST_F(GenerateGlyphsTest, HyphenOnAnEmptyLineIsNotAppended) {
  Make(u"abc");
  EXPECT_FALSE(Generate(2, 2, false, {}, Record(5, 5, u"")));
  EXPECT_EQ(buffer.GlyphCount(), 0);
}

// ---- where segments cut ---------------------------------------------------------------

TEST_F(GenerateGlyphsTest, ParagraphBreakAfterANonPlainStretchIsShapedApart) {
  using Edit = std::function<void(Settings&)>;
  const Edit tateChuYoko = [](Settings& f) { f.BaselineDirection.Set(3); };
  const Edit wariChu = [](Settings& f) {
    f.EnableWariChu.Set(true);
    f.WariChuSubLineAmount.Set(TXK::WariChuSubLineAmount(0.5f, true));
  };
  // The plain case is the control: it shows that a paragraph break alone starts no run, so the cut
  // in the other two comes from the kind of stretch before it.
  const struct {
    const char* name;
    std::u16string text;
    Edit edit;  // over [first, the paragraph break], none when empty
    int first;
    int brk;  // the paragraph break's position
    bool apart;
  } cases[] = {
      {"tate-chu-yoko", u"A12\rB", tateChuYoko, 1, 3, true},
      {"warichu", u"ab\rc", wariChu, 0, 2, true},
      {"plain text", u"ab\rc", {}, 0, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.text);
    if (c.edit) {
      const std::string name = std::string("Special") + std::to_string(c.first) + c.name;
      // The style covers the break as well: for "A12\rB" it spans [1, 4), with the break at 3. A
      // run that starts at 3 is therefore not caused by a change of style there.
      txktest::SetStyle(*model, c.first, c.brk + 1, doc->AddStyle(name.c_str(), [&](Settings& f) {
        f.Font.Set(sans);
        f.FontSize.Set(12);
        c.edit(f);
      }));
    }
    buffer.~GlyphRunBuffer();
    new (&buffer) TXK::GlyphRunBuffer();
    // The range goes on past the inner break to the end of the case's text, so the break is shaped
    // as part of it. The paragraph end that Make adds stays outside.
    Generate(0, std::int32_t(c.text.size()), false);
    ExpectConsistent();
    // The characters at which glyph-data runs start.
    std::vector<std::int32_t> starts;
    auto& runs = buffer.GlyphDataRun();
    starts.reserve(size_t(runs.RunCount()));
    for (std::int32_t r = 0; r < runs.RunCount(); ++r) starts.push_back(CharacterOf(runs.RunStart(r)));
    const bool breakStartsARun = std::find(starts.begin(), starts.end(), c.brk) != starts.end();
    EXPECT_EQ(breakStartsARun, c.apart);
    // The stretch before the break keeps its own run either way.
    if (c.edit) {
      // Makes sure that the special stretch was recognized as a run to begin with, at character 1
      // for "A12\rB".
      EXPECT_NE(std::find(starts.begin(), starts.end(), c.first), starts.end());
    }
  }
}

// ---- the advances after the passes -------------------------------------------------------

// A horizontal line: each glyph's advance in the strikes made from the
// buffer is hb-shape's advance plus what the passes add: the style's tracking on every glyph,
// manual kerning on the glyph before the kern and a left aki before the
// glyphs of its stretch.
TEST_F(GenerateGlyphsTest, StrikeAdvancesAreHarfBuzzsPlusTheStyleSpacing) {
  constexpr Real kSize = 12;
  const std::u16string text = u"AVAoVA fiVo";
  // Tracking and kerning are in thousandths of the font size and the aki is in whole sizes. At 12
  // points a tracking of 50 adds 0.6, a kern of 80 adds 0.96 and an aki of 0.5 adds 6. AutoKern
  // and the "kern" feature have to change together in a row, or hb-shape's advances would hold
  // kerning that the style doesn't ask for.
  const struct {
    const char* name;
    int autoKern;
    int tracking;
    int kernAt, kern;  // a manual kern before kernAt (none when 0)
    int akiEnd;        // a left aki of 0.5 on [0, akiEnd) (none when 0)
    const char* hbFeatures;
  } cases[] = {
      {"tracking with metrics kerning and ligatures", 1, 50, 0, 0, 0, "ccmp,locl,liga,kern"},
      {"manual kerning and tracking", 0, 25, 4, 80, 0, "ccmp,locl,liga"},
      {"a left aki, manual kerning and tracking", 0, -20, 4, -40, 2, "ccmp,locl,liga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = std::int32_t(text.size());
    model = doc->Model(text + u"\r");
    // Both styles of a case differ only in the left aki, so the difference in advance between the
    // two stretches comes from the aki alone.
    const auto style = [&](bool aki) {
      const std::string name = std::string(c.name) + (aki ? " aki" : "");
      return doc->AddStyle(name.c_str(), [&](Settings& f) {
        f.Font.Set(sans);
        f.FontSize.Set(kSize);
        f.AutoKern.Set(c.autoKern);
        f.Tracking.Set(c.tracking);
        if (aki) f.LeftAki.Set(0.5f);
      });
    };
    txktest::SetStyle(*model, 0, n + 1, style(false));
    if (c.akiEnd > 0) txktest::SetStyle(*model, 0, c.akiEnd, style(true));
    if (c.kernAt > 0) model->SetKernBefore(c.kernAt, c.kern);
    buffer.~GlyphRunBuffer();
    new (&buffer) TXK::GlyphRunBuffer();
    EXPECT_FALSE(Generate(0, n, false, {}, {}, false, 1));

    const auto hb =
        txktest::HbShape(SansFile(), std::string(kSansOff) + c.hbFeatures, zereviz::utility::UTF16to8(text));
    // Stops before the loops below index one list by the size of the other.
    ASSERT_EQ(Glyphs().size(), hb.size());
    for (std::size_t i = 0; i < hb.size(); ++i) EXPECT_EQ(Glyphs()[i], hb[i].gid) << i;

    // The boundaries of the strikes, laid end to end.
    TXK::SegmentStrike parent({}, {}, 0, 0, false);
    TXK::BuildGlyphStrikes(parent, {}, buffer, 0, n, TXK::TextModelIterator(model.Get(), 0), TXK::PathTextLayout(), 0,
                           0, true, true, true);
    // Every strike measures its boundaries in its own coordinates. Subtracting the first boundary
    // and adding the last edge so far lays them end to end: boundaries {0, 8, 15} followed by {0,
    // 7} give the edges 0, 8, 15, 22.
    std::vector<double> edges{0};
    TXK::StrikeList& children = parent.Children();
    for (auto* node = children.First(); node != children.Sentinel(); node = node->next) {
      const auto* strike = dynamic_cast<const TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get());
      ASSERT_TRUE(strike);
      // Read once per strike, before the inner loop, because that loop appends to edges and would
      // move edges.back() along with it.
      const double base = edges.back();
      const TXK::Array<Real>& boundaries = strike->Glyphs().Boundaries;
      for (std::int32_t k = 1; k < boundaries.Length(); ++k) edges.push_back(base + boundaries[k] - boundaries[0]);
    }
    // There is one edge more than there are glyphs, so a glyph lost or struck twice where two
    // strikes meet is caught here.
    ASSERT_EQ(edges.size(), hb.size() + 1);

    // hb-shape gives no advance after the last glyph: the others are compared.
    const double tracking = c.tracking / 1000.0 * kSize;
    for (std::size_t i = 0; i + 1 < hb.size(); ++i) {
      // hb-shape's positions are taken as thousandths of the font size, so a step of 600 is 7.2
      // points at size 12.
      double expected = (hb[i + 1].x - hb[i].x) * kSize / 1000 + tracking;
      // Kerns and akis are set on characters, and a ligature makes glyph and character numbers
      // drift apart, so the glyph is mapped back before it is compared with them.
      const std::int32_t character = CharacterOf(std::int32_t(i));
      // The kern is set before character 4 but widens or narrows the advance of character 3. In
      // the last case that glyph gets -0.24 of tracking and -0.48 of kerning, -0.72 in all.
      if (c.kernAt > 0 && character == c.kernAt - 1) expected += c.kern / 1000.0 * kSize;
      // Adds 6 points to characters 0 and 1 in the last case, which together with the tracking of
      // -0.24 makes 5.76 each.
      if (character < c.akiEnd) expected += 0.5 * kSize;
      EXPECT_NEAR(edges[i + 1] - edges[i], expected, 0.01) << "glyph " << i;
    }
  }
}

// ---- glyph strikes from the buffer ------------------------------------------------------

class GlyphStrikeEmissionTest : public GenerateGlyphsTest {
protected:
  // Three style runs over "AVA", "fo" and "VA" (sizes 10, 12, 14), shaped
  // in box mode; flags[k] is the end-of-strike flag of run k.
  void MakeRuns(std::vector<bool> flags) {
    // The ends 3, 5 and 7 give the three runs the character ranges [0, 3), [3, 5) and [5, 7),
    // which the tests below use for their ranges.
    Make(u"AVAfoVA", {{3, 10}, {5, 12}, {7, 14}});
    buffer.~GlyphRunBuffer();
    new (&buffer) TXK::GlyphRunBuffer();
    Generate(0, 7, true);
    auto& runs = buffer.GlyphDataRun();
    ASSERT_EQ(runs.RunCount(), 3);
    for (std::int32_t r = 0; r < 3; ++r) {
      // DataAt gives read access only, so the flag is set on a copy and the copy is handed back to
      // the run. The styles and the index from shaping are kept.
      TXK::ShadowStyles changed = *runs.DataAt(r);
      changed.flagH = flags[std::size_t(r)];
      runs.SetRunDataAt(runs.CursorAtRunIndex(r),
                        AutoPtr<TXK::BaseUndoRunData>(AutoPtr<TXK::ShadowStyles>(new TXK::ShadowStyles(changed))));
    }
  }
  // The pointers are borrowed from the parent's child list and are good only while the parent
  // holds those strikes. A child of another type comes out as null, and its place in the list is
  // kept.
  std::vector<TXK::GlyphStrike*> Strikes(TXK::VirtualStrike& parent) {
    std::vector<TXK::GlyphStrike*> out;
    TXK::StrikeList& children = parent.Children();
    for (auto* node = children.First(); node != children.Sentinel(); node = node->next)
      out.push_back(dynamic_cast<TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get()));
    return out;
  }
  // Appends to whatever children the parent already has, so calling it twice on one parent puts
  // the second group after the first. The text iterator stands at 0 because positions count from
  // there.
  void Build(TXK::VirtualStrike& parent, int start, int end, bool isLast = true) {
    TXK::BuildGlyphStrikes(parent, {}, buffer, start, end, TXK::TextModelIterator(model.Get(), 0),
                           TXK::PathTextLayout(), 0, 0, true, true, isLast);
  }
};

TEST_F(GlyphStrikeEmissionTest, EndOfStrikeFlagCutsTheRunsIntoStrikesPlacedInTurn) {
  // The flag on the second run closes a strike behind it: "AVAfo" makes the first strike from two
  // runs, and "VA" the second.
  MakeRuns({false, true, false});
  TXK::SegmentStrike parent({}, {}, 0, 0, false);
  Build(parent, 0, 7);
  const std::vector<TXK::GlyphStrike*> strikes = Strikes(parent);
  ASSERT_EQ(strikes.size(), 2u);
  ASSERT_TRUE(strikes[0] && strikes[1]);
  auto& runs = buffer.GlyphDataRun();
  EXPECT_EQ(strikes[0]->GlyphCount(), runs.RunStart(2));
  EXPECT_EQ(strikes[1]->GlyphCount(), buffer.GlyphCount() - runs.RunStart(2));
  EXPECT_EQ(strikes[0]->Transform().origin.x, 0);
  // A first strike of no width would let the placement check below pass with both strikes at 0.
  EXPECT_GT(strikes[0]->BoundsInParent().right, 0);
  EXPECT_FLOAT_EQ(strikes[1]->Transform().origin.x, strikes[0]->BoundsInParent().right);
  // Only the strike reaching the range end is the last.
  EXPECT_FALSE(strikes[0]->EndsInCR());
  EXPECT_TRUE(strikes[1]->EndsInCR());
}

TEST_F(GlyphStrikeEmissionTest, RangeEndAndFlagsDecideTheStrikes) {
  // A strike ends at a flagged run or at the end of the range, whichever comes first. Over [0, 4)
  // the range stops inside "fo", and a flag on that run must not produce a second, empty strike.
  // Over [3, 7) the flag on the first run lies outside the range and cuts nothing.
  const struct {
    const char* name;
    std::vector<bool> flags;
    int start, end;
    std::vector<int> lastRuns;  // the last glyph run each strike gathers
  } cases[] = {
      {"no flag: one strike", {false, false, false}, 0, 7, {2}},
      {"every run flagged", {true, true, true}, 0, 7, {0, 1, 2}},
      {"the range ends inside the second run", {false, false, false}, 0, 4, {1}},
      {"the range starts in the second run", {true, false, false}, 3, 7, {2}},
      {"a flag on the last run of the range", {false, true, false}, 0, 4, {1}},
      {"an empty range", {false, false, false}, 2, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeRuns(c.flags);
    TXK::SegmentStrike parent({}, {}, 0, 0, false);
    Build(parent, c.start, c.end);
    const std::vector<TXK::GlyphStrike*> strikes = Strikes(parent);
    ASSERT_EQ(strikes.size(), c.lastRuns.size());
    auto& runs = buffer.GlyphDataRun();
    // The range is given in characters but strikes count glyphs, so both ends are mapped first.
    // From there "at" moves along as the glyph where the next strike should begin.
    const auto glyphs = buffer.Mapping()->InputRangeToOutput(c.start, c.end, 0);
    std::int32_t at = glyphs.first.Normalized();
    for (std::size_t k = 0; k < strikes.size(); ++k) {
      const int r = c.lastRuns[k];
      // The end of the strike's last run, clipped to the range: the start of the next run, or the
      // total length after the final one. With one glyph per character, run 1 ends at 5 and the
      // range [0, 4) clips that to 4, so the strike holds 4 glyphs.
      const std::int32_t end =
          std::min(r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : runs.TotalLength(), glyphs.second.Normalized());
      EXPECT_EQ(strikes[k]->GlyphCount(), end - at) << k;
      EXPECT_EQ(strikes[k]->EndsInCR(), k + 1 == strikes.size()) << k;
      at = end;
    }
    // The strikes together have to use up every glyph of the range; for the empty range the start
    // already equals the end.
    EXPECT_EQ(at, glyphs.second.Normalized());
  }
}

TEST_F(GlyphStrikeEmissionTest, SegmentBuiltFromBoxesHoldsTheBufferStrikesAndMapping) {
  MakeRuns({false, true, false});
  TXK::SegmentStrike segment({}, {}, 0, 0, false);
  // The box list is empty, so the strikes can come only from the buffer.
  segment.BuildFromBoxes(TXK::ComposerBoxList(), buffer, TXK::TextModelIterator(model.Get(), 0));
  const std::vector<TXK::GlyphStrike*> strikes = Strikes(segment);
  ASSERT_EQ(strikes.size(), 2u);
  EXPECT_EQ(strikes[0]->GlyphCount() + strikes[1]->GlyphCount(), buffer.GlyphCount());
  EXPECT_EQ(segment.Mapping().CharacterCount(), 7);
  EXPECT_EQ(segment.Mapping().GlyphCount(), buffer.GlyphCount());
  // The segment is a child list that more strikes can follow.
  Build(segment, 0, 3);
  // The strike added later starts at the right edge of the last one already there, not at 0, so
  // placement depends on the children the segment holds when it is called.
  EXPECT_FLOAT_EQ(Strikes(segment)[2]->Transform().origin.x, strikes[1]->BoundsInParent().right);
}

// ---- glyph strikes re-struck from another segment's children ----------------------

TEST_F(GlyphStrikeEmissionTest, AppendedStrikesReStrikeEachChildAfterTheParentsOwn) {
  MakeRuns({false, true, false});
  TXK::SegmentStrike source({}, {}, 0, 0, false);
  Build(source, 0, 7);
  const std::vector<TXK::GlyphStrike*> templates = Strikes(source);
  ASSERT_EQ(templates.size(), 2u);
  // The two extents differ from each other, so the ascent and descent checks below show that each
  // new strike takes the values of its own template.
  templates[0]->SetSelectionExtent(-9, 3);
  templates[1]->SetSelectionExtent(-11, 4);

  TXK::SegmentStrike target({}, {}, 0, 0, false);
  // Gives the target a strike of its own first. The re-struck ones must follow it, which is why
  // template k is compared with strike k + 1.
  Build(target, 0, 3);
  ASSERT_EQ(target.Children().Size(), 1);
  const TXK::Point<Real> offset{2.5f, -1};
  TXK::AppendGlyphStrikes(target, {}, source.Children(), TXK::TextModelIterator(model.Get(), 0), offset);
  const std::vector<TXK::GlyphStrike*> strikes = Strikes(target);
  ASSERT_EQ(strikes.size(), 3u);
  EXPECT_EQ(target.Children().Size(), 3);
  for (std::size_t k = 0; k < templates.size(); ++k) {
    SCOPED_TRACE(k);
    const TXK::GlyphStrike& from = *templates[k];
    const TXK::GlyphStrike* made = strikes[k + 1];
    ASSERT_TRUE(made);
    EXPECT_NE(made, &from);
    // The offset goes into the glyph origins and leaves the strike's transform as it was; applying
    // it to both would move the glyphs twice.
    EXPECT_TRUE(made->Transform() == from.Transform());
    EXPECT_EQ(made->SelectionAscent(), from.SelectionAscent());
    EXPECT_EQ(made->SelectionDescent(), from.SelectionDescent());
    EXPECT_EQ(made->CursorMode(), from.CursorMode());
    EXPECT_EQ(made->EndsInCR(), from.EndsInCR());
    ASSERT_EQ(made->GlyphCount(), from.GlyphCount());
    // Checked apart from the glyph count because the loop below indexes the origins by glyph.
    ASSERT_EQ(made->Glyphs().Origins.Length(), from.Glyphs().Origins.Length());
    for (std::int32_t g = 0; g < from.GlyphCount(); ++g) {
      EXPECT_EQ(made->Glyphs()[g], from.Glyphs()[g]) << g;
      EXPECT_FLOAT_EQ(made->Glyphs().Origins[g].x, from.Glyphs().Origins[g].x + offset.x) << g;
      EXPECT_FLOAT_EQ(made->Glyphs().Origins[g].y, from.Glyphs().Origins[g].y + offset.y) << g;
    }
  }
  // The source keeps its own strikes.
  EXPECT_EQ(Strikes(source), templates);
}

TEST_F(GlyphStrikeEmissionTest, AppendedStrikesOfAnEmptyListOrOfTheParentItself) {
  MakeRuns({true, true, false});
  TXK::SegmentStrike parent({}, {}, 0, 0, false);
  const TXK::TextModelIterator at(model.Get(), 0);
  // Source and destination are the same list, still without children, so there is nothing to
  // re-strike.
  TXK::AppendGlyphStrikes(parent, {}, parent.Children(), at, {0, 0});
  EXPECT_EQ(parent.Children().Size(), 0);
  Build(parent, 0, 7);
  const std::vector<TXK::GlyphStrike*> own = Strikes(parent);
  ASSERT_EQ(own.size(), 3u);
  // Its own children are each re-struck once, after them.
  TXK::AppendGlyphStrikes(parent, {}, parent.Children(), at, {0, 0});
  const std::vector<TXK::GlyphStrike*> strikes = Strikes(parent);
  ASSERT_EQ(strikes.size(), 6u);
  for (std::size_t k = 0; k < 3; ++k) {
    // The first three are still the same objects in the same places; the new ones stand behind
    // them in the same order.
    EXPECT_EQ(strikes[k], own[k]);
    EXPECT_EQ(strikes[k + 3]->GlyphCount(), own[k]->GlyphCount()) << k;
  }
}

TEST_F(GlyphStrikeEmissionTest, AnElementThatIsNotAGlyphStrikeRaises) {
  MakeRuns({false, false, false});
  TXK::SegmentStrike source({}, {}, 0, 0, false);
  Build(source, 0, 7);
  // The source now holds a proper glyph strike followed by a segment strike, so the exception has
  // to come from the second element, after one that can be re-struck.
  source.Children().Append(AutoPtr<TXK::VirtualStrike>(new TXK::SegmentStrike({}, {}, 0, 0, false)));
  TXK::SegmentStrike target({}, {}, 0, 0, false);
  EXPECT_THROW(TXK::AppendGlyphStrikes(target, {}, source.Children(), TXK::TextModelIterator(model.Get(), 0), {0, 0}),
               TXK::ProgrammerException);
}

TEST(AppendBoxHandles, CopiesEveryHandleInOrderAlsoFromItself) {
  TXK::Array<AutoPtr<TXK::ShadowStyles>> source;
  for (int i = 0; i < 3; ++i) {
    source.Append(AutoPtr<TXK::ShadowStyles>(new TXK::ShadowStyles()));
    // Marks each object with its place in the array.
    source[i]->index = i;
  }
  TXK::Array<AutoPtr<TXK::ShadowStyles>> target;
  TXK::AppendBoxHandles(source, target);
  ASSERT_EQ(target.Length(), 3);
  // The pointers are equal because the handles are copied and not the objects: both arrays share
  // the same three.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(target[i].Get(), source[i].Get());
  // Appending an array to itself grows it while its elements are read.
  TXK::AppendBoxHandles(target, target);
  ASSERT_EQ(target.Length(), 6);
  // The second half repeats the first, so element 4 is the object of element 1. That holds only if
  // the length is taken before the first append, since the array's end moves with every handle
  // added.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(target[i].Get(), source[i % 3].Get()) << i;
}

}  // namespace
