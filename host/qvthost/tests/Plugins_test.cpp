#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "HostHome.h"
#include "Plugins.h"
#include "QDR/Directory.h"
#include "Startup.h"
#include "qelcore/String.h"

namespace {

using qvthost::ChoosePluginFolder;

// The command line beats the variable, the variable beats the build tree,
// and the build's folder is taken only when the host runs from its bin
// folder (however the two are spelled).
TEST(PluginFolder, ChoiceOrder)
{
    struct Case {
        std::optional<std::string> commandLine;
        std::string environment, appDir;
        std::string path, source;
    } cases[] = {
        {"/cmd", "/env", "/build/bin/", "/cmd/", "--plugins"},
        {std::nullopt, "/env/", "/build/bin/", "/env/", "QVT_PLUGINS_DIR"},
        {std::nullopt, "", "/build/bin/", "/build/plugins/", "the build tree"},
        {std::nullopt, "", "/build/bin", "/build/plugins/", "the build tree"},
        {std::nullopt, "", "/build/bin/x/", "/home/Plug-ins/", "the default"},
        {std::nullopt, "", "/opt/qvt/", "/home/Plug-ins/", "the default"},
    };
    for (const Case& c : cases) {
        const auto folder = ChoosePluginFolder(c.commandLine, c.environment, c.appDir, "/build/bin/", "/build/plugins",
                                               "/home/Plug-ins/");
        EXPECT_EQ(folder.path, c.path) << c.appDir;
        EXPECT_EQ(folder.source, c.source) << c.appDir;
    }
    // A build without its folders known never claims the build tree.
    EXPECT_EQ(ChoosePluginFolder(std::nullopt, "", "/build/bin/", "", "", "/home/Plug-ins/").source, "the default");
    // A relative folder on the command line is made absolute.
    EXPECT_EQ(ChoosePluginFolder(std::string("rel"), "", "", "", "", "/d/").path,
              std::filesystem::current_path().string() + "/rel/");
}

// Run from the build tree, the host registers the build's dictionaries
// folder, with its trailing separator; a folder chosen otherwise keeps them
// unless the common folder holds a dictionary of its own.
TEST(PluginFolder, BuildTreeRegistersTheDictionaries)
{
    const std::filesystem::path common =
        std::filesystem::temp_directory_path() / ("qvthost-dictionaries-" + std::to_string(::getpid()));
    std::filesystem::create_directories(common / "Dictionaries");
    ::setenv("QVT_COMMON_FILES_DIR", common.c_str(), 1);
    QDR::DirectoryRegistry::ResetDirectories();
    const auto before = QDR::DirectoryRegistry::FindDirectory(u"dictionaries");
    // None in the common folder: the chosen folder keeps the build's.
    qvthost::UsePluginFolder({"/elsewhere/", "--plugins"});
    EXPECT_EQ(zereviz::utility::UTF16to8(QDR::DirectoryRegistry::FindDirectory(u"dictionaries")),
              QVTHOST_BUILD_DICTIONARIES_DIR);
    // One there: it is left alone.
    QDR::DirectoryRegistry::ResetDirectories();
    std::ofstream(common / "Dictionaries" / "mxf_file.bin") << "dictionary";
    qvthost::UsePluginFolder({"/elsewhere/", "QVT_PLUGINS_DIR"});
    EXPECT_EQ(QDR::DirectoryRegistry::FindDirectory(u"dictionaries"), before);
    ::unsetenv("QVT_COMMON_FILES_DIR");
    std::filesystem::remove_all(common);
    qvthost::UsePluginFolder({"/build/plugins/", "the build tree"});
    const std::string registered = zereviz::utility::UTF16to8(QDR::DirectoryRegistry::FindDirectory(u"dictionaries"));
    EXPECT_EQ(registered, QVTHOST_BUILD_DICTIONARIES_DIR);
    EXPECT_EQ(registered.back(), '/');
    QDR::DirectoryRegistry::ResetDirectories();
}

using PluginLoad = qvthost_test::HostHome;

// The started libraries find the test importer and the four exporters of the
// fake exporter file in the chosen folder, and nothing of the folder the
// variable named before.
TEST_F(PluginLoad, FindsImportersAndExportersOfTheChosenFolder)
{
    const auto chosen = mHome / "chosen";
    std::filesystem::create_directories(chosen);
    std::filesystem::copy_file(QVTHOST_TEST_IMPORTER, chosen / "testimporter.klx");
    std::filesystem::copy_file(QVTHOST_TEST_EXPORTER, chosen / "fakeexporter.klx");
    std::filesystem::copy_file(QVTHOST_TEST_IMPORTER, mHome / "plugins" / "other.klx");

    const auto folder = ChoosePluginFolder(chosen.string());
    qvthost::UsePluginFolder(folder);
    std::ostringstream report;
    qvthost::PluginReport found;
    {
        qvthost::Startup startup(report);
        ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report))) << report.str();
        found = qvthost::LoadPlugins();
        EXPECT_TRUE(startup.Stop()) << report.str();
    }
    EXPECT_TRUE(found.failed.empty());
    EXPECT_EQ(found.importers, (std::vector<std::string>{"Test Clip"}));
    ASSERT_EQ(found.exporters.size(), 4u);
    EXPECT_EQ(found.exporters[0], "Fake MP3");
    EXPECT_EQ(found.exporters[3], "Fake Stills");

    std::ostringstream lines;
    qvthost::PrintPluginReport(folder, found, lines);
    EXPECT_EQ(lines.str().substr(0, lines.str().find('\n')),
              "qvthost: plug-ins loaded from " + chosen.string() + "/ (--plugins)");
    EXPECT_NE(lines.str().find("\nqvthost: importers found: 1 (Test Clip)\n"), std::string::npos) << lines.str();
}

TEST(PluginReportLines, NamesFailuresAndEmptyLists)
{
    qvthost::PluginReport found;
    found.failed = {"/p/broken.klx"};
    std::ostringstream lines;
    qvthost::PrintPluginReport({"/p/", "the default"}, found, lines);
    EXPECT_EQ(lines.str(), "qvthost: plug-ins loaded from /p/ (the default)\n"
                           "qvthost: plug-in did not load: /p/broken.klx\n"
                           "qvthost: importers found: 0\n"
                           "qvthost: exporters found: 0\n"
                           "qvthost: KF effects found: 0\n");
}

} // namespace
