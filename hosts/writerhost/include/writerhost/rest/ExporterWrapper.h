// Exporters that another library provides through the registered wrapper:
// each becomes an exporter module whose selectors are calls of the
// wrapper's operations instead of a plug-in entry.
#pragma once

#include <vector>

#include "writerhost/ExporterModule.h"
#include "writerhost/WriterHost.h"

namespace Zq {

// One entry of the wrapper's exporter list: the description and two writer
// numbers that only the wrapper reads.
struct QVTExportModuleInfo {
    ExporterInfoRecord info;
    uint32_t writerNumber1;
    uint32_t writerNumber2;
};
static_assert(sizeof(QVTExportModuleInfo) == 1084);
static_assert(offsetof(QVTExportModuleInfo, writerNumber1) == 1076);
static_assert(offsetof(QVTExportModuleInfo, writerNumber2) == 1080);
using QVTExportModuleInfoList = std::vector<QVTExportModuleInfo>;

// The wrapper's operations after the three of IQVTWrapper, in slot order.
// GetWriterList's argument is a QVTExportModuleInfoList*.
class IQVTWrapperCalls : public IQVTWrapper {
public:
    virtual void MakeInstance(exportStdParms* std, uint32_t exporterID, int32_t fileType, int32_t writer1,
                              int32_t writer2, void** outInstance) = 0;                              // 7
    virtual void ReleaseInstance(void* instance) = 0;                                                // 8
    virtual void MakeDefaultExporterParams(exportStdParms* std, exGenerateDefaultParamRec* rec) = 0; // 9
    virtual void Reserved10() = 0;                                                                   // 10
    virtual int32_t ExportFromWriter(exportStdParms* std, uint32_t exporterID, int32_t timeline, void* instance,
                                     int32_t fileType, int32_t exportVideo, int32_t exportAudio, int64_t start,
                                     int64_t end, uint32_t fileObject, int32_t reserveMetaData,
                                     bool maximumQuality) = 0;                                                    // 11
    virtual uint32_t GetLastEncoderErrorVRESULT() = 0;                                                            // 12
    virtual int32_t OneParamChanged(exportStdParms* std, exParamChangedRec* rec) = 0;                             // 13
    virtual int32_t PostProcessParams(exportStdParms* std, exPostProcessParamsRec* rec) = 0;                      // 14
    virtual int32_t GenerateSummary(exportStdParms* std, exParamSummaryRec* rec) = 0;                             // 15
    virtual int32_t NotifyButton(exportStdParms* std, exParamButtonRec* rec) = 0;                                 // 16
    virtual int32_t LoadLegacyParamsFromFile(exportStdParms* std, exPrivateLoadLegacyParamsFromFileRec* rec) = 0; // 17
    virtual int32_t QueryOutputExtension(void* instance, zereviz::UTF16String& out) = 0;                          // 18
    virtual int32_t QueryOutputFileList(void* instance, const zereviz::UTF16String& path,
                                        std::vector<zereviz::UTF16String>& out) = 0;                 // 19
    virtual int32_t CountNativeProfileExtensions(exPrivateCountNativeProfileExtensionsRec* rec) = 0; // 20
    virtual int32_t GetNativeProfileExtension(exPrivateGetNativeProfileExtensionRec* rec) = 0;       // 21
    virtual QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(exportStdParms* std,
                                                                                  uint32_t exporterID, int32_t fileType,
                                                                                  int32_t writer1,
                                                                                  int32_t writer2) = 0; // 22
    virtual int32_t QueryPreviewSettings(exQueryExportOutputSettingsRec* rec) = 0;                      // 23
    virtual int32_t ValidateOutputSettings(exValidateOutputSettingsRec* rec) = 0;                       // 24
    // A new reference to the wrapper itself.
    virtual QDR::InterfaceRef<IQVTWrapper> GetSelfReference() = 0; // 25
};

// Where the modules find the registered wrapper; WriterHost's registration
// and shut-down keep it current.
void SetRegisteredQVTWrapper(QDR::InterfaceRef<IQVTWrapper> wrapper);
QDR::InterfaceRef<IQVTWrapper> GetRegisteredQVTWrapper();

// A wrapper-provided module for one list entry (not added to the list).
IExporterModuleRef CreateExporterQVTModule(const QVTExportModuleInfo& entry);

class ExporterFactory {
public:
    // Appends a module for every exporter the registered wrapper lists
    // (twice when called twice); nothing without a wrapper.
    static void LoadQVTPlugins();
    // Shuts the registered wrapper down; its modules stay and answer as if
    // there were none once it is gone.
    static void ShutdownQVTPlugins();
};

} // namespace Zq
