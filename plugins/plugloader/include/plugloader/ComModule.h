// COM-server plug-ins: files that export `DllRegisterServer` are registered
// (the export records their classes in the platform's class store) and
// their path is kept in the cache, so a server that moved is registered
// again from its new place. Also the filter that plug-in hosts place on
// their guards around plug-in calls.
#pragma once

#include <cstdint>
#include <string>

#include "QDR/ObjectImpl.h"
#include "plugloader/PluginInterfaces.h"

namespace Zq {

class ComModuleFactory final : public QDR::ObjectImpl<ComModuleFactory, IPluginModuleFactory> {
public:
    void* QueryOtherInterface(const QDR::IID& iid);

    void CreateModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin) override;
    void LoadModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin,
                    uint32_t index, uint32_t* loadResult) override;
    // Keeps nothing: what lasts is the server's registration.
    void ModuleLoaded(const QDR::InterfaceRef<IPluginModule>&) override {}
};

class ComModule final : public QDR::ObjectImpl<ComModule, IPluginModule> {
public:
    explicit ComModule(QDR::InterfaceRef<IPlugin> plugin) : mPlugin(std::move(plugin)) {}
    void* QueryOtherInterface(const QDR::IID& iid);

    UTF16String GetDisplayName() override { return u"Com Module"; }
    QDR::Result WriteToCache(QDR::RegistryKey& key, bool* stored) override;
    QDR::Result ReadFromCache(QDR::RegistryKey& key) override;

private:
    QDR::InterfaceRef<IPlugin> mPlugin;
};

inline constexpr char16_t kComRegisterServerExport[] = u"DllRegisterServer";
inline constexpr char16_t kComFullPathValue[] = u"ComFullPath";

// The filter of a guard around a plug-in call: 0 lets the exception go on
// to the next handler, 1 runs the guard's handler. Shows one report per
// exception until the user asks for no more.
int FilterWin32ExceptionThrownWhileCallingPlugin(unsigned int exceptionCode, const char* pluginType,
                                                 const UTF16String& pluginName);

namespace testing {
// For tests: the filter shows its reports again after an ignore answer.
void ShowPluginExceptionReportsAgain();
} // namespace testing

} // namespace Zq
