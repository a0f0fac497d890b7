// Font versions of fonts made by fontTools, and the version list walk.
#include <fstream>
#include <map>

#include "TestSupport.h"

namespace {

using namespace FontDeploy;
using fontdeploy_test::Lines;
using fontdeploy_test::TreeTest;
namespace fs = std::filesystem;

const std::string kFonts = FONTDEPLOY_FONTS;

// Each font's version is fontTools' reading of its revision.
TEST_F(TreeTest, VersionsAgreeWithFontTools)
{
    std::ifstream in(kFonts + "/revisions.txt");
    std::map<std::string, std::pair<int, int>> expected;
    // Each record is a name, a major and a minor number parted by whitespace; the loop ends when
    // no further name can be read.
    for (std::string name; in >> name;)
        in >> expected[name].first >> expected[name].second;
    // An unreadable list would leave the map empty and let the loop below pass without a single
    // check, so this stops the test first. It also comes before the two lookups with [], which
    // would insert a 0, 0 entry for an absent name.
    ASSERT_EQ(expected.count("frac0977.ttf"), 1u);
    EXPECT_EQ(expected["frac0977.ttf"], std::make_pair(2, 37));
    EXPECT_EQ(expected["fracffff.ttf"], std::make_pair(1, 1000));
    for (const auto& [name, version] : expected) {
        SCOPED_TRACE(name);
        FontVersion v;
        // A font that cannot be read ends the whole test, as there would be no version to compare;
        // the trace above names the font.
        ASSERT_TRUE(ReadFontVersion(FromUtf8(kFonts + "/" + name), &v, mContext));
        EXPECT_EQ(v.major, version.first);
        EXPECT_EQ(v.minor, version.second);
    }
    // The minor number is padded to three digits, so 37 prints as 037, but 1000 keeps its four
    // digits and does not carry over to 2.000. The blanks on both sides belong to the text.
    EXPECT_EQ(VersionText({1, 1000}), " 1.1000 ");
    EXPECT_EQ(VersionText({2, 37}), " 2.037 ");
    EXPECT_TRUE(Lines().empty());
}

// The sfnt tags that are read, and the fonts that give no version.
TEST_F(TreeTest, FontsWithoutVersion)
{
    FontVersion v;
    for (const char* name : {"otto.otf", "true.ttf", "typ1.ttf", "mor0.ttf"})
        EXPECT_TRUE(ReadFontVersion(FromUtf8(kFonts + "/" + name), &v, mContext)) << name;
    EXPECT_FALSE(ReadFontVersion(FromUtf8(kFonts + "/wrongtag.ttf"), &v, mContext));
    Write("empty.ttf", "");
    EXPECT_FALSE(ReadFontVersion(U("empty.ttf"), &v, mContext));
    // No head record.
    Write("nohead.ttf",
          std::string("\x00\x01\x00\x00\x00\x01", 6) + std::string(6, '\0') + "glyf" + std::string(12, '\0'));
    // The 28 bytes are a 12-byte header that announces one table and a 16-byte record for glyf, so
    // the search for head finds no match.
    EXPECT_FALSE(ReadFontVersion(U("nohead.ttf"), &v, mContext));
    // The failures so far are silent, unlike the next two. Checking that here also means the list
    // compared at the end holds those two lines alone, in call order.
    EXPECT_TRUE(Lines().empty());

    EXPECT_FALSE(ReadFontVersion(FromUtf8(kFonts + "/headcut.ttf"), &v, mContext));
    EXPECT_FALSE(ReadFontVersion(U("missing.otf"), &v, mContext));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Font Installer: Name table offset greater than file length: font is corrupted: headcut.ttf",
                           "Font Installer: Failed to  open and read font file name: missing.otf"}));
}

// The version list walk: rows for the kept fonts whose version differs, and
// the list-level faults.
TEST_F(TreeTest, VersionList)
{
    const std::string kept = kFonts + "/v2036.otf";
    const struct {
        std::string name;
        std::string font; // copied to the folder as a.otf; empty: none
        std::string list; // empty: no list file
        // False does not mean that there are no rows: a bad version makes the result false after
        // rows were already added.
        bool result;
        // Flat, four texts to a row: the running number padded to four places, the font's name,
        // the version found in the font as VersionText gives it, and the listed version exactly as
        // written, such as 2.37.
        std::vector<std::string> rows;
        // In the order logged. The case without a list leaves this empty, because its line holds
        // the test's temporary path and is built in the loop.
        std::vector<std::string> lines;
    } cases[] = {
        {"the same version makes no row", kFonts + "/v2037.otf", "a.otf 2.037\n", false, {}, {}},
        {"an older font makes a row",
         kept,
         "a.otf 2.037\n",
         true,
         {"   1", "a.otf", " 2.036 ", "2.037"},
         {"Font Installer: Found older file:    1 a.otf 2.037  2.036 "}},
        {"2.37 differs from 2.037",
         kFonts + "/v2037.otf",
         "a.otf\t2.37\r\n",
         true,
         {"   1", "a.otf", " 2.037 ", "2.37"},
         {"Font Installer: Found older file:    1 a.otf 2.37  2.037 "}},
        {"a font not in the folder makes no row",
         kept,
         "a.otf 2.037 b.otf 9.0 ",
         true,
         {"   1", "a.otf", " 2.036 ", "2.037"},
         {"Font Installer: Found older file:    1 a.otf 2.037  2.036 "}},
        {"a list ending in a token is refused",
         kept,
         "a.otf 2.037",
         false,
         {},
         {"Font Installer: Invalid fontVersions.txt file. Last char must be whitespace."}},
        {"a version 0.0 ends the walk",
         kept,
         "b.otf 0.0 a.otf 2.037\n",
         false,
         {},
         {"Font Installer: Invalid fontVersions.txt file. Version for b.otf does not convert to major.minor "
          "format."}},
        {"rows made before a bad version stay",
         kept,
         "a.otf 2.037 b.otf abc\n",
         false,
         {"   1", "a.otf", " 2.036 ", "2.037"},
         {"Font Installer: Found older file:    1 a.otf 2.037  2.036 ",
          "Font Installer: Invalid fontVersions.txt file. Version for b.otf does not convert to major.minor "
          "format."}},
        {"a final name without a version",
         kept,
         "a.otf 2.037 a.otf\n",
         true,
         {"   1", "a.otf", " 2.036 ", "2.037"},
         {"Font Installer: Found older file:    1 a.otf 2.037  2.036 "}},
        {"an empty list", kept, "\n", false, {}, {}},
        {"no list", kept, "", false, {}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps an earlier a.otf or list from leaking into the next one;
        // copy_file would also fail on a target that exists.
        std::string folder = "case" + std::to_string(n++);
        fs::create_directories(P(folder));
        if (!c.font.empty())
            fs::copy_file(c.font, P(folder + "/a.otf"));
        if (!c.list.empty())
            Write(folder + "/fontVersions.txt", c.list);
        Lines().clear();
        std::vector<std::string> rows;
        EXPECT_EQ(CompareWithVersionList(U(folder), U(folder + "/fontVersions.txt"), &rows, mContext), c.result);
        EXPECT_EQ(rows, c.rows);
        if (c.list.empty())
            EXPECT_EQ(Lines(), std::vector<std::string>{"Font Installer: Failed to find font version list file: " +
                                                        P(folder + "/fontVersions.txt")});
        else
            EXPECT_EQ(Lines(), c.lines);
    }
}

} // namespace
