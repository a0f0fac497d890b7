// The legacy transition module factory: recognition by the "xEffect"
// export, binding a plug-in to a module, and the list of loaded modules.
#include <utility>

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "effecthost/VideoTransition.h"
#include "effecthost/VideoTransitionModule.h"
#include "qelcore/Error.h"

#include "ModuleBinding.h"

namespace Zq {
namespace {
constexpr char16_t kTransitionEntry[] = u"xEffect";
} // namespace

QDR::Result VideoTransitionFactory::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    void* face = nullptr;
    if (iid == IPluginModuleFactory::kIID || iid == kIID || iid == QDR::QDRUnknown::kIID)
        face = static_cast<IPluginModuleFactory*>(this);
    else if (iid == IVideoTransitionFactory::kIID)
        face = static_cast<IVideoTransitionFactory*>(this);
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

QDR::InterfaceRef<IPluginModule> VideoTransitionFactory::Bind(const QDR::InterfaceRef<IPlugin>& plugin)
{
    return binding::BindPluginModule<IVideoTransitionPlugin, LegacyVideoTransitionPlugin, VideoTransitionModule>(
        plugin);
}

void VideoTransitionFactory::CreateModule(QDR::InterfaceRef<IPluginModule>& outModule,
                                          const QDR::InterfaceRef<IPlugin>& plugin)
{
    outModule = Bind(plugin);
}

void VideoTransitionFactory::LoadModule(QDR::InterfaceRef<IPluginModule>& outModule,
                                        const QDR::InterfaceRef<IPlugin>& plugin, uint32_t, uint32_t* loadResult)
{
    binding::LoadModuleByEntry(outModule, plugin, kTransitionEntry, loadResult,
                               [this](const auto& p) { return Bind(p); });
}

void VideoTransitionFactory::ModuleLoaded(const QDR::InterfaceRef<IPluginModule>& module)
{
    auto own = QDR::QueryInterfaceRef<VideoTransitionModule>(module);
    QDR::CriticalSectionLock lock(mListLock);
    mModules.push_back(own);
}

void VideoTransitionFactory::GetModules(std::vector<IVideoTransitionModuleRef>& list)
{
    QDR::CriticalSectionLock lock(mListLock);
    for (const auto& module : mModules)
        list.push_back(QDR::QueryInterfaceRef<IVideoTransitionModule>(module));
}

IVideoTransitionModuleRef VideoTransitionFactory::FindModule(const QDR::ImmutableString& matchName)
{
    std::vector<VideoTransitionModuleRef> modules;
    {
        QDR::CriticalSectionLock lock(mListLock);
        modules = mModules;
    }
    for (const auto& module : modules) {
        if (!module)
            throw QDR::NullInterfaceException();
        if (module->GetMatchName() == matchName)
            return QDR::QueryInterfaceRef<IVideoTransitionModule>(module);
    }
    return {};
}

VideoTransitionRef VideoTransitionFactory::CreateVideoTransition(const QDR::ImmutableString& matchName)
{
    zereviz::config::CheckInputContract(!matchName.empty(), "!inMatchName.empty()", "VideoTransitionFactory", 1);
    auto module = FindModule(matchName);
    if (!module)
        return {};
    return CreateVideoTransitionFromModule(module);
}

VideoTransitionRef VideoTransitionFactory::CreateVideoTransitionFromModule(IVideoTransitionModuleRef module)
{
    zereviz::config::CheckInputContract(bool(module), "inModule != NULL", "VideoTransitionFactory", 2);
    auto own = QDR::QueryInterfaceRef<VideoTransitionModule>(module);
    zereviz::config::CheckInputContract(bool(own), "VideoTransitionModuleRef(inModule) != NULL",
                                        "VideoTransitionFactory", 3);
    auto transition = VideoTransition::Create();
    transition->Init(own);
    return VideoTransitionRef(static_cast<BE::IVideoTransition*>(transition.Get()));
}

VideoTransitionFactory::Leftovers VideoTransitionFactory::TakeLeftovers()
{
    QDR::CriticalSectionLock lock(mListLock);
    return std::exchange(mModules, {});
}

void CreateVideoTransitionFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    auto factory = VideoTransitionFactory::Shared::Get();
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::InterfaceRef<IPluginModuleFactory>(factory.Get()));
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

QDR::InterfaceRef<VideoTransitionFactory> GetVideoTransitionFactory()
{
    auto object = QDR::CreateClassInstanceRef(kVideoTransitionFactoryClassID);
    auto instance = QDR::QueryInterfaceRef<VideoTransitionFactory>(object);
    zereviz::config::CheckOutputContract(bool(instance), "instance != NULL", "VideoTransitionFactory", 1);
    return instance;
}

} // namespace Zq
