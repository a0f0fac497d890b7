// An exporter module with a class ID and file type and nothing behind it,
// for tests and benchmarks of the layers above the exporter host that need
// a module to name but never export through it.
#pragma once

#include <cstdint>
#include <utility>

#include "QDR/ObjectImpl.h"
#include "writerhost/ExporterModule.h"

namespace Zq::testing {

class BlankExporterModule : public QDR::ObjectImpl<BlankExporterModule, Zq::IExporterModule> {
public:
    BlankExporterModule(uint32_t classID, uint32_t fileType, zereviz::UTF16String name = u"Test",
                        zereviz::UTF16String extension = u"tst")
        : mClassID(classID), mFileType(fileType), mName(std::move(name)), mExtension(std::move(extension))
    {
    }
    static Zq::IExporterModuleRef Make(uint32_t classID, uint32_t fileType)
    {
        return Zq::IExporterModuleRef(new BlankExporterModule(classID, fileType));
    }
    bool IsAvailable() override { return true; }
    uint32_t GetClassID() override { return mClassID; }
    uint32_t GetFileType() override { return mFileType; }
    zereviz::UTF16String GetName() override { return mName; }
    bool DoesVideo() override { return true; }
    bool DoesAudio() override { return true; }
    bool SingleFrame() override { return false; }
    bool WantsNoProgressBar() override { return false; }
    bool GetReservedFlag() override { return false; }
    bool HideInUI() override { return false; }
    bool DoesNotSupportAudioOnly() override { return false; }
    uint32_t MaxAudiences() override { return 1; }
    bool HasImporterForFileType() override { return false; }
    zereviz::UTF16String GetDefaultExtension() override { return mExtension; }
    Zq::IExporterModuleRef GetSelfReference() override { return Zq::IExporterModuleRef(this); }
    void SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t, int32_t) override { return {}; }
    int32_t CallEntry(int32_t, void*, void*) override { return 0; }
    int32_t Startup(uint32_t, bool) override { return 0; }

private:
    uint32_t mClassID, mFileType;
    zereviz::UTF16String mName, mExtension;
};

} // namespace Zq::testing
