// The folder scan: finds the plug-in files, restores them from the
// key-store cache or loads them and offers them to the module factories,
// and logs every decision to "Plugin Loading.log".
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/Language.h"
#include "QDR/OperationMessages.h"
#include "QDR/PathUtils.h"
#include "QDR/RegistryKey.h"
#include "QDR/Station.h"
#include "plugloader/MetaPlugin.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "plugloader/PluginScanner.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "src/LoaderState.h"

namespace Zq {

using zereviz::utility::FoldCase;
using zereviz::utility::UTF16to8;

namespace {

constexpr char16_t kDateLow[] = u"DateLow";
constexpr char16_t kDateHigh[] = u"DateHigh";
constexpr char16_t kIgnore[] = u"Ignore";
constexpr char16_t kDoNotCache[] = u"DoNotCache";
constexpr char16_t kFactoryGuid[] = u"Plugin Factory Guid";

std::vector<UTF16String>& Blacklist()
{
    static std::vector<UTF16String> sBlacklist;
    return sBlacklist;
}

std::ofstream& Log()
{
    static std::ofstream sLog;
    return sLog;
}

void Write(std::string_view text) { Log() << text; }
void Write(const UTF16String& text) { Log() << UTF16to8(text); }
template <class... T>
void LogLine(const T&... parts)
{
    (Write(parts), ...);
    Log() << '\n';
    Log().flush();
}
template <class... T>
void LogLines2(const T&... parts)
{
    (Write(parts), ...);
    Log() << "\n\n";
    Log().flush();
}

// The part of a path after its last separator: the cache key of the file.
UTF16String FileNameOf(const UTF16String& path)
{
    size_t slash = path.find_last_of(u"/\\");
    return slash == UTF16String::npos ? path : path.substr(slash + 1);
}

UTF16String LanguageKeyPath() { return QDR::GetRegistryBaseKey() + GetPluginCacheLanguagePath(); }

QDR::Result WriteCacheState(QDR::RegistryKey& key, uint32_t ignore, uint32_t doNotCache, uint64_t time)
{
    QDR::Result r = key.SetValue(kIgnore, ignore);
    if (r >= 0)
        r = key.SetValue(kDoNotCache, doNotCache);
    if (r >= 0)
        r = key.SetValue(kDateLow, uint32_t(time & 0xFFFFFFFFu));
    if (r >= 0)
        r = key.SetValue(kDateHigh, uint32_t(time >> 32));
    return r;
}

void TakeNamesFromPiPL(PluginImpl& plugin, IPiPL& pipl)
{
    plugin.SetMatchName(pipl.GetMatchName());
    plugin.SetTitle(pipl.GetName());
    plugin.SetCategory(pipl.GetCategory());
}

// Restores the file's modules from its cache key; false when the PiPL
// cannot be read back, so the file must come from disk.
bool RestoreFromCache(QDR::RegistryKey& pluginKey, PluginImpl& plugin)
{
    LogLine("Loading from the registry...");
    QDR::InterfaceRef<PiPL> pipl = QDR::MakeObject<PiPL>();
    if (pipl->ReadFromRegistry(pluginKey) < 0)
        return false;
    if (!pipl->IsEmpty()) {
        LogLine("The plugin has a PiPL.");
        TakeNamesFromPiPL(plugin, *pipl);
    }
    std::vector<UTF16String> subKeys;
    pluginKey.GetSubKeyNames(subKeys);
    const PluginModuleFactoryRegistry& factories = GetPluginModuleFactoryRegistry();
    QDR::InterfaceRef<IPlugin> asPlugin(static_cast<IPlugin*>(&plugin));
    for (const UTF16String& name : subKeys) {
        QDR::RegistryKey moduleKey;
        if (moduleKey.Open(pluginKey, name) != QDR::kSuccess)
            continue;
        UTF16String guidText;
        if (moduleKey.GetValue(kFactoryGuid, guidText) != QDR::kSuccess || guidText.empty())
            continue;
        auto guid = zereviz::utility::Guid::Parse(guidText);
        if (!guid)
            continue;
        auto it = factories.find(*guid);
        if (it == factories.end())
            continue;
        QDR::InterfaceRef<IPluginModule> module;
        it->second->CreateModule(module, asPlugin);
        if (!module)
            continue;
        QDR::Result r = module->ReadFromCache(moduleKey);
        if (r >= 0) {
            it->second->ModuleLoaded(module);
            LogLine("The plugin was successfully loaded from the registry.");
        } else {
            LogLine("The plugin was not successfully loaded from the registry; error = ", "0x",
                    zereviz::utility::NumberToHexString(uint32_t(r)));
        }
    }
    return true;
}

// Offers a loaded file to every factory; answers (ignore, do-not-cache).
std::pair<uint32_t, uint32_t> OfferToFactories(QDR::RegistryKey& pluginKey, PluginImpl& plugin, bool headless)
{
    uint32_t ignore = 1;
    uint32_t doNotCache = 0;
    QDR::InterfaceRef<IPlugin> asPlugin(static_cast<IPlugin*>(&plugin));
    for (const auto& [guid, factory] : GetPluginModuleFactoryRegistry()) {
        for (uint32_t index = 0;; ++index) {
            uint32_t recognized = kPluginNotRecognized;
            QDR::InterfaceRef<IPluginModule> module;
            factory->LoadModule(module, asPlugin, index, &recognized);
            if (recognized == kPluginNotRecognized)
                break;
            LogLine("This plugin was recognized by loader ", guid.AsStdString(), ".");
            QDR::RegistryKey moduleKey;
            if (module && moduleKey.Create(pluginKey, module->GetDisplayName()) >= 0) {
                bool stored = false;
                if (module->WriteToCache(moduleKey, &stored) >= 0) {
                    if (!stored)
                        doNotCache = 1;
                    factory->ModuleLoaded(module);
                    if (!headless)
                        moduleKey.SetValue(kFactoryGuid, guid.AsString());
                    ignore = 0;
                }
            }
            if (recognized != kPluginRecognizedAskAgain)
                break;
        }
    }
    return {ignore, doNotCache};
}

// One file: the cache decision, then the registry or the disk road.
QDR::Result LoadPluginFile(const PluginFileEntry& entry, bool* notLoaded)
{
    const bool headless = IsHeadlessApplication();
    const UTF16String fileName = FileNameOf(entry.path);
    if (headless) {
        UTF16String folded = FoldCase(fileName);
        for (const char16_t* word : {u"exporter", u"devicecontrol", u"recorder"}) {
            if (folded.find(word) != UTF16String::npos) {
                LogLine("This plugin will be ignored by CutwellProHeadless, not loaded...");
                *notLoaded = true;
                return 0;
            }
        }
    }

    QDR::StationUtils::PostMessageToUIThread(
        QDR::kStation_AboutDialog, QDR::SetStatusTextMessage(zereviz::config::Localizer::Get().Localize(
                                                                 "$$$/Framewell/Vidstrate/Plugin/Loading=Loading") +
                                                             u" " + fileName));

    QDR::RegistryKey pluginKey;
    QDR::Result result = pluginKey.Create(QDR::kRegistryRoot_User, LanguageKeyPath() + fileName);
    if (result < 0)
        return result;
    bool fromDisk = true;
    if (result == QDR::kResultRegistryKeyExisted) {
        uint32_t low = 0, high = 0;
        if ((result = pluginKey.GetValue(kDateLow, low)) < 0 || (result = pluginKey.GetValue(kDateHigh, high)) < 0)
            return result;
        if ((uint64_t(high) << 32 | low) != entry.lastWriteTime) {
            LogLine("The modification date has changed so the plugin will be loaded from disk.");
        } else {
            uint32_t doNotCache = 0;
            if ((result = pluginKey.GetValue(kDoNotCache, doNotCache)) < 0)
                return result;
            if (doNotCache == 0) {
                fromDisk = false;
                uint32_t ignore = 0;
                if (pluginKey.GetValue(kIgnore, ignore) == QDR::kSuccess && ignore != 0) {
                    LogLine("The plugin is marked as Ignore, so it will not be loaded.");
                    return 0;
                }
            }
        }
    }

    QDR::InterfaceRef<PluginImpl> plugin = CreatePluginForFile(entry.path);
    if (!fromDisk) {
        if (RestoreFromCache(pluginKey, *plugin))
            return 0;
    }

    LogLine("Loading from disk...");
    QDR::ModulePtr module = plugin->Load();
    if (!module) {
        if (KLX::GetApplicationType() == 1 || FoldCase(QDR::PathUtils::GetExtensionPart(entry.path)) == u".klx") {
            LogLine("The library could not be loaded.");
        } else {
            LogLine("The library could not be loaded, so the plugin is set to Ignore.");
            WriteCacheState(pluginKey, 1, 0, entry.lastWriteTime);
        }
        *notLoaded = true;
        return 0;
    }
    module.Reset();

    // Resources come from the file: damaged ones make the file unusable
    // until it changes, never a crash.
    std::vector<QDR::ResourceCollection::Resource> resources;
    std::string reason;
    if (QDR::ResourceCollection::ReadFromFile(entry.path, resources, &reason) == QDR::kResultModuleBadFormat) {
        LogLine("The plugin's resources could not be read (", reason, "), so the plugin is set to Ignore.");
        if (!headless)
            WriteCacheState(pluginKey, 1, 0, entry.lastWriteTime);
        plugin->Free();
        return 0;
    }

    QDR::InterfaceRef<IPiPL> pipl = plugin->GetPiPL();
    if (pipl) {
        if (!headless)
            pipl->WriteToRegistry(pluginKey);
        if (!pipl->IsEmpty())
            TakeNamesFromPiPL(*plugin, *pipl);
    }

    auto [ignore, doNotCache] = OfferToFactories(pluginKey, *plugin, headless);
    if (ignore)
        LogLine("No loaders recognized this plugin, so the plugin is set to Ignore.");
    if (!headless)
        WriteCacheState(pluginKey, ignore, doNotCache, entry.lastWriteTime);
    plugin->Free();
    return 0;
}

void ReadBlacklistFile(const UTF16String& path)
{
    if (!QDR::PathUtils::ExistsOnDisk(path))
        return;
    std::ifstream in(UTF16to8(path));
    char line[1024];
    while (in.getline(line, sizeof(line))) {
        std::string text(line);
        // Lines written with CR LF ends name the same files.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        UTF16String name = zereviz::utility::UTF8to16(text);
        if (!name.empty())
            Blacklist().push_back(name);
    }
}

bool IsRegistryFailure(QDR::Result r) { return r < 0; }

} // namespace

namespace detail {
UTF16String& CachePrefix()
{
    static UTF16String sPrefix;
    return sPrefix;
}
} // namespace detail

void LoadPluginFiles(const std::vector<PluginFileEntry>& entries, std::vector<UTF16String>& failed)
{
    for (const PluginFileEntry& entry : entries) {
        LogLine("Loading ", entry.path);
        const UTF16String extension = QDR::PathUtils::GetExtensionPart(entry.path);
        if (extension == u".klxp") {
            MetaPluginLoader::Instance().LoadPlugin(entry.path);
        } else {
            for (bool firstAttempt = true;;) {
                bool notLoaded = false;
                bool cacheFailure = false;
                try {
                    cacheFailure = IsRegistryFailure(LoadPluginFile(entry, &notLoaded));
                    if (notLoaded && extension != u".dll")
                        failed.push_back(entry.path);
                } catch (const QDR::Exception&) {
                    cacheFailure = true;
                }
                if (!cacheFailure || IsHeadlessApplication())
                    break;
                QDR::RegistryKey languageKey;
                if (languageKey.Create(QDR::kRegistryRoot_User, LanguageKeyPath()) >= 0)
                    languageKey.DeleteSubKey(FileNameOf(entry.path));
                if (!firstAttempt) {
                    LogLine("Load from disk failed. This plugin cannot be used.");
                    break;
                }
                LogLine("There was an error loading ", entry.path, " from the plugin cache");
                LogLine("The registry key will be deleted and the plugin will be loaded from disk.");
                firstAttempt = false;
            }
        }
        Log() << '\n';
        Log().flush();
    }
}

void LoadPlugins(std::vector<UTF16String>& failed, const UTF16String& root, const std::vector<UTF16String>& lastNames)
{
    // One commit of the plug-in cache for the whole folder, not one per value.
    QDR::RegistryBatch cacheBatch(QDR::kRegistryRoot_User);
    UTF16String scanRoot = root;
    if (!scanRoot.empty() && (scanRoot.back() == u'\\' || scanRoot.back() == u'/'))
        scanRoot.pop_back();
    LogLine("Loading from root path: ", root);
    if (GetPluginCacheVersion() != kPluginCacheVersion) {
        LogLines2("Clearing the plugin cache from the registry");
        ClearPluginCache();
    }

    PluginFileScanner scanner;
    for (const char16_t* filter : {u".klxp", u".klx", u".dll", u".KFX", u".8bf"})
        scanner.AddExtension(filter);
    LogLines2("Scanning for the following file types: *.klxp, *.klx, *.dll, *.kfx, *.8bf");
    scanner.Scan(scanRoot, true);
    LogLines2("Scanning ", scanRoot, " and sub-directories");

    const UTF16String folder = QDR::PathUtils::AddTrailingSlash(root);
    ReadBlacklistFile(folder + u"Blacklist" + u".txt");
    ReadBlacklistFile(folder + u"Blacklist" + u" " + zereviz::utility::UTF8to16(KLX::GetApplicationName()) + u".txt");

    std::vector<PluginFileEntry> found = scanner.GetEntries();
    std::vector<PluginFileEntry> last;
    for (const UTF16String& name : lastNames) {
        auto it = std::find_if(found.begin(), found.end(), [&](const PluginFileEntry& e) {
            return QDR::PathUtils::GetFullFilePart(e.path) == name;
        });
        if (it != found.end()) {
            last.push_back(*it);
            found.erase(it);
        }
    }
    found.insert(found.end(), last.begin(), last.end());
    for (const UTF16String& name : Blacklist()) {
        std::erase_if(found, [&](const PluginFileEntry& e) { return QDR::PathUtils::GetFullFilePart(e.path) == name; });
    }
    LoadPluginFiles(found, failed);
}

void LoadVSTPlugins(bool, std::vector<UTF16String>& failed)
{
    QDR::RegistryKey key;
    UTF16String path;
    if (key.Open(QDR::kRegistryRoot_Machine, u"Software\\VST\\", 1) != QDR::kSuccess ||
        key.GetValue(u"VSTPluginsPath", path) != QDR::kSuccess || path.empty())
        return;
    PluginFileScanner scanner;
    scanner.AddExtension(u".dll");
    LogLines2("Loading VST plugins...");
    LogLines2("Scanning for the following file types: *.dll");
    scanner.Scan(path, true);
    LogLine("Scanning ", path, " and sub-directories");
    LoadPluginFiles(scanner.GetEntries(), failed);
}

void AddPluginsToBlacklist(const std::vector<UTF16String>& names)
{
    Blacklist().insert(Blacklist().end(), names.begin(), names.end());
}

void ClearPluginBlacklist() { Blacklist().clear(); }

void ResetPluginLoaderLog(const UTF16String& prefix)
{
    detail::CachePrefix() = prefix;
    const UTF16String path =
        QDR::DirectoryRegistry::FindDirectory(u"cutwelldocuments") + prefix + u"Plugin Loading.log";
    std::ofstream& log = Log();
    if (log.is_open())
        log.close();
    log.clear();
    // A fresh documents folder may not exist yet; the log must still be made.
    QDR::Directory::CreateOnDisk(QDR::PathUtils::GetDirectoryPart(path), true);
    log.open(UTF16to8(path), std::ios::out | std::ios::trunc);
    log << "-------- Plugin Loading Log ------------"
        << "\n\n";
    log.flush();
}

namespace PlugLoader {

int LoadAllPlugins(std::vector<UTF16String>& failed, const UTF16String& prefix,
                   const std::vector<UTF16String>& lastNames)
{
    namespace commondirs = zereviz::filesupport::commondirs;
    using QDR::PathUtils::AddTrailingSlash;
    using QDR::PathUtils::ExistsOnDisk;
    ResetPluginLoaderLog(prefix);
    const UTF16String localized = QDR::DirectoryRegistry::FindDirectory(u"plugins.localized");
    if (!localized.empty())
        LoadPlugins(failed, localized, lastNames);
    const UTF16String nonLocalized = QDR::DirectoryRegistry::FindDirectory(u"plugins.nonlocalized");
    if (!nonLocalized.empty() && nonLocalized != localized)
        LoadPlugins(failed, nonLocalized, lastNames);

    const UTF16String engine = zereviz::utility::UTF8to16(KLX::GetFramewellVersionName()) + u"/" +
                               zereviz::utility::UTF8to16(KLX::GetFramewellName());
    const UTF16String common = UTF16String(u"/") + u"plug-ins" + u"/" + u"common";
    const UTF16String allUsers = AddTrailingSlash(commondirs::AllUserPluginsDir().FullPath()) + engine;
    if (!allUsers.empty() && ExistsOnDisk(allUsers))
        LoadPlugins(failed, allUsers, lastNames);
    if (ExistsOnDisk(allUsers + common))
        LoadPlugins(failed, allUsers + common, lastNames);
    const UTF16String user = AddTrailingSlash(commondirs::UserPluginsDir().FullPath()) + engine;
    if (!user.empty() && user != allUsers && ExistsOnDisk(user))
        LoadPlugins(failed, user, lastNames);
    if (ExistsOnDisk(user + common))
        LoadPlugins(failed, user + common, lastNames);

    const int type = KLX::GetApplicationType();
    if (type != 7 && type != 1 && type != 3 && type != 8 && type != 9)
        LoadVSTPlugins(false, failed);
    return 0;
}

int LoadAllPlugins(const UTF16String& prefix, const std::vector<UTF16String>& lastNames)
{
    std::vector<UTF16String> failed;
    return LoadAllPlugins(failed, prefix, lastNames);
}

int LoadAllPlugins() { return LoadAllPlugins(UTF16String(), {}); }

} // namespace PlugLoader

} // namespace Zq
