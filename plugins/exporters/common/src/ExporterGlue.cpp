// The process-wide part of the exporter glue: the two alert flags and the
// plug-in's registration with the foundation library's module object.
#include <atomic>
#include <cstdlib>

#include "QDR/Module.h"
#include "QDR/UnhandledException.h"
#include "exporters/CwlExporterModule.h"

namespace cwl {

namespace {

bool gStandardExceptionAlertShown = false;
bool gUnknownExceptionAlertShown = false;

// The counted module reference taken at load: a 32-bit counter and the
// module object.
struct ModuleReference {
    std::atomic<int32_t>* count = nullptr;
    QDR::ModulePtr* module = nullptr;
};
ModuleReference gModule;

void ReleaseModuleReference()
{
    if (gModule.count && gModule.count->fetch_sub(1) == 1) {
        delete gModule.module;
        delete gModule.count;
    }
    gModule = {};
}

// Runs when the plug-in file is loaded; the static below releases the
// reference when it is unloaded.
struct ModuleRegistration {
    ModuleRegistration()
    {
        auto* module = new QDR::ModulePtr();
        if (QDR::Module::Create(reinterpret_cast<const void*>(&ReleaseModuleReference), *module) == QDR::kSuccess) {
            gModule.module = module;
            gModule.count = new std::atomic<int32_t>(1);
        } else {
            delete module;
        }
    }
    ~ModuleRegistration() { ReleaseModuleReference(); }
};
ModuleRegistration gRegistration;

} // namespace

bool& StandardExceptionAlertShown() { return gStandardExceptionAlertShown; }
bool& UnknownExceptionAlertShown() { return gUnknownExceptionAlertShown; }

bool ModuleRegistered() { return gModule.module && *gModule.module; }

bool AlertUnhandledException(bool& shown, const std::string& text)
{
    return QDR::ThrowAfterUnhandledExceptionAlert(shown, text);
}

} // namespace cwl
