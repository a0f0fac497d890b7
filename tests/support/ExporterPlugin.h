// Loads an exporter plug-in file from disk into an exporter module factory
// the way the host's plug-in loader offers a file: module by module while
// the factory asks to be asked again. The factory must stay alive while its
// modules are used.
#pragma once

#include <cstdint>

#include "plugloader/Plugin.h"
#include "qelcore/String.h"
#include "writerhost/ExporterModule.h"

// The number of modules loaded; 0 when the file is not a plug-in.
inline int LoadExporterPlugin(Zq::IPluginModuleFactory& factory, const char* path)
{
    auto plugin = Zq::CreatePluginForFile(zereviz::utility::UTF8to16(path));
    int loaded = 0;
    for (uint32_t index = 0; plugin; ++index) {
        QDR::InterfaceRef<Zq::IPluginModule> module;
        uint32_t result = 0;
        factory.LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(plugin.Get()), index, &result);
        if (module) {
            factory.ModuleLoaded(module);
            ++loaded;
        }
        if (result != Zq::kPluginRecognizedAskAgain)
            break;
    }
    return loaded;
}
