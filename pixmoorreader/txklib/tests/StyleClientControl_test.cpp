// The world-ready style client: run records built from styled text models
// over the fixture fonts (features and the full record, faux small caps,
// super- and subscript, the two alignments, kerning kinds), every position
// of the callback table as the shaper calls it, run equality, the
// world-ready font lookup through the family list, special characters and
// pair kerning in its three forms.
#include "TestFontRetriever.h"
#include "TestTextModel.h"

#include "TXKConstants.h"
#include "TXKFontFamilies.h"
#include "TXKGlyphGeneratorSegment.h"
#include "TXKGlyphGeometry.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKLanguages.h"
#include "TXKLineAdjustments.h"
#include "TXKRunData.h"
#include "TXKShadowStyles.h"
#include "TXKStyleClientControl.h"
#include "TXKZVBFont.h"

#include "KWServices/KWServices.h"
#include "Zplg/Zplg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Settings = TXK::StyleSheet::Features;
using TXK::KWGlyphraStyleRun;
using TXK::TXKStyleClientControl;

std::string TagName(std::uint32_t tag) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((tag >> (8 * i)) & 0xFF);
  return s;
}

// The PostScript name of a dictionary, "" for none.
std::string PsName(void* dict) {
  char name[256] = {};
  if (!dict || !KWServicesFontAccess() || !KWServicesFontAccess()->KWGetPostScriptName(dict, name, 256)) return "";
  return name;
}

std::vector<std::string> FeatureTags(const KWGlyphraStyleRun& run) {
  std::vector<std::string> out;
  out.reserve(size_t(run.featureCount));
  for (std::int32_t i = 0; i < run.featureCount; ++i) out.push_back(TagName(run.featureTags[i]));
  return out;
}

class StyleClientTest : public txktest::FontObjectTest {
protected:
  std::string FontDirs() const override { return std::string(TXKLIB_FONTS) + ":" + TXKLIB_FAMILY_FONTS; }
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

  // One font entry per face, as a document keeps it.
  TXK::ConstAutoResource<TXK::VirtualFont> Font(const std::string& psName) {
    auto found = fonts.find(psName);
    if (found != fonts.end()) return found->second;
    const TXK::FontEngineHandle dict = txktest::FindDict(psName);
    EXPECT_FALSE(dict.IsEmpty()) << psName;
    return fonts[psName] = doc->Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
  }

  // A style sheet of the document with the font and the edit.
  TXK::StyleSheet::Handle Style(const std::string& psName, const std::function<void(Settings&)>& edit = {}) {
    const TXK::ConstAutoResource<TXK::VirtualFont> font = Font(psName);
    return doc->AddStyle(("Style" + std::to_string(++styles)).c_str(), [&](Settings& f) {
      f.Font.Set(font);
      if (edit) edit(f);
    });
  }

  // A model of the text with the whole text in the sheet.
  TXK::TextModel& Model(const std::u16string& text, const TXK::StyleSheet::Handle& sheet) {
    models.push_back(doc->Model(text + u"\r"));
    TXK::TextModel& m = *models.back();
    txktest::SetStyle(m, 0, std::int32_t(text.size()) + 1, sheet);
    return m;
  }

  // The record of [start, end) of the model; the range's end after Build.
  KWGlyphraStyleRun Build(TXK::TextModel& m, std::int32_t start, std::int32_t end,
                          const TXK::FontGroupInfo* line = nullptr, const TXK::FrameBaselineAlignment* frame = nullptr,
                          bool vertical = false, std::int32_t* cut = nullptr) {
    TXK::TextModelRange range;
    m.MakeRange(range, start, end);
    KWGlyphraStyleRun run;
    run.Build(range, start, line, frame, vertical);
    if (cut) *cut = range.end.Position();
    return run;
  }

  KWGlyphraStyleRun BuildStyled(const std::string& psName, const std::function<void(Settings&)>& edit,
                                const std::u16string& text = u"Aa") {
    TXK::TextModel& m = Model(text, Style(psName, edit));
    return Build(m, 0, std::int32_t(text.size()));
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  std::vector<TXK::AutoPtr<TXK::TextModel>> models;
  std::map<std::string, TXK::ConstAutoResource<TXK::VirtualFont>> fonts;
  int styles = 0;
};

// ---- building a run ---------------------------------------------------------------------

// The record takes the style's values: sizes, tracking in ems, baseline
// values, orientation 0 with the character rotation on a horizontal line
// (2 and no rotation on a vertical one), the language, and no cached
// kerning objects.
TEST_F(StyleClientTest, BuildTakesTheStyleValues) {
  TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular", [](Settings& f) {
                              f.FontSize.Set(18);
                              f.HorizontalScale.Set(1.5f);
                              f.VerticalScale.Set(0.8f);
                              f.Tracking.Set(250);
                              f.BaselineShift.Set(2.5f);
                              f.BaselineDirection.Set(1);
                              f.CharacterRotation.Set(45);
                              f.Language.Set(26);
                            }));
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    const KWGlyphraStyleRun run = Build(m, 0, 2, nullptr, nullptr, vertical);
    EXPECT_EQ(run.start, 0);
    EXPECT_FLOAT_EQ(run.fontSize, 18);
    EXPECT_FLOAT_EQ(run.horizontalScale, 1.5f);
    EXPECT_FLOAT_EQ(run.verticalScale, 0.8f);
    EXPECT_FLOAT_EQ(run.tracking, 0.25f);
    EXPECT_FLOAT_EQ(run.baselineShift, 2.5f);
    EXPECT_EQ(run.baselineDirection, 1);
    EXPECT_EQ(run.orientation, vertical ? 2 : 0);
    EXPECT_FLOAT_EQ(run.rotation, vertical ? 0.0f : 45.0f);
    EXPECT_EQ(run.language, 26);
    EXPECT_FLOAT_EQ(run.alignmentShift, 0);
    EXPECT_EQ(run.reservedFlag, 0);
    EXPECT_EQ(run.reservedValue, 0);
    EXPECT_EQ(run.opticalOwn.Get(), nullptr);
    EXPECT_TRUE(run.metricsOwn.IsEmpty());
    EXPECT_TRUE(run.metricsOther.IsEmpty());
    EXPECT_EQ(run.fontAccess, &doc->Resources());
  }
}

// Every getter is asked with the paragraph's default style as the
// override record: it fills in what the run's sheet leaves open.
TEST_F(StyleClientTest, TheParagraphsDefaultStyleIsTheOverrideRecord) {
  TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular", [](Settings& f) { f.FontSize.Set(10); }));
  const TXK::ParagraphSheet::Handle paragraph = doc->AddParagraph("P", [](auto& f) {
    f.DefaultStyle.value.Tracking.Set(300);
    f.DefaultStyle.value.DigitSet.Set(2);
    f.DefaultStyle.assigned = true;
  });
  txktest::SetParagraph(m, 0, 3, paragraph);
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  EXPECT_EQ(client.Run(1).overrides, &paragraph.Get()->GetDefaultStyle());
  EXPECT_FLOAT_EQ(client.GetTracking(1), 0.3f);
  EXPECT_EQ(client.GetDigitSet(1), 2);
  EXPECT_FLOAT_EQ(client.Run(1).fontSize, 10);
}

// Faux bold and italic replace the font by its synthetic variant of the
// matching mode.
TEST_F(StyleClientTest, FauxStylesTakeTheSyntheticVariant) {
  const struct {
    bool bold, italic;
    std::int32_t mode;
  } cases[] = {{true, false, 2}, {false, true, 1}, {true, true, 3}, {false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const KWGlyphraStyleRun run = BuildStyled("FixtureSans-Regular", [&](Settings& f) {
      f.FauxBold.Set(c.bold);
      f.FauxItalic.Set(c.italic);
    });
    const TXK::ConstAutoResource<TXK::VirtualFont> plain = Font("FixtureSans-Regular");
    EXPECT_EQ(run.font.Get() == plain.Get(), c.mode == 0);
    EXPECT_EQ(run.font.Get()->GetSyntheticStyle(), c.mode);
  }
}

// The kind of kerning before the run's second character: a manual kern
// (thousandths), else the style's auto-kern kind with no manual value.
TEST_F(StyleClientTest, KernKindComesFromTheSecondCharacter) {
  const struct {
    const char* what;
    std::int32_t autoKern;
    std::int32_t manualAt, manual;
    std::int32_t kind;
    float value;
  } cases[] = {
      {"metrics", 1, -1, 0, 1, 0},
      {"optical", 2, -1, 0, 2, 0},
      {"manual 50 before the second character", 1, 1, 50, 0, 0.05f},
      {"a manual kern before the first character is not read", 2, 0, 50, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::TextModel& m = Model(u"AV", Style("FixtureSans-Regular", [&](Settings& f) { f.AutoKern.Set(c.autoKern); }));
    if (c.manualAt >= 0) m.SetKernBefore(c.manualAt, c.manual);
    const KWGlyphraStyleRun run = Build(m, 0, 2);
    EXPECT_EQ(run.kernType, c.kind);
    EXPECT_FLOAT_EQ(run.manualKern, c.value);
  }
}

// The feature list in the step's order, every value -1 but the alternate
// choices'.
TEST_F(StyleClientTest, FeaturesInTheirOrder) {
  using Tags = std::vector<std::string>;
  const struct {
    const char* what;
    std::function<void(Settings&)> edit;
    Tags tags;
  } cases[] = {
      {"defaults", {}, {"rlig", "liga"}},
      {"ligatures off", [](Settings& f) { f.Ligatures.Set(false); }, {"rlig"}},
      {"every flag",
       [](Settings& f) {
         f.DiscretionaryLigatures.Set(true);
         f.Fractions.Set(true);
         f.Ordinals.Set(true);
         f.Swash.Set(true);
         f.Titling.Set(true);
         f.Ornaments.Set(true);
         f.StylisticAlternates.Set(true);
         f.SlashedZero.Set(true);
         f.ConnectionForms.Set(true);
         f.OverlapSwash.Set(true);
         f.JustificationAlternates.Set(true);
         f.StretchedAlternates.Set(true);
       },
       {"rlig", "liga", "dlig", "hlig", "frac", "ordn", "swsh", "cswh", "titl", "ornm", "salt", "zero", "calt", "clig",
        "ovlp", "jalt", "strr"}},
      {"sets 1, 3 and 20",
       [](Settings& f) { f.StylisticSets.Set(1 | 4 | (1 << 19)); },
       {"rlig", "liga", "ss01", "ss03", "ss20"}},
      {"figure style 1", [](Settings& f) { f.FigureStyle.Set(1); }, {"rlig", "liga", "tnum", "lnum"}},
      {"figure style 2", [](Settings& f) { f.FigureStyle.Set(2); }, {"rlig", "liga", "pnum", "onum"}},
      {"figure style 3", [](Settings& f) { f.FigureStyle.Set(3); }, {"rlig", "liga", "pnum", "lnum"}},
      {"figure style 4", [](Settings& f) { f.FigureStyle.Set(4); }, {"rlig", "liga", "tnum", "onum"}},
      {"figure style 5", [](Settings& f) { f.FigureStyle.Set(5); }, {"rlig", "liga"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KWGlyphraStyleRun run = BuildStyled("FixtureSans-Regular", c.edit);
    EXPECT_EQ(FeatureTags(run), c.tags);
    for (std::int32_t i = 0; i < run.featureCount; ++i) EXPECT_EQ(run.featureValues[i], -1);
  }
}

TXK::AlternateGlyph OneValue(TXK::AlternateGlyph choice, std::int32_t value) {
  choice.choiceIndexes.Append(value);
  return choice;
}

// The alternate-glyph choice at the range begin adds one tag per four
// characters with the values of its glyph list (-1 past it); a choice with
// glyph -1 or no characters adds nothing.
TEST_F(StyleClientTest, AlternateChoiceAddsItsTags) {
  const std::int32_t values[] = {3};
  const struct {
    const char* what;
    TXK::AlternateGlyph choice;
    std::vector<std::string> tags;
    std::vector<std::int32_t> values;
  } cases[] = {
      {"two tags, one value",
       OneValue(TXK::AlternateGlyph(7, "saltss02", 2, nullptr), 3),
       {"rlig", "liga", "salt", "ss02"},
       {-1, -1, 3, -1}},
      {"glyph -1", TXK::AlternateGlyph(-1, "salt", 1, values), {"rlig", "liga"}, {-1, -1}},
      {"no characters", TXK::AlternateGlyph(7, nullptr, 0, nullptr), {"rlig", "liga"}, {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular"));
    TXK::BaseUndoRun& runs = m.GlyphRuns();
    runs.Split(0);
    runs.Split(1);
    runs.SetRunDataAt(runs.CursorAtRunIndex(runs.RunIndexAt(0, -1)),
                      TXK::AutoPtr<TXK::BaseUndoRunData>(new TXK::AlternateGlyphRunData(c.choice)));
    const KWGlyphraStyleRun run = Build(m, 0, 2);
    EXPECT_EQ(FeatureTags(run), c.tags);
    EXPECT_EQ(std::vector<std::int32_t>(run.featureValues, run.featureValues + run.featureCount), c.values);
  }
}

// The record holds 20 entries: every stylistic set and a 40-character
// stored choice fill it exactly, the later features dropped in order and
// nothing written past its end.
TEST_F(StyleClientTest, FeaturesStopAtTheRecordsRoom) {
  const std::string chars = "aaaabbbbccccddddeeeeffffgggghhhhiiiijjjj";
  std::vector<std::int32_t> choices(10);
  for (int i = 0; i < 10; ++i) choices[std::size_t(i)] = 100 + i;
  const struct {
    const char* what;
    std::int32_t sets;
    bool ligatures;
    std::vector<std::string> tags;
  } cases[] = {
      {"every set, then the choice", 0xFFFFF, true, {"rlig", "liga", "ss01", "ss02", "ss03", "ss04", "ss05",
                                                     "ss06", "ss07", "ss08", "ss09", "ss10", "ss11", "ss12",
                                                     "ss13", "ss14", "ss15", "ss16", "ss17", "ss18"}},
      {"nine sets, the figures, then the choice's first eight tags",
       0x1FF,
       false,
       {"rlig", "ss01", "ss02", "ss03", "ss04", "ss05", "ss06", "ss07", "ss08", "ss09",
        "tnum", "lnum", "aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff", "gggg", "hhhh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular", [&](Settings& f) {
                                f.StylisticSets.Set(c.sets);
                                f.Ligatures.Set(c.ligatures);
                                f.FigureStyle.Set(1);
                              }));
    TXK::BaseUndoRun& runs = m.GlyphRuns();
    runs.Split(1);
    runs.SetRunDataAt(runs.CursorAtRunIndex(runs.RunIndexAt(0, -1)),
                      TXK::AutoPtr<TXK::BaseUndoRunData>(
                          new TXK::AlternateGlyphRunData(TXK::AlternateGlyph(5, chars.c_str(), 10, choices.data()))));
    const KWGlyphraStyleRun run = Build(m, 0, 2);
    ASSERT_EQ(run.featureCount, KWGlyphraStyleRun::kFeatureCapacity);
    EXPECT_EQ(FeatureTags(run), c.tags);
    // The values of the style's entries stay -1, the choice's are its own.
    for (std::int32_t i = 0; i < run.featureCount; ++i) {
      const std::string tag = TagName(run.featureTags[i]);
      const bool chosen = tag[0] == tag[1] && tag[1] == tag[2] && tag[2] == tag[3];
      EXPECT_EQ(run.featureValues[i], chosen ? 100 + (tag[0] - 'a') : -1) << tag;
    }
    KWGlyphraStyleRun full = run;
    EXPECT_FALSE(full.AppendFeature(TXK::PackTag("kern"), -1));
    EXPECT_EQ(full.featureCount, KWGlyphraStyleRun::kFeatureCapacity);
  }
}

// Faux small caps: a font without "smcp" shows lower case as scaled
// capitals. A lower-case start scales the run and stops it at the first
// capital; an upper-case start stops at the first lower-case letter.
TEST_F(StyleClientTest, FauxSmallCapsCutsTheRangeAndScales) {
  const struct {
    const char* what;
    const char* font;
    std::u16string text;
    bool faux, lower;
    std::int32_t end;
  } cases[] = {
      {"lower case first", "CorvinaPro-Regular", u"aaVa", true, true, 2},
      {"upper case first", "CorvinaPro-Regular", u"Aa", true, false, 1},
      {"all lower case", "CorvinaPro-Regular", u"aoa", true, true, 3},
      {"a font with smcp", "FixtureSans-Regular", u"aaVa", false, false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::TextModel& m = Model(c.text, Style(c.font, [](Settings& f) {
                                f.FontCaps.Set(1);
                                f.FontSize.Set(10);
                              }));
    doc->document.GetSettings().smallCapSize = 0.75f;
    std::int32_t end = -1;
    const KWGlyphraStyleRun run = Build(m, 0, std::int32_t(c.text.size()), nullptr, nullptr, false, &end);
    EXPECT_EQ(bool(run.fauxSmallCaps), c.faux);
    EXPECT_EQ(bool(run.lowerCaseRun), c.lower);
    EXPECT_EQ(end, c.end);
    EXPECT_FLOAT_EQ(run.horizontalScale, c.lower ? 0.75f : 1.0f);
    EXPECT_FLOAT_EQ(run.smallCapScale, c.lower ? 0.75f : 0.0f);
  }
}

// A lower-case faux small-caps run reports its sizes divided by the
// small-cap scale at positions 5 and 28 and the scale under 'scfc'.
TEST_F(StyleClientTest, FauxSmallCapsSizesAndScaleFactor) {
  TXK::TextModel& m = Model(u"ab", Style("CorvinaPro-Regular", [](Settings& f) {
                              f.FontCaps.Set(1);
                              f.FontSize.Set(10);
                              f.HorizontalScale.Set(2);
                            }));
  doc->document.GetSettings().smallCapSize = 0.5f;
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  GlyphraStyleClientControl& shaper = client;
  float h = 0, v = 0;
  EXPECT_EQ(shaper.GetFontDictionary(1, &h, &v), Font("CorvinaPro-Regular").Get()->GetFontDict().Get());
  EXPECT_TRUE(client.Run(1).lowerCaseRun);
  EXPECT_FLOAT_EQ(h, 20);
  EXPECT_FLOAT_EQ(v, 10);
  h = v = 0;
  shaper.GetSizes(1, &h, &v);
  EXPECT_FLOAT_EQ(h, 20);
  EXPECT_FLOAT_EQ(v, 10);
  float scale = 0;
  EXPECT_EQ(shaper.GetFeatureValue(kGlyphraTableCORE, kGlyphraFeatureSmallCapScale, 1, &scale, 4), 4);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  EXPECT_FLOAT_EQ(client.Run(1).horizontalScale, 1.0f);
}

// Super- and subscript move the baseline by the document's position times
// the vertical size before scaling, then scale both sizes.
TEST_F(StyleClientTest, SuperAndSubscript) {
  const struct {
    std::int32_t baseline;
    float shift, scale;
  } cases[] = {{1, 2 + 0.4f * 0.5f * 20, 0.6f * 0.5f}, {2, 2 - 0.3f * 0.5f * 20, 0.7f * 0.5f}, {0, 2, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baseline);
    TXK::DocumentSettings& settings = doc->document.GetSettings();
    settings.superscriptPosition = 0.4f;
    settings.superscriptSize = 0.6f;
    settings.subscriptPosition = 0.3f;
    settings.subscriptSize = 0.7f;
    const KWGlyphraStyleRun run = BuildStyled("FixtureSans-Regular", [&](Settings& f) {
      f.FontBaseline.Set(c.baseline);
      f.FontSize.Set(20);
      f.BaselineShift.Set(2);
      f.VerticalScale.Set(0.5f);
    });
    EXPECT_FLOAT_EQ(run.baselineShift, c.shift);
    EXPECT_FLOAT_EQ(run.verticalScale, c.scale);
  }
}

// The style-run alignment moves the run against the line's reference
// metrics by its em or ideographic face box, or centres it by the em
// height; the frame baseline alignment adds the ascent, the descent or
// half the em height.
TEST_F(StyleClientTest, StyleRunAndFrameBaselineAlignment) {
  const TXK::ConstAutoResource<TXK::VirtualFont> mincho = Font("FixtureMincho-Regular");
  TXK::FontGroupInfo line;
  mincho.Get()->GetFontMetrics(line, 0, 30, 1, 1);
  const TXK::ConstAutoResource<TXK::VirtualFont> sans = Font("FixtureSans-Regular");
  TXK::FontGroupInfo own;
  sans.Get()->GetFontMetrics(own, 0, 12, 1, 1);
  const auto lineEm = TXK::MetricsFirstBox(line), ownEm = TXK::MetricsFirstBox(own);
  const auto lineIcf = TXK::MetricsSecondBox(line), ownIcf = TXK::MetricsSecondBox(own);
  const struct {
    std::int32_t alignment;
    float shift;
  } runCases[] = {
      {0, -(lineEm[1] - ownEm[1])},
      {1, -(lineIcf[1] - ownIcf[1])},
      {2, 0},
      {3, (TXK::MetricsFirstExtent(line) - TXK::MetricsFirstExtent(own)) / 2},
      {4, -(lineIcf[0] - ownIcf[0])},
      {5, -(lineEm[0] - ownEm[0])},
  };
  for (const auto& c : runCases) {
    SCOPED_TRACE(c.alignment);
    TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular", [&](Settings& f) {
                                f.StyleRunAlignment.Set(c.alignment);
                                f.FontSize.Set(12);
                              }));
    EXPECT_FLOAT_EQ(Build(m, 0, 2, &line).alignmentShift, c.shift);
    EXPECT_FLOAT_EQ(Build(m, 0, 2).alignmentShift, 0) << "without a line reference";
  }
  // The frame alignment asks the metrics at the run's orientation (0 on a
  // horizontal line, 2, the turned record, on a vertical one), and turns the
  // half extent's sign.
  TXK::FontGroupInfo turned;
  sans.Get()->GetFontMetrics(turned, 2, 12, 1, 1);
  ASSERT_GT(TXK::MetricsAscent(own), 1.0f);
  ASSERT_GT(turned.MetricTwo(), 1.0f);
  const struct {
    std::int32_t type;
    bool rotation;
    float shift;
  } frameCases[] = {
      {0, true, -TXK::MetricsAscent(own)},
      {0, false, -TXK::MetricsAscent(turned)},
      {1, true, own.MetricTwo()},
      {1, false, turned.MetricTwo()},
      {2, true, -TXK::MetricsFirstExtent(own) / 2},
      {2, false, TXK::MetricsFirstExtent(turned) / 2},
      {3, true, 0},
  };
  for (const auto& c : frameCases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.rotation ? " rotated" : ""));
    TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular", [&](Settings& f) { f.FontSize.Set(12); }));
    const TXK::FrameBaselineAlignment frame(c.type, 0);
    EXPECT_FLOAT_EQ(Build(m, 0, 2, nullptr, &frame, !c.rotation).alignmentShift, c.shift);
  }
}

// ---- the client and its array -------------------------------------------------------

// A run appended from the client's own full array is copied before the
// array grows; copies share the optical kerners.
TEST_F(StyleClientTest, AppendRunFromItsOwnArray) {
  TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular"));
  TXKStyleClientControl client;
  for (int i = 0; i < 8; ++i) {
    KWGlyphraStyleRun run = Build(m, 0, 2);
    run.start = i;
    client.AppendRun(run);
  }
  ASSERT_EQ(client.runs.Capacity(), 8);
  client.AppendRun(client.Run(3));
  client.AppendRun(client.Run(9));
  ASSERT_EQ(client.RunCount(), 10);
  EXPECT_EQ(client.Run(9).start, 2);
  EXPECT_EQ(client.Run(10).start, 2);
  EXPECT_EQ(client.Run(10).font.Get(), client.Run(1).font.Get());
  EXPECT_THROW(client.Run(0), TXK::ProgrammerException);
  EXPECT_THROW(client.Run(11), TXK::ProgrammerException);
}

class FixedTriple : public TXK::OpticalKerningTriple {
public:
  explicit FixedTriple(TXK::Real value) : value_(value) {}
  void PairKerning(TXK::Real& out, std::int32_t glyph1, std::int32_t glyph2) override {
    calls.push_back("pair " + std::to_string(glyph1) + " " + std::to_string(glyph2));
    out = value_;
  }
  void CrossPairKerning(TXK::Real& out, std::int32_t glyph1, std::int32_t glyph2,
                        TXK::OpticalKerningTriple& other) override {
    calls.push_back("cross " + std::to_string(glyph1) + " " + std::to_string(glyph2));
    out = value_ + static_cast<FixedTriple&>(other).value_;
  }
  static std::vector<std::string> calls;
  static std::vector<std::pair<const TXK::VirtualFont*, TXK::Real>> made;
  static TXK::Real next;

private:
  TXK::Real value_;
};
std::vector<std::string> FixedTriple::calls;
std::vector<std::pair<const TXK::VirtualFont*, TXK::Real>> FixedTriple::made;
TXK::Real FixedTriple::next = 0;

TXK::AutoPtr<TXK::OpticalKerningTriple> MakeFixedTriple(const TXK::ConstAutoResource<TXK::VirtualFont>& font,
                                                        TXK::Real size) {
  FixedTriple::made.emplace_back(font.Get(), size);
  return TXK::AutoPtr<TXK::OpticalKerningTriple>(new FixedTriple(FixedTriple::next));
}

class StyleClientKerningTest : public StyleClientTest {
protected:
  void SetUp() override {
    StyleClientTest::SetUp();
    // The engine's optical kerner draws glyph outlines through the graphics
    // manager.
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    previous_ = TXK::SetOpticalTripleMaker(&MakeFixedTriple);
    FixedTriple::calls.clear();
    FixedTriple::made.clear();
  }
  void TearDown() override {
    TXK::SetOpticalTripleMaker(previous_);
    Zplg::Stop();
    StyleClientTest::TearDown();
  }
  std::int32_t Glyph(const char* psName, char c) {
    std::int32_t g = -1;
    EXPECT_TRUE(Font(psName).Get()->GetGlyphForCharacter(g, std::uint32_t(c), 0, 0));
    return g;
  }
  // A model of the text in the face with the kerning kind at the size.
  TXK::TextModel& KernedModel(const std::u16string& text, const std::string& psName, std::int32_t kind,
                              TXK::Real size) {
    return Model(text, Style(psName, [&](Settings& f) {
                   f.AutoKern.Set(kind);
                   f.FontSize.Set(size);
                 }));
  }
  TXK::OpticalTripleMaker previous_ = nullptr;
};

// Optical kerning asks the run's own kerner for a pair of its own font and
// the cross form for two runs; an exact 0 reports no kerning; the reversed
// flag swaps the two glyphs and runs; the kerners are made once, from the
// run font and its size, and copies share them.
TEST_F(StyleClientKerningTest, OpticalKerning) {
  TXK::TextModel& m = Model(u"AV", Style("FixtureSans-Regular", [](Settings& f) {
                              f.AutoKern.Set(2);
                              f.FontSize.Set(12);
                              f.HorizontalScale.Set(1.5f);
                            }));
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  client.AppendRun(Build(m, 0, 2));
  GlyphraStyleClientControl& shaper = client;
  void* dict = client.Run(1).FontDictionary();

  FixedTriple::next = 0;
  float x = 7, y = 7;
  EXPECT_FALSE(shaper.GetPairKerning(1, 3, 0, 4, false, &x, &y, dict, nullptr)) << "exactly 0";
  EXPECT_FLOAT_EQ(x, 7);
  ASSERT_EQ(FixedTriple::made.size(), 1u);
  EXPECT_EQ(FixedTriple::made[0].first, client.Run(1).font.Get());
  EXPECT_FLOAT_EQ(FixedTriple::made[0].second, 12);

  FixedTriple::next = -0.75f;
  EXPECT_TRUE(shaper.GetPairKerning(1, 3, 2, 4, true, &x, &y, dict, dict));
  EXPECT_FLOAT_EQ(x, 0 + -0.75f) << "run 2's kerner first";
  EXPECT_FLOAT_EQ(y, 0);
  EXPECT_EQ(FixedTriple::calls, (std::vector<std::string>{"pair 3 4", "cross 4 3"}));
  EXPECT_EQ(FixedTriple::made.size(), 2u);

  const KWGlyphraStyleRun copy = client.Run(1);
  EXPECT_EQ(copy.opticalOwn.Get(), client.Run(1).opticalOwn.Get());
  EXPECT_FALSE(shaper.GetOpticalPairKerning(1, 5, 1, 6, &x, &y, dict, dict)) << "still the first kerner's 0";
  EXPECT_EQ(FixedTriple::made.size(), 2u) << "made once per run";
}

// A dictionary other than the run font's gets the kerner of the font the
// document resolves for it, at the run's horizontal size.
TEST_F(StyleClientKerningTest, OpticalKerningOfASubstitutedFont) {
  TXK::TextModel& m = Model(u"AV", Style("FixtureSans-Regular", [](Settings& f) {
                              f.AutoKern.Set(2);
                              f.FontSize.Set(10);
                              f.HorizontalScale.Set(2);
                            }));
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  FixedTriple::next = 1;
  const TXK::ConstAutoResource<TXK::VirtualFont> bold = Font("FixtureSans-Bold");
  float x = 0, y = 0;
  void* boldDict = bold.Get()->GetFontDict().Get();
  EXPECT_TRUE(client.GetOpticalPairKerning(1, 3, 1, 4, &x, &y, boldDict, boldDict));
  ASSERT_EQ(FixedTriple::made.size(), 1u);
  EXPECT_EQ(FixedTriple::made[0].first, bold.Get());
  EXPECT_FLOAT_EQ(FixedTriple::made[0].second, 20);
  EXPECT_TRUE(client.Run(1).opticalOwn.Get() == nullptr);
  EXPECT_TRUE(client.Run(1).opticalOther.Get() != nullptr);
}

// Without a kerner maker optical kerning reports none.
TEST_F(StyleClientKerningTest, OpticalKerningWithoutAMaker) {
  TXK::SetOpticalTripleMaker(nullptr);
  TXK::TextModel& m = Model(u"AV", Style("FixtureSans-Regular", [](Settings& f) { f.AutoKern.Set(2); }));
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  float x = 0, y = 0;
  void* dict = client.Run(1).FontDictionary();
  EXPECT_FALSE(client.GetPairKerning(1, 3, 1, 4, false, &x, &y, dict, dict));
}

// Without a maker of its own the client kerns optically through the
// engine's kerner: the same values as the font's triple at the run's size,
// its cross-font value between two runs of two fonts.
TEST_F(StyleClientKerningTest, OpticalKerningThroughTheEnginesKerner) {
  TXK::SetOpticalTripleMaker(previous_);
  TXK::TextModel& regular = KernedModel(u"Ao", "FixtureSans-Regular", 2, 12);
  TXK::TextModel& bold = KernedModel(u"Ao", "FixtureSans-Bold", 2, 12);
  TXKStyleClientControl client;
  client.AppendRun(Build(regular, 0, 2));
  client.AppendRun(Build(bold, 0, 2));
  void* regularDict = client.Run(1).FontDictionary();
  void* boldDict = client.Run(2).FontDictionary();
  const std::int32_t a = Glyph("FixtureSans-Regular", 'A'), o = Glyph("FixtureSans-Regular", 'o');
  const std::int32_t v = Glyph("FixtureSans-Regular", 'V');
  TXK::ZVBFontTriple own(client.Run(1).font, 12);
  TXK::ZVBFontTriple other(client.Run(2).font, 12);
  const struct {
    const char* what;
    std::int32_t run2;
    std::int32_t glyph1, glyph2;
  } cases[] = {
      {"A o, one font", 1, a, o}, {"A V, one font", 1, a, v}, {"A o, two fonts", 2, a, o}, {"V A, two fonts", 2, v, a}};
  int kerned = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::Real expected = 0;
    if (c.run2 == 1)
      own.PairKerning(expected, c.glyph1, c.glyph2);
    else
      own.CrossPairKerning(expected, c.glyph1, c.glyph2, other);
    float x = 0, y = 1;
    const bool answered = client.GetPairKerning(1, c.glyph1, c.run2, c.glyph2, false, &x, &y, regularDict,
                                                c.run2 == 1 ? regularDict : boldDict);
    EXPECT_EQ(answered, expected != 0);
    if (answered) {
      ++kerned;
      EXPECT_FLOAT_EQ(x, expected);
      EXPECT_FLOAT_EQ(y, 0);
    }
  }
  EXPECT_GT(kerned, 0);
}

// Metrics kerning runs the font's "kern" on the pair: Fixture Sans kerns
// "A" "V" by -80 thousandths, so -0.96 at 12 points; other fonts or sizes
// give false; the instance is made once and kept in the run, and a copy
// holds its own count on it.
TEST_F(StyleClientKerningTest, MetricsKerning) {
  TXK::TextModel& m = KernedModel(u"AV", "FixtureSans-Regular", 1, 12);
  TXK::TextModel& big = KernedModel(u"AV", "FixtureSans-Regular", 1, 24);
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  client.AppendRun(Build(big, 0, 2));
  client.AppendRun(Build(m, 0, 2));
  GlyphraStyleClientControl& shaper = client;
  void* dict = client.Run(1).FontDictionary();
  const std::int32_t a = Glyph("FixtureSans-Regular", 'A'), v = Glyph("FixtureSans-Regular", 'V');
  float x = 0, y = 5;
  EXPECT_TRUE(shaper.GetPairKerning(1, a, 0, v, false, &x, &y, dict, nullptr));
  EXPECT_NEAR(x, -0.96f, 0.001f);
  EXPECT_NEAR(y, 0, 0.001f);
  EXPECT_FALSE(client.Run(1).metricsOwn.IsEmpty());
  EXPECT_TRUE(shaper.GetPairKerning(1, v, 3, a, false, &x, &y, dict, dict));
  EXPECT_NEAR(x, 0, 0.001f) << "no pair V A";
  EXPECT_FALSE(shaper.GetMetricsPairKerning(1, a, 2, v, &x, &y, dict, dict)) << "other size";
  void* bold = Font("FixtureSans-Bold").Get()->GetFontDict().Get();
  EXPECT_FALSE(shaper.GetMetricsPairKerning(1, a, 1, v, &x, &y, dict, bold)) << "two fonts";
  EXPECT_TRUE(shaper.GetMetricsPairKerning(1, a, 1, v, &x, &y, bold, bold)) << "the bold face through metricsOther";
  EXPECT_NEAR(x, -0.96f, 0.001f);
  EXPECT_FALSE(client.Run(1).metricsOther.IsEmpty());
  const KWGlyphraStyleRun copy = client.Run(1);
  EXPECT_EQ(copy.metricsOwn.Get(), client.Run(1).metricsOwn.Get());
  // Binding the world-ready font came first for the run's own font.
  EXPECT_NE(KWServicesFontInfo::GetCompanion(dict), nullptr);
}

// Manual kerning of 50 thousandths at 12 points is 0.6; kinds outside 0 to
// 3 give none.
TEST_F(StyleClientKerningTest, ManualAndUnknownKinds) {
  TXK::TextModel& m = Model(u"AV", Style("FixtureSans-Regular", [](Settings& f) { f.FontSize.Set(12); }));
  m.SetKernBefore(1, 50);
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  float x = 0, y = 9;
  EXPECT_TRUE(client.GetPairKerning(1, 1, 1, 2, false, &x, &y, nullptr, nullptr));
  EXPECT_FLOAT_EQ(x, 0.6f);
  EXPECT_FLOAT_EQ(y, 9) << "y untouched";
  client.Run(1).kernType = 4;
  EXPECT_FALSE(client.GetPairKerning(1, 1, 1, 2, false, &x, &y, nullptr, nullptr));
}

// ---- run equality ---------------------------------------------------------------------

// Runs of two sheets whose getters agree are equal; a rotation of 45 on
// either, or a differing getter, makes them differ; the same sheet is
// equal whatever its rotation; a record value differing decides first.
TEST_F(StyleClientTest, RunEqualityAcrossSheets) {
  const struct {
    const char* what;
    std::function<void(Settings&)> first, second;
    bool sameSheet;
    std::function<void(KWGlyphraStyleRun&)> change;
    bool equal;
  } cases[] = {
      {"agreeing sheets", {}, {}, false, {}, true},
      {"rotation 45 on one", {}, [](Settings& f) { f.CharacterRotation.Set(45); }, false, {}, false},
      {"rotation 45 on both",
       [](Settings& f) { f.CharacterRotation.Set(45); },
       [](Settings& f) { f.CharacterRotation.Set(45); },
       false,
       {},
       false},
      {"rotation 45, one sheet", [](Settings& f) { f.CharacterRotation.Set(45); }, {}, true, {}, true},
      {"ji-dori", {}, [](Settings& f) { f.JiDori.Set(2); }, false, {}, false},
      {"warichu lines", {}, [](Settings& f) { f.WariChuLineCount.Set(3); }, false, {}, false},
      {"font baseline", {}, [](Settings& f) { f.FontBaseline.Set(3); }, false, {}, false},
      {"ligatures do not count", {}, [](Settings& f) { f.Ligatures.Set(false); }, false, {}, true},
      {"font size within 0.005", {}, {}, false, [](KWGlyphraStyleRun& r) { r.fontSize += 0.004f; }, true},
      {"font size beyond 0.005", {}, {}, true, [](KWGlyphraStyleRun& r) { r.fontSize += 0.01f; }, false},
      {"language", {}, {}, true, [](KWGlyphraStyleRun& r) { r.language = 3; }, false},
      {"alignment shift", {}, {}, true, [](KWGlyphraStyleRun& r) { r.alignmentShift = 1; }, false},
      {"orientation", {}, {}, true, [](KWGlyphraStyleRun& r) { r.orientation = 2; }, false},
      {"reserved value", {}, {}, true, [](KWGlyphraStyleRun& r) { r.reservedValue = 1; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TXK::StyleSheet::Handle a = Style("FixtureSans-Regular", c.first);
    const TXK::StyleSheet::Handle b = c.sameSheet ? a : Style("FixtureSans-Regular", c.second);
    TXKStyleClientControl client;
    client.AppendRun(Build(Model(u"Aa", a), 0, 2));
    client.AppendRun(Build(Model(u"Aa", b), 0, 2));
    if (c.change) c.change(client.Run(2));
    EXPECT_EQ(client.StylesMatch(1, 2), c.equal);
    EXPECT_EQ(client.StylesMatch(2, 1), c.equal);
  }
}

// ---- every position as the shaper calls it ------------------------------------------------

// One row per position of the table, through the base interface. Run 1
// is Fixture Sans 12 points with manual kern 50 and the language 26, run 2
// a metrics-kerned Fixture Sans Bold.
TEST_F(StyleClientKerningTest, EveryPositionThroughTheInterface) {
  TXK::TextModel& first = Model(u"AV", Style("FixtureSans-Regular", [](Settings& f) {
                                  f.FontSize.Set(12);
                                  f.HorizontalScale.Set(1.5f);
                                  f.Tracking.Set(-40);
                                  f.Language.Set(26);
                                  f.DiacVPos.Set(2);
                                  f.DigitSet.Set(3);
                                  f.Ligatures.Set(false);
                                  f.Kashidas.Set(1);
                                  f.FontCaps.Set(2);
                                  f.DiacXOffset.Set(1.25f);
                                  f.DiacYOffset.Set(-0.5f);
                                  f.CharacterRotation.Set(30);
                                }));
  first.SetKernBefore(1, 50);
  TXK::TextModel& second = Model(u"AV", Style("FixtureSans-Bold", [](Settings& f) {
                                   f.FontSize.Set(12);
                                   f.HorizontalScale.Set(1.5f);
                                   f.AutoKern.Set(1);
                                   f.FontCaps.Set(7);
                                   f.DiacVPos.Set(9);
                                 }));
  auto* client = new TXKStyleClientControl();
  client->AppendRun(Build(first, 0, 2));
  client->AppendRun(Build(second, 0, 2));
  GlyphraStyleClientControl& s = *client;
  void* regular = client->Run(1).FontDictionary();
  void* bold = client->Run(2).FontDictionary();
  const std::int32_t a = Glyph("FixtureSans-Bold", 'A'), v = Glyph("FixtureSans-Bold", 'V');
  FixedTriple::next = 0.25f;

  float h = 0, w = 0;
  std::uint32_t tag = 0;
  std::int32_t value = 0, glyph = 0;
  const struct {
    int position;
    std::function<void()> check;
  } rows[] = {
      {1, [&] { EXPECT_FALSE(s.StylesMatchWithoutManualKern(1, 1)) << "manual kern 0.05"; }},
      {2, [&] { EXPECT_TRUE(s.StylesMatch(1, 1)); }},
      {3,
       [&] {
         EXPECT_TRUE(s.StylesMatchForKerning(1, 2)) << "run 1 is manually kerned";
         EXPECT_FALSE(s.StylesMatchForKerning(2, 1));
       }},
      {4,
       [&] {
         EXPECT_FALSE(s.KerningMatches(1, 2));
         EXPECT_TRUE(s.KerningMatches(2, 2));
       }},
      {5,
       [&] {
         EXPECT_EQ(s.GetFontDictionary(2, &h, &w), bold);
         EXPECT_FLOAT_EQ(h, 18);
         EXPECT_FLOAT_EQ(w, 12);
       }},
      {6, [&] { EXPECT_EQ(PsName(s.GetWorldReadyFont(2, &h, &w)), "FixtureSans-Bold"); }},
      {7, [&] { EXPECT_EQ(s.GetLanguageCode(1), TXK::KWLanguageFromLanguageIndex(26)); }},
      {8, [&] { EXPECT_EQ(s.GetFeatureCount(1), 1); }},
      {9,
       [&] {
         s.GetFeature(1, 0, &tag, &value);
         EXPECT_EQ(TagName(tag), "rlig");
         EXPECT_EQ(value, -1);
         s.GetFeature(1, 1, &tag, &value);
         EXPECT_EQ(tag, 0u);
         EXPECT_EQ(value, -1);
       }},
      {10, [&] { EXPECT_FLOAT_EQ(s.GetTracking(1), -0.04f); }},
      {11,
       [&] {
         EXPECT_TRUE(s.HasMetricsKernWithFont(2, bold));
         EXPECT_FALSE(s.HasMetricsKernWithFont(2, regular));
         EXPECT_FALSE(s.HasMetricsKernWithFont(1, regular)) << "manual";
         EXPECT_FALSE(s.HasMetricsKernWithFont(0, bold));
       }},
      {12,
       [&] {
         EXPECT_TRUE(s.GetPairKerning(2, a, 2, v, false, &h, &w, bold, bold));
         EXPECT_NEAR(h, -0.08f * 18, 0.001f) << "the horizontal size";
       }},
      {13,
       [&] {
         EXPECT_EQ(s.GetDiacriticPosition(1), 130);
         EXPECT_EQ(s.GetDiacriticPosition(2), 194);
       }},
      {14, [&] { EXPECT_TRUE(s.Reserved14(1)); }},
      {15, [&] { EXPECT_EQ(s.GetDigitSet(1), 3); }},
      {16,
       [&] {
         EXPECT_FALSE(s.GetLigatures(1));
         EXPECT_TRUE(s.GetLigatures(2));
       }},
      {17,
       [&] {
         EXPECT_FALSE(s.GetKashidasOff(1));
         EXPECT_TRUE(s.GetKashidasOff(2));
       }},
      {18,
       [&] {
         EXPECT_EQ(s.GetFontCaps(1), 2);
         EXPECT_EQ(s.GetFontCaps(2), 0);
       }},
      {19, [&] { EXPECT_EQ(s.Reserved19(1), 0); }},
      {20,
       [&] {
         s.GetDiacriticOffsets(1, &h, &w);
         EXPECT_FLOAT_EQ(h, 1.25f);
         EXPECT_FLOAT_EQ(w, -0.5f);
       }},
      {21,
       [&] {
         EXPECT_EQ(s.GetSpecialCharacter(1, 0x2003, &glyph, &h), kGlyphraSpecialSizedSpace);
         EXPECT_FLOAT_EQ(h, 12);
       }},
      {22, [&] { EXPECT_EQ(s.Reserved22(1), 0); }},
      {23, [&] { EXPECT_FLOAT_EQ(s.Reserved23(1), 0); }},
      {24, [&] { EXPECT_FLOAT_EQ(s.Reserved24(1), 0); }},
      {25, [&] { EXPECT_FLOAT_EQ(s.Reserved25(1), 0); }},
      {26,
       [&] {
         EXPECT_FLOAT_EQ(s.GetRotationAngle(1), 30);
         EXPECT_FLOAT_EQ(client->GetRotation(1), 30);
         EXPECT_FLOAT_EQ(s.GetRotationAngle(2), 0) << "rotation not asked for";
       }},
      {27,
       [&] {
         float out = 0;
         EXPECT_EQ(s.GetFeatureValue(kGlyphraTableCORE, kGlyphraFeatureKern, 1, &out, 4), 4);
         EXPECT_FLOAT_EQ(out, 0.05f * 12);
         EXPECT_EQ(s.GetFeatureValue(kGlyphraTableCORE, kGlyphraFeatureKern, 2, &out, 4), 4);
         EXPECT_FLOAT_EQ(out, 1e8f);
         out = 3;
         EXPECT_EQ(s.GetFeatureValue(GlyphraBigEndianTag("GSUB"), kGlyphraFeatureKern, 2, &out, 4), 0);
         EXPECT_EQ(s.GetFeatureValue(kGlyphraTableCORE, GlyphraBigEndianTag("liga"), 2, &out, 4), 0);
         EXPECT_EQ(s.GetFeatureValue(kGlyphraTableCORE, kGlyphraFeatureKern, 2, nullptr, 4), 0);
         EXPECT_FLOAT_EQ(out, 3) << "nothing written";
       }},
      {28,
       [&] {
         s.GetSizes(1, &h, &w);
         EXPECT_FLOAT_EQ(h, 18);
         EXPECT_FLOAT_EQ(w, 12);
       }},
      {29,
       [&] {
         EXPECT_TRUE(s.GetOpticalPairKerning(1, a, 1, v, &h, &w, regular, regular));
         EXPECT_FLOAT_EQ(h, 0.25f);
       }},
      {30,
       [&] {
         EXPECT_TRUE(s.GetMetricsPairKerning(2, a, 0, v, &h, &w, bold, nullptr));
         EXPECT_NEAR(h, -0.08f * 18, 0.001f);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.position);
    row.check();
  }
  // Position 0: the client goes through the base's destructor.
  delete &s;
}

// The base's defaults: 2 forwards to 1, 4 and 14 answer true, 26 0 and 27
// writes nothing.
TEST(GlyphraStyleClientBase, Defaults) {
  struct Minimal : GlyphraStyleClientControl {
    bool StylesMatchWithoutManualKern(int32_t a, int32_t b) override { return a == b; }
    bool StylesMatchForKerning(int32_t, int32_t) override { return false; }
    void* GetFontDictionary(int32_t, float*, float*) override { return nullptr; }
    void* GetWorldReadyFont(int32_t, float*, float*) override { return nullptr; }
    int32_t GetLanguageCode(int32_t) override { return 0; }
    int32_t GetFeatureCount(int32_t) override { return 0; }
    void GetFeature(int32_t, int32_t, uint32_t*, int32_t*) override {}
    float GetTracking(int32_t) override { return 0; }
    bool HasMetricsKernWithFont(int32_t, void*) override { return false; }
    bool GetPairKerning(int32_t, int32_t, int32_t, int32_t, bool, float*, float*, void*, void*) override {
      return false;
    }
    int32_t GetDiacriticPosition(int32_t) override { return 0; }
    int32_t GetDigitSet(int32_t) override { return 0; }
    bool GetLigatures(int32_t) override { return false; }
    bool GetKashidasOff(int32_t) override { return false; }
    int32_t GetFontCaps(int32_t) override { return 0; }
    int32_t Reserved19(int32_t) override { return 0; }
    void GetDiacriticOffsets(int32_t, float*, float*) override {}
    int32_t GetSpecialCharacter(int32_t, uint32_t, int32_t*, float*) override { return 0; }
    int32_t Reserved22(int32_t) override { return 0; }
    float Reserved23(int32_t) override { return 0; }
    float Reserved24(int32_t) override { return 0; }
    float Reserved25(int32_t) override { return 0; }
    void GetSizes(int32_t, float*, float*) override {}
    bool GetOpticalPairKerning(int32_t, int32_t, int32_t, int32_t, float*, float*, void*, void*) override {
      return false;
    }
    bool GetMetricsPairKerning(int32_t, int32_t, int32_t, int32_t, float*, float*, void*, void*) override {
      return false;
    }
  } m;
  GlyphraStyleClientControl& s = m;
  EXPECT_TRUE(s.StylesMatch(2, 2));
  EXPECT_FALSE(s.StylesMatch(2, 3));
  EXPECT_TRUE(s.KerningMatches(1, 2));
  EXPECT_TRUE(s.Reserved14(1));
  EXPECT_FLOAT_EQ(s.GetRotationAngle(1), 0);
  float out = 5;
  EXPECT_EQ(s.GetFeatureValue(kGlyphraTableCORE, kGlyphraFeatureKern, 1, &out, 4), 0);
  EXPECT_FLOAT_EQ(out, 5);
  EXPECT_EQ(kGlyphraTableCORE, 0x434F5245u);
}

// ---- languages and special characters ---------------------------------------------------

// Indices 0 to 48 give the table's code, any other 256.
TEST_F(StyleClientTest, LanguageCodes) {
  TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular"));
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  for (std::int32_t language : {0, 1, 26, 48, 49, -1, 1000}) {
    SCOPED_TRACE(language);
    client.Run(1).language = language;
    const std::int32_t expected = language >= 0 && language <= 48 ? TXK::KWLanguageFromLanguageIndex(language) : 256;
    EXPECT_EQ(client.GetLanguageCode(1), expected);
  }
  EXPECT_NE(client.GetLanguageCode(1), TXK::KWLanguageFromLanguageIndex(1000)) << "the table answers 269";
}

// Tabs, spaces and the soft hyphen are the shaper's; the sized spaces
// answer the space glyph and their width in points.
TEST_F(StyleClientTest, SpecialCharacters) {
  TXK::TextModel& m = Model(u"Aa", Style("FixtureSans-Regular", [](Settings& f) { f.FontSize.Set(24); }));
  TXKStyleClientControl client;
  client.AppendRun(Build(m, 0, 2));
  const TXK::VirtualFont& font = *client.Run(1).font.Get();
  std::int32_t space = -1;
  ASSERT_TRUE(font.GetGlyphForCharacter(space, 0x20, 0, 1000));
  TXK::Point<TXK::Real> advance;
  TXK::FontBox box;
  TXK::FontEngineHandle instance;
  font.GetGlyphExtent(space, advance, box, 0, 1, 1, instance);
  const float spaceEm = advance.x;
  ASSERT_GT(spaceEm, 0.1f);
  const struct {
    std::uint32_t character;
    std::int32_t result;
    float width;
  } cases[] = {
      {0x0009, 6, -1},
      {0x0020, 4, -1},
      {0x00A0, 4, -1},
      {0x00AD, 1, -1},
      {0x2002, 3, 12},
      {0x2003, 3, 24},
      {0x2007, 3, 24 * spaceEm},  // no "0": the space
      {0x2008, 3, 24 * spaceEm},
      {0x2009, 3, 3},
      {0x200A, 3, 1},
      {0x202F, 3, 8 * spaceEm},
      {0x200B, 3, 0},
      {0x200E, 3, 0},
      {0x200F, 3, 0},
      {0x202A, 3, 0},
      {0x202E, 3, 0},
      {0xFEFF, 3, 0},
      {0x0041, 0, -1},
      {0x2004, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    std::int32_t glyph = -7;
    float width = -1;
    EXPECT_EQ(client.GetSpecialCharacter(1, c.character, &glyph, &width), c.result);
    EXPECT_NEAR(width, c.width, 1e-4f);
    EXPECT_EQ(glyph, c.result == 3 ? space : -7);
  }
}

// ---- shadow styles ------------------------------------------------------------------------

// The run's shadow styles: its values with the horizontal scale times the
// given scale; a complementary index takes the font bound to the run's
// dictionary.
TEST_F(StyleClientTest, ShadowStylesOfARun) {
  TXK::TextModel& m = Model(u"AV", Style("FixtureSans-Regular", [](Settings& f) {
                              f.HorizontalScale.Set(1.5f);
                              f.VerticalScale.Set(0.5f);
                              f.BaselineShift.Set(3);
                              f.AutoKern.Set(2);
                            }));
  TXKStyleClientControl client;
  KWGlyphraStyleRun run = Build(m, 0, 2, nullptr, nullptr, true);
  run.start = 4;
  run.alignmentShift = 1.5f;
  client.AppendRun(run);
  TXK::ShadowStyles out;
  client.MakeShadowStyles(out, TXK::GlyphraRunInfo{1, 1, 0}, &doc->Resources(), 2);
  // What the run's sheet gives alike is flattened away.
  EXPECT_EQ(out.index, 4);
  EXPECT_FALSE(out.fontSet) << "the sheet's font";
  EXPECT_TRUE(out.scaleSet);
  EXPECT_FLOAT_EQ(out.scale[0], 3);
  EXPECT_FLOAT_EQ(out.scale[1], 0.5f);
  EXPECT_FALSE(out.baselineShiftSet);
  EXPECT_FLOAT_EQ(out.alignmentShift, 1.5f);
  EXPECT_EQ(out.embeddingLevel, 1);
  EXPECT_FALSE(out.kernTypeSet) << "the sheet's auto-kern kind";
  EXPECT_TRUE(out.orientationSet) << "orientation 2";
  EXPECT_EQ(out.orientation, 2);
  EXPECT_FALSE(out.exportable);
  EXPECT_TRUE(out.flagH);

  const TXK::ConstAutoResource<TXK::VirtualFont> bold = Font("FixtureSans-Bold");
  KWServicesFontInfo::StoreCompanion(run.FontDictionary(), bold.Get()->GetFontDict().Get());
  client.MakeShadowStyles(out, TXK::GlyphraRunInfo{1, 0, 2}, &doc->Resources(), 1);
  ASSERT_TRUE(out.fontSet);
  EXPECT_EQ(txktest::Ascii(out.font.Get()->GetFontName()), "FixtureSans-Bold");
  EXPECT_FALSE(out.scaleSet);
  EXPECT_EQ(out.complementaryFontIndex, 2);
}

// ---- the world-ready font ------------------------------------------------------------------

// The world-ready font of a run is found through the family list by family
// and style; for "Corvina Pro" a missing style retries "Medium"; any other
// family falls back to its first font. The answer is bound to the
// dictionary and answered again from there.
TEST_F(StyleClientTest, WorldReadyFontThroughTheFamilyList) {
  const struct {
    const char* what;
    const char* font;
    const char* removeStyle;  // taken out of the kept family list
    const char* found;
  } cases[] = {
      {"by family and style", "FixtureSans-Bold", nullptr, "FixtureSans-Bold"},
      {"Corvina Pro by Medium", "CorvinaPro-Regular", "Regular", "CorvinaPro-Medium"},
      {"Corvina Text by family alone", "CorvinaText-Regular", "Regular", "CorvinaText-Book"},
      {"Fixture Sans by family alone", "FixtureSans-Bold", "Bold", "FixtureSans-Regular"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::ReleaseFontFamilies();
    TXK::FontFamilyList& list = *TXK::GetFontFamilies();
    const TXK::ConstAutoResource<TXK::VirtualFont> font = Font(c.font);
    void* dict = font.Get()->GetFontDict().Get();
    KWServicesFontInfo::StoreCompanion(dict, nullptr);
    const std::string family = std::string(c.font).substr(0, std::string(c.font).find('-'));
    if (c.removeStyle) {
      for (std::int32_t i = 0; i < list.Length(); ++i) {
        std::string name = txktest::Ascii(list[i].familyName);
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        if (name != family) continue;
        for (std::int32_t j = list[i].fonts.Length() - 1; j >= 0; --j)
          if (txktest::Ascii(list[i].fonts[j].styleName) == c.removeStyle) list[i].fonts.RemoveRange(j, j + 1);
      }
    }
    TXK::TextModel& m = Model(u"Aa", Style(c.font));
    TXKStyleClientControl client;
    client.AppendRun(Build(m, 0, 2));
    float h = 0, v = 0;
    void* found = client.GetWorldReadyFont(1, &h, &v);
    EXPECT_EQ(PsName(found), c.found);
    EXPECT_EQ(KWServicesFontInfo::GetCompanion(dict), found);
    EXPECT_FLOAT_EQ(h, 12);
    // Bound now: a changed list does not change the answer.
    TXK::ReleaseFontFamilies();
    EXPECT_EQ(client.GetWorldReadyFont(1, &h, &v), found);
    KWServicesFontInfo::StoreCompanion(dict, nullptr);
  }
}

}  // namespace
