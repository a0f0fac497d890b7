/*
 * Chooses the folder plug-ins are read from, points the library scanners at it, loads what is
 * there and prints the result. The choice travels as a PluginFolder, a path plus the text of its
 * source, and that text later helps decide which dictionaries are registered. UsePluginFolder
 * writes process-wide state, the environment and the directory registry, so it has to come before
 * LoadPlugins, whose scans read it. LoadPlugins gathers plain names in a PluginReport, which
 * PrintPluginReport turns into lines.
 */
#include "Plugins.h"
#include "Streams.h"

#include <cstdlib>
#include <stdexcept>

#include "IngestHost/Catalogue.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "QDR/Directory.h"
#include "QDR/PathUtils.h"
#include "plugloader/PlugLoader.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "transcodecore/QVTFormatWrapper.h"
#include "writerhost/ExporterModule.h"
#include "writerhost/WriterHost.h"

#ifndef QVTHOST_BUILD_BIN_DIR
#define QVTHOST_BUILD_BIN_DIR ""
#endif
#ifndef QVTHOST_BUILD_PLUGINS_DIR
#define QVTHOST_BUILD_PLUGINS_DIR ""
#endif
#ifndef QVTHOST_BUILD_DICTIONARIES_DIR
#define QVTHOST_BUILD_DICTIONARIES_DIR ""
#endif

namespace qvthost {

namespace {

using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;
namespace fs = zereviz::filesupport;

// Absolute, with one trailing separator, so folders compare as strings.
std::string Normalised(const std::string& path)
{
    // Empty input comes back as it is, so a missing path is not turned into a folder here.
    return path.empty() ? std::string() : UTF16to8(fs::Dir(UTF8to16(path)).FullPath());
}

std::string FileNameOf(const std::string& path)
{
    // "/p/A.bundle" gives "A.bundle"; a path without a slash comes back whole, and one ending in a
    // slash gives an empty name.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrintNames(const char* what, const std::vector<std::string>& names, std::ostream& report)
{
    report << "qvthost: " << what << " found: " << names.size();
    if (!names.empty()) {
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : ", ") + name;
        report << " (" << joined << ")";
    }
    report << "\n";
}

} // namespace

PluginFolder ChoosePluginFolder(const std::optional<std::string>& commandLine, const std::string& environment,
                                const std::string& appDir, const std::string& buildBinDir,
                                const std::string& buildPluginsDir, const std::string& platformDefault)
{
    // Presence counts here, not content: a value given as empty text still wins over the choices
    // below.
    if (commandLine)
        return {Normalised(*commandLine), "--plugins"};
    if (!environment.empty())
        return {Normalised(environment), "QVT_PLUGINS_DIR"};
    // Both build paths must be set for this case. Normalising both sides lets "/b/bin" match
    // "/b/bin/".
    if (!buildBinDir.empty() && !buildPluginsDir.empty() && Normalised(appDir) == Normalised(buildBinDir))
        return {Normalised(buildPluginsDir), "the build tree"};
    return {Normalised(platformDefault), "the default"};
}

PluginFolder ChoosePluginFolder(const std::optional<std::string>& commandLine)
{
    // getenv answers null for an unset variable, and a std::string must not be built from null.
    // Unset and set-but-empty thus both count as not given.
    const char* environment = std::getenv("QVT_PLUGINS_DIR");
    // Call this before UsePluginFolder, which writes the same variable: afterwards the host's own
    // setting would be taken for one the user made.
    return ChoosePluginFolder(commandLine, environment ? environment : "", UTF16to8(fs::Dir::AppDir().FullPath()),
                              QVTHOST_BUILD_BIN_DIR, QVTHOST_BUILD_PLUGINS_DIR,
                              UTF16to8(fs::commondirs::AllUserPluginsDir().FullPath()));
}

// The last argument of setenv replaces an inherited value, so a command line choice overrides the
// variable. Changing the environment can race with getenv in other threads, one more reason to
// call this early.
void UsePluginFolder(const PluginFolder& folder)
{
    // The importer host reads the variable at its first scan; the host owns
    // the process, so setting it here reaches every library.
    ::setenv("QVT_PLUGINS_DIR", folder.path.c_str(), 1);
    // Both names get the same text: the loader scans the second only when
    // it differs from the first.
    const zereviz::UTF16String path = fs::commondirs::AllUserPluginsDir().FullPath();
    QDR::DirectoryRegistry::RegisterDirectory(u"plugins.localized", path);
    QDR::DirectoryRegistry::RegisterDirectory(u"plugins.nonlocalized", path);
    // The build's plug-ins find the build's dictionaries (the MXF kit's
    // "mxf_file.bin"); the registry keeps the trailing separator, to which
    // the file name is appended as it stands. A folder chosen on the command
    // line or by the variable keeps them too where the common folder has no
    // dictionary of its own, or the card importer could not start.
    if (!*QVTHOST_BUILD_DICTIONARIES_DIR)
        return;
    zereviz::UTF16String common = QDR::DirectoryRegistry::FindDirectory(u"dictionaries");
    // "/x/dict" becomes "/x/dict/", so the file name lands inside the folder. The empty test comes
    // first because back() needs a character to read.
    if (!common.empty() && common.back() != u'/')
        common += u'/';
    const bool commonHasOne = QDR::PathUtils::ExistsOnDisk(common + u"mxf_file.bin");
    // The source is compared as text, so rewording it in ChoosePluginFolder would change this
    // choice. For the build tree the build's dictionaries win even when the common folder has its
    // own.
    if (folder.source == "the build tree" || !commonHasOne)
        QDR::DirectoryRegistry::RegisterDirectory(u"dictionaries", UTF8to16(QVTHOST_BUILD_DICTIONARIES_DIR));
}

PluginReport LoadPlugins()
{
    PluginReport found;
    std::vector<zereviz::UTF16String> failed;
    // Libraries that fail are collected in a list and do not stop the steps below.
    Zq::PlugLoader::LoadAllPlugins(failed, zereviz::UTF16String(), {});
    for (const auto& path : failed)
        found.failed.push_back(UTF16to8(path));

    IngestHost::LoadInstalledImporters();
    if (auto registry = QDR::CreateClassInstanceRef<Zq::IImporterRegistry>(Zq::kMediaInfoFactoryClassID)) {
        std::vector<Zq::IImporterInfoRef> importers;
        registry->GetImporters(importers);
        for (const auto& importer : importers) {
            std::vector<Zq::FileTypeEntry> entries;
            importer->GetFileTypeEntries(entries);
            // The first file type's description serves as the name. With no entries, or an empty
            // description, the module's file name stands in; testing for no entries first keeps
            // entries[0] valid.
            found.importers.push_back(entries.empty() || entries[0].description.empty()
                                          ? FileNameOf(UTF16to8(importer->GetModulePath()))
                                          : UTF16to8(entries[0].description));
        }
    }

    for (const auto& module : Zq::GetExporterModuleList())
        if (module)
            found.exporters.push_back(UTF16to8(module->GetName()));
    // GetShared is reached only when the shared factory already exists; otherwise the effects list
    // stays empty.
    if (Zq::KFVideoFilterFactory::SharedExists()) {
        std::vector<Zq::IVideoFilterModuleRef> effects;
        Zq::KFVideoFilterFactory::GetShared()->AppendAvailableModules(effects);
        for (const auto& module : effects)
            if (auto named = QDR::QueryInterfaceRef<Zq::IFilterModule>(module))
                found.effects.push_back(UTF16to8(named->GetName()));
    }
    return found;
}

void RegisterFormatWrapper(std::ostream& report)
{
    auto factory =
        QDR::CreateClassInstanceRef<TranscodeCore::IQVTWrapperFactory>(TranscodeCore::kQVTWrapperFactoryClassID);
    if (!factory)
        throw std::runtime_error("the engine's format wrapper factory is missing");
    QDR::InterfaceRef<Zq::IQVTWrapper> wrapper;
    factory->CreateWrapper(wrapper);
    // The wrapper comes back through the reference argument, so a null here is how a failed
    // creation shows.
    if (!wrapper)
        throw std::runtime_error("the format wrapper factory made no wrapper");
    // Registered before LoadQVTPlugins, so the wrapper is already in place when that load runs.
    Zq::WriterHost::RegisterQVTWrapper(wrapper);
    Zq::WriterHost::LoadQVTPlugins();
    report << "qvthost: format wrapper registered\n";
}

void PrintPluginReport(const PluginFolder& folder, const PluginReport& found, std::ostream& report)
{
    report << "qvthost: plug-ins loaded from " << folder.path << " (" << folder.source << ")\n";
    for (const std::string& path : found.failed)
        ErrorStream(report) << "qvthost: plug-in did not load: " << path << "\n";
    PrintNames("importers", found.importers, report);
    PrintNames("exporters", found.exporters, report);
    PrintNames("KF effects", found.effects, report);
}

} // namespace qvthost
