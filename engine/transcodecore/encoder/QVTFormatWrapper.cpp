// The format wrapper forwards; the factory is a shared instance.
#include "transcodecore/QVTFormatWrapper.h"

#include "QDR/StaticSingleton.h"
#include "QVTWrapper/QVTWrapper.h"

namespace TranscodeCore {

namespace {

// Puts the QVTWrapper functions behind a reference-counted interface object. A caller takes the
// shared factory from CreateQVTWrapperFactoryInstance and asks its CreateWrapper for a
// Zq::IQVTWrapper; the export methods of that object then hand their arguments to the QVTWrapper
// function of the same name and return its result unchanged. They pass along nothing that
// identifies the wrapper, so two wrappers reach the same functions in the same way. A wrapper
// lives by its own mRefCount, while the factory leaves its counting to the static singleton.
constexpr QDR::Result kNotSupported = int32_t(0xA00A0001);

class QVTWrapperFactory final : public IQVTWrapperFactory {
public:
    using Singleton = QDR::StaticSingleton<QVTWrapperFactory>;

    // Both counting calls go to the singleton holder, so the factory has no counter of its own and
    // no delete here, unlike the wrapper below.
    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        // With no place to store a pointer there is nothing to clear either, so this test must
        // come before any write through out.
        if (!out)
            return kNotSupported;
        if (iid == IQVTWrapperFactory::kIID || iid == QDR::QDRUnknown::kIID) {
            *out = static_cast<IQVTWrapperFactory*>(this);
            // The caller receives a counted pointer and owes one Release for it.
            AddRef();
            return QDR::kSuccess;
        }
        *out = nullptr;
        return kNotSupported;
    }

    void CreateWrapper(QDR::InterfaceRef<Zq::IQVTWrapper>& out) override
    {
        // The new object is held through its base interface first, and the typed reference is then
        // obtained by QueryInterface. The temporary reference covers the object until out has been
        // assigned.
        QDR::InterfaceRef<QDR::QDRUnknown> made(static_cast<QDR::QDRUnknown*>(new QVTFormatWrapper));
        out = QDR::QueryInterfaceRef<Zq::IQVTWrapper>(made.Get_NoThrow());
    }

    QDR::InterfaceRef<IQVTWrapperFactory> GetSelfReference() override
    {
        return QDR::InterfaceRef<IQVTWrapperFactory>(this);
    }
};

} // namespace

// fetch_add returns the count before the addition, hence the extra one. Relaxed order is enough
// because whoever adds a reference already holds one.
uint32_t QVTFormatWrapper::AddRef() { return uint32_t(mRefCount.fetch_add(1, std::memory_order_relaxed) + 1); }

uint32_t QVTFormatWrapper::Release()
{
    // fetch_sub returns the old count: an old value of 1 gives 0 left, and the object goes.
    // Acquire-release order makes the writes of threads that released earlier visible to the one
    // that deletes.
    const int32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    // Only the local copy may be used here, since the member is gone after the delete.
    return uint32_t(left);
}

QDR::Result QVTFormatWrapper::QueryInterface(const QDR::IID& iid, void** out)
{
    // Same contract as the factory's version: a known id yields a counted pointer, an unknown one
    // a null pointer and kNotSupported.
    if (!out)
        return kNotSupported;
    if (iid == Zq::IQVTWrapper::kIID || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<Zq::IQVTWrapper*>(this);
        AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return kNotSupported;
}

void QVTFormatWrapper::GetWriterList(void* outList)
{
    // The list type is lost in the void pointer, so the caller must pass a valid
    // Zq::QVTExportModuleInfoList; the cast checks nothing.
    QVTWrapper::GetWriterList(*static_cast<Zq::QVTExportModuleInfoList*>(outList));
}

void QVTFormatWrapper::Initialize() { QVTWrapper::Initialize(); }
void QVTFormatWrapper::Shutdown() { QVTWrapper::Shutdown(); }

void QVTFormatWrapper::MakeInstance(exportStdParms* std, uint32_t exporterID, int32_t fileType, int32_t writer1,
                                    int32_t writer2, void** outInstance)
{
    // Three int32_t values stand side by side, so the compiler would not notice if two of them
    // were swapped.
    QVTWrapper::MakeInstance(std, exporterID, fileType, writer1, writer2, outInstance);
}

void QVTFormatWrapper::ReleaseInstance(void* instance) { QVTWrapper::ReleaseInstance(instance); }

void QVTFormatWrapper::MakeDefaultExporterParams(exportStdParms* std, exGenerateDefaultParamRec* rec)
{
    QVTWrapper::MakeDefaultExporterParams(std, rec);
}

// Empty on purpose of the interface's shape: unlike its neighbours it calls nothing in QVTWrapper.
void QVTFormatWrapper::Reserved10() {}

int32_t QVTFormatWrapper::ExportFromWriter(exportStdParms* std, uint32_t exporterID, int32_t timeline, void* instance,
                                           int32_t fileType, int32_t exportVideo, int32_t exportAudio, int64_t start,
                                           int64_t end, uint32_t fileObject, int32_t reserveMetaData,
                                           bool maximumQuality)
{
    // The instance pointer is passed on without being looked into. Keep the argument order in step
    // with QVTWrapper, as most of these integers convert to one another silently.
    return QVTWrapper::ExportFromWriter(std, exporterID, timeline, instance, fileType, exportVideo, exportAudio, start,
                                        end, fileObject, reserveMetaData, maximumQuality);
}

uint32_t QVTFormatWrapper::GetLastEncoderErrorVRESULT() { return QVTWrapper::GetLastEncoderErrorVRESULT(); }

int32_t QVTFormatWrapper::OneParamChanged(exportStdParms* std, exParamChangedRec* rec)
{
    return QVTWrapper::OneParamChanged(std, rec);
}

int32_t QVTFormatWrapper::PostProcessParams(exportStdParms* std, exPostProcessParamsRec* rec)
{
    return QVTWrapper::PostProcessParams(std, rec);
}

int32_t QVTFormatWrapper::GenerateSummary(exportStdParms* std, exParamSummaryRec* rec)
{
    return QVTWrapper::GenerateSummary(std, rec);
}

int32_t QVTFormatWrapper::NotifyButton(exportStdParms* std, exParamButtonRec* rec)
{
    return QVTWrapper::NotifyButton(std, rec);
}

int32_t QVTFormatWrapper::LoadLegacyParamsFromFile(exportStdParms* std, exPrivateLoadLegacyParamsFromFileRec* rec)
{
    return QVTWrapper::LoadLegacyParamsFromFile(std, rec);
}

int32_t QVTFormatWrapper::QueryOutputExtension(void* instance, zereviz::UTF16String& out)
{
    return QVTWrapper::QueryOutputExtension(instance, out);
}

int32_t QVTFormatWrapper::QueryOutputFileList(void* instance, const zereviz::UTF16String& path,
                                              std::vector<zereviz::UTF16String>& out)
{
    return QVTWrapper::QueryOutputFileList(instance, path, out);
}

int32_t QVTFormatWrapper::CountNativeProfileExtensions(exPrivateCountNativeProfileExtensionsRec* rec)
{
    return QVTWrapper::CountNativeProfileExtensions(rec);
}

int32_t QVTFormatWrapper::GetNativeProfileExtension(exPrivateGetNativeProfileExtensionRec* rec)
{
    return QVTWrapper::GetNativeProfileExtension(rec);
}

QDR::InterfaceRef<Kvx::IExporterParamContainer>
QVTFormatWrapper::GetSystemPresetParams(exportStdParms* std, uint32_t exporterID, int32_t fileType, int32_t writer1,
                                        int32_t writer2)
{
    return QVTWrapper::GetSystemPresetParams(std, exporterID, fileType, writer1, writer2);
}

int32_t QVTFormatWrapper::QueryPreviewSettings(exQueryExportOutputSettingsRec* rec)
{
    return QVTWrapper::QueryPreviewSettings(rec);
}

int32_t QVTFormatWrapper::ValidateOutputSettings(exValidateOutputSettingsRec* rec)
{
    return QVTWrapper::ValidateOutputSettings(rec);
}

QDR::InterfaceRef<Zq::IQVTWrapper> QVTFormatWrapper::GetSelfReference()
{
    return QDR::InterfaceRef<Zq::IQVTWrapper>(static_cast<Zq::IQVTWrapper*>(this));
}

void CreateQVTWrapperFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    // The singleton is fetched under its own interface and then stored as the base interface;
    // callers query it back to IQVTWrapperFactory.
    out = QDR::InterfaceRef<QDR::QDRUnknown>(QVTWrapperFactory::Singleton::Get<IQVTWrapperFactory>().Get_NoThrow());
}

bool IsQVTWrapperFactoryBuilt() { return QVTWrapperFactory::Singleton::IsBuilt(); }

} // namespace TranscodeCore
