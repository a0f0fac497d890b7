// Exporter modules of plug-in files, the process-wide module list and the
// module factory PlugLoader offers every plug-in file.
#include <cstring>
#include <mutex>

#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/MetaPlugin.h"
#include "writerhost/ExporterModule.h"

namespace Zq {
namespace {

using QDR::InterfaceRef;
using zereviz::UTF16String;

exportStdParms sStdParms{3, &HoneybellSupport::SDKCallback_GetHBBasicSuite};

ExporterModuleList& ModuleList()
{
    static ExporterModuleList list;
    return list;
}

uint32_t Reversed(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// A UTF-16 field of 256 units: the text up to its terminator or the end.
UTF16String FromField(const exUnichar* field)
{
    size_t n = 0;
    while (n < 256 && field[n] != 0)
        ++n;
    return UTF16String(reinterpret_cast<const char16_t*>(field), n);
}
void ToField(exUnichar* field, const UTF16String& text)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(field, text.data(), n * sizeof(char16_t));
    field[n] = 0;
}

class ExporterPluginModule;

// The concrete module, reached inside WriterHost through kIID_ExporterModule.
class ExporterModuleBase : public IExporterModule {
public:
    static constexpr QDR::IID kIID = kIID_ExporterModule;

    ExporterModuleBase() { std::memset(&mInfo, 0, sizeof(mInfo)); }

    bool IsAvailable() override { return true; }
    uint32_t GetClassID() override { return mInfo.classID; }
    uint32_t GetFileType() override { return mInfo.fileType; }
    UTF16String GetName() override { return FromField(mInfo.fileTypeName); }
    bool DoesVideo() override { return mInfo.canExportVideo != 0; }
    bool DoesAudio() override { return mInfo.canExportAudio != 0; }
    bool SingleFrame() override { return mInfo.singleFrameOnly != 0; }
    bool WantsNoProgressBar() override { return mInfo.wantsNoProgressBar != 0; }
    bool GetReservedFlag() override { return false; }
    bool HideInUI() override { return mInfo.hideInUI != 0; }
    bool DoesNotSupportAudioOnly() override { return mInfo.doesNotSupportAudioOnly != 0; }
    uint32_t MaxAudiences() override { return mInfo.maxAudiences; }
    // Without the importer host in the build no file type can be imported.
    bool HasImporterForFileType() override { return false; }
    UTF16String GetDefaultExtension() override { return FromField(mInfo.fileTypeDefaultExtension); }
    void SetPlugin(InterfaceRef<QDR::QDRUnknown>) override {}
    InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t, int32_t) override { return {}; }
    int32_t CallEntry(int32_t, void*, void*) override { return 1; }
    int32_t Startup(uint32_t, bool) override { return 1; }

    bool StartupFailed() const { return mStartupFailed; }
    ExporterInfoRecord& Record() { return mInfo; }

protected:
    ExporterInfoRecord mInfo;
    ExportEntryFunc mEntry = nullptr;
    InterfaceRef<IPlugin> mPlugin;
    uint32_t mExporterIndex = 0;
    bool mMayBeCached = false;
    bool mStartupFailed = false;
};

ExporterModuleBase* AsModule(const InterfaceRef<QDR::QDRUnknown>& object)
{
    void* out = nullptr;
    if (!object || object->QueryInterface(kIID_ExporterModule, &out) != QDR::kSuccess || !out)
        return nullptr;
    auto* module = static_cast<ExporterModuleBase*>(static_cast<IExporterModule*>(out));
    module->Release();
    return module;
}

class ExporterPluginModule final : public QDR::ObjectImpl<ExporterPluginModule, ExporterModuleBase, IPluginModule> {
public:
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        if (iid == kIID_IExporterModule || iid == kIID_ExporterPluginModule)
            return static_cast<IExporterModule*>(this);
        return nullptr;
    }

    ~ExporterPluginModule() override
    {
        if (mEntry && ModuleStressTester::DoStressTest(exSelShutdown, ModuleStressTester::kStress_None, 0) == 0)
            mEntry(exSelShutdown, GetExportStdParms(), nullptr, nullptr);
    }

    InterfaceRef<IExporterModule> GetSelfReference() override { return InterfaceRef<IExporterModule>(this); }

    void SetPlugin(InterfaceRef<QDR::QDRUnknown> plugin) override { mPlugin = QDR::QueryInterfaceRef<IPlugin>(plugin); }

    int32_t Startup(uint32_t index, bool restart) override
    {
        mExporterIndex = index;
        if (!mEntry)
            Resolve();
        mInfo.exporterIndex = index;
        const int32_t answer = CallEntry(exSelStartup, &mInfo, nullptr);
        mMayBeCached = mInfo.isCacheable != 0;
        int32_t result;
        switch (answer) {
        case exResultStartupContinue: result = 1; break;
        case exResultStartupNoMore: result = 2; break;
        case exResultNoError: result = 0; break;
        default:
            mStartupFailed = true;
            mMayBeCached = false;
            result = 0;
        }
        if (restart || (answer != exResultNoError && answer != exResultStartupContinue))
            return result;
        if (mInfo.fileTypeName[0] == 0 && mPlugin)
            ToField(mInfo.fileTypeName, mPlugin->GetTitle());
        if (mInfo.classID == 0)
            mInfo.classID = kUnknownClassID;
        return result;
    }

    int32_t CallEntry(int32_t selector, void* param1, void* param2) override
    {
        if (!mEntry) {
            if (selector == exSelShutdown)
                return 0;
            Resolve();
            RestartSiblings();
        }
        if (const int stress = ModuleStressTester::DoStressTest(selector, ModuleStressTester::kStress_None, 0))
            return stress;
        return mEntry(selector, GetExportStdParms(), param1, param2);
    }

    // ---- IPluginModule ----
    UTF16String GetDisplayName() override { return u"Exporter " + zereviz::utility::NumberToString(mExporterIndex); }

    QDR::Result WriteToCache(QDR::RegistryKey& key, bool* written) override
    {
        if (!mMayBeCached) {
            if (written)
                *written = false;
            return int32_t(0x20070000);
        }
        QDR::Result r = QDR::kSuccess;
        auto put = [&](const char16_t* name, uint32_t value) { return r = key.SetValue(name, value); };
        auto putText = [&](const char16_t* name, const exUnichar* field) {
            return r = key.SetValue(name, FromField(field));
        };
        if (put(u"Index", mExporterIndex) < 0 || putText(u"Name", mInfo.fileTypeName) < 0 ||
            putText(u"DefaultExtension", mInfo.fileTypeDefaultExtension) < 0 || put(u"FileType", mInfo.fileType) < 0 ||
            put(u"ClassID", mInfo.classID) < 0 || put(u"DoesVideo", mInfo.canExportVideo) < 0 ||
            put(u"DoesAudio", mInfo.canExportAudio) < 0 || put(u"SingleFrame", mInfo.singleFrameOnly) < 0 ||
            put(u"APIVersion", mInfo.interfaceVersion) < 0 ||
            put(u"WantsNoProgressBar", mInfo.wantsNoProgressBar) < 0 || put(u"HideInUI", mInfo.hideInUI) < 0 ||
            put(u"MaxAudiences", mInfo.maxAudiences) < 0 ||
            put(u"DoesNotSupportAudioOnly", mInfo.doesNotSupportAudioOnly) < 0)
            return r;
        if (written)
            *written = true;
        return r;
    }

    QDR::Result ReadFromCache(QDR::RegistryKey& key) override
    {
        QDR::Result r = key.GetValue(u"Index", mExporterIndex);
        if (r < 0)
            return r;
        struct Field {
            const char16_t* name;
            uint32_t* value;
        };
        const Field fields[] = {{u"FileType", &mInfo.fileType},
                                {u"ClassID", &mInfo.classID},
                                {u"DoesVideo", &mInfo.canExportVideo},
                                {u"DoesAudio", &mInfo.canExportAudio},
                                {u"SingleFrame", &mInfo.singleFrameOnly},
                                {u"APIVersion", &mInfo.interfaceVersion},
                                {u"WantsNoProgressBar", &mInfo.wantsNoProgressBar},
                                {u"HideInUI", &mInfo.hideInUI},
                                {u"MaxAudiences", &mInfo.maxAudiences},
                                {u"DoesNotSupportAudioOnly", &mInfo.doesNotSupportAudioOnly}};
        for (const Field& f : fields) {
            uint32_t v = *f.value;
            if ((r = key.GetValue(f.name, v)) < 0)
                return r;
            *f.value = v;
        }
        UTF16String text;
        if ((r = key.GetValue(u"Name", text)) < 0)
            return r;
        ToField(mInfo.fileTypeName, text);
        if ((r = key.GetValue(u"DefaultExtension", text)) < 0)
            return r;
        ToField(mInfo.fileTypeDefaultExtension, text);
        mInfo.isCacheable = 1;
        return r;
    }

private:
    void Resolve()
    {
        if (!mPlugin)
            throw QDR::NullInterfaceException();
        mPlugin->Load();
        mEntry = reinterpret_cast<ExportEntryFunc>(reinterpret_cast<void*>(mPlugin->GetEntryPoint(u"" EX_ENTRY_NAME)));
        if (!mEntry)
            throw QDR::NullInterfaceException();
    }

    // A module described from the cache starts its siblings of the same
    // file again once the file is loaded, index by index.
    void RestartSiblings()
    {
        uint32_t counter = 0;
        bool again = true;
        while (again) {
            again = false;
            const ExporterModuleList list = ModuleList();
            for (const auto& module : list) {
                auto* sibling = dynamic_cast<ExporterPluginModule*>(AsModule(module));
                if (!sibling || !QDR::IsSameObject(sibling->mPlugin.Get_NoThrow(), mPlugin.Get_NoThrow()))
                    continue;
                if (sibling->mExporterIndex == counter) {
                    if (sibling != this)
                        sibling->mEntry = mEntry;
                    sibling->Startup(counter, true);
                    ++counter;
                    again = true;
                    break;
                }
            }
        }
    }
};

class ExporterModuleFactory final : public QDR::ObjectImpl<ExporterModuleFactory, IPluginModuleFactory> {
public:
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == kExporterModuleFactoryKey ? static_cast<IPluginModuleFactory*>(this) : nullptr;
    }
    ~ExporterModuleFactory() override { ClearExporterModuleList(); }

    void CreateModule(InterfaceRef<IPluginModule>& out, const InterfaceRef<IPlugin>& plugin) override
    {
        auto module = QDR::MakeObject<ExporterPluginModule>();
        module->SetPlugin(InterfaceRef<QDR::QDRUnknown>(plugin));
        out = InterfaceRef<IPluginModule>(static_cast<IPluginModule*>(module.Get()));
    }

    void LoadModule(InterfaceRef<IPluginModule>& out, const InterfaceRef<IPlugin>& plugin, uint32_t index,
                    uint32_t* loadResult) override
    {
        out = nullptr;
        if (!plugin)
            throw QDR::NullInterfaceException();
        uint32_t result = kPluginNotRecognized;
        if (plugin->GetEntryPoint(u"" EX_ENTRY_NAME)) {
            auto module = QDR::MakeObject<ExporterPluginModule>();
            module->SetPlugin(InterfaceRef<QDR::QDRUnknown>(plugin));
            switch (module->Startup(index, false)) {
            case 0: result = kPluginRecognized; break;
            case 1: result = kPluginRecognizedAskAgain; break;
            default: result = kPluginNotRecognized; break;
            }
            if (result != kPluginNotRecognized)
                out = InterfaceRef<IPluginModule>(static_cast<IPluginModule*>(module.Get()));
        }
        if (loadResult)
            *loadResult = result;
    }

    void ModuleLoaded(const InterfaceRef<IPluginModule>& module) override
    {
        ExporterModuleBase* base = AsModule(InterfaceRef<QDR::QDRUnknown>(module));
        if (!base)
            throw QDR::NullInterfaceException();
        if (base->StartupFailed())
            return;
        if (FindExporterModule(base->GetFileType(), base->GetClassID(), true))
            return;
        ModuleList().push_back(InterfaceRef<IExporterModule>(static_cast<IExporterModule*>(base)));
    }
};

} // namespace

// Set once, before any thread can call an exporter: the export thread and
// the main thread both pass it on every call, so rewriting it per call raced.
exportStdParms* GetExportStdParms() { return &sStdParms; }

const ExporterModuleList& GetExporterModuleList() { return ModuleList(); }

void ClearExporterModuleList()
{
    ExporterModuleList old;
    old.swap(ModuleList());
}

IExporterModuleRef FindExporterModule(uint32_t fileType, uint32_t classID, bool exactOnly)
{
    const ExporterModuleList& list = ModuleList();
    auto typeMatches = [&](const IExporterModuleRef& m) {
        const uint32_t t = m->GetFileType();
        return t == fileType || t == Reversed(fileType);
    };
    for (const auto& m : list)
        if (m->GetClassID() == classID && typeMatches(m))
            return m;
    if (!exactOnly)
        for (const auto& m : list)
            if (m->GetClassID() == kUnknownClassID && typeMatches(m))
                return m;
    // Asked for "????", any module of the file type serves.
    if (!exactOnly && classID == kUnknownClassID)
        for (const auto& m : list)
            if (typeMatches(m))
                return m;
    return {};
}

QDR::InterfaceRef<IPluginModuleFactory> CreateExporterModuleFactory()
{
    return QDR::MakeObject<ExporterModuleFactory>();
}

} // namespace Zq
