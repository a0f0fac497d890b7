// The process-wide cache of system presets: per folder a proxy per preset
// file, kept in "PresetCache.xml" between runs, and per folder and
// exporter the full presets of the folder tree for the life of the
// process. Every call into it holds SystemPresetCacheLock().
#pragma once

#include <map>
#include <set>

#include "transcodecore/FileBasedPresetHandler.h"

namespace TranscodeCore {

class TRANSCODECORE_EXPORT SystemPresetCache {
public:
    static SystemPresetCache* GetInstance();
    // Saves and destroys the instance, when there is one.
    static void DestroyInstance();

    PresetList GetPresets(const zereviz::UTF16String& folder, const Zq::IExporterModuleRef& module, bool recursive);
    ProxyPresetList GetPresetProxyList(const zereviz::UTF16String& folder, const Zq::IExporterModuleRef& module);

    struct PresetKey {
        zereviz::UTF16String mFolder;
        uint32_t mFileType = 0;
        uint32_t mClassID = 0;
        friend auto operator<=>(const PresetKey&, const PresetKey&) = default;
    };

private:
    SystemPresetCache();
    ~SystemPresetCache();
    void Load();
    void Save();
    static std::vector<zereviz::filesupport::File> ListFolderFiles(zereviz::filesupport::Dir folder, bool recursive);

    std::map<PresetKey, PresetList> mPresetsByExporter;
    std::set<zereviz::UTF16String> mScannedFolders;
    std::map<zereviz::UTF16String, std::map<zereviz::UTF16String, ProxyPreset>> mProxyPresets;
    std::set<zereviz::UTF16String> mValidatedFolders;
};

// The lock held around every call into the cache, GetInstance included:
// one process-wide recursive lock, made on first use. A preset manager's
// lock may be held when it is taken, never the other way round.
TRANSCODECORE_EXPORT QDR::CriticalSection& SystemPresetCacheLock();

// Boost's ISO extended text of a time stamp, and its parse (false for a
// text the parser refuses).
TRANSCODECORE_EXPORT std::string FormatPresetTime(const boost::posix_time::ptime& time);
TRANSCODECORE_EXPORT bool ParsePresetTime(const std::string& text, boost::posix_time::ptime& out);

} // namespace TranscodeCore
