// FontDeployHook through the test installer framework, over a common-files
// and a fonts folder of each test's own.
#include <algorithm>

#include "InstallerHost.h"
#include "TestSupport.h"
#include "Win32/ChildProcess.h"
#include "Win32/ShellFiles.h"

namespace {

namespace fs = std::filesystem;
using installer_test::InstallerHost;
using installer_test::Properties;
using Lines = std::vector<std::string>;

const std::string kFonts = FONTDEPLOY_FONTS;
const std::string kBanner = "Font Installer: Font Deploy Hook 1.6 Release";

// Points the hook at a throwaway common-files folder and fonts folder through environment
// variables, runs its steps through the host and looks at the log lines and the files left behind.
// Googletest builds a new fixture for each test, so each one has its own host and tree.
class FontDeployHookTest : public fontdeploy_test::TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        ASSERT_TRUE(mHost.Loaded());
        fs::create_directories(P("common/Tollan"));
        fs::create_directories(P("fonts"));
        setenv("QVT_COMMON_FILES_DIR", P("common").c_str(), 1);
        setenv("QVT_FONT_DIRS", (P("fonts") + ":/elsewhere").c_str(), 1);
    }
    void TearDown() override
    {
        // The variables belong to the whole process, so values left set would point later tests at
        // a deleted tree.
        unsetenv("QVT_COMMON_FILES_DIR");
        unsetenv("QVT_FONT_DIRS");
        TreeTest::TearDown();
    }
    // One step; its lines (its result must be 0).
    Lines Step(int32_t installMode, int32_t entryMode, const Properties& properties = {{"ProductName", "Fonts"}})
    {
        // The install mode comes first here, whereas TyrInstallerCustomHookProc takes the entry
        // mode first. A wrong result is recorded without ending the test, and the lines are still
        // returned.
        installer_test::SessionResult r = mHost.Run({{installMode, entryMode}}, properties);
        EXPECT_EQ(r.stepResults, std::vector<int32_t>{0});
        return r.lines;
    }
    // Gives a name relative to the test's tree, for Write and Read as it is and for fs calls
    // through P. With no argument it names SavedFonts itself.
    std::string Saved(const std::string& name = "") const
    {
        return "common/Tollan/SavedFonts" + (name.empty() ? "" : "/" + name);
    }
    // Lists one level, folders included. The order of directory_iterator is unspecified, hence the
    // sort, and a missing folder throws, so a call also proves that the folder exists.
    std::vector<std::string> Names(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(P(folder)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool Has(const Lines& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    InstallerHost mHost{FONTDEPLOYHOOK_PATH};
};

// The fifteen procedures: the banner, the two uninstall session lines, the
// font-change announcement at a session's close, and nothing elsewhere;
// every one answers 0, with or without a log function.
TEST_F(FontDeployHookTest, Procedures)
{
    // Eleven of the fifteen pairs. The other four, entry modes 1 and 2 of both install modes, work
    // on the saved fonts and are run after the loop.
    const struct {
        int32_t installMode, entryMode;
        Lines lines;
        int broadcasts;
    } cases[] = {
        {0, 0, {kBanner}, 0},
        {1, 0, {kBanner}, 0},
        {2, 0, {kBanner}, 0},
        {0, 3, {}, 0},
        {1, 3, {}, 0},
        {2, 1, {}, 0},
        {2, 2, {}, 0},
        {0, 4, {}, 1},
        {1, 4, {}, 1},
        {2, 3, {"In UninstallSessionOpenProc"}, 0},
        {2, 4, {"In UninstallSessionCloseProc"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.installMode) + "/" + std::to_string(c.entryMode));
        // The counter is not reset between cases, so only the difference belongs to this step. It
        // is read again before the quiet run, which could add a broadcast of its own.
        int before = Win32::testing::FontChangeBroadcasts();
        EXPECT_EQ(Step(c.installMode, c.entryMode), c.lines);
        EXPECT_EQ(Win32::testing::FontChangeBroadcasts() - before, c.broadcasts);
        // The same step once more with no lines coming back: even the banner steps must stay quiet
        // and still answer 0.
        installer_test::SessionResult quiet = mHost.Run({{c.installMode, c.entryMode}}, {}, {false, true, 0});
        EXPECT_EQ(quiet.stepResults, std::vector<int32_t>{0});
        EXPECT_TRUE(quiet.lines.empty());
    }
    // The pre- and post-payload steps of both install modes answer 0 too,
    // here with nothing to archive or report.
    for (int32_t mode : {0, 1}) {
        EXPECT_EQ(mHost.Run({{mode, 1}, {mode, 2}}, {}).stepResults, (std::vector<int32_t>{0, 0}));
    }
}

// The archive before the payload.
TEST_F(FontDeployHookTest, ArchiveFolders)
{
    // Two earlier sets and three fonts: "current" becomes the third set.
    fs::create_directories(P(Saved("current000001")));
    fs::create_directories(P(Saved("current000002")));
    for (const char* f : {"a.otf", "b.otf", "c.ttf"})
        Write(Saved("current/") + f, "font");
    Lines lines = Step(0, 1);
    EXPECT_TRUE(Has(lines, "Font Installer: Moving [TollanCommon]/SavedFont/current to: " + P(Saved("current000003"))));
    EXPECT_TRUE(Has(lines, "Font Installer: Using [TollanCommon] path: " + P("common/Tollan")));
    EXPECT_EQ(Names(Saved("current000003")), (std::vector<std::string>{"a.otf", "b.otf", "c.ttf"}));
    // Names throws on a missing folder, so this also shows that a new, empty current is there
    // after the move.
    EXPECT_TRUE(Names(Saved("current")).empty());

    // A single file is deleted and "current" stays.
    Write(Saved("current/only.otf"), "font");
    // Reinstall runs the same archive step. One file does not make a set, so number 4 must not
    // appear.
    Step(1, 1);
    EXPECT_TRUE(fs::is_directory(P(Saved("current"))));
    EXPECT_TRUE(Names(Saved("current")).empty());
    EXPECT_FALSE(fs::exists(P(Saved("current000004"))));

    // Every number taken: nothing is moved, the files are deleted.
    for (int n = 4; n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "current%06d", n);
        fs::create_directory(P(Saved(name)));
    }
    Write(Saved("current/a.otf"), "font");
    Write(Saved("current/b.otf"), "font");
    fs::create_directories(P(Saved("current/sub")));
    lines = Step(0, 1);
    EXPECT_TRUE(Names(Saved("current")) == std::vector<std::string>{"sub"});
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Moving"), std::string::npos);
}

TEST_F(FontDeployHookTest, NoSavedFontsFolder)
{
    // The fixture makes common/Tollan but nothing under it, so the step has to make both
    // SavedFonts and current.
    Lines lines = Step(0, 1);
    EXPECT_TRUE(fs::is_directory(P(Saved("current"))));
    EXPECT_TRUE(Names(Saved()) == std::vector<std::string>{"current"});
    EXPECT_EQ(lines.back(), "Font Installer: Using [TollanCommon] path: " + P("common/Tollan"));

    // A missing fonts folder or common folder ends the step.
    setenv("QVT_FONT_DIRS", P("nofonts").c_str(), 1);
    EXPECT_EQ(Step(0, 1).back(), "Font Installer: Failed to find font install directory path: " + P("nofonts"));
    // The fonts folder is put back so that the next failure can come only from the common folder.
    setenv("QVT_FONT_DIRS", P("fonts").c_str(), 1);
    setenv("QVT_COMMON_FILES_DIR", P("nocommon").c_str(), 1);
    EXPECT_EQ(Step(0, 1).back(),
              "Font Installer: Failed to find the Tollan Common directory path: " + P("nocommon/Tollan"));
}

// A 64-bit product drops " (x86)" from its common folder (made when its
// parent exists); any other product keeps the path.
TEST_F(FontDeployHookTest, ProgramFilesX86)
{
    fs::create_directories(P("Program Files (x86)/Common/Tollan"));
    // Only the parent exists on this side, so the step must add Tollan itself before
    // SavedFonts/current.
    fs::create_directories(P("Program Files/Common"));
    setenv("QVT_COMMON_FILES_DIR", P("Program Files (x86)/Common").c_str(), 1);
    // The x64 in the product name marks the 64-bit product; the cut turns Program Files
    // (x86)/Common into Program Files/Common.
    Lines lines = Step(0, 1, {{"ProductName", "Fonts x64"}});
    EXPECT_TRUE(Has(lines, "Font Installer: productName is Fonts x64"));
    EXPECT_TRUE(Has(lines, "Font Installer: Removed the string 0x86 from the [TollanCommon] path."));
    EXPECT_TRUE(Has(lines, "Font Installer: Using [TollanCommon] path: " + P("Program Files/Common/Tollan")));
    EXPECT_TRUE(fs::is_directory(P("Program Files/Common/Tollan/SavedFonts/current")));

    // The variable still holds the (x86) path, so the product name alone makes the difference.
    lines = Step(0, 1, {{"ProductName", "Fonts"}});
    EXPECT_TRUE(Has(lines, "Font Installer: Using [TollanCommon] path: " + P("Program Files (x86)/Common/Tollan")));
    lines = Step(0, 1, {});
    EXPECT_TRUE(Has(lines, "Font Installer: Failed to get value for ProductName "));
    setenv("QVT_COMMON_FILES_DIR", P("common").c_str(), 1);
    lines = Step(0, 1, {{"ProductName", "Fonts x64"}});
    EXPECT_TRUE(Has(lines, "Font Installer: Failed to find and remove the string 0x86 from the [TollanCommon] path."));
}

// Links never lead the archive steps outside "SavedFonts": a link entry is
// removed as a link, and a "current" that leads elsewhere is refused.
TEST_F(FontDeployHookTest, LinksLeadingOutside)
{
    Write("outside/keep.otf", "font");
    Write("outside/two.otf", "font");
    Write("outside/three.otf", "font");
    fs::create_directories(P(Saved("current")));
    fs::create_symlink(P("outside/keep.otf"), P(Saved("current/link.otf")));
    Step(0, 1);
    EXPECT_FALSE(fs::is_symlink(P(Saved("current/link.otf"))));
    EXPECT_TRUE(fs::exists(P("outside/keep.otf")));

    // fs::remove takes only an empty folder, which current is again once the step has removed the
    // link in it.
    fs::remove(P(Saved("current")));
    fs::create_directory_symlink(P("outside"), P(Saved("current")));
    const std::string refusal = "Font Installer: Refused to change a path outside SavedFonts: " + P(Saved("current"));
    // Three files lie behind the link now and two after the removal below; both times the refusal
    // is the last line and nothing outside is moved or deleted.
    EXPECT_EQ(Step(0, 1).back(), refusal);
    EXPECT_EQ(Names("outside"), (std::vector<std::string>{"keep.otf", "three.otf", "two.otf"}));
    fs::remove(P("outside/two.otf"));
    EXPECT_EQ(Step(0, 1).back(), refusal);
    EXPECT_EQ(Names("outside"), (std::vector<std::string>{"keep.otf", "three.otf"}));

    // The report step does not clear it out either.
    Write("outside/x.txt", "1");
    EXPECT_EQ(Step(0, 2).back(), refusal);
    EXPECT_EQ(Names("outside"), (std::vector<std::string>{"keep.otf", "three.otf", "x.txt"}));
}

// Each page follows its language code directly. The part between START_LINE and END_LINE is
// repeated for each older font, and the French page puts brackets and bars around the fields, so
// the blanks inside them can be seen in the result.
const char kTemplate[] =
    "<!-- report pages -->en_US<html><head><title>Fonts</title></head><body><p>NUMBER fonts in INSTALL_DIR, "
    "INSTALL_DIR and INSTALL_DIR kept in ARCHIVE_DIRECTORY</p><pre>\nSTART_LINEFONT_INDEX FONT_NAME OLD_VERSION "
    "NEW_VERSIONEND_LINE</pre></body></html>\nfr_FR<html><head><title>Polices</title></head><body><p>NUMBER "
    "polices dans INSTALL_DIR</p><pre>\nSTART_LINE[FONT_INDEX|FONT_NAME|OLD_VERSION|NEW_VERSION]END_LINE</pre>"
    "</body></html>\n";

class FontReportTest : public FontDeployHookTest {
protected:
    // "current" with three older fonts, the template and the list.
    void Fill(const std::string& templateText = kTemplate)
    {
        // Starting from nothing drops the page of an earlier call; copy_file would also fail on
        // fonts still lying there.
        fs::remove_all(P(Saved("current")));
        fs::create_directories(P(Saved("current")));
        fs::copy_file(kFonts + "/v2036.otf", P(Saved("current/a.otf")));
        fs::copy_file(kFonts + "/v2036.otf", P(Saved("current/b.otf")));
        fs::copy_file(kFonts + "/v2037.otf", P(Saved("current/c.ttf")));
        // a.otf and b.otf hold 2.036 against 2.037 and c.ttf holds 2.037 against 3.000, so three
        // rows result. z.otf is not in the folder and makes none.
        Write(Saved("current/fontVersions.txt"), "a.otf 2.037\nb.otf 2.037\nc.ttf 3.000\nz.otf 1.0\n");
        Write(Saved("current/ReadMe.html"), templateText);
    }
    // The page has a blank in its name and the template has none. A missing page reads as an empty
    // text.
    std::string Page() const { return Read(Saved("current/Read Me.html")); }
};

TEST_F(FontReportTest, PageInTheInstallLanguage)
{
    Fill();
    Step(0, 2, {{"installLanguage", "fr_FR"}});
    EXPECT_EQ(Page(), "<html><head><title>Polices</title></head><body><p>3 polices dans " + P("fonts") +
                          "</p><pre>\n[   1|a.otf| 2.036 |2.037]\n[   2|b.otf| 2.036 |2.037]\n[   3|c.ttf| 2.037 "
                          "|3.000]\n</pre></body></html>");
    // The template and the list are used up; the page and the fonts stay. Capitals sort before
    // small letters here, which puts the page first.
    EXPECT_EQ(Names(Saved("current")), (std::vector<std::string>{"Read Me.html", "a.otf", "b.otf", "c.ttf"}));

    // The page is sound HTML.
    Win32::ChildProcess lint;
    ASSERT_TRUE(
        Win32::CreateChildProcess({"/usr/bin/xmllint", "--html", "--noout", P(Saved("current/Read Me.html"))}, &lint));
    // Waits in slices of 1000 ms until the process has ended, since the exit code counts only
    // after that.
    while (Win32::WaitForChildProcess(&lint, 1000) == Win32::WAIT_TIMEOUT) {
    }
    // Starts as a failure, so an exit code that was not fetched cannot pass for 0.
    uint32_t code = 1;
    EXPECT_TRUE(Win32::GetChildExitCode(lint, &code));
    Win32::CloseChildProcess(&lint);
    EXPECT_EQ(code, 0u);
}

// A missing or unknown language gives the en_US page; the third
// INSTALL_DIR stays as written.
TEST_F(FontReportTest, DefaultLanguage)
{
    const std::string english = "<html><head><title>Fonts</title></head><body><p>3 fonts in " + P("fonts") + ", " +
                                P("fonts") + " and INSTALL_DIR kept in " + P(Saved("current")) +
                                "</p><pre>\n   1 a.otf  2.036  2.037\n   2 b.otf  2.036  2.037\n   3 c.ttf  2.037  "
                                "3.000\n</pre></body></html>";
    for (const Properties& properties : {Properties{}, Properties{{"installLanguage", "de_DE"}}}) {
        Fill();
        Lines lines = Step(1, 2, properties);
        EXPECT_EQ(Page(), english);
        EXPECT_TRUE(Has(lines, "Font Installer: Found read-me template file: " + P(Saved("current/ReadMe.html"))));
    }
}

TEST_F(FontReportTest, LineTemplateWithoutNewVersion)
{
    Fill("en_US<html><body>START_LINEFONT_INDEX FONT_NAME OLD_VERSIONEND_LINE</body></html>");
    Step(0, 2);
    // Without NEW_VERSION in the line part no font lines appear, though three fonts are older; the
    // rest of the page is still written.
    EXPECT_EQ(Page(), "<html><body></body></html>");
}

// Folders without fonts are cleared out with their inputs.
TEST_F(FontReportTest, NoFonts)
{
    Write(Saved("current/ReadMe.html"), kTemplate);
    Write(Saved("current/fontVersions.txt"), "a.otf 2.037\n");
    EXPECT_EQ(Step(0, 2).back(), "Font Installer: Did not find any font files under:" + P(Saved("current")));
    // Once current is gone SavedFonts is empty and goes too, but the removal stops there and
    // Tollan stays.
    EXPECT_FALSE(fs::exists(P(Saved())));
    EXPECT_TRUE(fs::exists(P("common/Tollan")));

    Write(Saved("current/ReadMe.html"), kTemplate);
    Write(Saved("current/fontVersions.txt"), "a.OTF 2.037\n");
    // The extension is compared with its case, so a.OTF is no font and is deleted along with the
    // inputs.
    Write(Saved("current/a.OTF"), "font");
    Write(Saved("other"), "keeps SavedFonts");
    Lines lines = Step(0, 2);
    EXPECT_TRUE(Has(lines, "Font Installer: Deleted empty directory: " + P(Saved("current"))));
    EXPECT_TRUE(Has(lines, "Font Installer: Failed to delete directory: " + P(Saved())));
    EXPECT_EQ(lines.back(), "Font Installer: Did not find any font files under:" + P(Saved("current")));
    EXPECT_EQ(Names(Saved()), std::vector<std::string>{"other"});

    // Fonts, but none older: the inputs go, the fonts stay.
    fs::create_directories(P(Saved("current")));
    fs::copy_file(kFonts + "/v2037.otf", P(Saved("current/a.otf")));
    Write(Saved("current/ReadMe.html"), kTemplate);
    Write(Saved("current/fontVersions.txt"), "a.otf 2.037\n");
    EXPECT_EQ(Step(0, 2).back(), "Font Installer: Did not find any older fonts in dir:" + P(Saved("current")));
    EXPECT_EQ(Names(Saved("current")), std::vector<std::string>{"a.otf"});
}

} // namespace
