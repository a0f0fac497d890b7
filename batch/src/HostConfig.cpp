// The host configuration and the preset lists over it.
#include "batch/HostConfig.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "QDR/Exceptions.h"
#include "qelcore/FileSupport.h"

namespace QVTBatch {

namespace {

using zereviz::filesupport::Dir;

// Deleted when another is installed and when the library unloads.
std::unique_ptr<TranscodeCore::AbstractHostConfig>& Installed()
{
    static std::unique_ptr<TranscodeCore::AbstractHostConfig> sConfig;
    return sConfig;
}

std::atomic<uint64_t> sConfigSerial{0};

TranscodeCore::IPresetManagerRef ManagerFor(Zq::IExporterModuleRef module)
{
    auto manager = TranscodeCore::InstantiatePresetManager(std::move(module), GetHostConfig());
    if (!manager)
        throw QDR::NullInterfaceException();
    return manager;
}

// The shared managers, each with the module it was made for (held, so its
// address is not another's while the entry lives), and the configuration
// they were made on.
using ManagersByModule =
    std::map<const Zq::IExporterModule*, std::pair<Zq::IExporterModuleRef, TranscodeCore::IPresetManagerRef>>;
struct SharedManagers {
    std::mutex lock;
    ManagersByModule byModule;
    uint64_t serial = 0;
};

SharedManagers& Shared()
{
    static SharedManagers sShared;
    return sShared;
}

} // namespace

TranscodeCore::IPresetManagerRef SharedPresetManager(const Zq::IExporterModuleRef& module)
{
    if (!module)
        throw QDR::NullInterfaceException();
    SharedManagers& shared = Shared();
    // The managers of an earlier configuration are released after the lock
    // (declared before it): releasing one runs its handler's and module's
    // code, which may come back here for a manager.
    ManagersByModule dropped;
    std::lock_guard<std::mutex> lock(shared.lock);
    if (const uint64_t serial = sConfigSerial.load(); shared.serial != serial) {
        dropped.swap(shared.byModule);
        shared.serial = serial;
    }
    auto& entry = shared.byModule[module.Get_NoThrow()];
    if (!entry.second) {
        entry.first = module;
        entry.second = ManagerFor(module);
    }
    return entry.second;
}

void DropSharedPresetManagers()
{
    ManagersByModule dropped; // released after the lock, as above
    {
        std::lock_guard<std::mutex> lock(Shared().lock);
        dropped.swap(Shared().byModule);
    }
}

zereviz::UTF16String MakeUserPresetFolder()
{
    Dir folder = Dir::GlobalPrefDir();
    for (const char16_t* level : {u"Tollan", u"Common", u"QVT", u"5.0", u"Presets"}) {
        folder = folder.Child(level);
        if (!folder.Exists())
            folder.Create();
    }
    return folder.FullPath();
}

std::unique_ptr<TranscodeCore::PresetHandlerFactory> HostConfig::CreatePresetHandlerFactory()
{
    return std::make_unique<TranscodeCore::FileBasedPresetHandlerFactory>(MakeUserPresetFolder());
}

zereviz::UTF16String HostConfig::GetSystemPresetFolder(Zq::IExporterModuleRef module)
{
    const Dir folder = Dir::AppDir().Child(u"MediaIO").Child(u"systempresets");
    if (!module)
        throw QDR::NullInterfaceException();
    const zereviz::UTF16String name = zereviz::utility::NumberToHexString(module->GetClassID()) + u"_" +
                                      zereviz::utility::NumberToHexString(module->GetFileType());
    return folder.Child(name).FullPath();
}

std::unique_ptr<TranscodeCore::AbstractHostConfig> HostConfigFactory::CreateHostConfig()
{
    return std::make_unique<HostConfig>();
}

std::unique_ptr<TranscodeCore::AbstractHostConfig> CreateHostConfig()
{
    HostConfigFactory factory;
    return factory.CreateHostConfig();
}

void SetHostConfig(TranscodeCore::AbstractHostConfig* config)
{
    if (config == Installed().get())
        return;
    DropSharedPresetManagers();
    Installed().reset(config);
    sConfigSerial.fetch_add(1);
}

TranscodeCore::AbstractHostConfig* GetHostConfig() { return Installed().get(); }

uint64_t GetHostConfigSerial() { return sConfigSerial.load(); }

TranscodeCore::PresetList GetSystemPresets(Zq::IExporterModuleRef module)
{
    return ManagerFor(std::move(module))->GetSystemPresets();
}

TranscodeCore::PresetList GetUserPresets(Zq::IExporterModuleRef module)
{
    return ManagerFor(std::move(module))->GetUserPresets();
}

TranscodeCore::ProxyPresetList GetSystemProxyPresets(Zq::IExporterModuleRef module)
{
    return ManagerFor(std::move(module))->GetSystemProxyPresets();
}

TranscodeCore::ProxyPresetList GetUserProxyPresets(Zq::IExporterModuleRef module)
{
    return ManagerFor(std::move(module))->GetUserProxyPresets();
}

} // namespace QVTBatch
