// The legacy filter module factory: recognition by the "xFilter" export,
// binding a plug-in to a module, and the list of loaded modules.
#include "effecthost/CutwellVideoFilterModule.h"

#include "ModuleBinding.h"

#include <utility>

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
// Only LoadModule passes this name on; CreateModule binds a plug-in without looking at its
// exports.
constexpr char16_t kFilterEntry[] = u"xFilter";
} // namespace

// All three accepted ids get the same IPluginModuleFactory pointer, so callers that compare the
// results see one object.
QDR::Result CutwellVideoFilterFactory::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    if (iid == IPluginModuleFactory::kIID || iid == kIID || iid == QDR::QDRUnknown::kIID) {
        // This reference belongs to the caller, who has to release it.
        AddRef();
        *out = static_cast<IPluginModuleFactory*>(this);
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

QDR::InterfaceRef<IPluginModule> CutwellVideoFilterFactory::Bind(const QDR::InterfaceRef<IPlugin>& plugin)
{
    return binding::BindPluginModule<IVideoFilterPlugin, LegacyCutwellVideoFilterPlugin, CutwellVideoFilterModule>(
        plugin);
}

void CutwellVideoFilterFactory::CreateModule(QDR::InterfaceRef<IPluginModule>& outModule,
                                             const QDR::InterfaceRef<IPlugin>& plugin)
{
    outModule = Bind(plugin);
}

void CutwellVideoFilterFactory::LoadModule(QDR::InterfaceRef<IPluginModule>& outModule,
                                           const QDR::InterfaceRef<IPlugin>& plugin, uint32_t, uint32_t* loadResult)
{
    // Bind goes along as the callback, so both ways of making a module end in the same binding.
    // The unnamed uint32_t argument is ignored.
    binding::LoadModuleByEntry(outModule, plugin, kFilterEntry, loadResult, [this](const auto& p) { return Bind(p); });
}

void CutwellVideoFilterFactory::ModuleLoaded(const QDR::InterfaceRef<IPluginModule>& module)
{
    // The query runs before the lock is taken, which keeps the lock down to the push_back.
    auto legacy = QDR::QueryInterfaceRef<CutwellVideoFilterModule>(module);
    QDR::CriticalSectionLock lock(mListLock);
    mModules.push_back(legacy);
}

// Appends to the caller's list without clearing it, so entries already there stay in front.
void CutwellVideoFilterFactory::GetModules(std::vector<IVideoFilterModuleRef>& list)
{
    QDR::CriticalSectionLock lock(mListLock);
    for (const auto& module : mModules)
        list.push_back(QDR::QueryInterfaceRef<IVideoFilterModule>(module));
}

CutwellVideoFilterFactory::Leftovers CutwellVideoFilterFactory::TakeLeftovers()
{
    QDR::CriticalSectionLock lock(mListLock);
    // The exchange empties mModules and hands its references to the caller in one step under the
    // lock. A second call returns an empty list unless ModuleLoaded has run in between.
    return std::exchange(mModules, {});
}

void CreateCutwellVideoFilterFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    auto factory = CutwellVideoFilterFactory::Shared::Get();
    // The query gives the caller a counted reference to the shared factory, and an empty result is
    // turned into an exception.
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(factory);
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

QDR::InterfaceRef<CutwellVideoFilterFactory> GetCutwellVideoFilterFactory()
{
    auto object = QDR::CreateClassInstanceRef(kCutwellVideoFilterFactoryClassID);
    auto instance = QDR::QueryInterfaceRef<CutwellVideoFilterFactory>(object);
    zereviz::config::CheckOutputContract(bool(instance), "instance != NULL", "CutwellVideoFilterFactory", 1);
    return instance;
}

} // namespace Zq
