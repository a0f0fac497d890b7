// The paragraph engine as the text engine's world-ready composer drives it:
// lines over the Latin, Arabic, Hebrew and Devanagari fixture fonts against
// HarfBuzz's own shaping, the visual run order against ICU's, and the style
// client's kerning, tracking, special characters, tabs and context.
#include "KWServices/KWGlyphraStyleClient.h"
#include "KWServices/KWServices.h"
#include "KWServices/KWSubstitutionLog.h"

#include "KWTestFontAccess.h"
#include "WorldReadyLines.h"

#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr float kTolerance = 0.01f;
constexpr float kSize = 12;
constexpr float kUnit = kSize / 1000;  // one font unit of the fixtures (1000 per em) at 12 points

// A dictionary of the test access: the font's file.
struct TestFont {
  std::string file;
};

const std::string kTypewell = KWSERVICES_TYPEWELL_DIR;
TestFont gSans{kTypewell + "/fixtures/FixtureSans-Regular.ttf"};
TestFont gNaskh{kTypewell + "/fixtures-cases/FixtureNaskh-Regular.ttf"};
TestFont gHebrew{kTypewell + "/fixtures-cases/FixtureHebrew-Regular.ttf"};
TestFont gMissing{"/nonexistent/Missing-Regular.ttf"};

// Glyph ids of the fixtures (their glyph order).
constexpr int32_t kSansA = 2, kSansV = 3, kSansA_lower = 4, kSansO = 7;
constexpr int32_t kNaskhBeh = 4, kNaskhBehInit = 5, kNaskhBehMedi = 6, kNaskhBehFina = 7, kNaskhFatha = 14;
constexpr int32_t kHebrewAlef = 2, kHebrewShin = 4, kHebrewQamats = 6, kHebrewO = 12;

// Fonts opened by file.
struct FileAccess : KWTestFontAccess {
  int32_t KWGetNumPaths(void* dict) override { return dict ? 1 : 0; }
  int32_t KWGetNthPath(void* dict, int32_t n, KWPath* path) override {
    if (!dict || n != 0) return 3;
    const std::string& file = static_cast<TestFont*>(dict)->file;
    path->path.assign(file.begin(), file.end());
    return 0;
  }
};

constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

struct SpecialAnswer {
  int32_t kind;
  int32_t glyph;
  float width;
};

// What the test client answers for one style run.
struct RunStyle {
  TestFont* font = &gSans;
  float size = kSize;
  float verticalSize = kSize;
  int32_t language = 269;
  std::vector<std::pair<uint32_t, int32_t>> features;
  float tracking = 0;
  bool ligatures = true;
  int32_t caps = 0;
  float diacX = 0, diacY = 0;
  std::map<uint32_t, SpecialAnswer> specials;
};

struct KernCall {
  int32_t run1, glyph1, run2, glyph2;
  bool reversed;
  void* font1;
  void* font2;
  bool operator==(const KernCall&) const = default;
};

// The style client the engine calls back: answers from its runs, records
// the positions asked and every pair-kerning question.
class TestClient : public GlyphraStyleClientControl {
public:
  std::vector<RunStyle> runs{RunStyle{}};
  std::set<int> asked;
  std::vector<KernCall> kernCalls;
  std::map<std::pair<int32_t, int32_t>, float> kerning;  // glyph pair -> x

  bool StylesMatchWithoutManualKern(int32_t a, int32_t b) override { return Ask(1), a == b; }
  bool StylesMatchForKerning(int32_t a, int32_t b) override { return Ask(3), a == b; }
  void* GetFontDictionary(int32_t i, float* h, float* v) override {
    Ask(5);
    // Sizes that are not the run's: the engine takes them from position 28.
    *h = *v = 99;
    return Run(i).font;
  }
  void* GetWorldReadyFont(int32_t, float*, float*) override { return Ask(6), nullptr; }
  int32_t GetLanguageCode(int32_t i) override { return Ask(7), Run(i).language; }
  int32_t GetFeatureCount(int32_t i) override { return Ask(8), int32_t(Run(i).features.size()); }
  void GetFeature(int32_t i, int32_t k, uint32_t* tag, int32_t* value) override {
    Ask(9);
    const auto& f = Run(i).features;
    *tag = k < int32_t(f.size()) ? f[size_t(k)].first : 0;
    *value = k < int32_t(f.size()) ? f[size_t(k)].second : -1;
  }
  float GetTracking(int32_t i) override { return Ask(10), Run(i).tracking; }
  bool HasMetricsKernWithFont(int32_t, void*) override { return Ask(11), false; }
  bool GetPairKerning(int32_t run1, int32_t glyph1, int32_t run2, int32_t glyph2, bool reversed, float* x, float*,
                      void* font1, void* font2) override {
    Ask(12);
    kernCalls.push_back(KernCall{run1, glyph1, run2, glyph2, reversed, font1, font2});
    auto it = kerning.find({glyph1, glyph2});
    if (it == kerning.end()) return false;
    *x = it->second;
    return true;
  }
  int32_t GetDiacriticPosition(int32_t) override { return Ask(13), 194; }
  int32_t GetDigitSet(int32_t) override { return Ask(15), 0; }
  bool GetLigatures(int32_t i) override { return Ask(16), Run(i).ligatures; }
  bool GetKashidasOff(int32_t) override { return Ask(17), true; }
  int32_t GetFontCaps(int32_t i) override { return Ask(18), Run(i).caps; }
  int32_t Reserved19(int32_t) override { return Ask(19), 0; }
  void GetDiacriticOffsets(int32_t i, float* x, float* y) override {
    Ask(20);
    *x = Run(i).diacX;
    *y = Run(i).diacY;
  }
  int32_t GetSpecialCharacter(int32_t i, uint32_t c, int32_t* glyph, float* width) override {
    Ask(21);
    auto it = Run(i).specials.find(c);
    if (it == Run(i).specials.end()) return 0;
    *glyph = it->second.glyph;
    *width = it->second.width;
    return it->second.kind;
  }
  int32_t Reserved22(int32_t) override { return Ask(22), 0; }
  float Reserved23(int32_t) override { return Ask(23), 0.0f; }
  float Reserved24(int32_t) override { return Ask(24), 0.0f; }
  float Reserved25(int32_t) override { return Ask(25), 0.0f; }
  float GetRotationAngle(int32_t) override { return Ask(26), 0.0f; }
  void GetSizes(int32_t i, float* h, float* v) override {
    Ask(28);
    *h = Run(i).size;
    *v = Run(i).verticalSize;
  }
  bool GetOpticalPairKerning(int32_t, int32_t, int32_t, int32_t, float*, float*, void*, void*) override {
    return Ask(29), false;
  }
  bool GetMetricsPairKerning(int32_t, int32_t, int32_t, int32_t, float*, float*, void*, void*) override {
    return Ask(30), false;
  }

private:
  void Ask(int position) { asked.insert(position); }
  RunStyle& Run(int32_t i) { return runs.at(size_t(i - 1)); }
};

// One style run (from 1) over length units from offset.
struct StyleRunSpan {
  int32_t run, offset, length;
};

class ParagraphEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    KWServicesPreInitialize(nullptr);
    KWServicesSetFontAccess(new FileAccess);
    ASSERT_EQ(KWServicesInitialize(KWPath{}, nullptr, 0, 0), 0);
  }
  void TearDown() override {
    KWServicesTerminate();
    KWServicesPostTerminate();
  }

  // Sets the line up as the composer does and composes it: levels per unit
  // (none: the paragraph's level), one style run over all unless given.
  int32_t Compose(const std::u16string& text, std::vector<uint8_t> levels = {}, bool rightToLeft = false,
                  std::vector<StyleRunSpan> runs = {}) {
    engine.Reset(0);
    engine.SetParagraph(0x8000, nullptr, 0);
    engine.SetText(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()));
    engine.SetLeadingContext(leading.data(), int32_t(leading.size()));
    engine.SetTrailingContext(trailing.data(), int32_t(trailing.size()));
    if (levels.empty()) levels.assign(text.size(), rightToLeft ? 1 : 0);
    std::copy(levels.begin(), levels.end(), engine.LevelsBuffer());
    engine.SetDirection(rightToLeft, 0);
    engine.SetStyleClient(&client);
    if (runs.empty()) runs.push_back({1, 0, int32_t(text.size())});
    for (const StyleRunSpan& r : runs) engine.AddStyleRun(r.run, r.offset, r.length);
    engine.SetVertical(vertical);
    for (int32_t r : sideways) engine.SetSidewaysRun(r);
    for (const KWGlyphraTabStop& t : tabs) engine.AddTabStop(t.alignment, t.position, t.decimal, nullptr);
    if (defaultTab != 0) engine.SetDefaultTabs(defaultTab, defaultOrigin);
    return engine.Compose(3);
  }

  float Origin(int32_t glyph) const { return engine.GetGlyphRecords()[glyph].x; }
  float Advance(int32_t glyph) const {
    return (glyph + 1 < engine.GetGlyphCount() ? Origin(glyph + 1) : engine.GetComposedWidth()) - Origin(glyph);
  }
  std::vector<int32_t> Glyphs() const {
    std::vector<int32_t> ids;
    ids.reserve(size_t(engine.GetGlyphCount()));
    for (int32_t i = 0; i < engine.GetGlyphCount(); ++i) ids.push_back(engine.GetGlyphRecords()[i].glyphID);
    return ids;
  }
  std::vector<KWGlyphraRun> Runs() {
    std::vector<KWGlyphraRun> runs;
    KWGlyphraRun run;
    while (engine.NextRun(&run, false)) runs.push_back(run);
    return runs;
  }

  KWParagraphEngine engine;
  TestClient client;
  std::vector<uint32_t> leading, trailing;
  std::vector<KWGlyphraTabStop> tabs;
  float defaultTab = 0, defaultOrigin = 0;
  bool vertical = false;
  std::vector<int32_t> sideways;  // style runs set sideways in a vertical line
};

// ---- the lines HarfBuzz shapes --------------------------------------------------------

using kwtest::HbGlyph;
using ShapedLine = kwtest::WorldReadyLine;

// Single-style, unjustified lines give HarfBuzz's glyphs, advances, offsets
// and clusters, with the client's language, features, ligatures and caps.
TEST_F(ParagraphEngineTest, LinesMatchHarfBuzzShaping) {
  const std::vector<ShapedLine> lines = kwtest::ReadWorldReadyLines(KWSERVICES_TEST_DATA);
  ASSERT_GE(lines.size(), 4u);
  std::deque<TestFont> fonts;
  for (const ShapedLine& line : lines) {
    SCOPED_TRACE(line.name);
    fonts.push_back(TestFont{kTypewell + "/" + line.font});
    RunStyle& style = client.runs[0];
    style = RunStyle{};
    style.font = &fonts.back();
    style.language = line.language;
    style.ligatures = line.ligatures;
    style.caps = line.caps;
    if (!line.features.empty()) {
      const size_t eq = line.features.find('=');
      char tag[5] = {};
      std::memcpy(tag, line.features.data(), 4);
      style.features.push_back({Tag(tag), eq == std::string::npos ? -1 : std::stoi(line.features.substr(eq + 1))});
    }
    const bool rtl = line.direction == "rtl";
    ASSERT_EQ(Compose(line.text, {}, rtl), 0);

    ASSERT_EQ(engine.GetGlyphCount(), int32_t(line.glyphs.size()));
    SubstitutionLog& log = engine.GetSubstitutionLog();
    ASSERT_EQ(log.GetOutputCount(), engine.GetGlyphCount());
    ASSERT_EQ(log.GetInputCount(), int32_t(line.text.size()));
    float width = 0;
    for (int32_t i = 0; i < engine.GetGlyphCount(); ++i) {
      const HbGlyph& hb = line.glyphs[size_t(i)];
      SCOPED_TRACE(i);
      EXPECT_EQ(engine.GetGlyphRecords()[i].glyphID, hb.g);
      EXPECT_NEAR(Advance(i), hb.ax * kUnit, kTolerance);
      EXPECT_NEAR(engine.GetDiacriticXOffsets()[i], hb.dx * kUnit, kTolerance);
      EXPECT_NEAR(engine.GetDiacriticYOffsets()[i], -hb.dy * kUnit, kTolerance);  // y down
      EXPECT_EQ(engine.GetLeftOffsets()[i], 0);
      EXPECT_EQ(engine.GetGlyphRecords()[i].y, 0);
      EXPECT_EQ(engine.GetVerticalOffset(i), 0);
      EXPECT_EQ(log.GetSubs()[i], hb.cl);
      width += hb.ax * kUnit;
    }
    EXPECT_NEAR(engine.GetComposedWidth(), width, kTolerance);
    // Every character belongs to the cluster of the nearest glyph-named character before it.
    for (int32_t c = 0; c < int32_t(line.text.size()); ++c) {
      int32_t base = 0;
      for (const HbGlyph& hb : line.glyphs)
        if (hb.cl <= c) base = std::max(base, hb.cl);
      EXPECT_EQ(log.GetClusters()[c], base) << "character " << c;
    }
    const std::vector<KWGlyphraRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].firstGlyph, 0);
    EXPECT_EQ(runs[0].glyphCount, engine.GetGlyphCount());
    EXPECT_EQ(runs[0].styleIndex, 1);
    EXPECT_EQ(runs[0].embeddingLevel, rtl ? 1 : 0);
    EXPECT_EQ(runs[0].complementaryFontIndex, 0);
  }
}

// A mixed-direction line gives its runs in the visual order ICU gives for
// its levels, each run's glyphs in the run's own direction.
TEST_F(ParagraphEngineTest, MixedLineRunsFollowIcuVisualOrder) {
  client.runs[0].font = &gHebrew;
  const std::u16string text = u"ao \u05d0\u05d1 oA \u05e9\u05d0 Vo";
  const struct {
    bool rtl;
    std::vector<uint8_t> levels;
  } cases[] = {
      {false, {0, 0, 0, 1, 1, 1, 2, 2, 1, 1, 1, 0, 0, 0}},
      {true, {2, 2, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 2, 2}},
  };
  for (const auto& [rtl, levels] : cases) {
    SCOPED_TRACE(rtl);
    ASSERT_EQ(text.size(), levels.size());
    ASSERT_EQ(Compose(text, levels, rtl), 0);

    // Overridden levels: ICU resolves nothing and keeps them.
    std::vector<UBiDiLevel> forced;
    forced.reserve(levels.size());
    for (uint8_t l : levels) forced.push_back(UBiDiLevel(l | UBIDI_LEVEL_OVERRIDE));
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), rtl ? 1 : 0, forced.data(),
                  &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const int32_t count = ubidi_countRuns(bidi, &status);

    const std::vector<KWGlyphraRun> runs = Runs();
    ASSERT_EQ(int32_t(runs.size()), count);
    const uint16_t* subs = engine.GetSubstitutionLog().GetSubs();
    int32_t next = 0;
    for (int32_t r = 0; r < count; ++r) {
      int32_t start = 0, length = 0;
      const UBiDiDirection direction = ubidi_getVisualRun(bidi, r, &start, &length);
      const KWGlyphraRun& run = runs[size_t(r)];
      SCOPED_TRACE(r);
      EXPECT_EQ(run.firstGlyph, next);
      EXPECT_EQ(run.embeddingLevel & 1, direction == UBIDI_RTL ? 1 : 0);
      EXPECT_EQ((run.flags & kKWRunRightToLeft) != 0, direction == UBIDI_RTL);
      for (int32_t g = run.firstGlyph; g < run.firstGlyph + run.glyphCount; ++g) {
        EXPECT_GE(subs[g], start);
        EXPECT_LT(subs[g], start + length);
        if (g > run.firstGlyph) {
          if (direction == UBIDI_RTL)
            EXPECT_LT(subs[g], subs[g - 1]);
          else
            EXPECT_GT(subs[g], subs[g - 1]);
        }
      }
      next += run.glyphCount;
    }
    EXPECT_EQ(next, engine.GetGlyphCount());
    ubidi_close(bidi);
  }
}

// The context beside the line takes part in shaping: a beh joins to the
// letters before and after it outside the text.
TEST_F(ParagraphEngineTest, ContextJoinsTheLinesEdges) {
  client.runs[0].font = &gNaskh;
  const uint32_t beh = 0x0628;
  struct Case {
    std::vector<uint32_t> leading, trailing;
    int32_t glyph;
  } cases[] = {
      {{}, {}, kNaskhBeh},
      {{beh}, {}, kNaskhBehFina},
      {{}, {beh}, kNaskhBehInit},
      {{0x20, beh}, {beh}, kNaskhBehMedi},
  };
  for (const Case& c : cases) {
    leading = c.leading;
    trailing = c.trailing;
    ASSERT_EQ(Compose(u"\u0628", {}, true), 0);
    EXPECT_EQ(Glyphs(), std::vector<int32_t>{c.glyph});
    EXPECT_EQ(engine.GetSubstitutionLog().GetSubs()[0], 0);  // clusters count from the text, not the context
  }
}

// More than 16 context units on a side: the 16 nearest the line are kept.
TEST_F(ParagraphEngineTest, LongContextKeepsTheUnitsNearestTheLine) {
  std::vector<uint32_t> units;
  for (uint32_t u = 1; u <= 20; ++u) units.push_back(u);
  engine.SetLeadingContext(units.data(), 20);
  engine.SetTrailingContext(units.data(), 20);
  EXPECT_EQ(engine.GetLeadingContext(), std::vector<uint32_t>(units.begin() + 4, units.end()));
  EXPECT_EQ(engine.GetTrailingContext(), std::vector<uint32_t>(units.begin(), units.begin() + 16));
  engine.SetLeadingContext(units.data(), 3);
  EXPECT_EQ(engine.GetLeadingContext(), std::vector<uint32_t>(units.begin(), units.begin() + 3));
}

// Pair kerning is asked of the client between neighbouring clusters of one
// level, with the glyphs that face each other (never a mark), reversed in
// right-to-left text, across style runs with each run's font, and never
// next to a tab, across a change of level or across a mark on the first
// glyph that the font's own kerning does not pass over (the fixture's kern
// lookup stops at marks).
TEST_F(ParagraphEngineTest, PairKerningAskedBetweenFacingGlyphs) {
  client.runs.push_back(RunStyle{});
  client.runs[1].font = &gHebrew;
  struct Case {
    const char* name;
    TestFont* font;
    std::u16string text;
    std::vector<uint8_t> levels;
    std::vector<StyleRunSpan> runs;
    std::vector<KernCall> calls;
  } cases[] = {
      {"latin",
       &gSans,
       u"AVa",
       {},
       {},
       {{1, kSansA, 1, kSansV, false, &gSans, &gSans}, {1, kSansV, 1, kSansA_lower, false, &gSans, &gSans}}},
      {"hebrew", &gHebrew, u"\u05e9\u05d0", {1, 1}, {}, {{1, kHebrewShin, 1, kHebrewAlef, true, &gHebrew, &gHebrew}}},
      {"mark", &gNaskh, u"\u0628\u064e\u0628", {1, 1, 1}, {}, {}},
      {"mark on the second glyph",
       &gNaskh,
       u"\u0628\u0628\u064e",
       {1, 1, 1},
       {},
       {{1, kNaskhBehInit, 1, kNaskhBehFina, true, &gNaskh, &gNaskh}}},
      {"two runs", &gSans, u"Ao", {}, {{1, 0, 1}, {2, 1, 1}}, {{1, kSansA, 2, kHebrewO, false, &gSans, &gHebrew}}},
      {"tab", &gSans, u"A\tV", {}, {}, {}},
      {"levels", &gHebrew, u"o\u05d0", {0, 1}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.runs[0].font = c.font;
    client.kernCalls.clear();
    ASSERT_EQ(Compose(c.text, c.levels, false, c.runs), 0);
    EXPECT_EQ(client.kernCalls, c.calls);
  }
}

// The client's kerning goes between the two clusters: after the left one.
TEST_F(ParagraphEngineTest, PairKerningMovesTheRightCluster) {
  client.kerning[{kSansA, kSansV}] = -0.96f;
  ASSERT_EQ(Compose(u"AV"), 0);
  EXPECT_NEAR(Origin(1), 511 * kUnit - 0.96f, kTolerance);
  EXPECT_NEAR(engine.GetComposedWidth(), 2 * 511 * kUnit - 0.96f, kTolerance);

  // Right to left: shin is logically first and stands on the right.
  client.runs[0].font = &gHebrew;
  client.kerning[{kHebrewShin, kHebrewAlef}] = -0.5f;
  ASSERT_EQ(Compose(u"\u05e9\u05d0", {}, true), 0);
  ASSERT_EQ(Glyphs(), (std::vector<int32_t>{kHebrewAlef, kHebrewShin}));
  EXPECT_NEAR(Origin(1), 544 * kUnit - 0.5f, kTolerance);
}

// Tracking follows each cluster, so a mark keeps its base's origin.
TEST_F(ParagraphEngineTest, TrackingFollowsEveryCluster) {
  client.runs[0].font = &gNaskh;
  ASSERT_EQ(Compose(u"\u0628\u064e\u0628", {}, true), 0);
  const float plain = engine.GetComposedWidth();
  client.runs[0].tracking = 0.1f;
  ASSERT_EQ(Compose(u"\u0628\u064e\u0628", {}, true), 0);
  ASSERT_EQ(Glyphs(), (std::vector<int32_t>{kNaskhBehFina, kNaskhFatha, kNaskhBehInit}));
  EXPECT_NEAR(engine.GetComposedWidth(), plain + 2 * 0.1f * kSize, kTolerance);
  EXPECT_NEAR(Origin(1), Origin(2), kTolerance);
  EXPECT_NEAR(Origin(1), 588 * kUnit + 1.2f, kTolerance);
}

// A sized space the client answers (3) takes its glyph and width; other
// answers leave the shaper's glyph.
TEST_F(ParagraphEngineTest, SpecialCharactersTakeTheClientsGlyphAndWidth) {
  client.runs[0].specials[0x2003] = {3, 1, 5.0f};
  client.runs[0].specials[0x0020] = {4, 0, 0};
  ASSERT_EQ(Compose(u"a\u2003o a"), 0);
  ASSERT_EQ(engine.GetGlyphCount(), 5);
  EXPECT_EQ(engine.GetGlyphRecords()[1].glyphID, 1);
  EXPECT_NEAR(Advance(1), 5.0f, kTolerance);
  EXPECT_EQ(engine.GetGlyphRecords()[3].glyphID, 1);  // the space as the font shapes it
  EXPECT_NEAR(Advance(3), 555 * kUnit, kTolerance);
}

// The style's diacritic offsets move marks only; the vertical size scales
// the vertical placement.
TEST_F(ParagraphEngineTest, DiacriticOffsetsMoveMarks) {
  RunStyle& style = client.runs[0];
  style.font = &gHebrew;
  style.verticalSize = 24;
  style.diacX = 0.5f;
  style.diacY = -0.25f;
  ASSERT_EQ(Compose(u"\u05d0\u05b8", {}, true), 0);
  ASSERT_EQ(Glyphs(), (std::vector<int32_t>{kHebrewQamats, kHebrewAlef}));
  EXPECT_NEAR(engine.GetDiacriticXOffsets()[0], 60 * kUnit + 0.5f, kTolerance);
  EXPECT_NEAR(engine.GetDiacriticYOffsets()[0], -10 * 0.024f - 0.25f, kTolerance);
  EXPECT_EQ(engine.GetDiacriticXOffsets()[1], 0);
  EXPECT_EQ(engine.GetDiacriticYOffsets()[1], 0);
}

// A vertical line: an upright run is shaped top to bottom (the vertical
// form of U+3042, glyph 3, and advances of an em, as hb-shape
// --direction=ttb gives them; its offsets -500, -620 given down the line and
// to its left), a sideways run as on a horizontal line; only the sideways
// pair is kerned through the client.
TEST_F(ParagraphEngineTest, VerticalLinesStandRunsUprightUnlessSetSideways) {
  TestFont mincho{kTypewell + "/fixtures/FixtureMincho-Regular.ttf"};
  client.runs[0].font = &mincho;
  client.runs.push_back(RunStyle{});
  client.kerning[{kSansA, kSansV}] = -0.96f;
  vertical = true;
  sideways = {2};
  ASSERT_EQ(Compose(u"\u3042\u65e5\u3042AV", {}, false, {{1, 0, 3}, {2, 3, 2}}), 0);
  ASSERT_EQ(Glyphs(), (std::vector<int32_t>{3, 4, 3, kSansA, kSansV}));
  const float em = 1000 * kUnit;
  const float origins[] = {0, em, 2 * em, 3 * em, 3 * em + 511 * kUnit - 0.96f};
  for (int32_t g = 0; g < 5; ++g) {
    SCOPED_TRACE(g);
    EXPECT_NEAR(Origin(g), origins[g], kTolerance);
    EXPECT_NEAR(engine.GetDiacriticXOffsets()[g], g < 3 ? 620 * kUnit : 0, kTolerance);
    EXPECT_NEAR(engine.GetDiacriticYOffsets()[g], g < 3 ? 500 * kUnit : 0, kTolerance);
  }
  EXPECT_NEAR(engine.GetComposedWidth(), 3 * em + 2 * 511 * kUnit - 0.96f, kTolerance);
  EXPECT_EQ(client.kernCalls, (std::vector<KernCall>{{2, kSansA, 2, kSansV, false, &gSans, &gSans}}));
  const std::vector<KWGlyphraRun> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].glyphCount, 3);
  EXPECT_EQ(runs[1].styleIndex, 2);

  // The same line laid horizontally keeps the nominal forms.
  vertical = false;
  sideways.clear();
  ASSERT_EQ(Compose(u"\u3042\u65e5\u3042AV", {}, false, {{1, 0, 3}, {2, 3, 2}}), 0);
  EXPECT_EQ(Glyphs(), (std::vector<int32_t>{2, 4, 2, kSansA, kSansV}));
}

// Tabs move the pen to the next stop beyond it: the given stops, then the
// default ones from their origin; without any stop a tab keeps its width.
TEST_F(ParagraphEngineTest, TabsMoveThePenToTheNextStop) {
  const float a = 511 * kUnit, notdef = 577 * kUnit;
  struct Case {
    const char* name;
    std::vector<float> stops;
    float defaultWidth, origin;
    float o, last;  // origins of "o" and the last "a"
  } cases[] = {
      {"stops", {30, 60}, 0, 0, 30, 60},
      {"stop behind the pen", {3}, 20, 0, 20, 40},
      {"defaults from the indent", {}, 20, -5, 15, 35},
      {"stop then defaults", {10}, 25, 0, 10, 25},
      {"none", {}, 0, 0, a + notdef, a + notdef + a + notdef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tabs.clear();
    for (float p : c.stops) tabs.push_back(KWGlyphraTabStop{0, p, 0, {}});
    defaultTab = c.defaultWidth;
    defaultOrigin = c.origin;
    ASSERT_EQ(Compose(u"a\to\ta"), 0);
    ASSERT_EQ(engine.GetGlyphCount(), 5);
    EXPECT_NEAR(Origin(2), c.o, kTolerance);
    EXPECT_NEAR(Origin(4), c.last, kTolerance);
    EXPECT_NEAR(engine.GetComposedWidth(), c.last + a, kTolerance);
  }
  ASSERT_EQ(engine.GetTabStops().size(), 0u);

  // A right-to-left paragraph measures from its right edge.
  client.runs[0].font = &gHebrew;
  tabs = {KWGlyphraTabStop{0, 30, 0, {}}};
  defaultTab = 0;
  ASSERT_EQ(Compose(u"\u05d0\t\u05d1", {}, true), 0);
  ASSERT_EQ(engine.GetGlyphCount(), 3);
  EXPECT_NEAR(engine.GetComposedWidth() - Origin(1), 30, kTolerance);
  EXPECT_NEAR(engine.GetComposedWidth() - Origin(2), 544 * kUnit, kTolerance);
  ASSERT_EQ(engine.GetTabStops().size(), 1u);
}

// The trailing value is the width of the white space at the logical end.
TEST_F(ParagraphEngineTest, TrailingWhiteSpaceWidth) {
  client.runs[0].specials[0x2003] = {3, 1, 12.0f};
  struct Case {
    std::u16string text;
    TestFont* font;
    bool rtl;
    float trailing;
  } cases[] = {
      {u"ao", &gSans, false, 0},
      {u"ao  ", &gSans, false, 2 * 555 * kUnit},
      {u"a\u2003", &gSans, false, 12},
      {u"  ", &gSans, false, 2 * 555 * kUnit},
      {u"\u05d0\u05d1 ", &gHebrew, true, 250 * kUnit},
  };
  for (const Case& c : cases) {
    client.runs[0].font = c.font;
    ASSERT_EQ(Compose(c.text, {}, c.rtl), 0);
    EXPECT_NEAR(engine.GetTrailingWidth(), c.trailing, kTolerance);
  }
  EXPECT_NEAR(engine.GetComposedWidth(), (544 + 533 + 250) * kUnit, kTolerance);
}

// The attribute word, the spacing values and the width are kept and read
// back; a justified line is composed exactly as an unjustified one.
TEST_F(ParagraphEngineTest, JustificationValuesAreRecordedNotApplied) {
  ASSERT_EQ(Compose(u"ao oa"), 0);
  const std::vector<int32_t> glyphs = Glyphs();
  std::vector<float> origins;
  origins.reserve(size_t(engine.GetGlyphCount()));
  for (int32_t i = 0; i < engine.GetGlyphCount(); ++i) origins.push_back(Origin(i));
  const float width = engine.GetComposedWidth();

  const float spacing[KWParagraphEngine::kSpacingValues] = {800, 1000, 1330, 0, 0, 50, 0.9f, 1, 1.1f, -0.2333f, 0.08f};
  const std::u16string text = u"ao oa";
  engine.Reset(0);
  engine.SetParagraph(0x8000 | 0x6000 | 0x1800 | 2, spacing, 200);
  engine.SetText(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()));
  engine.SetDirection(false, 0);
  engine.SetStyleClient(&client);
  engine.AddStyleRun(1, 0, int32_t(text.size()));
  ASSERT_EQ(engine.Compose(3), 0);

  EXPECT_EQ(engine.GetParagraphAttributes(), 0x8000 | 0x6000 | 0x1800 | 2);
  EXPECT_EQ(std::vector<float>(engine.GetSpacingValues(), engine.GetSpacingValues() + 11),
            std::vector<float>(spacing, spacing + 11));
  EXPECT_EQ(engine.GetParagraphWidth(), 200);
  EXPECT_EQ(engine.GetComposeMode(), 3);
  EXPECT_EQ(Glyphs(), glyphs);
  for (int32_t i = 0; i < engine.GetGlyphCount(); ++i) EXPECT_EQ(Origin(i), origins[size_t(i)]);
  EXPECT_EQ(engine.GetComposedWidth(), width);
  EXPECT_LT(width, 200);
}

// The client is asked for everything the engine shapes with.
TEST_F(ParagraphEngineTest, AsksTheClientsPositions) {
  client.runs[0].features.push_back({Tag("salt"), 1});
  ASSERT_EQ(Compose(u"AV"), 0);
  for (int position : {5, 7, 8, 9, 10, 12, 13, 16, 17, 18, 20, 21, 26, 28})
    EXPECT_EQ(client.asked.count(position), 1u) << position;
}

// A font the access cannot open gives an empty glyph per character, so the
// mapping stays whole; without a client nothing is composed.
TEST_F(ParagraphEngineTest, UnopenableFontAndMissingClient) {
  client.runs[0].font = &gMissing;
  ASSERT_EQ(Compose(u"ab"), 0);
  EXPECT_EQ(Glyphs(), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(engine.GetComposedWidth(), 0);
  EXPECT_EQ(engine.GetSubstitutionLog().GetSubs()[1], 1);

  engine.Reset(0);
  const uint16_t text[] = {'a'};
  engine.SetText(text, 1);
  EXPECT_EQ(engine.Compose(3), KWServices::kErrBadParameter);
  EXPECT_EQ(engine.GetGlyphCount(), 0);
  KWGlyphraRun run;
  EXPECT_FALSE(engine.NextRun(&run, false));
}

// Through the font context's pool, as the composer borrows it: a reset
// engine forgets the previous line.
TEST_F(ParagraphEngineTest, PoolEngineComposesAndResets) {
  IKWFontContext* context = IKWFontContext::Create(0, 0, 0, 0, 0);
  ASSERT_EQ(KWServicesSetFontContext(context), 0);
  KWParagraphEngine* lent = KWServicesFontContext()->BorrowEngine();
  ASSERT_NE(lent, nullptr);
  lent->Reset(0);
  const uint16_t text[] = {'A', 'V'};
  lent->SetText(text, 2);
  lent->SetStyleClient(&client);
  lent->AddStyleRun(1, 0, 2);
  lent->AddTabStop(0, 10, 0, nullptr);
  ASSERT_EQ(lent->Compose(3), 0);
  EXPECT_EQ(lent->GetGlyphCount(), 2);
  KWServicesFontContext()->ReturnEngine(lent);

  KWParagraphEngine* again = KWServicesFontContext()->BorrowEngine();
  EXPECT_EQ(again, lent);
  again->Reset(0);
  EXPECT_EQ(again->GetGlyphCount(), 0);
  EXPECT_TRUE(again->GetTabStops().empty());
  EXPECT_EQ(again->Compose(3), KWServices::kErrBadParameter);  // the client went with the reset
  KWServicesFontContext()->ReturnEngine(again);
  IKWFontContext::Dispose(context);
}

}  // namespace
