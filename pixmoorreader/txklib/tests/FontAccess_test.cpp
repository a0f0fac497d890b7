// The font-access adapter over the font-engine stand-in and the fixture
// fonts: its result codes, its name and lookup rules, and feature
// processing checked against hb-shape.
#include "FontEngineFixture.h"
#include "HbShape.h"

#include "TXKFontAccess.h"

#include "Kux/KuxTesting.h"
#include "Typewell/TypewellTesting.h"
#include "Win32/Files.h"

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Kux_T_NMT;

// A four-character tag as the font engine's 32-bit value.
std::int32_t Tag(const char* t) {
  return std::int32_t((uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
                      (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3])));
}

std::string Fixture(const char* file) { return std::string(TXKLIB_FONTS) + "/" + file; }

// Output of a command.
using txktest::Output;

// fontTools' cmap of a fixture.
std::map<uint32_t, int32_t> Cmap(const char* file) {
  std::map<uint32_t, int32_t> cmap;
  std::istringstream in(
      Output("/usr/bin/python3 " + std::string(TXKLIB_FONTS) + "/../tests/dump_facts.py '" + Fixture(file) + "'"));
  std::string key;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    uint32_t cp = 0;
    int32_t gid = 0;
    if (ls >> key && key == "cmap" && ls >> cp >> gid) cmap[cp] = gid;
  }
  return cmap;
}

// One engine procedure replaced by a test form; the original comes back at
// the end of the scope (each rebinding follows a move of the broker's count).
class Replaced {
public:
  Replaced(const char* iface, const char* method, const char* proc, void* with)
      : fIface(iface), fMethod(method), fProc(proc), fOriginal(Kux::Lookup(iface, method, proc)) {
    Register(with);
  }
  ~Replaced() { Register(fOriginal); }
  template <class F>
  F Original() const {
    return reinterpret_cast<F>(fOriginal);
  }

private:
  void Register(void* p) {
    KuxRegisterProcAddress(fIface, fMethod, fProc, reinterpret_cast<KuxProc>(p));
    MoveCounter();
  }
  static void MoveCounter() {
    static int n = 0;
    std::string name = "FontAccessTestUnrelated" + std::to_string(n++) + "Interface";
    KuxRegisterProcAddress(name.c_str(), "M", "P", reinterpret_cast<KuxProc>(&MoveCounter));
    Kux::testing::Unregister(name);
  }
  const char* fIface;
  const char* fMethod;
  const char* fProc;
  void* fOriginal;
};

class FontAccessTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    live_ = Typewell::testing::LiveObjects();
    access_ = new TXK::Typewell5aBasedFontAccess;
  }
  void TearDown() override {
    delete access_;
    EXPECT_EQ(Typewell::testing::LiveObjects(), live_) << "engine objects kept";
    FontEngineTest::TearDown();
  }
  // A fixture's dictionary, kept by the adapter.
  void* Font(const char* name) {
    void* f = access_->KWFindFontByName(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  std::int32_t live_ = 0;
  TXK::Typewell5aBasedFontAccess* access_ = nullptr;
};

// Glyph IDs for code points equal the font's cmap (astral ones as surrogate
// pairs); a capacity of n - 1 answers 6 with n in the count; no text 9.
TEST_F(FontAccessTest, GlyphIDsForCodePoints) {
  const auto cmap = Cmap("FixtureAstral-Regular.ttf");
  void* font = Font("FixtureAstral-Regular");
  const std::vector<uint32_t> cps = {65, 128512, 131072, 65, 66, 128512, 65, 131072, 65};  // more than 7
  std::vector<KWGlyphRecord> out(cps.size());
  std::int32_t count = std::int32_t(out.size());
  void* utf16 = access_->KWNewPreDefinedEncoding(13);
  ASSERT_EQ(
      access_->KWGetGlyphIDsForCodePoints(font, cps.data(), std::int32_t(cps.size()), utf16, 0, out.data(), &count), 0);
  ASSERT_EQ(count, std::int32_t(cps.size()));
  for (size_t i = 0; i < cps.size(); ++i) EXPECT_EQ(out[i].glyphID, cmap.count(cps[i]) ? cmap.at(cps[i]) : 0) << cps[i];

  count = std::int32_t(cps.size()) - 1;
  EXPECT_EQ(
      access_->KWGetGlyphIDsForCodePoints(font, cps.data(), std::int32_t(cps.size()), utf16, 0, out.data(), &count), 6);
  EXPECT_EQ(count, std::int32_t(cps.size()));
  count = 4;
  EXPECT_EQ(access_->KWGetGlyphIDsForCodePoints(font, cps.data(), 0, utf16, 0, out.data(), &count), 9);
  access_->KWReleaseEncoding(utf16);
}

KuxErrorRef (*gRealGetGlyphIDs)(YWObject, const uint8_t*, int32_t, int32_t*, int32_t, int32_t*, int32_t*);
// The real answer with the last glyph beyond any font's count.
KuxErrorRef GlyphBeyondTheCount(YWObject inst, const uint8_t* bytes, int32_t n, int32_t* glyphs, int32_t cap,
                                int32_t* count, int32_t* used) {
  KuxErrorRef e = gRealGetGlyphIDs(inst, bytes, n, glyphs, cap, count, used);
  if (!e && *count > 0) glyphs[*count - 1] = 60000;
  return e;
}
KuxErrorRef Failing(YWObject, const uint8_t*, int32_t, int32_t*) {
  return static_cast<KuxErrorRef>(KuxBrokerNewErrorWithID("made to fail", "Typewell", 2));
}

// A glyph beyond the font's count becomes the notdef glyph; a failing
// engine procedure gives 100.
TEST_F(FontAccessTest, GlyphIDsNotdefAndException) {
  void* font = Font("FixtureSans-Regular");
  const std::u16string text = u"AV";
  std::vector<KWGlyphRecord> out(2);
  std::int32_t count = 2;
  void* utf16 = access_->KWNewPreDefinedEncoding(13);
  {
    Replaced r("YWFontInstanceInterface", "GetGlyphIDs", "YWFontInstanceGetGlyphIDsProcV2",
               reinterpret_cast<void*>(&GlyphBeyondTheCount));
    gRealGetGlyphIDs = r.Original<decltype(gRealGetGlyphIDs)>();
    ASSERT_EQ(access_->KWGetGlyphIDsForText(font, text.data(), 4, utf16, 0, out.data(), &count), 0);
    EXPECT_NE(out[0].glyphID, 0);
    EXPECT_EQ(out[1].glyphID, access_->KWGetNotdefGlyphID(font));
  }
  {
    Replaced r("YWFontInstanceInterface", "GetNumGlyphIDs", "YWFontInstanceGetNumGlyphIDsProcV2",
               reinterpret_cast<void*>(&Failing));
    count = 2;
    EXPECT_EQ(access_->KWGetGlyphIDsForText(font, text.data(), 4, utf16, 0, out.data(), &count), 100);
  }
  access_->KWReleaseEncoding(utf16);
}

// The other result codes, each from a small case.
TEST_F(FontAccessTest, ResultCodes) {
  void* sans = Font("FixtureSans-Regular");
  void* mincho = Font("FixtureMincho-Regular");
  KWPath path;
  EXPECT_EQ(access_->KWGetNumPaths(sans), 1);
  EXPECT_EQ(access_->KWGetNthPath(sans, 0, &path), 0);
  const std::string file = Fixture("FixtureSans-Regular.ttf");
  EXPECT_EQ(path.path, std::u16string(file.begin(), file.end()));
  EXPECT_EQ(access_->KWGetNthPath(sans, 1, &path), 3);

  std::int32_t glyphs[2] = {1, 2}, classes[2] = {-1, -1};
  EXPECT_EQ(access_->KWGetGlyphClassValues(sans, glyphs, 2, classes), 0);
  EXPECT_EQ(access_->KWGetGlyphClassValues(mincho, glyphs, 2, classes), 11);  // no glyph classes

  EXPECT_EQ(access_->KWGetFeatures(sans, "liga", nullptr, nullptr, "latn", nullptr), 0);
  EXPECT_EQ(access_->KWGetFeatures(sans, "vert", nullptr, nullptr, "latn", nullptr), 11);
  std::int32_t n = 0;
  EXPECT_EQ(access_->KWGetFeatures(sans, nullptr, nullptr, &n, "latn", nullptr), 0);
  ASSERT_GT(n, 1);
  std::vector<char> tags(size_t(4 * n));
  std::int32_t small = n - 1;
  EXPECT_EQ(access_->KWGetFeatures(sans, nullptr, tags.data(), &small, "latn", nullptr), 6);
  EXPECT_EQ(small, n - 1);
  std::int32_t enough = n;
  EXPECT_EQ(access_->KWGetFeatures(sans, nullptr, tags.data(), &enough, "latn", nullptr), 0);
  EXPECT_NE(std::string(tags.data(), tags.size()).find("liga"), std::string::npos);

  // A byte the code page lacks translates to nothing.
  void* greek = access_->KWNewCodePageEncoding(1253);
  void* translator = access_->KWNewTranslator(sans, greek);
  const uint8_t bytes[] = {0xAA};
  std::int32_t position = 1, out[4] = {}, capacity = 4, produced = 0;
  EXPECT_EQ(access_->KWTranslateEncoding(translator, bytes, &position, greek, out, &capacity, &produced, 0), 9);
  EXPECT_EQ(produced, 0);
  const uint8_t latin[] = {'A', 'V'};
  position = 2;
  capacity = 4;
  EXPECT_EQ(access_->KWTranslateEncoding(translator, latin, &position, greek, out, &capacity, &produced, 0), 0);
  EXPECT_EQ(produced, 2);
  EXPECT_EQ(capacity, 2);
  EXPECT_EQ(position, 2);
  access_->KWReleaseTranslator(translator);
  access_->KWReleaseEncoding(greek);
}

// "****" asks for the script alone; a null language is the default language
// system.
TEST_F(FontAccessTest, ScriptOrFeature) {
  void* sans = Font("FixtureSans-Regular");
  void* mincho = Font("FixtureMincho-Regular");
  const struct {
    void* font;
    const char *feature, *script, *language;
    bool expected;
  } cases[] = {
      {mincho, "****", "kana", nullptr, true},  {sans, "****", "kana", nullptr, false},
      {sans, "****", "latn", nullptr, true},    {sans, "liga", "latn", nullptr, true},
      {sans, "liga", "latn", "dflt", true},     {mincho, "vert", "kana", nullptr, true},
      {mincho, "liga", "kana", nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(access_->KWHasScriptOrFeature(c.font, c.feature, c.script, c.language), c.expected)
        << c.feature << " " << c.script;
  // The complex-script check runs once per dictionary.
  EXPECT_TRUE(access_->LacksComplexScripts(sans));
  EXPECT_TRUE(access_->LacksComplexScripts(sans));
}

// Names: a PostScript name of length L needs L + 2 bytes, a 7-bit name of n
// units n + 2.
TEST_F(FontAccessTest, NameBuffers) {
  void* sans = Font("FixtureSans-Regular");
  char buf[64];
  const std::string ps = "FixtureSans-Regular", family = "Fixture Sans";
  const std::int32_t L = std::int32_t(ps.size()), n = std::int32_t(family.size());
  EXPECT_FALSE(access_->KWGetPostScriptName(sans, buf, L + 1));
  ASSERT_TRUE(access_->KWGetPostScriptName(sans, buf, L + 2));
  EXPECT_EQ(std::string(buf), ps);
  EXPECT_EQ(access_->KWGetFamilyName(sans, buf, n + 1), 0);
  ASSERT_EQ(access_->KWGetFamilyName(sans, buf, n + 2), 1);
  EXPECT_EQ(std::string(buf), family);
  ASSERT_EQ(access_->KWGetStyleName(sans, buf, 64), 1);
  EXPECT_EQ(std::string(buf), "Regular");
}

// Family and style: an exact style at once with quality 0, a Regular face as
// the candidate with 1, no such family null with 4.
TEST_F(FontAccessTest, FamilyAndStyleQualities) {
  char buf[64];
  const struct {
    const char *family, *style;
    std::int32_t quality;
    const char* expectedStyle;  // null: no font
  } cases[] = {
      {"Fixture Sans", "Bold", 0, "Bold"},      {"fixture sans", "REGULAR", 0, "Regular"},
      {"Fixture Sans", "Italic", 1, "Regular"}, {"Fixture Mincho", "Bold", 1, "Regular"},
      {"Nothing", "Regular", 4, nullptr},
  };
  for (const auto& c : cases) {
    std::int32_t quality = -1;
    void* font = access_->KWFindFontByFamilyAndStyle(c.family, c.style, &quality);
    EXPECT_EQ(quality, c.quality) << c.family << " " << c.style;
    if (!c.expectedStyle) {
      EXPECT_EQ(font, nullptr);
      continue;
    }
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(access_->KWGetStyleName(font, buf, 64), 1);
    EXPECT_EQ(std::string(buf), c.expectedStyle);
  }
}

uint32_t gTicks = 0;
uint32_t Ticks() { return gTicks; }
int gSyncs = 0;
KuxErrorRef (*gRealSync)(YWObject, int32_t*);
KuxErrorRef CountingSync(YWObject set, int32_t* token) {
  ++gSyncs;
  return gRealSync(set, token);
}

// The font set is synchronised at most once a second.
TEST_F(FontAccessTest, SyncOncePerSecond) {
  Replaced r("YWFontSetInterface", "Sync", "YWFontSetSyncProc", reinterpret_cast<void*>(&CountingSync));
  gRealSync = r.Original<decltype(gRealSync)>();
  Win32::SetTickCountSourceForTesting(&Ticks);
  gTicks = 7000;
  gSyncs = 0;
  access_->KWSyncFonts();
  EXPECT_EQ(gSyncs, 1);
  gTicks = 7999;
  EXPECT_FALSE(access_->KWSyncFonts());
  EXPECT_EQ(gSyncs, 1);
  gTicks = 8000;
  EXPECT_FALSE(access_->KWSyncFonts());  // same fonts: the same token
  EXPECT_EQ(gSyncs, 2);
  Win32::SetTickCountSourceForTesting(nullptr);
}

// Position adjustment in a right-to-left run adds C - A twice to the glyph
// and C to every later glyph; a mark gets 128, others 64.
TEST(FeatureRunCallbacks, AdjustAttachAndAlternates) {
  KWGlyphRecord glyphs[3] = {{5, 0, 0}, {6, 0, 0}, {7, 0, 0}};
  uint8_t flags[3] = {};
  int32_t ranges[4] = {0, 1, 2, 2};
  const int32_t choices[2] = {3, 0};
  KWFeatureRequest request{0, kKWRightToLeft, "saltsalt", 2, choices, flags, ranges, 0, 0, nullptr};
  TXK::FeatureRun run(nullptr, glyphs, 3, 3, &request);
  const int32_t classes[3] = {1, 3, 1};
  run.classes = classes;
  TXK::FeatureRunAdjustPosition(&run, 0, 10, 4, 50);
  EXPECT_FLOAT_EQ(glyphs[0].x, 80);
  EXPECT_FLOAT_EQ(glyphs[0].y, -4);
  EXPECT_FLOAT_EQ(glyphs[1].x, 50);
  EXPECT_FLOAT_EQ(glyphs[2].x, 50);
  EXPECT_EQ(flags[0], 64);
  TXK::FeatureRunAdjustPosition(&run, 1, 1, 0, 0);
  EXPECT_EQ(flags[1], 128);  // a mark whose byte was 0

  run.flags = 0;
  TXK::FeatureRunAttach(&run, 0, 100, 200, 2, 30, 50, 0, 0);
  EXPECT_FLOAT_EQ(glyphs[2].x, 80 + 70);
  EXPECT_FLOAT_EQ(glyphs[2].y, -4 - 150);
  EXPECT_EQ(flags[2], 64);

  const int32_t first = 0, second = 1, beyond = 2;
  EXPECT_EQ(TXK::FeatureRunChooseAlternate(&run, 1, &first, 1), 3);
  EXPECT_EQ(TXK::FeatureRunChooseAlternate(&run, 2, &second, 1), 1);  // choice 0 gives 1
  EXPECT_EQ(TXK::FeatureRunChooseAlternate(&run, 1, &first, 0), 1);
  EXPECT_EQ(TXK::FeatureRunChooseAlternate(&run, 1, &beyond, 1), 1);
  EXPECT_EQ(TXK::FeatureRunChooseAlternate(&run, 1, nullptr, 1), 1);

  // One into three past the capacity: state 6 and the needed count.
  const int32_t three[3] = {1, 2, 3};
  EXPECT_NE(TXK::FeatureRunSubstituteMultiple(&run, 0, three, 3), 0);
  EXPECT_EQ(run.state, 6);
  EXPECT_EQ(run.capacity, 5);
  EXPECT_EQ(TXK::FeatureRunGlyphAt(&run, 3), -1);
  EXPECT_EQ(TXK::FeatureRunComponentCount(&run, 9), 1);
}

using txktest::HbGlyph;
using txktest::HbShape;

// Feature processing gives, through the callbacks, hb-shape's glyphs and
// positions for the same glyphs, features, script and direction.
TEST_F(FontAccessTest, ProcessFeaturesMatchesHbShape) {
  const struct {
    const char* psName;
    const char* file;
    const char* text;
    const char* tags;  // four characters each
    const char* hbFeatures;
  } cases[] = {
      {"FixtureSans-Regular", "FixtureSans-Regular.ttf", "fiAV", "ligakern", "-ccmp,liga,kern"},
      {"FixtureSans-Regular", "FixtureSans-Regular.ttf", "AVfi", "kern", "-ccmp,-liga,kern"},
      {"FixtureSans-Regular", "FixtureSans-Regular.ttf", "xia", "ccmpsmcp", "ccmp,-liga,-kern,smcp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    void* font = Font(c.psName);
    const float em[6] = {1000, 0, 0, 1000, 0, 0};
    void* utf16 = access_->KWNewPreDefinedEncoding(13);
    void* inst = access_->KWNewFontInstance(font, em, 0, utf16, 0);
    std::u16string text(c.text, c.text + std::strlen(c.text));
    std::vector<KWGlyphRecord> glyphs(16);
    std::int32_t count = 16;
    ASSERT_EQ(access_->KWGetGlyphIDs(inst, text.data(), std::int32_t(2 * text.size()), glyphs.data(), &count), 0);
    std::vector<uint8_t> flags(16, 0xEE);
    KWFeatureRequest request{
        0, 0, c.tags, std::int32_t(std::strlen(c.tags) / 4), nullptr, flags.data(), nullptr, Tag("latn"), 0, nullptr};
    std::int32_t capacity = 16;
    ASSERT_EQ(access_->KWProcessFeatures(inst, glyphs.data(), &count, &capacity, &request, 0), 0);

    const auto expected = HbShape(Fixture(c.file), c.hbFeatures, c.text);
    ASSERT_EQ(count, std::int32_t(expected.size()));
    double pen = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(glyphs[size_t(i)].glyphID, expected[size_t(i)].gid) << i;
      // The records hold the change from the nominal layout (y down).
      EXPECT_NEAR(pen + glyphs[size_t(i)].x, expected[size_t(i)].x, 0.01) << i;
      EXPECT_NEAR(-glyphs[size_t(i)].y, expected[size_t(i)].y, 0.01) << i;
      float advance = 0;
      access_->KWGetGlyphWidth(inst, glyphs[size_t(i)].glyphID, &advance);
      pen += advance;
    }
    access_->KWReleaseFontInstance(inst);
    access_->KWReleaseEncoding(utf16);
  }
}

// A right-to-left request reaches the shaper as right to left, whatever
// its script: a Latin run shaped so reads its letters from the other end,
// so "fi" meets as "if" and no ligature forms (hb-shape's glyphs, given in
// visual order, are the run's in reverse).
TEST_F(FontAccessTest, RightToLeftRequestsShapeRightToLeft) {
  void* font = Font("FixtureSans-Regular");
  const float em[6] = {1000, 0, 0, 1000, 0, 0};
  void* utf16 = access_->KWNewPreDefinedEncoding(13);
  void* inst = access_->KWNewFontInstance(font, em, 0, utf16, 0);
  const std::u16string text = u"fiAV";
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    std::vector<KWGlyphRecord> glyphs(16);
    std::int32_t count = 16;
    ASSERT_EQ(access_->KWGetGlyphIDs(inst, text.data(), 8, glyphs.data(), &count), 0);
    KWFeatureRequest request{
        0, std::int16_t(rtl ? kKWRightToLeft : 0), "liga", 1, nullptr, nullptr, nullptr, Tag("latn"), 0, nullptr};
    std::int32_t capacity = 16;
    ASSERT_EQ(access_->KWProcessFeatures(inst, glyphs.data(), &count, &capacity, &request, 0), 0);
    const auto expected = HbShape(Fixture("FixtureSans-Regular.ttf"), "-ccmp,liga,-kern", "fiAV",
                                  rtl ? "--direction=rtl --script=latn" : "--script=latn");
    ASSERT_EQ(count, std::int32_t(expected.size()));
    EXPECT_EQ(count, rtl ? 4 : 3);
    for (std::int32_t i = 0; i < count; ++i)
      EXPECT_EQ(glyphs[size_t(i)].glyphID, expected[size_t(rtl ? count - 1 - i : i)].gid) << i;
  }
  access_->KWReleaseFontInstance(inst);
  access_->KWReleaseEncoding(utf16);
}

}  // namespace

namespace {
// A font with design axes goes through ApplyFeatures: its glyphs and
// positions come back as the engine shaped them.
TEST_F(FontAccessTest, DesignAxesGoThroughApplyFeatures) {
  void* font = Font("FixtureVar-Regular");
  const float em[6] = {1000, 0, 0, 1000, 0, 0};
  void* utf16 = access_->KWNewPreDefinedEncoding(13);
  void* inst = access_->KWNewFontInstance(font, em, 0, utf16, 0);
  const std::u16string text = u"AB";
  std::vector<KWGlyphRecord> glyphs(4);
  std::int32_t count = 4;
  ASSERT_EQ(access_->KWGetGlyphIDs(inst, text.data(), 4, glyphs.data(), &count), 0);
  const std::vector<KWGlyphRecord> before(glyphs.begin(), glyphs.begin() + count);
  KWFeatureRequest request{0, kKWKeepPositions, "kern", 1, nullptr, nullptr, nullptr, 0, 0, nullptr};
  std::int32_t capacity = 1;  // below the count: the run's own count is room enough
  EXPECT_EQ(access_->KWProcessFeatures(inst, glyphs.data(), &count, &capacity, &request, 0), 0);
  ASSERT_EQ(count, std::int32_t(before.size()));
  for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(glyphs[size_t(i)].glyphID, before[size_t(i)].glyphID);
  access_->KWReleaseFontInstance(inst);
  access_->KWReleaseEncoding(utf16);
}
}  // namespace

namespace {
// The fixture fonts and a font with a "deva" script table made for the test.
class DevaFontAccessTest : public FontAccessTest {
protected:
  void SetUp() override {
    char name[] = "/tmp/txkdevaXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    Output("/usr/bin/python3 " + std::string(TXKLIB_TEST_DATA) + "/make_deva_font.py '" + folder_ +
           "/FixtureDeva-Medium.ttf'");
    FontAccessTest::SetUp();
  }
  void TearDown() override {
    FontAccessTest::TearDown();
    Output("rm -rf '" + folder_ + "'");
  }
  std::string FontDirs() const override { return std::string(TXKLIB_FONTS) + ":" + folder_; }
  std::string folder_;
};

// The complex-script rule's script check finds "deva" in one font and none
// of the ten scripts in another; a family without a Regular face is matched
// with quality 2.
TEST_F(DevaFontAccessTest, ComplexScriptsAndQualityTwo) {
  void* deva = Font("FixtureDeva-Medium");
  void* sans = Font("FixtureSans-Regular");
  ASSERT_NE(deva, nullptr);
  EXPECT_FALSE(access_->LacksComplexScripts(deva));
  EXPECT_TRUE(access_->LacksComplexScripts(sans));
  EXPECT_TRUE(access_->KWHasScriptOrFeature(deva, "****", "deva", nullptr));

  const float em[6] = {1000, 0, 0, 1000, 0, 0};
  void* utf16 = access_->KWNewPreDefinedEncoding(13);
  for (void* font : {deva, sans}) {
    void* inst = access_->KWNewFontInstance(font, em, 0, utf16, 0);
    float width = 0, plain = 0;
    EXPECT_EQ(access_->KWGetAdvanceWidth(inst, 1, &width, 3), 0);
    access_->KWGetGlyphWidth(inst, 1, &plain);
    EXPECT_FLOAT_EQ(width, plain);
    access_->KWReleaseFontInstance(inst);
  }
  access_->KWReleaseEncoding(utf16);

  std::int32_t quality = -1;
  void* medium = access_->KWFindFontByFamilyAndStyle("Fixture Deva", "Bold", &quality);
  EXPECT_EQ(quality, 2);
  EXPECT_EQ(medium, deva);
}
}  // namespace
