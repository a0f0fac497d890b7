// Shaping, positioning and alternates of the font over the font-engine
// stand-in: the per-glyph positioning flags, the per-character lookup of
// shaping, the alternates of fixture texts against fontTools' reading of
// the same file (tests/data/make_alternates.py), the feature-alternate
// answer and the kerning of one pair against hb-shape.
#include "FontEngineFixture.h"
#include "HbShape.h"
#include "TestFontRetriever.h"

#include "TXKRunData.h"
#include "TXKTypewellFont.h"
#include "TXKTypewellShaping.h"

#include "Kux/KuxTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- per-glyph positioning flags ------------------------------------------------------

std::vector<std::pair<int, int>> FlagsOf(TXK::GPOSFeaturesRun& runs) {
  std::vector<std::pair<int, int>> out;
  for (std::int32_t p = 0; p < runs.TotalLength(); ++p) {
    const TXK::GPOSFeaturesOnGlyph* v = runs.DataAt(runs.RunIndexAt(p, -1));
    out.emplace_back(v->first, v->second);
  }
  return out;
}

TEST(GPOSFeaturesOnGlyph, EqualFlagsMerge) {
  const TXK::GPOSFeaturesOnGlyph a(1, 0), b(1, 0), c(1, 1), d(0, 0);
  EXPECT_TRUE(a.CanMergeWith(b));
  EXPECT_FALSE(a.CanMergeWith(c));
  EXPECT_FALSE(a.CanMergeWith(d));
  EXPECT_FALSE(a.CanMergeWith(TXK::ManualKernRunData()));
  EXPECT_EQ(TXK::GPOSFeaturesOnGlyph().first, 0);
  EXPECT_EQ(TXK::GPOSFeaturesOnGlyph().second, 0);
}

// The second-flag setter changes each piece's own copy, so neighbouring
// pieces keep their first flag; equal neighbours join.
TEST(GPOSFeaturesOnGlyph, SettersChangeEachPieceOfARange) {
  TXK::AutoPtr<TXK::GPOSFeaturesRun> runs = TXK::NewGPOSFeaturesRun(10);
  ASSERT_EQ(runs->RunCount(), 1);
  TXK::SetGPOSFlags(*runs, 2, 5, 1, 0);
  TXK::SetSecondGPOSFlag(*runs, 0, 8, 1);
  using F = std::vector<std::pair<int, int>>;
  EXPECT_EQ(FlagsOf(*runs), (F{{0, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0}}));
  EXPECT_EQ(runs->RunCount(), 4);
  TXK::SetGPOSFlags(*runs, 0, 10, 0, 0);
  EXPECT_EQ(runs->RunCount(), 1);
  TXK::SetSecondGPOSFlag(*runs, 7, 30, 1);  // clipped at the end
  TXK::SetSecondGPOSFlag(*runs, 4, 4, 1);   // empty
  EXPECT_EQ(FlagsOf(*runs), (F{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1}}));
}

// ---- against the fixture fonts ------------------------------------------------------------

class ShapingFontTest : public txktest::FontObjectTest {
protected:
  std::string FontDirs() const override { return std::string(TXKLIB_FONTS) + ":" + TXKLIB_FEATURE_FONTS; }
  static TXK::TypewellFont Font(const char* name) {
    const TXK::FontEngineHandle dict = txktest::FindDict(name);
    if (dict.IsEmpty()) throw std::string("no fixture font ") + name;
    return TXK::TypewellFont(dict, TXK::Array<TXK::Real>());
  }
};

// The glyph the lookup gives one character (0 when the font has none).
std::int32_t GlyphOf(const TXK::TypewellFont& font, std::uint32_t c) {
  std::int32_t g = -1;
  return font.GetGlyphForCharacter(g, c, 0, 0) ? g : 0;
}

TEST_F(ShapingFontTest, CharacterToGlyphInRun) {
  const TXK::TypewellFont sans = Font("FixtureSans-Regular");
  const TXK::TypewellFont astral = Font("FixtureAstral-Regular");
  const TXK::TypewellFont bare = Font("FixtureNoSpace-Regular");  // no space, no smcp
  const std::int32_t space = GlyphOf(sans, 0x20), a = GlyphOf(sans, 'a');
  ASSERT_GT(space, 0);
  ASSERT_GT(a, 0);
  const struct {
    const char* what;
    const TXK::TypewellFont* font;
    std::u16string text;
    std::int32_t caps, language, glyph, units;
  } cases[] = {
      {"a soft hyphen has no glyph", &sans, u"\u00ADa", 0, 0, -1, 1},
      {"a surrogate pair is one code point", &astral, u"\U0001F600A", 0, 0, GlyphOf(astral, 0x1F600), 2},
      {"a base and a mark the font has composed are one glyph", &sans, u"e\u0301", 0, 0, GlyphOf(sans, 0xE9), 2},
      {"a pair without its composed glyph keeps the mark apart", &sans, u"a\u0301", 0, 0, a, 1},
      {"a return and a line feed go together", &sans, u"\r\n", 0, 0, -2, 2},
      {"a tab is looked up as a space", &sans, u"\t", 0, 0, space, 1},
      {"an em space too", &sans, u"\u2003", 0, 0, space, 1},
      {"a return too", &sans, u"\r", 0, 0, space, 1},
      {"a tab without a space glyph is glyph 1", &bare, u"\t", 0, 0, 1, 1},
      {"all caps", &sans, u"a", 2, 0, GlyphOf(sans, 'A'), 1},
      {"all caps in a font with capitals", &bare, u"a", 2, 0, GlyphOf(bare, 'A'), 1},
      {"small caps where the font has smcp", &sans, u"a", 1, 0, a, 1},
      {"small caps without smcp", &bare, u"a", 1, 0, GlyphOf(bare, 'A'), 1},
      {"Turkish capital dotted i", &bare, u"i", 2, 26, GlyphOf(bare, 0x130), 1},
      {"other languages' capital i", &bare, u"i", 2, 0, GlyphOf(bare, 'I'), 1},
      {"a missing character is .notdef", &sans, u"z", 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TXK::FontEngineHandle unicode = c.font->NewInstance(0, 1, 1, true);
    const TXK::FontEngineHandle bytes = c.font->NewInstance(0, 1, 1, false);
    std::int32_t glyph = -5, units = -5;
    c.font->CharacterToGlyphInRun(reinterpret_cast<const unsigned short*>(c.text.data()), std::int32_t(c.text.size()),
                                  glyph, units, c.caps, c.language, unicode, bytes);
    if (c.glyph == -2)
      EXPECT_GE(glyph, 0);
    else
      EXPECT_EQ(glyph, c.glyph);
    EXPECT_EQ(units, c.units);
  }
  EXPECT_GT(GlyphOf(bare, 0x130), 0);
}

struct AlternatesCase {
  bool keepAll;
  std::string tags;  // "-": the font's own
  std::u16string text;
  std::string expected;
};

std::vector<AlternatesCase> ReadAlternates() {
  std::vector<AlternatesCase> cases;
  std::ifstream in(TXKLIB_TEST_DATA "/alternates.txt");
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    std::istringstream head(line.substr(0, colon));
    AlternatesCase c;
    int keep = 0;
    head >> keep >> c.tags;
    c.keepAll = keep != 0;
    for (std::string unit; head >> unit;) c.text.push_back(char16_t(std::stoi(unit, nullptr, 16)));
    c.expected = line.substr(colon + 3);
    cases.push_back(c);
  }
  return cases;
}

std::string Describe(const TXK::Array<TXK::AlternateGlyph>& list) {
  std::string out;
  for (std::int32_t i = 0; i < list.Length(); ++i) {
    const TXK::AlternateGlyph& a = list[i];
    if (!out.empty()) out += ' ';
    out += std::to_string(a.glyphId) + ":" + std::string(a.features.Elements(), 4) + ":" +
           std::to_string(a.choiceIndexes.Length() ? a.choiceIndexes[0] : -1);
  }
  return out;
}

// The alternates of each fixture text are those fontTools reads from the
// single, alternate and ligature lookups, "aalt" last.
TEST_F(ShapingFontTest, AlternatesEqualFontToolsReading) {
  const TXK::TypewellFont font = Font("FixtureFeatures-Regular");
  const std::vector<AlternatesCase> cases = ReadAlternates();
  ASSERT_FALSE(cases.empty());
  for (const AlternatesCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.keepAll) + " " + c.tags + " " + std::to_string(c.text.size()) + " units, first " +
                 std::to_string(int(c.text[0])));
    TXK::Array<unsigned short> text, copied;
    for (char16_t u : c.text) text.Append(u);
    TXK::Array<char> tags;
    if (c.tags != "-")
      for (char ch : c.tags)
        if (ch != ',') tags.Append(ch);
    TXK::Array<TXK::AlternateGlyph> list;
    font.GetAlternates(list, copied, text, -1, 0, c.keepAll, 0, c.tags == "-" ? nullptr : &tags);
    EXPECT_EQ(Describe(list), c.expected);
    EXPECT_EQ(copied.Length(), text.Length());
  }
}

// A given glyph's own alternates come first, without "aalt".
TEST_F(ShapingFontTest, AlternatesOfAGivenGlyphComeFirst) {
  const TXK::TypewellFont font = Font("FixtureFeatures-Regular");
  const std::int32_t o = GlyphOf(font, 'o'), a = GlyphOf(font, 'a');
  TXK::Array<unsigned short> text, copied;
  text.Append(u'o');
  TXK::Array<TXK::AlternateGlyph> list;
  font.GetAlternates(list, copied, text, a, 0, false, 0, nullptr);
  // Glyph a's list (no aalt), then o's with "aalt" last.
  EXPECT_EQ(Describe(list),
            "20:ital:1 21:jp78:1 22:ordn:1 14:salt:1 15:salt:2 23:smcp:1 24:ss01:1 25:ss03:1 "
            "26:swsh:1 27:calt:1 28:hkna:1 16:aalt:1");
  EXPECT_GT(o, 0);
}

// The feature-tag number of the first alternate with the glyph: "salt" is
// the table's 17th tag, "ss01" its 19th; tags outside it answer 0.
TEST_F(ShapingFontTest, FeatureAlternateAnswersTheTagNumber) {
  const TXK::TypewellFont font = Font("FixtureFeatures-Regular");
  const struct {
    unsigned short character;
    std::int32_t glyph, number;
  } cases[] = {{u'a', 14, 17}, {u'a', 15, 17}, {u'a', 24, 19}, {u'a', 21, 0}, {u'a', 30, 0},
               {u'1', 29, 9},  {u'0', 34, 18}, {u'o', 16, 0},  {u'V', 3, 0},  {u'z', 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(font.HasFeatureAlternate(c.character, c.glyph), c.number) << c.glyph;
}

// The kerning of a pair is HarfBuzz's at the scale; another dictionary or
// another mode gives none.
TEST_F(ShapingFontTest, PairKerningEqualsHarfBuzz) {
  const TXK::TypewellFont sans = Font("FixtureSans-Regular");
  const TXK::TypewellFont bold = Font("FixtureSans-Bold");
  const std::string file = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";
  const auto kerned = txktest::HbShape(file, "kern", "AV");
  const auto plain = txktest::HbShape(file, "-kern", "AV");
  ASSERT_EQ(kerned.size(), 2u);
  ASSERT_EQ(plain.size(), 2u);
  const double kern = kerned[1].x - plain[1].x;
  ASSERT_NE(kern, 0);
  const std::int32_t A = GlyphOf(sans, 'A'), V = GlyphOf(sans, 'V');
  const struct {
    const TXK::VirtualFont* other;
    std::int32_t left, right, mode;
    TXK::Real scale;
    double x;
  } cases[] = {
      {&sans, A, V, 1, 12, kern * 12 / 1000},
      {&sans, A, V, 1, 1, kern / 1000},
      {&sans, V, A, 1, 12, 0},
      {&sans, A, V, 0, 12, 0},
      {&bold, A, V, 1, 12, 0},
  };
  for (const auto& c : cases) {
    TXK::Point<TXK::Real> out{9, 9};
    sans.GetKerning(out, c.left, c.right, *c.other, c.mode, 0, c.scale);
    EXPECT_NEAR(out.x, c.x, 1e-4) << c.left << " " << c.right << " " << c.mode << " " << c.scale;
    EXPECT_EQ(out.y, 0);
  }
}

}  // namespace

namespace {

// The engine's feature application, counted: the glyph count of each call,
// and each call's features (tag, first and last glyph, value).
std::vector<std::int32_t> gApplyCalls;
std::vector<std::string> gApplyRequests;
Kux_T_NMT::KuxErrorRef (*gRealApply)(Kux_T_NMT::YWObject, YWGlyphRecord*, std::int32_t, std::int32_t,
                                     const YWFeatureRequest*, std::int32_t*, std::int32_t*) = nullptr;
Kux_T_NMT::KuxErrorRef CountedApply(Kux_T_NMT::YWObject instance, YWGlyphRecord* glyphs, std::int32_t count,
                                    std::int32_t capacity, const YWFeatureRequest* request, std::int32_t* done,
                                    std::int32_t* needed) {
  gApplyCalls.push_back(count);
  std::string features;
  for (std::int32_t k = 0; k < request->numFeatures; ++k)
    features += std::string(request->tags + 4 * k, 4) + " " + std::to_string(request->ranges[2 * k]) + "-" +
                std::to_string(request->ranges[2 * k + 1]) + " " + std::to_string(request->values[k]) + "; ";
  gApplyRequests.push_back(features);
  return gRealApply(instance, glyphs, count, capacity, request, done, needed);
}

// Replaces the instance table's feature application for one test; the
// stand-in's own comes back at the end.
class CountedApplyScope {
public:
  explicit CountedApplyScope(::KuxLookupProc lookup)
      : lookup_(lookup),
        entry_(Kux_T_NMT::kTypewellFontInstanceEntries[Kux_T_NMT::TypewellFontInstance::kApplyFeatures]) {
    gRealApply = reinterpret_cast<decltype(gRealApply)>(
        lookup(Kux_T_NMT::TypewellFontInstance::kInterface, entry_.method, entry_.proc));
    Kux::testing::Unregister(Kux_T_NMT::TypewellFontInstance::kInterface, entry_.method);
    registered =
        Kux_T_NMT::KuxRegisterProcAddress(Kux_T_NMT::TypewellFontInstance::kInterface, entry_.method, entry_.proc,
                                          reinterpret_cast<Kux_T_NMT::KuxProc>(&CountedApply)) == 1;
    gApplyCalls.clear();
    gApplyRequests.clear();
  }
  ~CountedApplyScope() {
    Kux::testing::Unregister(Kux_T_NMT::TypewellFontInstance::kInterface, entry_.method);
    Typewell::Start(lookup_);
  }
  bool registered = false;

private:
  ::KuxLookupProc lookup_;
  const Kux_T_NMT::KuxProcEntry& entry_;
};

// Pens from the engine's advances at the instance's size.
TXK::Array<TXK::Point<TXK::Real>> Pens(const TXK::FontEngineHandle& instance, const TXK::Array<std::int32_t>& glyphs) {
  TXK::Array<TXK::Point<TXK::Real>> pens;
  TXK::Point<TXK::Real> pen{0, 0};
  for (std::int32_t i = 0; i < glyphs.Length(); ++i) {
    pens.Append(pen);
    float x = 0, y = 0;
    Kux_T_NMT::TypewellCall(Kux_T_NMT::GetTypewellFontInstanceProcs(), Kux_T_NMT::TypewellFontInstance::kGetWidth,
                            instance.Get(), glyphs[i], &x, &y);
    pen.x += x;
  }
  pens.Append(pen);
  return pens;
}

// A kerned run of 120 glyphs goes to the engine in pieces of 50, 50 and 20
// (each with the glyph after it while one follows), and its pens equal
// HarfBuzz's for the whole text: what a piece moves reaches the pieces
// after it.
TEST_F(ShapingFontTest, PositioningFeaturesInPiecesOfFifty) {
  const TXK::TypewellFont font = Font("FixtureSans-Regular");
  const std::int32_t A = GlyphOf(font, 'A'), V = GlyphOf(font, 'V');
  std::string text;
  TXK::Array<std::int32_t> glyphs;
  for (int i = 0; i < 120; ++i) {
    text += i % 2 ? 'V' : 'A';
    glyphs.Append(i % 2 ? V : A);
  }
  const TXK::FontEngineHandle instance = font.NewInstance(0, 12, 12, true);
  TXK::Array<TXK::Point<TXK::Real>> pens = Pens(instance, glyphs);
  TXK::AutoPtr<TXK::GPOSFeaturesRun> flags = TXK::NewGPOSFeaturesRun(120);
  TXK::SetGPOSFlags(*flags, 0, 120, 1, 0);
  {
    CountedApplyScope counted(lookup_);
    ASSERT_TRUE(counted.registered);
    font.ApplyPositioningFeatures(instance, glyphs, 0, 120, pens, *flags, TXK::Array<std::int32_t>(), 0, 0);
    EXPECT_EQ(gApplyCalls, (std::vector<std::int32_t>{51, 51, 20}));
  }
  const auto hb = txktest::HbShape(std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf", "kern", text);
  ASSERT_EQ(hb.size(), 120u);
  for (std::int32_t i = 0; i < 120; ++i) {
    EXPECT_NEAR(pens[i].x, hb[std::size_t(i)].x * 12 / 1000, 0.01) << i;
    EXPECT_EQ(pens[i].y, 0) << i;
  }
  const auto plain = txktest::HbShape(std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf", "-kern", text);
  // The end pen: the last glyph's pen and its own advance.
  EXPECT_NEAR(pens[120].x, (hb[119].x + plain[2].x - plain[1].x) * 12 / 1000, 0.01);
}

// Style runs cut the pieces; flags choose the features: none asks the
// engine nothing, the second flag alone asks proportional metrics.
TEST_F(ShapingFontTest, PositioningFeaturesFollowTheFlags) {
  const TXK::TypewellFont font = Font("FixtureFeatures-Regular");
  const std::int32_t a = GlyphOf(font, 'a');
  TXK::Array<std::int32_t> glyphs;
  for (int i = 0; i < 4; ++i) glyphs.Append(a);
  const TXK::FontEngineHandle instance = font.NewInstance(0, 10, 10, true);
  const TXK::Array<TXK::Point<TXK::Real>> start = Pens(instance, glyphs);
  const auto palt =
      txktest::HbShape(std::string(TXKLIB_FEATURE_FONTS) + "/FixtureFeatures-Regular.ttf", "palt", "aaaa");
  ASSERT_EQ(palt.size(), 4u);
  const struct {
    const char* what;
    int first, second;
    std::vector<std::int32_t> runEnds, calls;
    bool moves;
  } cases[] = {
      {"no flags", 0, 0, {}, {}, false},
      {"proportional metrics", 0, 1, {}, {4}, true},
      {"two style runs", 0, 1, {2}, {3, 2}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXK::Array<TXK::Point<TXK::Real>> pens = start;
    TXK::AutoPtr<TXK::GPOSFeaturesRun> flags = TXK::NewGPOSFeaturesRun(4);
    TXK::SetGPOSFlags(*flags, 0, 4, std::uint8_t(c.first), std::uint8_t(c.second));
    TXK::Array<std::int32_t> runEnds;
    for (std::int32_t e : c.runEnds) runEnds.Append(e);
    CountedApplyScope counted(lookup_);
    font.ApplyPositioningFeatures(instance, glyphs, 0, 4, pens, *flags, runEnds, 0, 0);
    EXPECT_EQ(gApplyCalls, c.calls);
    for (std::int32_t i = 0; i < 4; ++i)
      EXPECT_NEAR(pens[i].x, c.moves ? palt[std::size_t(i)].x * 10 / 1000 : start[i].x, 0.01) << i;
  }
}

// The pieces' features made again once the font's answers for its
// positioning tags are kept: flags of one or two segments over runs of one
// and of two pieces, horizontal and vertical, ask the engine exactly what
// the first call over a new font asked, and the pens come out bit for bit
// the same.
TEST_F(ShapingFontTest, PositioningFeaturesAskTheSameOnceTheTagsAreKnown) {
  struct Case {
    std::uint8_t kern, proportional, lastKern, lastProportional;
  };
  const Case cases[] = {{1, 0, 1, 1}, {1, 1, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 1}};
  const std::string text = "AVaoVAaaoAVo";
  for (const std::int32_t orientation : {0, 1})
    for (const std::int32_t n : {7, 61})
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << orientation << " " << n << " " << int(c.kern) << int(c.proportional)
                                          << int(c.lastKern) << int(c.lastProportional));
        const TXK::TypewellFont font = Font("FixtureFeatures-Regular");
        TXK::Array<std::int32_t> glyphs;
        for (std::int32_t i = 0; i < n; ++i)
          glyphs.Append(GlyphOf(font, std::uint32_t(text[std::size_t(i) % text.size()])));
        const TXK::FontEngineHandle instance = font.NewInstance(orientation, 10, 10, true);
        const TXK::Array<TXK::Point<TXK::Real>> start = Pens(instance, glyphs);
        TXK::AutoPtr<TXK::GPOSFeaturesRun> flags = TXK::NewGPOSFeaturesRun(n);
        TXK::SetGPOSFlags(*flags, 0, n - 1, c.kern, c.proportional);
        TXK::SetGPOSFlags(*flags, n - 1, n, c.lastKern, c.lastProportional);
        std::vector<std::string> requests[2];
        TXK::Array<TXK::Point<TXK::Real>> pens[2] = {start, start};
        for (int call = 0; call < 2; ++call) {
          CountedApplyScope counted(lookup_);
          font.ApplyPositioningFeatures(instance, glyphs, 0, n, pens[call], *flags, TXK::Array<std::int32_t>(),
                                        orientation, 0);
          requests[call] = gApplyRequests;
        }
        EXPECT_EQ(requests[1], requests[0]);
        ASSERT_EQ(pens[1].Length(), n + 1);
        for (std::int32_t i = 0; i <= n; ++i) {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(pens[1][i].x), std::bit_cast<std::uint32_t>(pens[0][i].x)) << i;
          EXPECT_EQ(std::bit_cast<std::uint32_t>(pens[1][i].y), std::bit_cast<std::uint32_t>(pens[0][i].y)) << i;
        }
      }
}

}  // namespace

namespace {

using Placement = TXK::TypewellFont::RunPlacement;
using TXK::Real;

TXK::Array<std::int32_t> GlyphsOf(const TXK::TypewellFont& font, const std::string& text) {
  TXK::Array<std::int32_t> glyphs;
  for (char c : text) glyphs.Append(GlyphOf(font, std::uint32_t(c)));
  return glyphs;
}

// Pens with "kern" at 12 points are HarfBuzz's; a character rotated by 10
// degrees gets none; without flags there is no positioning at all.
TEST_F(ShapingFontTest, PlacedPensEqualHarfBuzzWithKerning) {
  const TXK::TypewellFont font = Font("FixtureSans-Regular");
  const std::string text = "AVAoVA";
  const TXK::Array<std::int32_t> glyphs = GlyphsOf(font, text);
  const std::string file = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";
  const auto kerned = txktest::HbShape(file, "kern", text);
  const auto plain = txktest::HbShape(file, "-kern", text);
  const struct {
    const char* what;
    Real rotation;
    bool kerning, flags;
    const std::vector<txktest::HbGlyph>* expected;
  } cases[] = {
      {"kerned", 0, true, true, &kerned},
      {"rotated by 10 degrees", 10, true, true, &plain},
      {"the switch off", 0, false, true, &plain},
      {"no flags", 0, true, false, &plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Placement run;
    run.glyphMatrix[0] = run.glyphMatrix[3] = 12;
    run.characterRotation = c.rotation;
    TXK::AutoPtr<TXK::GPOSFeaturesRun> flags = TXK::NewGPOSFeaturesRun(glyphs.Length());
    TXK::SetGPOSFlags(*flags, 0, glyphs.Length(), 1, 0);
    TXK::Array<TXK::Point<TXK::Real>> positions;
    font.PlaceGlyphs(positions, glyphs, 0, glyphs.Length(), TXK::Point<TXK::Real>{5, 7}, run, c.kerning,
                     c.flags ? flags.Get() : nullptr, TXK::Array<std::int32_t>());
    ASSERT_EQ(positions.Length(), glyphs.Length() + 1);
    for (std::int32_t i = 0; i < glyphs.Length(); ++i) {
      EXPECT_NEAR(positions[i].x, 5 + (*c.expected)[std::size_t(i)].x * 12 / 1000, 0.01) << i;
      EXPECT_EQ(positions[i].y, 7) << i;
    }
  }
}

// Placing keeps its engine instance only while the font, the direction and
// the matrix stay: runs of other sizes, a vertical run and a font given a
// new dictionary each get the pens a fresh copy of the font gives.
TEST_F(ShapingFontTest, PlacedPensFollowSizeDirectionAndDictionary) {
  TXK::TypewellFont font = Font("FixtureSans-Regular");
  const TXK::TypewellFont mincho = Font("FixtureMincho-Regular");
  const TXK::Array<std::int32_t> glyphs = GlyphsOf(font, "AVAo");
  auto place = [&](const TXK::TypewellFont& f, Real size, std::int32_t orientation) {
    Placement run;
    run.glyphMatrix[0] = run.glyphMatrix[3] = size;
    run.orientation = orientation;
    TXK::AutoPtr<TXK::GPOSFeaturesRun> flags = TXK::NewGPOSFeaturesRun(glyphs.Length());
    TXK::SetGPOSFlags(*flags, 0, glyphs.Length(), 1, 0);
    TXK::Array<TXK::Point<Real>> positions;
    f.PlaceGlyphs(positions, glyphs, 0, glyphs.Length(), TXK::Point<Real>{0, 0}, run, true, flags.Get(),
                  TXK::Array<std::int32_t>());
    return positions;
  };
  auto expectSame = [](const TXK::Array<TXK::Point<Real>>& a, const TXK::Array<TXK::Point<Real>>& b) {
    ASSERT_EQ(a.Length(), b.Length());
    for (std::int32_t i = 0; i < a.Length(); ++i) {
      EXPECT_EQ(a[i].x, b[i].x) << i;
      EXPECT_EQ(a[i].y, b[i].y) << i;
    }
  };
  const struct {
    Real size;
    std::int32_t orientation;
  } runs[] = {{12, 0}, {24, 0}, {12, 0}, {12, 1}, {12, 0}};
  for (const auto& r : runs) {
    SCOPED_TRACE(testing::Message() << r.size << " points, orientation " << r.orientation);
    expectSame(place(font, r.size, r.orientation), place(TXK::TypewellFont(font), r.size, r.orientation));
  }
  const TXK::Array<TXK::Point<Real>> small = place(font, 12, 0), large = place(font, 24, 0);
  EXPECT_NEAR(large[glyphs.Length()].x, 2 * small[glyphs.Length()].x, 1e-3);

  font.SetFontDict(mincho.GetFontDict());
  expectSame(place(font, 12, 0), place(TXK::TypewellFont(font), 12, 0));
  EXPECT_NE(place(font, 12, 0)[glyphs.Length()].x, small[glyphs.Length()].x);
}

// A font placing run after run asks the engine, for each run, what a fresh
// copy of it asks: a vertical run after horizontal ones requests no "kern"
// from a font without "vkrn", and horizontal runs after it kern again.
TEST_F(ShapingFontTest, PlacingAfterOtherRunsAsksWhatAFreshFontAsks) {
  const TXK::TypewellFont font = Font("FixtureSans-Regular");
  const TXK::Array<std::int32_t> glyphs = GlyphsOf(font, "AVAo");
  auto calls = [&](const TXK::TypewellFont& f, std::int32_t orientation) {
    Placement run;
    run.glyphMatrix[0] = run.glyphMatrix[3] = 12;
    run.orientation = orientation;
    TXK::AutoPtr<TXK::GPOSFeaturesRun> flags = TXK::NewGPOSFeaturesRun(glyphs.Length());
    TXK::SetGPOSFlags(*flags, 0, glyphs.Length(), 1, 0);
    TXK::Array<TXK::Point<Real>> positions;
    CountedApplyScope counted(lookup_);
    f.PlaceGlyphs(positions, glyphs, 0, glyphs.Length(), TXK::Point<Real>{0, 0}, run, true, flags.Get(),
                  TXK::Array<std::int32_t>());
    return gApplyCalls;
  };
  for (const std::int32_t orientation : {0, 1, 0, 2, 1}) {
    SCOPED_TRACE(testing::Message() << "orientation " << orientation);
    EXPECT_EQ(calls(font, orientation), calls(TXK::TypewellFont(font), orientation));
  }
  EXPECT_EQ(calls(font, 0), std::vector<std::int32_t>{4});
  EXPECT_TRUE(calls(font, 1).empty());
}

// A glyph the engine refuses (beyond the glyph count) adds no advance and
// costs its neighbours none: the pens equal those of the run without it,
// the refused glyph's pen repeating the next one's.
TEST_F(ShapingFontTest, PlacedPensSkipARefusedGlyphOnly) {
  const TXK::TypewellFont font = Font("FixtureSans-Regular");
  const TXK::Array<std::int32_t> good = GlyphsOf(font, "AVfi");
  TXK::Array<std::int32_t> withBad;
  for (std::int32_t i = 0; i < good.Length(); ++i) {
    withBad.Append(good[i]);
    if (i == 1) withBad.Append(99999);
  }
  Placement run;
  run.glyphMatrix[0] = run.glyphMatrix[3] = 12;
  const TXK::Array<TXK::Point<TXK::Real>> expected = Pens(font.NewInstance(0, run.glyphMatrix, 1, 1), good);
  TXK::Array<TXK::Point<TXK::Real>> positions;
  font.PlaceGlyphs(positions, withBad, 0, withBad.Length(), TXK::Point<TXK::Real>{0, 0}, run, false, nullptr,
                   TXK::Array<std::int32_t>());
  ASSERT_EQ(positions.Length(), withBad.Length() + 1);
  for (std::int32_t i = 0, k = 0; i < positions.Length(); ++i) {
    EXPECT_EQ(positions[i].x, expected[k].x) << i;
    if (i != 2) ++k;  // the refused glyph's pen is followed by the same pen
  }
  EXPECT_GT(expected[expected.Length() - 1].x, 0);
}

// A rotated run starts half its cap height back; a vertical run moves
// along y by the vertical advances.
TEST_F(ShapingFontTest, PlacedPensByOrientation) {
  const TXK::TypewellFont sans = Font("FixtureSans-Regular");
  const TXK::TypewellFont mincho = Font("FixtureMincho-Regular");
  const TXK::Array<std::int32_t> latin = GlyphsOf(sans, "AV");
  TXK::Array<std::int32_t> kana;
  kana.Append(GlyphOf(mincho, 0x3042));
  kana.Append(GlyphOf(mincho, 0x65E5));
  Placement rotated;
  rotated.orientation = 2;
  rotated.capHeight = 0.7f;
  Placement vertical;
  vertical.orientation = 1;
  const std::string file = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";
  const auto plain = txktest::HbShape(file, "-kern", "AV");
  TXK::Array<TXK::Point<TXK::Real>> positions;
  sans.PlaceGlyphs(positions, latin, 0, 2, TXK::Point<TXK::Real>{1, 0}, rotated, true, nullptr,
                   TXK::Array<std::int32_t>());
  ASSERT_EQ(positions.Length(), 3);
  EXPECT_NEAR(positions[0].x, 1 - 0.35f, 1e-5);
  EXPECT_NEAR(positions[0].y, 0, 1e-5);
  EXPECT_NEAR(positions[1].y, plain[1].x / 1000, 1e-4);  // along y
  mincho.PlaceGlyphs(positions, kana, 0, 2, TXK::Point<TXK::Real>{0, 0}, vertical, true, nullptr,
                     TXK::Array<std::int32_t>());
  ASSERT_EQ(positions.Length(), 3);
  EXPECT_NEAR(positions[1].y, 1.0f, 1e-5);
  EXPECT_NEAR(positions[2].y, 2.0f, 1e-5);
  EXPECT_EQ(positions[2].x, 0);
}

// Whole advances, halves away from zero, each pen moved by the
// corrections before it; the cross coordinate rounds on its own switch.
TEST(PlacedGlyphRounding, WholeAdvancesAndCrossCoordinates) {
  const struct {
    std::vector<float> along, across;
    bool fractionalWidths, fractionalHeights;
    std::vector<float> roundedAlong, roundedAcross;
  } cases[] = {
      {{0, 1.5f, 2.4f, 4.9f}, {0.5f, -0.5f, 0.4f, 2.5f}, false, true, {0, 2, 3, 6}, {0.5f, -0.5f, 0.4f, 2.5f}},
      {{0, 1.5f, 2.4f, 4.9f}, {0.5f, -0.5f, 0.4f, 2.5f}, true, false, {0, 1.5f, 2.4f, 4.9f}, {1, -1, 0, 3}},
      {{3, 1.5f, -1}, {0, 0, 0}, false, false, {3, 1, -2}, {0, 0, 0}},
  };
  for (int orientation : {0, 1}) {
    for (const auto& c : cases) {
      TXK::Array<TXK::Point<TXK::Real>> positions;
      for (std::size_t i = 0; i < c.along.size(); ++i)
        positions.Append(orientation == 0 ? TXK::Point<TXK::Real>{c.along[i], c.across[i]}
                                          : TXK::Point<TXK::Real>{c.across[i], c.along[i]});
      Placement run;
      run.orientation = orientation;
      run.fractionalWidths = c.fractionalWidths;
      run.fractionalGlyphHeights = c.fractionalHeights;
      TXK::TypewellFont::RoundPlacedGlyphs(positions, run);
      for (std::size_t i = 0; i < c.along.size(); ++i) {
        const TXK::Point<TXK::Real>& p = positions[std::int32_t(i)];
        EXPECT_FLOAT_EQ(orientation == 0 ? p.x : p.y, c.roundedAlong[i]) << orientation << " " << i;
        EXPECT_FLOAT_EQ(orientation == 0 ? p.y : p.x, c.roundedAcross[i]) << orientation << " " << i;
      }
    }
  }
}

// A kerned fixture line at 12 points placed and rounded: each advance is
// its exact advance rounded, so the sum moves by at most half a unit per
// glyph.
TEST_F(ShapingFontTest, RoundedPensOfAFixtureLine) {
  const TXK::TypewellFont font = Font("FixtureSans-Regular");
  const TXK::Array<std::int32_t> glyphs = GlyphsOf(font, "AVaoAVfiAoVa");
  Placement run;
  run.glyphMatrix[0] = run.glyphMatrix[3] = 12;
  run.fractionalWidths = false;
  run.fractionalGlyphHeights = false;
  TXK::AutoPtr<TXK::GPOSFeaturesRun> flags = TXK::NewGPOSFeaturesRun(glyphs.Length());
  TXK::SetGPOSFlags(*flags, 0, glyphs.Length(), 1, 0);
  TXK::Array<TXK::Point<TXK::Real>> exact, rounded;
  font.PlaceGlyphs(exact, glyphs, 0, glyphs.Length(), TXK::Point<TXK::Real>{0.3f, 0.6f}, run, true, flags.Get(),
                   TXK::Array<std::int32_t>());
  rounded = exact;
  TXK::TypewellFont::RoundPlacedGlyphs(rounded, run);
  for (std::int32_t i = 1; i < rounded.Length(); ++i) {
    const Real advance = rounded[i].x - rounded[i - 1].x;
    EXPECT_NEAR(advance, std::round(exact[i].x - exact[i - 1].x), 1e-4) << i;
    EXPECT_EQ(rounded[i].y, 1) << i;
  }
  EXPECT_NEAR(rounded[0].x, exact[0].x, 1e-6);
  EXPECT_LE(std::fabs((rounded[glyphs.Length()].x - rounded[0].x) - (exact[glyphs.Length()].x - exact[0].x)),
            0.5f * glyphs.Length());
}

}  // namespace

namespace {

// The Latin encoding fixture: 54 glyphs, so glyph numbers reach the codes of
// characters HarfBuzz treats specially.
class GlyphNumberShapingTest : public FontEngineTest {
protected:
  std::string FontDirs() const override { return TXKLIB_TEST_DATA "/encodingfonts"; }
};

// The engine shapes glyph IDs, not text: no glyph becomes another because
// its number is also the code of a character HarfBuzz would mirror in a
// right-to-left run (40 and 41 are the codes of the parentheses, 50 a
// digit). Without features every glyph comes back as it went in, in either
// direction.
TEST_F(GlyphNumberShapingTest, GlyphNumbersAreNeverReadAsCharacters) {
  const TXK::FontEngineHandle dict = txktest::FindDict("FixtureLatin-Regular");
  ASSERT_FALSE(dict.IsEmpty());
  const TXK::TypewellFont font(dict, TXK::Array<TXK::Real>());
  ASSERT_GT(font.SafeNumGlyphs(), 50);
  const TXK::FontEngineHandle instance = font.NewInstance(0, 1.0f, 1.0f, true);
  ASSERT_FALSE(instance.IsEmpty());
  const std::vector<std::vector<std::int32_t>> inputs = {{40}, {41}, {40, 50, 41}, {3, 40, 41, 7}};
  for (const std::int32_t direction : {0, 1}) {
    for (const std::vector<std::int32_t>& input : inputs) {
      std::vector<YWGlyphRecord> records(input.size() + 4);
      for (std::size_t k = 0; k < input.size(); ++k) records[k] = {input[k], 0, 0, 0, 0};
      YWFeatureRequest request{};
      std::memcpy(request.script, direction ? "arab" : "latn", 4);
      std::memcpy(request.language, "dflt", 4);
      request.flags = direction;
      std::int32_t done = 0, needed = 0;
      Kux_T_NMT::TypewellCall(Kux_T_NMT::GetTypewellFontInstanceProcs(),
                              Kux_T_NMT::TypewellFontInstance::kApplyFeatures, instance.Get(), records.data(),
                              std::int32_t(input.size()), std::int32_t(records.size()),
                              static_cast<const YWFeatureRequest*>(&request), &done, &needed);
      ASSERT_EQ(done, 1);
      ASSERT_EQ(needed, std::int32_t(input.size()));
      // A right-to-left run comes back in visual order.
      std::vector<std::int32_t> got;
      for (std::size_t k = 0; k < input.size(); ++k) got.push_back(records[k].glyphID);
      std::vector<std::int32_t> want = input;
      if (direction) std::reverse(want.begin(), want.end());
      EXPECT_EQ(got, want) << "direction " << direction << ", first glyph " << input[0];
    }
  }
}

}  // namespace
