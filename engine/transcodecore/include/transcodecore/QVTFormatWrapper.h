// The adapter that lets the exporter host reach the exporters of the
// format-wrapper library: every operation of Zq::IQVTWrapper forwards to the
// QVTWrapper function of the same name. The host application makes one
// through the factory (kQVTWrapperFactoryClassID) and registers it with
// WriterHost; the engine itself never calls it.
#pragma once

#include <atomic>

#include "transcodecore/EngineConstants.h"
#include "writerhost/rest/ExporterWrapper.h"

namespace TranscodeCore {

class IQVTWrapperFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IQVTWrapperFactory;
    // A new wrapper with one reference (empty when it does not answer
    // Zq::IQVTWrapper).
    virtual void CreateWrapper(QDR::InterfaceRef<Zq::IQVTWrapper>& out) = 0; // 4
    virtual QDR::InterfaceRef<IQVTWrapperFactory> GetSelfReference() = 0;    // 5
};

// Keeps no state of its own: every call carries the exporter's records.
class TRANSCODECORE_EXPORT QVTFormatWrapper final : public Zq::IQVTWrapperCalls {
public:
    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    void GetWriterList(void* outList) override;
    void Initialize() override;
    void Shutdown() override;
    void MakeInstance(exportStdParms* std, uint32_t exporterID, int32_t fileType, int32_t writer1, int32_t writer2,
                      void** outInstance) override;
    void ReleaseInstance(void* instance) override;
    void MakeDefaultExporterParams(exportStdParms* std, exGenerateDefaultParamRec* rec) override;
    void Reserved10() override;
    int32_t ExportFromWriter(exportStdParms* std, uint32_t exporterID, int32_t timeline, void* instance,
                             int32_t fileType, int32_t exportVideo, int32_t exportAudio, int64_t start, int64_t end,
                             uint32_t fileObject, int32_t reserveMetaData, bool maximumQuality) override;
    uint32_t GetLastEncoderErrorVRESULT() override;
    int32_t OneParamChanged(exportStdParms* std, exParamChangedRec* rec) override;
    int32_t PostProcessParams(exportStdParms* std, exPostProcessParamsRec* rec) override;
    int32_t GenerateSummary(exportStdParms* std, exParamSummaryRec* rec) override;
    int32_t NotifyButton(exportStdParms* std, exParamButtonRec* rec) override;
    int32_t LoadLegacyParamsFromFile(exportStdParms* std, exPrivateLoadLegacyParamsFromFileRec* rec) override;
    int32_t QueryOutputExtension(void* instance, zereviz::UTF16String& out) override;
    int32_t QueryOutputFileList(void* instance, const zereviz::UTF16String& path,
                                std::vector<zereviz::UTF16String>& out) override;
    int32_t CountNativeProfileExtensions(exPrivateCountNativeProfileExtensionsRec* rec) override;
    int32_t GetNativeProfileExtension(exPrivateGetNativeProfileExtensionRec* rec) override;
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(exportStdParms* std, uint32_t exporterID,
                                                                          int32_t fileType, int32_t writer1,
                                                                          int32_t writer2) override;
    int32_t QueryPreviewSettings(exQueryExportOutputSettingsRec* rec) override;
    int32_t ValidateOutputSettings(exValidateOutputSettingsRec* rec) override;
    QDR::InterfaceRef<Zq::IQVTWrapper> GetSelfReference() override;

private:
    ~QVTFormatWrapper() = default;
    std::atomic<int32_t> mRefCount{0};
};

// The class factory's creator for kQVTWrapperFactoryClassID: the one shared
// factory, built on first use and destroyed with its last reference.
TRANSCODECORE_EXPORT void CreateQVTWrapperFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
// Whether the shared factory exists now (tests).
TRANSCODECORE_EXPORT bool IsQVTWrapperFactoryBuilt();

} // namespace TranscodeCore
