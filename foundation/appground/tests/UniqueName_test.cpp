/*
 * Checks how an output path is derived from a source path: which folder it lands in, how the
 * extension is replaced, and which number is appended when the name is taken. The fixture provides
 * an input and an output folder inside the temporary home. Results depend on three pieces of
 * shared state, namely the files on disk, the preferences and the process-wide name set, so each
 * test sets up what it needs and the base teardown clears it.
 */
#include "TestHome.h"
#include "appground/Preferences.h"
#include "appground/UniqueName.h"

namespace agtest {
namespace {

using QVT::foundation::CPreferences;
using QVT::foundation::AppUtils::PathUtils::UniqueName;
using zereviz::UTF16String;
namespace prefs = QVT::foundation::prefs;

class UniqueNameTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        mIn = mHome / "in";
        mOut = mHome / "out";
        std::filesystem::create_directories(mIn);
        std::filesystem::create_directories(mOut);
        // Created after the base class has set QVT_HOME, so the preferences belong to this test's
        // home.
        CPreferences::GetInstance();
    }
    // The source is only a path under mIn and need not exist on disk. Without a folder an empty
    // string is passed, which leaves the choice to the output folder preference or, with that off,
    // to the source's own folder.
    UTF16String Name(const std::string& source, const std::string& ext, const std::vector<UTF16String>& extras = {},
                     const std::filesystem::path& folder = {})
    {
        return UniqueName::GenerateAutomaticFileName(U16(mIn / source), zereviz::utility::UTF8to16(ext), extras,
                                                     folder.empty() ? UTF16String() : U16(folder));
    }
    std::filesystem::path mIn, mOut;
};

// The extension gets its dot, a source without extension takes the output's,
// and without numbering the plain path is returned even when it exists.
TEST_F(UniqueNameTest, PlainNames)
{
    CPreferences::GetInstance().SetBoolValue(prefs::kIncrementOutputFilePath, false);
    EXPECT_EQ(Name("clip", ".mov"), U16(mIn / "clip.mov"));
    EXPECT_EQ(Name("clip.avi", "mp4"), Name("clip.avi", ".mp4"));
    // With numbering on, this file would turn the result into clip_1.mp4.
    Touch(mIn / "clip.mp4");
    EXPECT_EQ(Name("clip.avi", ".mp4"), U16(mIn / "clip.mp4"));
}

// A name with dots keeps all of them but the extension's, from a source
// and from a base name (a path without extension), numbered or not.
TEST_F(UniqueNameTest, DotsInTheNameAreKept)
{
    auto& preferences = CPreferences::GetInstance();
    const UTF16String base = U16(mIn / "mix 5.1 final");
    for (const bool increment : {false, true}) {
        SCOPED_TRACE(increment);
        preferences.SetBoolValue(prefs::kIncrementOutputFilePath, increment);
        // Also with numbering on, this call and the next expect the same path, so generating a
        // name neither creates the file nor reserves it in the set.
        EXPECT_EQ(Name("mix 5.1 final.wav", ".aif"), U16(mIn / "mix 5.1 final.aif"));
        EXPECT_EQ(UniqueName::GenerateAutomaticFileNameFromBaseName(base, u"aif", {}, {}),
                  U16(mIn / "mix 5.1 final.aif"));
        EXPECT_EQ(UniqueName::GenerateAutomaticFileNameFromBaseName(base, u".aif", {u".xmp"}, U16(mOut)),
                  U16(mOut / "mix 5.1 final.aif"));
        // With no extension to add, ".2" has to stay: it is part of the name, not an extension to
        // strip.
        EXPECT_EQ(UniqueName::GenerateAutomaticFileNameFromBaseName(U16(mIn / "v1.2"), u"", {}, {}), U16(mIn / "v1.2"));
    }
    // Numbering is still on from the last pass of the loop, so the existing file pushes the result
    // to _1, placed after the whole dotted name.
    Touch(mIn / "mix 5.1 final.aif");
    EXPECT_EQ(UniqueName::GenerateAutomaticFileNameFromBaseName(base, u".aif", {}, {}),
              U16(mIn / "mix 5.1 final_1.aif"));
}

// One row of the numbering table: what is taken beforehand, the companion extensions to check, and
// the file name expected in the output folder.
struct NumberCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<const char*> onDisk; // in the output folder
    std::vector<const char*> inSet;
    std::vector<const char*> extras;
    const char* source;
    const char* expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberingTest : public UniqueNameTest, public testing::WithParamInterface<NumberCase> {};

// Numbering against the disk, the name set and the companion files.
TEST_P(NumberingTest, NumbersUntilFree)
{
    const NumberCase& c = GetParam();
    for (const char* file : c.onDisk)
        Touch(mOut / file);
    // The set holds full paths, so the names are entered with the output folder in front.
    for (const char* name : c.inSet)
        UniqueName::AddName(U16(mOut / name));
    std::vector<UTF16String> extras;
    for (const char* e : c.extras)
        extras.push_back(zereviz::utility::UTF8to16(e));
    EXPECT_EQ(Name(c.source, ".mp4", extras, mOut), U16(mOut / c.expected));
}

// Numbers are tried upwards from the plain name until one is free. In disk_and_set, clip.mp4 is on
// disk and clip_1.mp4 in the set, which gives clip_2.mp4. In companion_taken, clip.mp4 itself is
// free, but clip.xmp exists and so the number moves on; companions are looked up on disk only, as
// companion_not_in_set shows. A number already in the title is kept: take_7 becomes take_7_2, not
// take_8.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberingTest,
    testing::Values(
        NumberCase{"free", {}, {}, {}, "clip.avi", "clip.mp4"},
        NumberCase{"disk_and_set", {"clip.mp4"}, {"clip_1.mp4"}, {}, "clip.avi", "clip_2.mp4"},
        NumberCase{"set_only", {}, {"clip.mp4"}, {}, "clip.avi", "clip_1.mp4"},
        NumberCase{"set_is_case_sensitive", {}, {"CLIP.mp4"}, {}, "clip.avi", "clip.mp4"},
        NumberCase{"companion_taken", {"clip.xmp"}, {}, {".xmp"}, "clip.avi", "clip_1.mp4"},
        NumberCase{"companion_numbered_too", {"clip.xmp", "clip_1.xmp"}, {}, {".xmp"}, "clip.avi", "clip_2.mp4"},
        NumberCase{"own_extension_not_a_companion", {}, {}, {".mp4"}, "clip.avi", "clip.mp4"},
        NumberCase{"companion_not_in_set", {}, {"clip.xmp"}, {".xmp"}, "clip.avi", "clip.mp4"},
        NumberCase{"title_with_number", {"take_7.mp4", "take_7_1.mp4"}, {}, {}, "take_7.mov", "take_7_2.mp4"},
        NumberCase{"many",
                   {"a.mp4", "a_1.mp4", "a_2.mp4", "a_3.mp4", "a_4.mp4", "a_5.mp4", "a_6.mp4", "a_7.mp4", "a_8.mp4",
                    "a_9.mp4"},
                   {"a_10.mp4"},
                   {},
                   "a.wav",
                   "a_11.mp4"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The set counts occurrences: added twice and deleted once, still taken.
TEST_F(UniqueNameTest, SetIsAMultiset)
{
    const UTF16String taken = U16(mOut / "clip.mp4");
    UniqueName::AddName(taken);
    UniqueName::AddName(taken);
    UniqueName::DeleteName(taken);
    // Two adds and one delete leave a count of one, so the name is still taken; the next delete
    // brings it to zero and frees it.
    EXPECT_EQ(Name("clip.avi", ".mp4", {}, mOut), U16(mOut / "clip_1.mp4"));
    UniqueName::DeleteName(taken);
    EXPECT_EQ(Name("clip.avi", ".mp4", {}, mOut), taken);
    UniqueName::AddName(u"");
    UniqueName::AddName(taken);
    UniqueName::ClearNamesSet();
    EXPECT_EQ(Name("clip.avi", ".mp4", {}, mOut), taken);
}

// The fixed output folder is used (and made) when asked for, and an explicit
// folder wins over it.
TEST_F(UniqueNameTest, OutputFolderPreference)
{
    CPreferences& p = CPreferences::GetInstance();
    // Neither level exists yet, so the generator has to make the parent folder as well.
    const std::filesystem::path fixed = mHome / "fixed" / "outputs";
    p.SetBoolValue(prefs::kUseOutputFilePath, true);
    p.SetStringValue(prefs::kOutputFilePath, U16(fixed));
    EXPECT_EQ(Name("clip.avi", ".mp4"), U16(fixed / "clip.mp4"));
    EXPECT_TRUE(std::filesystem::is_directory(fixed));
    EXPECT_EQ(Name("clip.avi", ".mp4", {}, mOut), U16(mOut / "clip.mp4"));
    // The stored path stays, but with the switch off it is ignored and the source's folder is used
    // again.
    p.SetBoolValue(prefs::kUseOutputFilePath, false);
    EXPECT_EQ(Name("clip.avi", ".mp4"), U16(mIn / "clip.mp4"));
}

} // namespace
} // namespace agtest
