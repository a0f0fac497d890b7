// What the legacy module factories share: binding a scanned plug-in to a
// module of their kind, and recognising a file by its entry point.
#pragma once

#include "KLX/KLX.h"
#include "QDR/Exceptions.h"
#include "effecthost/FilterPlugins.h"

namespace Zq::binding {

// A record made by a meta plug-in handler is used as it is; a file is
// wrapped in its legacy record.
template <class Record, class Legacy, class Module>
QDR::InterfaceRef<IPluginModule> BindPluginModule(const QDR::InterfaceRef<IPlugin>& plugin)
{
    if (!plugin)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<QDR::QDRUnknown> bound;
    if (QDR::QueryInterfaceRef<Record>(plugin))
        bound = QDR::QueryInterfaceRef<QDR::QDRUnknown>(plugin);
    else
        bound = QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::QueryInterfaceRef<IPlugin>(Legacy::Create(plugin)));
    auto module = Module::Make();
    if (!module)
        throw QDR::NullInterfaceException();
    module->SetPlugin(bound);
    return QDR::InterfaceRef<IPluginModule>(static_cast<IPluginModule*>(module.Get()));
}

// Nothing in application type 1; a file exporting the entry gets a module
// and counts as recognised, so it is never asked again (a legacy file holds
// one plug-in).
template <class Bind>
void LoadModuleByEntry(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin,
                       const char16_t* entry, uint32_t* loadResult, Bind bind)
{
    outModule = nullptr;
    if (loadResult)
        *loadResult = kPluginNotRecognized;
    if (KLX::GetApplicationType() == 1)
        return;
    if (!plugin)
        throw QDR::NullInterfaceException();
    if (!plugin->GetEntryPoint(entry))
        return;
    outModule = bind(plugin);
    if (loadResult)
        *loadResult = kPluginRecognized;
}

} // namespace Zq::binding
