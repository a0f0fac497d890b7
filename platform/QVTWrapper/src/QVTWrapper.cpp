/*
 * Gives fixed answers to the writer calls and keeps state only for the plug-in cache. Calls that
 * return int32_t give kNoWriter; the output string, list and instance pointer are emptied, while
 * parameter records are left untouched. The cache key sits behind a mutex and the clear count is
 * atomic, and neither depends on Initialize or Shutdown, whose bodies are empty.
 */
#include "QVTWrapper/QVTWrapper.h"

#include <atomic>
#include <mutex>

namespace QVTWrapper {

namespace {
std::mutex gLock;
UTF16String gCacheKey;
std::atomic<uint32_t> gClears{0};
} // namespace

void Initialize() {}
void Shutdown() {}
void GetWriterList(std::vector<Zq::QVTExportModuleInfo>& out) { out.clear(); }
void MakeInstance(exportStdParms*, uint32_t, int32_t, int32_t, int32_t, void** privateData)
{
    // The slot itself may be null; a given one is nulled, so the caller holds no stale instance.
    if (privateData)
        *privateData = nullptr;
}
void ReleaseInstance(void*) {}
void MakeDefaultExporterParams(exportStdParms*, exGenerateDefaultParamRec*) {}
int32_t ExportFromWriter(exportStdParms*, uint32_t, int32_t, void*, int32_t, int32_t, int32_t, int64_t, int64_t,
                         uint32_t, int32_t, bool)
{
    return kNoWriter;
}
// Stays 0 even after a call gave kNoWriter, so failure shows in the return value, not here.
uint32_t GetLastEncoderErrorVRESULT() { return 0; }
int32_t OneParamChanged(exportStdParms*, exParamChangedRec*) { return kNoWriter; }
int32_t PostProcessParams(exportStdParms*, exPostProcessParamsRec*) { return kNoWriter; }
int32_t GenerateSummary(exportStdParms*, exParamSummaryRec*) { return kNoWriter; }
int32_t NotifyButton(exportStdParms*, exParamButtonRec*) { return kNoWriter; }
int32_t LoadLegacyParamsFromFile(exportStdParms*, exPrivateLoadLegacyParamsFromFileRec*) { return kNoWriter; }
int32_t QueryOutputExtension(void*, UTF16String& out)
{
    // Emptied before the failing answer, so a reused string does not keep an earlier extension.
    out.clear();
    return kNoWriter;
}
int32_t QueryOutputFileList(void*, const UTF16String&, std::vector<UTF16String>& out)
{
    out.clear();
    return kNoWriter;
}
int32_t CountNativeProfileExtensions(exPrivateCountNativeProfileExtensionsRec*) { return kNoWriter; }
int32_t GetNativeProfileExtension(exPrivateGetNativeProfileExtensionRec*) { return kNoWriter; }
QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(exportStdParms*, uint32_t, int32_t, int32_t,
                                                                      int32_t)
{
    // An empty reference: callers must test it before reaching through it.
    return {};
}
int32_t QueryPreviewSettings(exQueryExportOutputSettingsRec*) { return kNoWriter; }
int32_t ValidateOutputSettings(exValidateOutputSettingsRec*) { return kNoWriter; }

// Counts the call and leaves gCacheKey as it is: a key set before a clear is still returned after
// it.
void ClearPluginCache() { ++gClears; }
void SetPluginCacheKey(const UTF16String& key)
{
    std::lock_guard<std::mutex> guard(gLock);
    gCacheKey = key;
}
UTF16String GetPluginCacheKey()
{
    std::lock_guard<std::mutex> guard(gLock);
    // The copy is made before the guard lets go, so a later SetPluginCacheKey cannot change what
    // the caller got.
    return gCacheKey;
}
uint32_t GetPluginCacheClearCount() { return gClears.load(); }

} // namespace QVTWrapper
