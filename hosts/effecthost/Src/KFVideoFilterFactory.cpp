#include "effecthost/KFVideoFilterFactory.h"

#include <algorithm>
#include <utility>

#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
constexpr char16_t kDefaultEntry[] = u"main";
} // namespace

QDR::InterfaceRef<KFVideoFilterFactory> KFVideoFilterFactory::GetShared() { return Shared::Get(); }

bool KFVideoFilterFactory::SharedExists() { return Shared::Exists(); }

uint32_t KFVideoFilterFactory::AddRef() { return Shared::AddRef(); }

uint32_t KFVideoFilterFactory::Release() { return Shared::Release(); }

QDR::Result KFVideoFilterFactory::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    if (iid == IPluginModuleFactory::kIID || iid == kIID || iid == QDR::QDRUnknown::kIID) {
        AddRef();
        *out = static_cast<IPluginModuleFactory*>(this);
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

void KFVideoFilterFactory::Append(const KFVideoFilterModuleRef& module)
{
    QDR::CriticalSectionLock lock(mListLock);
    mModules.push_back(module);
}

void KFVideoFilterFactory::Remove(const KFVideoFilterModule* module)
{
    // By identity: a module added during the set-up stays.
    QDR::CriticalSectionLock lock(mListLock);
    auto it = std::find_if(mModules.begin(), mModules.end(),
                           [module](const KFVideoFilterModuleRef& m) { return m.Get_NoThrow() == module; });
    if (it != mModules.end())
        mModules.erase(it);
}

void KFVideoFilterFactory::LoadModule(QDR::InterfaceRef<IPluginModule>& outModule,
                                      const QDR::InterfaceRef<IPlugin>& plugin, uint32_t, uint32_t* loadResult)
{
    outModule = nullptr;
    if (loadResult)
        *loadResult = kPluginNotRecognized;
    if (KLX::GetApplicationType() == 1)
        return;
    QDR::InterfaceRef<IPiPL> pipl = plugin->GetPiPL();
    if (!pipl)
        throw QDR::NullInterfaceException();
    if (pipl->IsEmpty() || uint32_t(pipl->GetKind()) != PiPLKind::kEffect)
        return;
    UTF16String entryName = pipl->GetEntryPointName();
    if (entryName.empty())
        entryName = kDefaultEntry;
    if (!plugin->GetEntryPoint(entryName))
        return;

    auto made = KFPluginVideoFilterModule::Make();
    if (!made)
        throw QDR::NullInterfaceException();
    KFVideoFilterModuleRef module(static_cast<KFVideoFilterModule*>(made.Get()));
    // Listed while it sets up, so the suites find it by ID.
    Append(module);
    bool ok = false;
    try {
        made->SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IPlugin*>(plugin.Get())));
        ok = module->EnsureSetUp();
    } catch (...) {
        Remove(module.Get_NoThrow());
        throw;
    }
    Remove(module.Get_NoThrow());
    if (!ok)
        return;
    Append(module);
    if (loadResult)
        *loadResult = kPluginRecognized;
    outModule = QDR::InterfaceRef<IPluginModule>(static_cast<IPluginModule*>(module.Get()));
}

void KFVideoFilterFactory::CreateModule(QDR::InterfaceRef<IPluginModule>& outModule,
                                        const QDR::InterfaceRef<IPlugin>& plugin)
{
    auto made = KFPluginVideoFilterModule::Make();
    if (!made)
        throw QDR::NullInterfaceException();
    KFVideoFilterModuleRef module(static_cast<KFVideoFilterModule*>(made.Get()));
    Append(module);
    made->SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IPlugin*>(plugin.Get())));
    outModule = QDR::InterfaceRef<IPluginModule>(static_cast<IPluginModule*>(module.Get()));
}

QDR::InterfaceRef<IPluginModule> KFVideoFilterFactory::AddHostModule(PF_EntryFunc entry, const UTF16String& name,
                                                                     const QDR::ImmutableString& matchName,
                                                                     const UTF16String& category)
{
    auto made = KFHostVideoFilterModule::Make();
    if (!made)
        throw QDR::NullInterfaceException();
    KFVideoFilterModuleRef module(static_cast<KFVideoFilterModule*>(made.Get()));
    Append(module);
    made->Initialize(entry, name, matchName, category);
    return QDR::InterfaceRef<IPluginModule>(static_cast<IPluginModule*>(module.Get()));
}

KFVideoFilterModuleRef KFVideoFilterFactory::FindModuleByID(uint32_t id)
{
    QDR::CriticalSectionLock lock(mListLock);
    for (const auto& module : mModules) {
        if (!module)
            throw QDR::NullInterfaceException();
        if (module->GetModuleID() == id && module->IsAvailable())
            return module;
    }
    return {};
}

void KFVideoFilterFactory::AppendAvailableModules(std::vector<IVideoFilterModuleRef>& list)
{
    QDR::CriticalSectionLock lock(mListLock);
    for (const auto& module : mModules) {
        if (!module)
            throw QDR::NullInterfaceException();
        if (module->IsAvailable())
            list.push_back(QDR::QueryInterfaceRef<IVideoFilterModule>(module));
    }
}

KFVideoFilterFactory::Leftovers KFVideoFilterFactory::TakeLeftovers()
{
    QDR::CriticalSectionLock lock(mListLock);
    return std::exchange(mModules, {});
}

std::vector<KFVideoFilterModuleRef> KFVideoFilterFactory::GetAllModules()
{
    QDR::CriticalSectionLock lock(mListLock);
    return mModules;
}

QDR::InterfaceRef<KFVideoFilterFactory> GetKFVideoFilterFactory()
{
    auto object = QDR::CreateClassInstanceRef(kKFVideoFilterFactoryClassID);
    QDR::InterfaceRef<KFVideoFilterFactory> instance = QDR::QueryInterfaceRef<KFVideoFilterFactory>(object);
    zereviz::config::CheckOutputContract(bool(instance), "instance != NULL", "KFVideoFilterFactory", 1);
    return instance;
}

} // namespace Zq
