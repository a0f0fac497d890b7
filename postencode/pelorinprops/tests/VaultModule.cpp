// A module built on its own, as a command plug-in is: it makes a vault of
// the exported property classes and hands it out through a C entry point.
#include "pelorinprops/PelorinProps.h"

using namespace Pelorin;

namespace {
VUInt32 Click(void*)
{
    return 0x10;
}
} // namespace

extern "C" __attribute__((visibility("default"))) VResult PelorinTestMakeVault(IVServicesManager* services,
                                                                              IVPropertyVault** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    try {
        auto* vault = new CVPropertyVault(services);
        VUnicode version[] = u"2.1";
        vault->SetVersion(version);
        IVProperty* properties[] = {
            new CVBoolProperty("Enabled", "Run the command", 1, 100, 0, 1, services, nullptr),
            new CVLongProperty("Quality", "Percent", 1, 101, kVDataInt32, 50, 0xFFFFFFF6, 0xFFFFFF9C, 100,
                               services, nullptr),
            new CVGroupProperty("Output", "", 0, 1, 3, 1, services, nullptr),
            new CVCmdButtonProperty("Browse", "Pick a folder", 1, 102, kVDataUInt32, services, nullptr),
        };
        auto* button = static_cast<CVCmdButtonProperty*>(static_cast<IVCmdButtonProperty*>(properties[3]));
        button->SetButtonCaption(u"Browse...");
        button->SetOnClickProc(Click, nullptr);
        for (IVProperty* p : properties) {
            vault->AddProperty(p);
            p->Release();
        }
        *out = vault;
    } catch (...) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}
