// The searches over preset folders: file by file, through the system
// preset cache, or through the preset database when its switch is on.
#include "EngineTrace.h"
#include "KLX/KLX.h"
#include "PresetReading.h"
#include "PresetStopwatch.h"
#include "transcodecore/SystemPresetCache.h"

namespace TranscodeCore {

using zereviz::UTF16String;
using zereviz::filesupport::Dir;
using zereviz::utility::UTF16to8;

// Lists the presets of one or more folders, by one of three roads. With the database switch on, a
// folder is cached there if needed and then queried through an iterator. Otherwise its files are
// read one by one or the system preset cache is asked, as the caller's flag says. The list
// versions join the results of single folders in order, and the user versions search the handler's
// own folder, with a filter that calls back into the handler. Proxy lists come from the cache,
// whose lock is taken around each call. Only the exact text true turns the switch on.
bool IsPresetDbEnabled()
{
    static const std::string key = "QVT.EnablePresetDB";
    const UTF16String text = zereviz::debug::DebugDatabase::Instance().GetString(key, u"false");
    return text == u"true";
}

namespace {

void TraceSearch(const char* how, const UTF16String& folder, const detail::PresetStopwatch& watch)
{
    detail::EngineTrace(std::string("Searching Presets ") + how + UTF16to8(folder) +
                        " (Time taken (seconds) = " + watch.SecondsText() + ")");
}

} // namespace

PresetList FileBasedPresetHandler::GetPresets(const Zq::IExporterModuleRef& module, const UTF16String& folder,
                                              PresetEnumerator* enumerator, PresetType presetType,
                                              bool includeSubfolders, bool useSystemPresetCache)
{
    PresetList result;
    detail::PresetStopwatch watch;
    if (IsPresetDbEnabled()) {
        watch.Start();
        IPresetDbRef db = GetPresetDb();
        if (!db)
            throw QDR::NullInterfaceException();
        // A changed folder drops out of the database, so this test also brings it back after a
        // change and not only at first use.
        if (!db->IsFolderCached(folder)) {
            detail::EngineTrace("Searching Presets before they were cached : " + UTF16to8(folder));
            db->AddPresetsFromFolderToDb(folder, includeSubfolders, presetType);
        }
        const uint32_t classID = module ? module->GetClassID() : 0;
        const uint32_t fileType = module ? module->GetFileType() : 0;
        detail::ListingPresetIterator iterator(result);
        db->FindPresets(classID, fileType, u"%", {folder}, false, &iterator);
        watch.Stop();
        TraceSearch("the **NEW** way: ", folder, watch);
        return result;
    }
    watch.Start();
    if (!useSystemPresetCache) {
        const Dir dir(folder);
        if (dir.Exists()) {
            for (auto it = dir.BeginFiles(false); it != dir.EndFiles(); ++it) {
                // The extension is tested first, so other files in the folder are never opened.
                if (it->GetExtension(true) != kPresetFileExtension)
                    continue;
                IPresetRef preset = detail::ReadPresetForListing(it->FullPath());
                if (!preset)
                    continue;
                if (enumerator && !enumerator->Accept(preset))
                    continue;
                // Class ID and file type must both match. With no module, presets of every
                // exporter pass, and the system preset cache relies on that to collect them all in
                // one scan.
                if (module && (module->GetClassID() != preset->GetExporterClassID() ||
                               module->GetFileType() != preset->GetExporterFileType()))
                    continue;
                // A preset that does not offer the private interface is still listed, only without
                // its path.
                if (auto priv = QDR::QueryInterfaceRef<IPresetPrivate>(preset))
                    priv->SetPresetFilePath(it->FullPath());
                result.push_back(preset);
            }
        }
    } else {
        // On this road includeSubfolders is not asked: every application type but 3 takes in the
        // subfolders.
        const bool recursive = KLX::GetApplicationType() != 3;
        PresetList found;
        {
            // The lock covers the creation of the instance as well as the query, and is released
            // before the enumerator's code runs. The list found is a separate one, so filtering it
            // leaves the cache as it is.
            QDR::CriticalSectionLock lock(SystemPresetCacheLock());
            found = SystemPresetCache::GetInstance()->GetPresets(Dir(folder).FullPath(), module, recursive);
        }
        for (const IPresetRef& preset : found)
            if (!enumerator || enumerator->Accept(preset))
                result.push_back(preset);
    }
    watch.Stop();
    TraceSearch("the old way: ", folder, watch);
    return result;
}

PresetList FileBasedPresetHandler::GetPresets(const Zq::IExporterModuleRef& module, const FolderList& folders,
                                              PresetEnumerator* enumerator, PresetType presetType,
                                              bool includeSubfolders, bool useSystemPresetCache)
{
    PresetList result;
    for (const UTF16String& folder : folders) {
        const Dir dir(folder);
        if (!dir.Exists())
            continue;
        PresetList part =
            GetPresets(module, dir.FullPath(), enumerator, presetType, includeSubfolders, useSystemPresetCache);
        // Results are joined as they come; nothing is merged when two folders hold the same
        // preset.
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

ProxyPresetList FileBasedPresetHandler::GetPresetProxyList(const Zq::IExporterModuleRef& module,
                                                           const UTF16String& folder, PresetEnumerator*, PresetType,
                                                           bool, bool)
{
    QDR::CriticalSectionLock lock(SystemPresetCacheLock());
    return SystemPresetCache::GetInstance()->GetPresetProxyList(folder, module);
}

ProxyPresetList FileBasedPresetHandler::GetPresetProxyList(const Zq::IExporterModuleRef& module,
                                                           const FolderList& folders, PresetEnumerator*, PresetType,
                                                           bool, bool)
{
    ProxyPresetList result;
    for (const UTF16String& folder : folders) {
        ProxyPresetList part;
        {
            // Taken anew for each folder, so other threads get at the cache between two folders of
            // a long list.
            QDR::CriticalSectionLock lock(SystemPresetCacheLock());
            part = SystemPresetCache::GetInstance()->GetPresetProxyList(folder, module);
        }
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

namespace {
// Passes the handler's choice on to the search. The handler is not owned; each filter lives only
// for one call on that same handler.
class FilterUserPresets final : public FileBasedPresetHandler::PresetEnumerator {
public:
    explicit FilterUserPresets(FileBasedPresetHandler* handler) : mHandler(handler) {}
    bool Accept(const IPresetRef& preset) override { return mHandler->AllowUserPreset(preset); }

private:
    FileBasedPresetHandler* mHandler;
};
} // namespace

PresetList FileBasedPresetHandler::GetUserPresets(Zq::IExporterModuleRef module)
{
    FilterUserPresets filter(this);
    // The last flag is false, so with the database off, user presets are read from their files at
    // every call and changes show at once.
    return GetPresets(module, mUserFolder, &filter, kPresetType_User, false, false);
}

ProxyPresetList FileBasedPresetHandler::GetUserProxyPresets(Zq::IExporterModuleRef module)
{
    FilterUserPresets filter(this);
    return GetPresetProxyList(module, mUserFolder, &filter, kPresetType_User, false, false);
}

} // namespace TranscodeCore
