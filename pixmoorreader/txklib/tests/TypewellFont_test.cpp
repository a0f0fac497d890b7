// The font over the font-engine stand-in: construction, resolution through
// a document's retriever, the safe queries and their defaults, the metrics
// record against fontTools' reading of the fixtures, glyph extents, scripts
// and the glyph lookups.
#include "TestFontRetriever.h"

#include "TXKCompositeFont.h"
#include "TXKException.h"
#include "TXKLanguages.h"
#include "TestFixtures.h"

#include "Kux/KuxTesting.h"
#include "Typewell/TypewellTesting.h"
#include "KWServices/KWServices.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using txktest::FindDict;
using txktest::FontObjectTest;

TXK::Array<TXK::Real> Values(std::initializer_list<TXK::Real> values) {
  TXK::Array<TXK::Real> a;
  for (TXK::Real v : values) a.Append(v);
  return a;
}

TXK::TypewellFont FontOf(const std::string& name, std::initializer_list<TXK::Real> design = {}) {
  TXK::FontEngineHandle dict = FindDict(name);
  if (dict.IsEmpty()) throw std::string("no fixture font " + name);
  return TXK::TypewellFont(dict, Values(design));
}

// One dictionary procedure replaced for a test; the stand-in's own comes
// back (and the glue binds it again) at the end.
class ScopedDictProc {
public:
  ScopedDictProc(::KuxLookupProc lookup, std::int32_t index, Kux_T_NMT::KuxProc fake)
      : lookup_(lookup), entry_(Kux_T_NMT::kTypewellFontDictEntries[index]) {
    original = reinterpret_cast<Kux_T_NMT::KuxProc>(
        lookup(Kux_T_NMT::TypewellFontDict::kInterface, entry_.method, entry_.proc));
    Kux::testing::Unregister(Kux_T_NMT::TypewellFontDict::kInterface, entry_.method);
    registered = Kux_T_NMT::KuxRegisterProcAddress(Kux_T_NMT::TypewellFontDict::kInterface, entry_.method, entry_.proc,
                                                   fake) == 1;
  }
  ~ScopedDictProc() {
    Kux::testing::Unregister(Kux_T_NMT::TypewellFontDict::kInterface, entry_.method);
    Typewell::Start(lookup_);
  }
  Kux_T_NMT::KuxProc original = nullptr;
  bool registered = false;

private:
  ::KuxLookupProc lookup_;
  const Kux_T_NMT::KuxProcEntry& entry_;
};

std::vector<float> Flatten(const TXK::FontGroupInfo& m) {
  std::vector<float> v = {m.metrics1to3[0], m.metrics1to3[1], m.metrics1to3[2]};
  v.insert(v.end(), m.boxA, m.boxA + 4);
  v.push_back(m.negatedBoxAFirst);
  v.insert(v.end(), m.boxB, m.boxB + 4);
  v.insert(v.end(), m.boxC, m.boxC + 4);
  v.insert(v.end(), m.metrics4to7, m.metrics4to7 + 4);
  v.insert(v.end(), m.metrics8and9, m.metrics8and9 + 2);
  v.push_back(m.flags[0]);
  v.push_back(m.flags[1]);
  return v;
}

// The metrics record at unit size of every fixture equals fontTools' reading
// of the same file (tests/data/make_font_metrics.py): the space advance, the
// ascent (the top of "d" where the ascender is 0), the three boxes, the
// glyph tops with their fallbacks, the underline and the CJK answers.
TEST_F(FontObjectTest, MetricsRecordOfEachFixture) {
  std::ifstream in(TXKLIB_TEST_DATA "/font_metrics.txt");
  ASSERT_TRUE(in);
  std::string line;
  int fonts = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::vector<float> expected;
    for (float v; fields >> v;) expected.push_back(v);
    const TXK::TypewellFont font = FontOf(name);
    TXK::FontGroupInfo m;
    font.GetFontMetrics(m, 0, 1.0f, 1.0f, 1.0f);
    const std::vector<float> got = Flatten(m);
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4) << name << " value " << i;
    ++fonts;
  }
  EXPECT_GT(fonts, 0);
}

// The size and scales come from the caller; the record is kept at unit size.
TEST_F(FontObjectTest, MetricsScaleToTheCallersSize) {
  const TXK::TypewellFont font = FontOf("FixtureMetrics-Regular");
  TXK::FontGroupInfo unit, scaled;
  font.GetFontMetrics(unit, 0, 1.0f, 1.0f, 1.0f);
  font.GetFontMetrics(scaled, 0, 12.0f, 0.5f, 2.0f);
  EXPECT_FLOAT_EQ(scaled.size, 12.0f);
  EXPECT_FLOAT_EQ(scaled.horizontalScale, 0.5f);
  EXPECT_FLOAT_EQ(scaled.metrics4to7[2], unit.metrics4to7[2] * 12.0f);
  EXPECT_FLOAT_EQ(scaled.MetricFourToSeven(6), unit.metrics4to7[2] * 12.0f * 2.0f);
}

// A font without dictionary answers every default of the safe queries.
TEST(TypewellFontWithoutDictionary, AnswersTheDefaults) {
  const TXK::TypewellFont font;
  EXPECT_EQ(font.SafeNumGlyphs(), 0);
  EXPECT_EQ(font.SafeNotdefGlyph(), -1);
  EXPECT_EQ(font.SafeTechnology(), 0);
  EXPECT_EQ(font.SafeSyntheticBits(), 0);
  EXPECT_FALSE(font.SafeCJKPropHorizMetrics());
  EXPECT_FALSE(font.SafeCJKPropVertMetrics());
  EXPECT_EQ(font.SafeNumDesignAxes(), 0);
  TXK::Array<TXK::Real> vector;
  EXPECT_FALSE(font.SafeDefaultDesignVector(vector));
  EXPECT_EQ(font.SafeWritingScript(), 0);
  EXPECT_EQ(font.SafeNumCodePages(), 0);
  EXPECT_EQ(font.SafeFontStatus(), 0x40000000);
  EXPECT_EQ(font.SafeNumFeatures(), 0);
  EXPECT_TRUE(font.SafeShadowFont().IsEmpty());
  std::int32_t page = 77;
  font.SafeNthCodePage(0, page);
  EXPECT_EQ(page, 77);
  TXK::Real position = 5, thickness = 6;
  font.SafeUnderlineInfo(position, thickness);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(thickness, 6);
  TXK::FontBox box{1, 2, 3, 4};
  font.SafeBox(Kux_T_NMT::TypewellFontDict::kGetFontBBox, box);
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.right, 4);
  char tag[5] = "none";
  font.SafeNthFeature(0, tag);
  EXPECT_STREQ(tag, "none");
  EXPECT_FALSE(font.HasLayoutFeatures());
  EXPECT_FALSE(font.HasUsableOutlines());
  EXPECT_FALSE(font.HasFontStatusTwo());
  EXPECT_FALSE(font.HasGlyphForCharacter('A'));
  EXPECT_TRUE(font.HasGlyphForCharacter(0x1F));
  std::int32_t glyph = 0;
  EXPECT_FALSE(font.GetGlyphForCharacter(glyph, 'A', 0, 0));
  EXPECT_EQ(font.GetTag(), std::string("TypewellFont"));
  EXPECT_TRUE(font.IsEmptyValue());
}

// An engine error of a safe query is dropped: a font whose dictionary the
// engine refuses answers the defaults, not an exception.
TEST_F(FontObjectTest, EngineErrorsOfSafeQueriesAreDropped) {
  const TXK::TypewellFont font = FontOf("FixtureSans-Regular");
  using Proc = Kux_T_NMT::KuxErrorRef (*)(Kux_T_NMT::YWObject, std::int32_t*);
  Proc failing = [](Kux_T_NMT::YWObject, std::int32_t*) -> Kux_T_NMT::KuxErrorRef {
    return static_cast<Kux_T_NMT::KuxErrorRef>(::KuxBrokerNewErrorWithID("made to fail", "Typewell", 2));
  };
  ScopedDictProc fake(lookup_, Kux_T_NMT::TypewellFontDict::kGetNumGlyphs,
                      reinterpret_cast<Kux_T_NMT::KuxProc>(failing));
  ASSERT_TRUE(fake.registered);
  EXPECT_EQ(font.SafeNumGlyphs(), 0);
  EXPECT_EQ(font.SafeNotdefGlyph(), 0);  // the other queries still answer
}

// Extents and bearings are the hmtx, vmtx and glyf values of the fixture
// script (per em, y down): "A" of the Latin fixture is the box 50..187 by
// 0..700 with advance 511; U+3042 of the CJK fixture is 40..460 by 0..500
// with a vertical advance of 1000.
TEST_F(FontObjectTest, GlyphExtentAndBearings) {
  const TXK::TypewellFont sans = FontOf("FixtureSans-Regular");
  const TXK::TypewellFont mincho = FontOf("FixtureMincho-Regular");
  std::int32_t a = -1, kana = -1;
  ASSERT_TRUE(sans.GetGlyphForCharacter(a, 'A', 0, 0));
  ASSERT_TRUE(mincho.GetGlyphForCharacter(kana, 0x3042, 0, 30));
  const struct {
    const TXK::TypewellFont* font;
    std::int32_t glyph, direction;
    float advanceX, advanceY, top, bottom, left, right, lead, trail;
  } cases[] = {
      {&sans, a, 0, 0.511f, 0, -0.7f, 0, 0.05f, 0.187f, 0.05f, 0.511f - 0.187f},
      {&mincho, kana, 0, 1.0f, 0, -0.5f, 0, 0.04f, 0.46f, 0.04f, 1.0f - 0.46f},
      {&mincho, kana, 1, 0, 1.0f, -0.5f, 0, 0.04f, 0.46f, -0.5f, 1.0f},
  };
  for (const auto& c : cases) {
    TXK::Point<TXK::Real> advance;
    TXK::FontBox box;
    TXK::FontEngineHandle instance;
    c.font->GetGlyphExtent(c.glyph, advance, box, c.direction, 1.0f, 1.0f, instance);
    EXPECT_FALSE(instance.IsEmpty());
    EXPECT_NEAR(advance.x, c.advanceX, 1e-5) << c.glyph << " " << c.direction;
    EXPECT_NEAR(advance.y, c.advanceY, 1e-5) << c.glyph << " " << c.direction;
    EXPECT_NEAR(box.top, c.top, 1e-5);
    EXPECT_NEAR(box.bottom, c.bottom, 1e-5);
    EXPECT_NEAR(box.left, c.left, 1e-5);
    EXPECT_NEAR(box.right, c.right, 1e-5);
    TXK::Real lead = 0, trail = 0;
    c.font->GetGlyphBearings(lead, trail, c.glyph, c.direction, 1.0f, 1.0f);
    EXPECT_NEAR(lead, c.lead, 1e-5) << c.glyph << " " << c.direction;
    EXPECT_NEAR(trail, c.trail, 1e-5) << c.glyph << " " << c.direction;
  }
  // The instance given is used as it is: a double-size one doubles the answer.
  TXK::FontEngineHandle twice = sans.NewInstance(0, 2.0f, 2.0f, true);
  TXK::Point<TXK::Real> advance;
  TXK::FontBox box;
  sans.GetGlyphExtent(a, advance, box, 0, 1.0f, 1.0f, twice);
  EXPECT_NEAR(advance.x, 1.022f, 1e-5);
  EXPECT_NEAR(box.right, 2 * 0.187f, 1e-5);
  // Answers kept for one instance are never given for another, either way.
  for (const float scale : {1.0f, 2.0f, 1.0f, 3.0f, 2.0f}) {
    TXK::FontEngineHandle own;
    sans.GetGlyphExtent(a, advance, box, 0, scale, scale, own);
    EXPECT_NEAR(advance.x, 0.511f * scale, 1e-5) << scale;
    EXPECT_NEAR(box.left, 0.05f * scale, 1e-5) << scale;
    sans.GetGlyphExtent(a, advance, box, 0, 1.0f, 1.0f, twice);
    EXPECT_NEAR(advance.x, 1.022f, 1e-5) << scale;
  }
}

// Scripts: the font's own, and those of its code pages, with U+0414 needed
// for Cyrillic (8) and U+011F for Central European (29).
TEST_F(FontObjectTest, SupportsScript) {
  const struct {
    const char* font;
    std::int32_t script;
    bool supported;
  } cases[] = {
      {"FixtureSans-Regular", 0, true},           {"FixtureSans-Regular", 8, false},
      {"FixtureSans-Regular", 1, false},          {"FixtureMincho-Regular", 1, true},
      {"FixtureCodePages-Regular", 8, false},     {"FixtureCodePages-Regular", 29, false},
      {"FixtureCodePages-Regular", 7, true},      {"FixtureCodePagesFull-Regular", 8, true},
      {"FixtureCodePagesFull-Regular", 29, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FontOf(c.font).SupportsScript(c.script), c.supported) << c.font << " " << c.script;
}

// fontTools' best cmap of a fixture file, through the stand-in's fact dump.
std::map<std::uint32_t, std::int32_t> FixtureCmap(const std::string& file) {
  const std::string command =
      "/usr/bin/python3 " TXKLIB_FONTS "/../tests/dump_facts.py '" + std::string(TXKLIB_FONTS) + "/" + file + "'";
  std::map<std::uint32_t, std::int32_t> cmap;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return cmap;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    unsigned long cp = 0;
    int glyph = 0;
    if (std::sscanf(line, "cmap %lu %d", &cp, &glyph) == 2) cmap[std::uint32_t(cp)] = glyph;
  }
  pclose(pipe);
  return cmap;
}

// Glyph presence and the horizontal glyph for every code point of each
// fixture's cmap (those beyond U+FFFF through their surrogate pairs), for
// code points the fonts lack, beyond Unicode and below 32.
TEST_F(FontObjectTest, HasGlyphForCharacter) {
  const struct {
    const char* file;
    const char* font;
    std::vector<std::uint32_t> absent;
  } cases[] = {
      {"FixtureSans-Regular.ttf", "FixtureSans-Regular", {'B', 0x3042, 0x414}},
      {"FixtureSans-Bold.ttf", "FixtureSans-Bold", {'B'}},
      {"FixtureMincho-Regular.ttf", "FixtureMincho-Regular", {'A'}},
      {"FixtureAstral-Regular.ttf", "FixtureAstral-Regular", {0x1F601, 'B', 0x110000, 0xFFFFFFFF}},
      {"FixtureCFF-Regular.otf", "FixtureCFF-Regular", {'C'}},
      {"FixtureVar-Regular.ttf", "FixtureVar-Regular", {'B'}},
  };
  for (const auto& c : cases) {
    const TXK::TypewellFont font = FontOf(c.font);
    const auto cmap = FixtureCmap(c.file);
    EXPECT_FALSE(cmap.empty()) << c.file;
    for (const auto& [cp, glyph] : cmap) {
      EXPECT_TRUE(font.HasGlyphForCharacter(cp)) << c.font << " " << cp;
      std::int32_t got = -1;
      EXPECT_TRUE(font.GetGlyphForCharacter(got, cp, 0, 0)) << c.font << " " << cp;
      EXPECT_EQ(got, glyph) << c.font << " " << cp;
    }
    for (std::uint32_t cp : c.absent) EXPECT_FALSE(font.HasGlyphForCharacter(cp)) << c.font << " " << cp;
    for (std::uint32_t cp = 0; cp < 32; ++cp) EXPECT_TRUE(font.HasGlyphForCharacter(cp)) << c.font << " " << cp;
  }
}

// The space comes from the cache in horizontal text; a vertical CJK
// character takes its "vert" form (glyph 3, as hb-shape --direction=ttb
// gives for U+3042 of the CJK fixture); the shaper's lookup through the
// services' pool answers the stand-in's own cmap glyph.
TEST_F(FontObjectTest, GlyphForCharacter) {
  const TXK::TypewellFont sans = FontOf("FixtureSans-Regular");
  std::int32_t glyph = -1;
  EXPECT_TRUE(sans.GetGlyphForCharacter(glyph, 0x20, 0, 0));
  EXPECT_EQ(glyph, 1);
  EXPECT_EQ(sans.SpaceGlyph(), 1);
  EXPECT_TRUE(sans.GetGlyphForCharacter(glyph, 'A', 2, 0));
  EXPECT_EQ(glyph, 2);
  EXPECT_FALSE(sans.GetGlyphForCharacter(glyph, 'B', 0, 0));

  const TXK::TypewellFont mincho = FontOf("FixtureMincho-Regular");
  for (std::int32_t language : {30, 0, TXK::kDefaultLanguageIndex}) {
    EXPECT_TRUE(mincho.GetGlyphForCharacter(glyph, 0x3042, 1, language));
    EXPECT_EQ(glyph, 3) << language;
    EXPECT_TRUE(mincho.GetGlyphForCharacter(glyph, 0x3042, 0, language));
    EXPECT_EQ(glyph, 2) << language;
  }
  EXPECT_TRUE(mincho.GetGlyphForCharacter(glyph, 0x65E5, 1, 30));
  EXPECT_EQ(glyph, 4);  // no vertical form

  const struct {
    const char* font;
    std::uint32_t cp;
    std::int32_t glyph;
    bool found;
  } lookups[] = {
      {"FixtureSans-Regular", 'A', 2, true},      {"FixtureSans-Regular", 0xE9, 10, true},
      {"FixtureSans-Regular", 'B', 0, false},     {"FixtureAstral-Regular", 0x20000, 4, true},
      {"FixtureMincho-Regular", 0x30A2, 5, true},
  };
  for (const auto& l : lookups) {
    std::int32_t g = -1;
    EXPECT_EQ(TXK::TypewellFont::LookupGlyphThroughShaper(FindDict(l.font), l.cp, g, 0), l.found) << l.font << l.cp;
    EXPECT_EQ(g, l.glyph) << l.font << " " << l.cp;
  }
  EXPECT_GT(KWServicesFontContext()->GetPoolSize(), 0);  // the engine went back
}

// One feature over a run of glyphs, with the kind of each output glyph: a
// ligature (4), one glyph for two (2 each), a single substitution (1), and
// a feature the font lacks leaving the run as it was.
TEST_F(FontObjectTest, ApplyFeaturesRecordsTheSubstitutions) {
  const TXK::TypewellFont sans = FontOf("FixtureSans-Regular");
  const TXK::FontEngineHandle instance = sans.NewInstance(0, 1.0f, 1.0f, true);
  const struct {
    const char* tag;
    std::vector<std::int32_t> in, out, kinds;
  } cases[] = {
      {"liga", {5, 6}, {8}, {4}},
      {"ccmp", {6}, {11, 12}, {2, 2}},
      {"smcp", {2, 4}, {2, 9}, {0, 1}},
      {"zzzz", {5, 6}, {5, 6}, {0, 0}},
  };
  for (const auto& c : cases) {
    TXK::Array<std::int32_t> in, out, kinds;
    for (std::int32_t g : c.in) in.Append(g);
    TXK::TypewellFont::ApplyFeatures(instance, in, out, kinds, c.tag, "latn", "dflt");
    std::vector<std::int32_t> gotOut, gotKinds;
    for (std::int32_t i = 0; i < out.Length(); ++i) gotOut.push_back(out[i]);
    for (std::int32_t i = 0; i < kinds.Length(); ++i) gotKinds.push_back(kinds[i]);
    EXPECT_EQ(gotOut, c.out) << c.tag;
    EXPECT_EQ(gotKinds, c.kinds) << c.tag;
  }
}

// A composite font over a dictionary that is not a composed "VQM-" font
// answers status two, and the composed-font test's count goes back each
// time.
TEST_F(FontObjectTest, CompositeFontStatusTwo) {
  TXK::CompositeFont composite;
  EXPECT_TRUE(composite.HasFontStatusTwo());
  composite.SetFontDict(FindDict("FixtureMincho-Regular"));
  EXPECT_EQ(txktest::Ascii(composite.GetFontName()), "FixtureMincho-Regular");
  const std::int32_t live = Typewell::testing::LiveObjects();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(composite.HasFontStatusTwo());
  EXPECT_EQ(Typewell::testing::LiveObjects(), live);
}

// A new dictionary drops the lookups made over the old one: the glyphs
// answered are the new font's.
TEST_F(FontObjectTest, SetFontDictDropsTheOldLookups) {
  TXK::TypewellFont font = FontOf("FixtureSans-Regular");
  EXPECT_TRUE(font.HasGlyphForCharacter('A'));
  EXPECT_TRUE(font.HasLayoutFeatures());
  font.SetFontDict(FindDict("FixtureMincho-Regular"));
  EXPECT_EQ(txktest::Ascii(font.GetFontName()), "FixtureMincho-Regular");
  EXPECT_FALSE(font.HasGlyphForCharacter('A'));
  EXPECT_TRUE(font.HasGlyphForCharacter(0x3042));
  std::int32_t glyph = -1;
  EXPECT_TRUE(font.GetGlyphForCharacter(glyph, 0x3042, 0, 30));
  EXPECT_EQ(glyph, 2);
  font.SetFontDict(FindDict("FixtureVar-Regular"));
  EXPECT_FALSE(font.HasLayoutFeatures());
}

// The font's own horizontal lookups keep their answers per unit: asked
// twice, and after the dictionary changes, they equal a lookup through
// instances of the moment, for every unit the answers are kept for.
TEST_F(FontObjectTest, KeptGlyphLookupsEqualTheEnginesAnswers) {
  TXK::TypewellFont font = FontOf("FixtureSans-Regular");
  for (const char* name : {"FixtureSans-Regular", "FixtureMincho-Regular", "FixtureCFF-Regular"}) {
    font.SetFontDict(FindDict(name));
    const TXK::FontEngineHandle unicode = font.NewInstance(0, 1.0f, 1.0f, true);
    const TXK::FontEngineHandle bytes = font.NewInstance(0, 1.0f, 1.0f, false);
    std::int32_t differ = 0;
    for (int round = 0; round < 2; ++round)
      for (std::uint32_t c = 0x21; c < 0x900; ++c) {
        const unsigned short unit = static_cast<unsigned short>(c);
        std::int32_t expected = -1, got = -1;
        const bool expectedFound = font.LookUpGlyph(&unit, 1, unicode, bytes, expected);
        const bool found = font.GetGlyphForCharacter(got, c, 0, 0);
        if (found != expectedFound || (found && got != expected)) ++differ;
        if (found != font.HasGlyphForCharacter(c)) ++differ;
      }
    EXPECT_EQ(differ, 0) << name;
  }
}

// Construction from a dictionary fills the identifier; design values go to
// 16.16; an empty dictionary is line 2256.
TEST_F(FontObjectTest, ConstructionFromADictionary) {
  const TXK::TypewellFont var = FontOf("FixtureVar-Regular", {0.5f, -0.5f});
  EXPECT_EQ(txktest::Ascii(var.GetFontName()), "FixtureVar-Regular");
  EXPECT_EQ(var.GetFontType(), 1);
  EXPECT_EQ(var.GetSyntheticStyle(), 0);
  ASSERT_EQ(var.Identifier().mmAxis.Length(), 2);
  EXPECT_EQ(var.Identifier().mmAxis[0], 32768);
  EXPECT_EQ(var.Identifier().mmAxis[1], -32768);
  EXPECT_TRUE(var.IsSameFont(var.GetFontDict(), Values({0.5f, -0.5f})));
  EXPECT_FALSE(var.IsSameFont(var.GetFontDict(), Values({0.5f})));
  EXPECT_FALSE(var.IsSameFont(var.GetFontDict(), Values({0.5f, 0.5f})));
  EXPECT_FALSE(var.IsSameFont(FindDict("FixtureSans-Regular"), Values({0.5f, -0.5f})));
  EXPECT_EQ(FontOf("FixtureCFF-Regular").GetFontType(), 2);
  try {
    TXK::TypewellFont none{TXK::FontEngineHandle(), TXK::Array<TXK::Real>()};
    ADD_FAILURE();
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "TXKTypewellFont");
    EXPECT_EQ(e.Line(), 2256);
  }
}

// A technology the engine answers outside 0 to 4 is line 908.
TEST_F(FontObjectTest, TechnologyOutsideTheRangeIsLine908) {
  const TXK::FontEngineHandle dict = FindDict("FixtureSans-Regular");
  using Proc = Kux_T_NMT::KuxErrorRef (*)(Kux_T_NMT::YWObject, std::int32_t*);
  Proc seven = [](Kux_T_NMT::YWObject, std::int32_t* out) -> Kux_T_NMT::KuxErrorRef {
    *out = 7;
    return nullptr;
  };
  ScopedDictProc fake(lookup_, Kux_T_NMT::TypewellFontDict::kGetFontTechnology,
                      reinterpret_cast<Kux_T_NMT::KuxProc>(seven));
  ASSERT_TRUE(fake.registered);
  try {
    TXK::TypewellFont font(dict, TXK::Array<TXK::Real>());
    ADD_FAILURE();
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "TXKTypewellFont");
    EXPECT_EQ(e.Line(), 908);
  }
}

int gBoxCalls = 0;
Kux_T_NMT::KuxErrorRef (*gRealBox)(Kux_T_NMT::YWObject, float*) = nullptr;
Kux_T_NMT::KuxErrorRef CountedBox(Kux_T_NMT::YWObject dict, float* box) {
  ++gBoxCalls;
  return gRealBox(dict, box);
}

// A copy keeps the computed metrics and the caches: it answers without
// asking the engine again.
TEST_F(FontObjectTest, CopyAnswersMetricsWithoutTheEngine) {
  ScopedDictProc counted(lookup_, Kux_T_NMT::TypewellFontDict::kGetFontBBox,
                         reinterpret_cast<Kux_T_NMT::KuxProc>(&CountedBox));
  gRealBox = reinterpret_cast<decltype(gRealBox)>(counted.original);
  ASSERT_NE(gRealBox, nullptr);
  ASSERT_TRUE(counted.registered);
  gBoxCalls = 0;
  const TXK::TypewellFont font = FontOf("FixtureSans-Regular");
  TXK::FontGroupInfo first, second;
  font.GetFontMetrics(first, 0, 1, 1, 1);
  const int asked = gBoxCalls;
  EXPECT_GT(asked, 0);
  const TXK::AutoPtr<TXK::VirtualFont> copy = font.Clone();
  copy->GetFontMetrics(second, 0, 1, 1, 1);
  EXPECT_EQ(gBoxCalls, asked);
  EXPECT_EQ(Flatten(first), Flatten(second));
  EXPECT_TRUE(TXK::SameEngineObject(copy->GetFontDict(), font.GetFontDict()));
  EXPECT_TRUE(copy->HasSameNameAs(font));
}

// Without a dictionary there is no alternate and no kerning.
TEST(TypewellFontWithoutDictionary, NoAlternatesAndNoKerning) {
  const TXK::TypewellFont font;
  EXPECT_EQ(font.HasFeatureAlternate(u'a', 0), 0);
  TXK::Point<TXK::Real> kern{5, 5};
  font.GetKerning(kern, 1, 2, font, 1, 0, 1);
  EXPECT_EQ(kern.x, 0);
  EXPECT_EQ(kern.y, 0);
}

}  // namespace
