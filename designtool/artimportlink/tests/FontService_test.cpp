// Font queries over the font-engine stand-in and its fixture fonts (and one
// bitmap font, whose type does not qualify).
#include "FontService.h"
#include "LibrarySet.h"
#include "OutsideLibraries.h"
#include "StandInFolder.h"

#include "Kux/StandInCalls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace ArtImportLink;
namespace standins = Kux::standins;

class FontServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QVT_FONT_DIRS", (std::string(TYPEWELL_FIXTURES) + ":" + ARTIMPORTLINK_FONTS).c_str(), 1);
    setenv("QVT_ANSI_CODEPAGE", "1252", 1);
    SetLibraryFolder(std::u16string(QVT_LIB_DIR, QVT_LIB_DIR + sizeof(QVT_LIB_DIR) - 1));
    ASSERT_NE(LibrarySet::Start(), nullptr);
    standins::ClearCalls();
    standins::ClearAnswers();
  }
  void TearDown() override {
    standins::ClearAnswers();
    LibrarySet::Stop();
  }
  ArtImportLinkTest::TestTree tree;
};

// Names resolve directly, or through the PostScript-name step when they
// hold a blank; the three names and the type come from the engine.
TEST_F(FontServiceTest, NamesAndTypes) {
  FontService& fonts = FontService::Instance();
  EXPECT_EQ(fonts.GetFamilyName(u"FixtureSans-Bold"), u"Fixture Sans");
  EXPECT_EQ(fonts.GetFullName(u"FixtureSans-Bold"), u"Fixture Sans Bold");
  EXPECT_TRUE(standins::Calls().empty());
  EXPECT_EQ(fonts.GetFamilyName(u"Fixture Sans Bold"), u"Fixture Sans");
  EXPECT_EQ(standins::Calls(), std::vector<std::string>{"TypewellFindPSNameUni(Fixture Sans Bold, 1073741824, 0, 0)"});
  EXPECT_EQ(fonts.GetFontType(u"FixtureSans-Regular"), 5);
  EXPECT_EQ(fonts.GetFontType(u"FixtureCFF-Regular"), 6);
  EXPECT_EQ(fonts.GetFontType(u"FixtureBitmapRegular"), 3);
  EXPECT_EQ(fonts.GetFontType(u"NoSuchFont"), 0x40000000);
  EXPECT_EQ(fonts.GetFontType(u""), 0x40000000);
  // 300 Latin-1 units give no bytes in the name buffer: no font.
  EXPECT_EQ(fonts.FindFontByName(std::u16string(300, u'\u00E9')), nullptr);
  std::u16string path;
  EXPECT_TRUE(fonts.GetFontPath(u"FixtureSans-Regular", &path));
  EXPECT_NE(path.find(u"FixtureSans-Regular.ttf"), std::u16string::npos);
  EXPECT_FALSE(fonts.GetFontPath(u"NoSuchFont", &path));
}

// SWF descriptions only for qualifying types; the PostScript-name query
// passes 700 for bold and 400 otherwise; the device font by family and style.
TEST_F(FontServiceTest, DescriptionsAndStyleLookups) {
  FontService& fonts = FontService::Instance();
  std::u16string name = u"unchanged";
  bool bold = false, italic = true;
  EXPECT_TRUE(fonts.GetSWFFontDesc(u"FixtureSans-Bold", &name, &bold, &italic));
  EXPECT_EQ(name, u"Fixture Sans");
  EXPECT_TRUE(bold);
  EXPECT_FALSE(italic);
  name = u"unchanged";
  EXPECT_FALSE(fonts.GetSWFFontDesc(u"FixtureBitmapRegular", &name, &bold, &italic));
  EXPECT_EQ(name, u"unchanged");

  EXPECT_EQ(fonts.FindPostScriptName(u"Fixture Sans", true, false), u"FixtureSans-Bold");
  EXPECT_EQ(fonts.FindPostScriptName(u"Fixture Sans", false, false), u"FixtureSans-Regular");
  EXPECT_EQ(fonts.FindPostScriptName(u"Fixture Sans", false, true), u"");
  const std::vector<std::string> expected = {"TypewellFindPSNameUni(Fixture Sans, 1073741824, 700, 0)",
                                             "TypewellFindPSNameUni(Fixture Sans, 1073741824, 400, 0)",
                                             "TypewellFindPSNameUni(Fixture Sans, 1073741824, 400, 1)"};
  EXPECT_EQ(standins::Calls(), expected);
  EXPECT_EQ(fonts.LookupDeviceFont(u"Fixture Sans", true, false), u"FixtureSans-Bold");
  EXPECT_EQ(fonts.LookupDeviceFont(u"Fixture Sans", false, false), u"FixtureSans-Regular");
  EXPECT_EQ(fonts.LookupDeviceFont(u"No Such Family", false, false), u"");
}

// A family whose regular face's full name is the family name itself, as
// DejaVu Sans's is: the family and style lookups still answer the face of
// that boldness and slant, and the plain face before a light or condensed one.
TEST_F(FontServiceTest, StyleLookupsOfAFamilyNamedLikeItsRegularFace) {
  const std::string system = "/usr/share/fonts/truetype/dejavu/";
  const std::string folder = tree.root() + "/dejavu";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  for (const char* file :
       {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf",
        "DejaVuSans-ExtraLight.ttf", "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf"}) {
    ASSERT_TRUE(std::filesystem::exists(system + file)) << file;
    std::filesystem::create_symlink(system + file, folder + "/" + file);
  }
  setenv("QVT_FONT_DIRS", folder.c_str(), 1);
  FontService& fonts = FontService::Instance();
  const struct {
    bool bold, italic;
    const char16_t* face;
  } cases[] = {
      {false, false, u"DejaVuSans"},
      {true, false, u"DejaVuSans-Bold"},
      {false, true, u"DejaVuSans-Oblique"},
      {true, true, u"DejaVuSans-BoldOblique"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bold) + " " + std::to_string(c.italic));
    EXPECT_EQ(fonts.FindPostScriptName(u"DejaVu Sans", c.bold, c.italic), c.face);
    EXPECT_EQ(fonts.LookupDeviceFont(u"DejaVu Sans", c.bold, c.italic), c.face);
  }
  // A full name that is no family's still names its face.
  EXPECT_EQ(fonts.FindPostScriptName(u"DejaVu Sans Bold Oblique", false, false), u"DejaVuSans-BoldOblique");
  EXPECT_EQ(fonts.GetFamilyName(u"DejaVu Sans"), u"DejaVu Sans");
  EXPECT_EQ(fonts.GetFullName(u"DejaVu Sans"), u"DejaVu Sans");
}

// The list keeps the engine's order, leaves out a family without a
// qualifying font and keeps, with no styles, one whose description fails.
TEST_F(FontServiceTest, FontList) {
  standins::SetAnswer("TypewellGetSWFFontDesc:FixtureCFF-Regular", 0);
  const auto families = FontService::Instance().ListFonts();
  std::vector<std::u16string> names;
  bool cffEmpty = false;
  for (const auto& styles : families) {
    if (styles.empty()) {
      cffEmpty = true;
      continue;
    }
    names.push_back(styles.front().familyName);
    for (const auto& s : styles) {
      EXPECT_EQ(s.familyName, styles.front().familyName);
      EXPECT_EQ(s.swfFontName, s.familyName);
      EXPECT_FALSE(s.postScriptName.empty());
    }
  }
  EXPECT_TRUE(cffEmpty);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Fixture Bitmap"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Fixture Sans"), 1);
  for (const auto& styles : families)
    if (!styles.empty() && styles.front().familyName == u"Fixture Sans") {
      ASSERT_EQ(styles.size(), 2u);
      EXPECT_EQ(styles[0].styleName, u"Bold");
      EXPECT_TRUE(styles[0].bold);
      EXPECT_EQ(styles[1].styleName, u"Regular");
      EXPECT_FALSE(styles[1].bold);
    }
}

}  // namespace
