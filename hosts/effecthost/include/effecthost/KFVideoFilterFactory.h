// The KF effect module factory: recognises KF effect plug-in files, makes
// and sets up a module for each, and keeps every module in one list that
// the filter factories, the suites and the built-in registrations share.
#pragma once

#include <cstdint>
#include <vector>

#include "QDR/CriticalSection.h"
#include "effecthost/KFVideoFilterModule.h"
#include "effecthost/SharedInstance.h"
#include "plugloader/PluginInterfaces.h"

namespace Zq {

class KFVideoFilterFactory final : public IPluginModuleFactory {
public:
    static constexpr QDR::IID kIID = kKFVideoFilterModuleFactoryID;
    using Shared = SharedInstance<KFVideoFilterFactory>;

    KFVideoFilterFactory() = default;
    ~KFVideoFilterFactory() override = default;

    // The modules, released after the factory is gone (their set-down may
    // call back into the host).
    using Leftovers = std::vector<KFVideoFilterModuleRef>;
    Leftovers TakeLeftovers();

    // The shared instance, kept inside the library.
    static QDR::InterfaceRef<KFVideoFilterFactory> GetShared();
    static bool SharedExists();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    void CreateModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin) override;
    void LoadModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin,
                    uint32_t index, uint32_t* loadResult) override;
    // Drops the reference it is given: the module joined the list already.
    void ModuleLoaded(const QDR::InterfaceRef<IPluginModule>&) override {}
    QDR::InterfaceRef<KFVideoFilterFactory> GetSelfReference() { return this; }

    QDR::InterfaceRef<IPluginModule> AddHostModule(PF_EntryFunc entry, const UTF16String& name,
                                                   const QDR::ImmutableString& matchName, const UTF16String& category);
    // The available module of the ID, or empty.
    KFVideoFilterModuleRef FindModuleByID(uint32_t id);
    // Appends the filter-module face of every available module, in order.
    void AppendAvailableModules(std::vector<IVideoFilterModuleRef>& list);
    // Every module, available or not (for tests and reports).
    std::vector<KFVideoFilterModuleRef> GetAllModules();

private:
    void Append(const KFVideoFilterModuleRef& module);
    void Remove(const KFVideoFilterModule* module);

    // Never held while a plug-in runs.
    QDR::CriticalSection mListLock;
    std::vector<KFVideoFilterModuleRef> mModules;
};

// The shared factory through its class; output contract "instance != NULL".
QDR::InterfaceRef<KFVideoFilterFactory> GetKFVideoFilterFactory();

} // namespace Zq
