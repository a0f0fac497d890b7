// SketchwellHook through the test installer framework, with the project
// folder and the ANSI code page of each case's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HookFrame/HookFrame.h"
#include "InstallerHost.h"

namespace {

using installer_test::InstallerHost;
using installer_test::Properties;
using installer_test::SessionOptions;
using installer_test::Step;
using Lines = std::vector<std::string>;

const char* const kNames[3][5] = {
    {"InstallPreSystemCheckProc", "PrePayloadInstallProc", "PostPayloadInstallProc", "InstallSessionOpenProc",
     "InstallSessionCloseProc"},
    {"ReinstallPreSystemCheckProc", "PrePayloadReinstallProc", "PostPayloadReinstallProc", "ReinstallSessionOpenProc",
     "ReinstallSessionCloseProc"},
    {"UninstallPreSystemCheckProc", "PrePayloadUninstallProc", "PostPayloadUninstallProc", "UninstallSessionOpenProc",
     "UninstallSessionCloseProc"},
};

class SketchwellHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mHost.Loaded());
        setenv("QVT_APPDATA_DIR", "/home/user/.config", 1);
        setenv("QVT_ANSI_CODEPAGE", "1252", 1);
    }
    void TearDown() override
    {
        unsetenv("QVT_APPDATA_DIR");
        unsetenv("QVT_ANSI_CODEPAGE");
    }
    // One step; its result and lines.
    std::pair<int32_t, Lines> Step1(int32_t installMode, int32_t entryMode, const Properties& properties = {},
                                    const SessionOptions& options = {})
    {
        installer_test::SessionResult r = mHost.Run({{installMode, entryMode}}, properties, options);
        EXPECT_EQ(r.openResult, 0);
        EXPECT_EQ(r.closeResult, 0);
        return {r.stepResults.at(0), r.lines};
    }
    // The lines of the check of one folder, passing.
    static Lines Checked(const std::string& folder) { return {"hook checkDirs passed str: ", folder}; }

    InstallerHost mHost{SKETCHWELLHOOK_PATH};
};

Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Unsupported modes: the install mode is looked at first.
TEST_F(SketchwellHookTest, UnsupportedModes)
{
    const struct {
        int32_t installMode, entryMode, result;
        const char* line;
    } cases[] = {
        {3, 1, 3, "Unsupported install mode specified."},  {3, 9, 3, "Unsupported install mode specified."},
        {-1, 0, 3, "Unsupported install mode specified."}, {1, 5, 4, "Unsupported entry mode specified."},
        {0, -1, 4, "Unsupported entry mode specified."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.installMode) + "/" + std::to_string(c.entryMode));
        EXPECT_EQ(Step1(c.installMode, c.entryMode), std::make_pair(c.result, Lines{c.line}));
        EXPECT_EQ(Step1(c.installMode, c.entryMode, {}, {false, true, 0}), std::make_pair(c.result, Lines{}));
    }
}

// Every procedure but the first installation's pre-payload step logs its
// own name and answers 0; without a log function only the lines go.
TEST_F(SketchwellHookTest, ProceduresLogTheirNames)
{
    for (int32_t install = 0; install < 3; ++install) {
        for (int32_t entry = 0; entry < 5; ++entry) {
            if (install == 0 && entry == 1)
                continue;
            SCOPED_TRACE(kNames[install][entry]);
            EXPECT_EQ(Step1(install, entry, {{"INSTALLDIR", "/opt/a#b"}}),
                      std::make_pair(0, Lines{std::string("In ") + kNames[install][entry]}));
            EXPECT_EQ(Step1(install, entry, {}, {false, true, 7}), std::make_pair(0, Lines{}));
        }
    }
    // A whole session runs every step in the order given.
    installer_test::SessionResult r = mHost.Run({{0, 0}, {0, 1}, {0, 2}}, {{"INSTALLDIR", "/opt/x"}});
    EXPECT_EQ(r.stepResults, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(r.lines.front(), "In InstallPreSystemCheckProc");
    EXPECT_EQ(r.lines.back(), "In PostPayloadInstallProc");
}

// The install-folder check of a first installation.
TEST_F(SketchwellHookTest, FolderChecks)
{
    const std::string longFolder = "/" + std::string(1099, 'f');
    const std::string projects = "/home/user/.config";
    const Lines start{"In PrePayloadInstallProc"};
    const struct {
        std::string name;
        Properties properties;
        const char* projectFolder;
        int32_t result;
        Lines lines;
    } cases[] = {
        {"a # refuses the install folder; the project folder is not looked at",
         {{"INSTALLDIR", "/opt/a#b"}},
         "/home/o'x",
         1,
         start + Checked("/opt/a#b") + Lines{"detected bad character", "CHRC_NULL_POINTER_VALUE"}},
        {"@ and ' pass in the install folder",
         {{"INSTALLDIR", "/opt/it's@here"}},
         nullptr,
         0,
         start + Checked("/opt/it's@here") + Checked(projects) + Lines{"CHRC_SUCCESS"}},
        {"' in the project folder is a URL character",
         {{"INSTALLDIR", "/opt/app"}},
         "/home/o'brien/.config",
         1,
         start + Checked("/opt/app") + Checked("/home/o'brien/.config") +
             Lines{"detected bad URL character", "CHRC_NULL_POINTER_VALUE"}},
        {"a character beyond the first plane",
         {{"INSTALLDIR", "/opt/\xF0\x9F\x8E\xB5"}},
         nullptr,
         1,
         start + Checked("/opt/\xF0\x9F\x8E\xB5") + Lines{"detected surrogate", "CHRC_NULL_POINTER_VALUE"}},
        {"Greek letters do not survive code page 1252",
         {{"INSTALLDIR", "/opt/\xCE\xB1\xCE\xB2"}},
         nullptr,
         1,
         start + Checked("/opt/\xCE\xB1\xCE\xB2") +
             Lines{"shouldFailDueToCharactersOutsideLocale compare error", "CHRC_NULL_POINTER_VALUE"}},
        {"Western letters do",
         {{"INSTALLDIR", "/opt/caf\xC3\xA9"}},
         nullptr,
         0,
         start + Checked("/opt/caf\xC3\xA9") + Checked(projects) + Lines{"CHRC_SUCCESS"}},
        {"an 1100-character folder fails its conversion and passes",
         {{"INSTALLDIR", longFolder}},
         nullptr,
         0,
         start + Checked(longFolder) + Lines{"convertUTF8ToUTF16 failed"} + Checked(projects) + Lines{"CHRC_SUCCESS"}},
        {"no install folder still checks the project folder",
         {{"ProductName", "Tool"}},
         nullptr,
         0,
         start + Lines{"Unable to find install dir"} + Checked(projects) + Lines{"CHRC_SUCCESS"}},
        {"no install folder and a bad project folder",
         {},
         "/home/a+b",
         1,
         start + Lines{"Unable to find install dir"} + Checked("/home/a+b") +
             Lines{"detected bad URL character", "CHRC_NULL_POINTER_VALUE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("QVT_APPDATA_DIR", c.projectFolder ? c.projectFolder : projects.c_str(), 1);
        EXPECT_EQ(Step1(0, 1, c.properties), std::make_pair(c.result, c.lines));
        // A reinstall checks nothing.
        EXPECT_EQ(Step1(1, 1, c.properties), std::make_pair(0, Lines{"In PrePayloadReinstallProc"}));
    }
}

// The property lookup: exact, case-sensitive names, the first of two equal
// rows, a null value as missing, an empty and a missing table.
TEST_F(SketchwellHookTest, PropertyLookup)
{
    const Lines checkedProjects = Checked("/home/user/.config") + Lines{"CHRC_SUCCESS"};
    const Lines missing = Lines{"In PrePayloadInstallProc", "Unable to find install dir"} + checkedProjects;
    EXPECT_EQ(Step1(0, 1, {{"installdir", "/opt/a#b"}}).second, missing);
    EXPECT_EQ(Step1(0, 1, {{"INSTALLDIR ", "/opt/a#b"}, {"INSTALLDI", "/opt/a#b"}}).second, missing);
    EXPECT_EQ(Step1(0, 1, {}).second, missing);
    EXPECT_EQ(Step1(0, 1, {{"INSTALLDIR", std::nullopt}}).second, missing);
    EXPECT_EQ(Step1(0, 1, {{"INSTALLDIR", "/opt/a#b"}}, {true, false, 0}).second,
              (Lines{"In PrePayloadInstallProc", "Property map is not initialized.", "Unable to find install dir"} +
               checkedProjects));
    EXPECT_EQ(Step1(0, 1, {{"X", "1"}, {"INSTALLDIR", "/opt/first"}, {"INSTALLDIR", "/opt/a#b"}}).second,
              (Lines{"In PrePayloadInstallProc"} + Checked("/opt/first") + checkedProjects));
}

std::vector<std::string> gDirectLines;
int Collect(const char* text)
{
    gDirectLines.push_back(text);
    return 0;
}

// The lookup's own argument checks, which no step reaches.
TEST_F(SketchwellHookTest, PropertyLookupArguments)
{
    const HookProperty rows[] = {{"A", "1"}, {nullptr, nullptr}};
    HookFrame::CustomHookContext context{rows, 1, 0, 0, &Collect};
    const char* value = nullptr;
    EXPECT_FALSE(HookFrame::GetProperty(context, nullptr, &value));
    EXPECT_FALSE(HookFrame::GetProperty(context, "A", nullptr));
    EXPECT_TRUE(HookFrame::GetProperty(context, "A", &value));
    EXPECT_EQ(value, rows[0].value);
    EXPECT_EQ(gDirectLines, (Lines{"NULL pointer passed as property name.", "NULL pointer passed for property name."}));
}

} // namespace
