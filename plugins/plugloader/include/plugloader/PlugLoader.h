// The plug-in loader's start-up, its legacy callback records, and the scan
// of the plug-in folders with its log, blacklist and key-store cache.
#pragma once

#include <cstdint>
#include <vector>

#include "QDR/Exceptions.h"
#include "qelcore/String.h"
#include "sdk/PiSuites.h"

namespace Zq {

using zereviz::UTF16String;

namespace PlugLoader {
// Counted: the first call builds the legacy records and registers the COM
// module factory; always 0.
int Initialize();
// The last call frees the records and empties the factory registry and the
// callback ID map; always 0.
int Shutdown();
// Hands the main window to the media layer.
void SetApplicationWindow(void* window);

// Resets the log, then loads the standard plug-in folders and the VST
// folder. Paths of files whose library failed to load go to `failed`.
int LoadAllPlugins(std::vector<UTF16String>& failed, const UTF16String& prefix,
                   const std::vector<UTF16String>& lastNames);
int LoadAllPlugins(const UTF16String& prefix, const std::vector<UTF16String>& lastNames);
int LoadAllPlugins();
} // namespace PlugLoader

// The process's legacy records (null outside start-up and shut-down).
piSuites* GetPluginSuitePtr();
// Non-null: becomes current (the previous one is not freed). Null: frees
// the current record and its tables.
void SetPluginSuitePtr(piSuites* suites);
BottleRec* GetBottleneckSuitePtr();
void SetBottleneckSuitePtr(BottleRec* bottle);

// Loads the plug-ins of one root folder and its sub-folders; the files
// named in `lastNames` come after every other file of the root.
void LoadPlugins(std::vector<UTF16String>& failed, const UTF16String& root, const std::vector<UTF16String>& lastNames);
// Loads the ".dll" files of the VST folder; the flag is not used.
void LoadVSTPlugins(bool flag, std::vector<UTF16String>& failed);
// File names that are never loaded, until the loader's last shut-down.
void AddPluginsToBlacklist(const std::vector<UTF16String>& names);
// Forgets every blacklisted name (the loader's last shut-down).
void ClearPluginBlacklist();
// Stores the cache/log prefix and starts a new "Plugin Loading.log".
void ResetPluginLoaderLog(const UTF16String& prefix);

// Thrown when the key-store cache cannot be cleared or stamped.
class LoadPluginsRegistryAccessException : public QDR::Exception {
public:
    LoadPluginsRegistryAccessException();
    const char* what() const noexcept override;
};

// Deletes the whole plug-in cache (every language) and stamps the version.
void ClearPluginCache();

inline constexpr uint32_t kPluginCacheVersion = 50;

// Cache key names (see the README): "<prefix>PluginCache.64", and that
// followed by "\<language>\".
UTF16String GetPluginCacheKeyName();
UTF16String GetPluginCacheLanguagePath();
// The language key's "Version", or 0 when it cannot be read.
uint32_t GetPluginCacheVersion();

// The pixel aspect ratio answered from a packed value (numerator in the
// high 16 bits): 1 when not square, else 0 with 1:1 written.
int32_t PixelAspectRatioFromPacked(uint32_t packed, uint32_t* numerator, uint32_t* denominator);

} // namespace Zq
