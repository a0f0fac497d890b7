// The host's plug-in folder and its load of the plug-ins once the libraries
// are started.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qvthost {

struct PluginFolder {
    std::string path;
    // Where the choice came from, for the report: "--plugins",
    // "QVT_PLUGINS_DIR", "the build tree" or "the default".
    std::string source;
};

// Picks the plug-in folder: the command line, then an explicit
// QVT_PLUGINS_DIR, then the build's plug-in folder when the host runs from
// the build's bin folder, else the platform default. Pure, for tests:
// empty strings stand for "not given".
PluginFolder ChoosePluginFolder(const std::optional<std::string>& commandLine, const std::string& environment,
                                const std::string& appDir, const std::string& buildBinDir,
                                const std::string& buildPluginsDir, const std::string& platformDefault);

// The same, from this process's command line value, environment and build.
PluginFolder ChoosePluginFolder(const std::optional<std::string>& commandLine);

// Makes the folder the one every loader scans: QVT_PLUGINS_DIR (the
// importer host's scan) and the directory registry's plug-in folders (the
// plug-in loader's scan). Call before the libraries start.
void UsePluginFolder(const PluginFolder& folder);

struct PluginReport {
    std::vector<std::string> failed;    // files whose library did not load
    std::vector<std::string> importers; // one name per loaded importer
    std::vector<std::string> exporters; // one name per exporter module
    std::vector<std::string> effects;   // one name per available KF effect module
};

// Loads the plug-ins of the folders (the plug-in loader hands exporters to
// the exporter host; the importer host loads the importers) and answers
// what was found. Needs the started libraries.
PluginReport LoadPlugins();

// Makes a format wrapper through the engine's wrapper factory and registers
// it with the exporter host. Throws when either is missing.
void RegisterFormatWrapper(std::ostream& report);

// The report lines of a load.
void PrintPluginReport(const PluginFolder& folder, const PluginReport& found, std::ostream& report);

} // namespace qvthost
