// Stand-in for the format-wrapper library: the functions the engine and
// its format wrapper call. No wrapped writers exist on this platform: the
// writer list is empty and every call answers as a library without
// writers. The plug-in cache calls keep their key.
#pragma once

#include <cstdint>
#include <vector>

#include "Kvx/ExporterParam.h"
#include "QDR/InterfaceRef.h"
#include "qelcore/String.h"
#include "sdk/Exporter.h"
#include "writerhost/rest/ExporterWrapper.h"

namespace QVTWrapper {

using zereviz::UTF16String;

// The result of every call that has no writer to reach.
inline constexpr int32_t kNoWriter = -1;

void Initialize();
void Shutdown();
void GetWriterList(std::vector<Zq::QVTExportModuleInfo>& out);
void MakeInstance(exportStdParms* std, uint32_t writer, int32_t a, int32_t b, int32_t c, void** privateData);
void ReleaseInstance(void* privateData);
void MakeDefaultExporterParams(exportStdParms* std, exGenerateDefaultParamRec* rec);
int32_t ExportFromWriter(exportStdParms* std, uint32_t writer, int32_t exporterID, void* privateData, int32_t a,
                         int32_t b, int32_t c, int64_t start, int64_t end, uint32_t flags, int32_t d, bool e);
uint32_t GetLastEncoderErrorVRESULT();
int32_t OneParamChanged(exportStdParms* std, exParamChangedRec* rec);
int32_t PostProcessParams(exportStdParms* std, exPostProcessParamsRec* rec);
int32_t GenerateSummary(exportStdParms* std, exParamSummaryRec* rec);
int32_t NotifyButton(exportStdParms* std, exParamButtonRec* rec);
int32_t LoadLegacyParamsFromFile(exportStdParms* std, exPrivateLoadLegacyParamsFromFileRec* rec);
int32_t QueryOutputExtension(void* privateData, UTF16String& out);
int32_t QueryOutputFileList(void* privateData, const UTF16String& path, std::vector<UTF16String>& out);
int32_t CountNativeProfileExtensions(exPrivateCountNativeProfileExtensionsRec* rec);
int32_t GetNativeProfileExtension(exPrivateGetNativeProfileExtensionRec* rec);
QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(exportStdParms* std, uint32_t writer, int32_t a,
                                                                      int32_t b, int32_t c);
int32_t QueryPreviewSettings(exQueryExportOutputSettingsRec* rec);
int32_t ValidateOutputSettings(exValidateOutputSettingsRec* rec);

// The plug-in cache.
void ClearPluginCache();
void SetPluginCacheKey(const UTF16String& key);
UTF16String GetPluginCacheKey();
// How often the cache was cleared (for tests).
uint32_t GetPluginCacheClearCount();

} // namespace QVTWrapper
