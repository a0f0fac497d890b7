// A module built on its own, as a command plug-in is: it makes a vault of
// the exported property classes and hands it out through a C entry point.
#include "pelorinprops/PelorinProps.h"

using namespace Pelorin;

namespace {
// Builds two sample vaults behind C entry points, so that a caller in another module can use
// property objects created here. Both entry points fill a new vault with configured properties,
// drop their own references to those and pass the vault's first reference to the caller, who must
// release it. The output is written last, so a failure leaves it untouched. The click procedure
// ignores its context and gives the button a fixed status.
VUInt32 Click(void*) { return 0x10; }
} // namespace

extern "C" __attribute__((visibility("default"))) VResult PelorinTestMakeVault(IVServicesManager* services,
                                                                               IVPropertyVault** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    // An exception must not cross the C entry point, so whatever is thrown becomes a result code.
    try {
        auto* vault = new CVPropertyVault(services);
        VUnicode version[] = u"2.1";
        vault->SetVersion(version);
        // Quality is signed: its value 0xFFFFFFF6 is -10 and its lower bound 0xFFFFFF9C is -100,
        // with 100 as the upper bound.
        IVProperty* properties[] = {
            new CVBoolProperty("Enabled", "Run the command", 1, 100, 0, 1, services, nullptr),
            new CVLongProperty("Quality", "Percent", 1, 101, kVDataInt32, 50, 0xFFFFFFF6, 0xFFFFFF9C, 100, services,
                               nullptr),
            new CVGroupProperty("Output", "", 0, 1, 3, 1, services, nullptr),
            new CVCmdButtonProperty("Browse", "Pick a folder", 1, 102, kVDataUInt32, services, nullptr),
        };
        // The cast is not checked at run time, so the button must stay at index 3 of the array.
        auto* button = static_cast<CVCmdButtonProperty*>(static_cast<IVCmdButtonProperty*>(properties[3]));
        button->SetButtonCaption(u"Browse...");
        button->SetOnClickProc(Click, nullptr);
        // Release gives up the reference that came with new. It has to follow AddProperty, or the
        // property could be gone before the vault holds it.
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

// The settings of this part's property types, as a command plug-in builds
// them.
extern "C" __attribute__((visibility("default"))) VResult PelorinTestMakeChoiceVault(IVServicesManager* services,
                                                                                     IVPropertyVault** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    try {
        auto* vault = new CVPropertyVault(services);
        auto* codec = new CVEnumProperty("Codec", "", 2, 200, services, nullptr, kVDataEnumID64);
        // This ID needs more than 32 bits: cut to its low half it would read 7, so it shows
        // whether the full width is kept.
        codec->AddEnumString64("Wide", 0x500000007);
        codec->AddEnumString64("Narrow", 3);
        codec->SetCurSelById64(0x500000007);
        auto* rate = new CVEnumLongProperty("Rate", "", 2, 201, services, nullptr);
        rate->AddEnumLongValue(44100);
        rate->AddEnumLongValue(48000);
        rate->SetCurSelLongValue(48000);
        auto* size = new CVExEnumProperty("Size", "", 2, 202, 2, kVDataUInt32, services, nullptr);
        // Low byte first, the two blocks read as 0x0140, or 320, and 0x0280, or 640.
        unsigned char small[4] = {0x40, 0x01, 0, 0}, large[4] = {0x80, 0x02, 0, 0};
        size->AddEnumStringAndSubData("Small", 1, small, 4);
        size->AddEnumStringAndSubData("Large", 2, large, 4);
        size->SetCurSel(1);
        auto* gain = new CVFloatProperty("Gain", "", 2, 203, kVDataDouble, 1.0, 2.5, -6, 6, services, nullptr);
        auto* aspect = new CVRatioProperty("Aspect", "", 2, 204, services, nullptr);
        aspect->AddEnumString("16:9", 2);
        // Entry 3 is added, declared the custom one and selected before its ratio of 64 to 27 is
        // set.
        aspect->AddEnumString("Custom", 3);
        aspect->SetCustomEnumId(3);
        aspect->SetCurSelById(3);
        aspect->SetCustomRatio(64, 27);
        auto* title = new CVWStringProperty("Title", "", 2, 205, u"", u"Clip 1", services, nullptr);
        // Going through each class's own interface settles which IVProperty base the stored
        // pointer refers to.
        IVProperty* properties[] = {
            static_cast<IVEnumProperty*>(codec),   static_cast<IVEnumLongProperty*>(rate),
            static_cast<IVExEnumProperty*>(size),  static_cast<IVFloatProperty*>(gain),
            static_cast<IVRatioProperty*>(aspect), static_cast<IVWStringProperty*>(title),
        };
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
