// The encoder factory over the process-wide shared instance.
#include "transcodecore/EncoderFactory.h"

#include "BE/Action.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/StaticSingleton.h"
#include "QVTWrapper/QVTWrapper.h"
#include "transcodecore/MediaHelpers.h"

namespace TranscodeCore {

namespace {

template <class T>
T Need(T ref)
{
    if (!ref)
        throw QDR::NullInterfaceException();
    return ref;
}

class EncoderFactory final : public IEncoderFactory {
public:
    using Singleton = QDR::StaticSingleton<EncoderFactory, &GetSingletonLock>;

    EncoderFactory()
        : mExporterFactory(Need(QDR::CreateClassInstanceRef<Zq::IExporterFactory>(kExporterFactoryClassID)))
    {
        mExporterFactory->GetExporterModules(mExporterModules, true);
    }

    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        if (iid == IEncoderFactory::kIID || iid == QDR::QDRUnknown::kIID) {
            AddRef();
            *out = static_cast<IEncoderFactory*>(this);
            return QDR::kSuccess;
        }
        *out = nullptr;
        return int32_t(0xA00A0001);
    }

    Zq::ExporterModuleList GetExporterModules() override { return mExporterModules; }

    Zq::IExporterModuleRef FindExporterModule(uint32_t fileType, uint32_t classID) override
    {
        for (const auto& module : mExporterModules) {
            Need(module);
            if (module->GetClassID() == classID && module->GetFileType() == fileType)
                return module;
        }
        return {};
    }

    IEncoderRef CreateEncoder(BE::ISequenceRef sourceSequence, QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                              Zq::IExporterModuleRef module, UTF16String outputPath, uint32_t& flags) override
    {
        return TranscodeCore::CreateEncoder(sourceSequence, std::move(hostReference), std::move(module),
                                            std::move(outputPath), flags);
    }

    IEncoderRef CreateEncoderForSession(BE::ISequenceRef, QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                                        Zq::IExporterRef session, Zq::IExporterModuleRef module,
                                        uint32_t& flags) override
    {
        QDR::InterfaceRef<IEncoder> ref(static_cast<IEncoder*>(new Encoder));
        auto* encoder = static_cast<Encoder*>(ref.Get_NoThrow());
        encoder->SetHostReference(hostReference);
        encoder->SetExportSession(std::move(session), std::move(module), flags);
        return ref;
    }

    QDR::InterfaceRef<QDR::QDRUnknown> PrepareExportForPreset(BE::ISequenceRef sourceSequence,
                                                              QDR::InterfaceRef<IPreset> preset) override
    {
        auto factory = Need(QDR::CreateClassInstanceRef<Zq::IExporterFactory>(kExporterFactoryClassID));
        Need(preset);
        Zq::IExporterModuleRef module;
        factory->FindModule(module, preset->GetExporterFileType(), preset->GetExporterClassID(), true);
        CreateExportSession(sourceSequence, module);
        return {};
    }

    Zq::IExporterModuleRef FindExporterModuleForSettingsFile(const UTF16String& path) override
    {
        LegacyPresetHeader header;
        if (!ReadLegacyPresetHeader(header, path) || header.mWriterFormatName.empty())
            return {};
        const UTF16String name = UpdateFormatName(header.mWriterFormatName);
        for (const auto& module : mExporterModules)
            if (module && module->GetName() == name)
                return module;
        return {};
    }

    QDR::Result CreateSequenceFromFile(const UTF16String& path, BE::ISequenceRef& sequence) override
    {
        BE::IMasterClipRef clip;
        const QDR::Result r = CreateMasterClipFromFilePath(path, clip);
        if (r < 0)
            return r;
        Need(clip);
        sequence = CreateProxySequenceForMasterClip(clip, 4);
        auto executor = Need(QDR::QueryInterfaceRef<BE::IActionExecutor>(sequence.Get_NoThrow()));
        auto compound = Need(QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID));
        if (clip->HasMedia(BE::kMediaType_Video)) {
            const uint32_t count = clip->GetClipCount(BE::kMediaType_Video);
            for (uint32_t i = 0; i < count; ++i) {
                auto options =
                    QDR::QueryInterfaceRef<BE::IVideoClipOptions>(clip->GetClip(BE::kMediaType_Video, i).Get_NoThrow());
                if (options)
                    compound->AddAction(options->CreateSetScaleToFrameSizeAction(true));
            }
        }
        executor->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(compound.Get_NoThrow()), false, false);
        return AddMasterClipToSequence(clip, sequence);
    }

    QDR::InterfaceRef<IEncoderFactory> GetSelfRef() override { return QDR::InterfaceRef<IEncoderFactory>(this); }

private:
    QDR::InterfaceRef<Zq::IExporterFactory> mExporterFactory;
    Zq::ExporterModuleList mExporterModules;
};

bool Contains(const UTF16String& text, const char16_t* part) { return text.find(part) != UTF16String::npos; }

} // namespace

UTF16String UpdateFormatName(UTF16String name)
{
    if (Contains(name, u"Tollan Glimmer Video") || Contains(name, u"FLV | F4V (H.264)"))
        name = u"FLV | F4V";
    if (Contains(name, u"QuickTime "))
        name = u"Cliprecap QuickTime";
    if (Contains(name, u"Windows Media "))
        name = u"Cliprecap Windows Media";
    return name;
}

void CreateEncoderFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(EncoderFactory::Singleton::Get<IEncoderFactory>().Get_NoThrow());
}

void ClearQVTPluginCache() { QVTWrapper::ClearPluginCache(); }
void SetPluginCacheKey(const UTF16String& key) { QVTWrapper::SetPluginCacheKey(key); }

bool IsEncoderFactoryBuilt() { return EncoderFactory::Singleton::IsBuilt(); }

} // namespace TranscodeCore
