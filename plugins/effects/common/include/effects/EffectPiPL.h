// The "PiPL" resource of a standard effect: every property under "8BIM",
// id 0, in one fixed order. Built at compile time.
#pragma once

#include <cstdint>
#include <string_view>

#include "QDR/ModuleResources.h"
#include "sdk/PiPL.h"
#include "sdk/PiPLBuilder.h"

namespace fxglue {

// The texts and numbers that differ from one effect to the next; MakeEffectPiPL supplies the rest.
// FXGLUE_PIPL_RESOURCE evaluates them in a constexpr initialiser, so each value must be a
// compile-time constant.
struct PiPLValues {
    std::string_view name; // a "$$$/" key with its default
    std::string_view category;
    // Version and flags are reported again at run time, when GlobalSetup copies them from
    // EffectInfo. Nothing here compares the two sets, so a change has to be made in both.
    uint32_t effectVersion;
    uint32_t globalFlags;
    // Tells "no second flag word" apart from a second flag word that is zero: only when true is
    // the property written.
    bool hasGlobalFlags2;
    uint32_t globalFlags2;
    std::string_view matchName;
};

inline constexpr int32_t kEffectInterfaceVersion = 2;
inline constexpr int32_t kEffectSpecVersion = 13;
inline constexpr int32_t kEffectReservedFlags = 8;

// The result carries a 512-byte template capacity and its own size. The resource macro uses that
// size, not 512, as the length of the record, and as a template argument, so this function has to
// stay usable in constant expressions.
constexpr PiPLBuilder::PiPLBytes<512> MakeEffectPiPL(const PiPLValues& v)
{
    PiPLBuilder::PiPLBytes<512> b;
    // The prefix and list head come before the first property.
    b.ResourcePrefix().ListHead();
    b.Int(PiPLKey::kKind, int32_t(PiPLKind::kEffect));
    b.Pascal(PiPLKey::kName, v.name);
    b.Pascal(PiPLKey::kCategory, v.category);
    // This build is the 64-bit one.
    b.Text(PiPLKey::kEntryPoint64, "main");
    b.Int(PiPLKey::kPluginVersion, kEffectInterfaceVersion);
    b.Int(PiPLKey::kSpecVersion, kEffectSpecVersion);
    // The cast changes the type but not the bits: a flag word of 0x80000000 is passed as
    // -2147483648, the same 32 bits.
    b.Int(PiPLKey::kEffectVersion, int32_t(v.effectVersion));
    b.Short(PiPLKey::kEffectInfoFlags, 0);
    b.Int(PiPLKey::kEffectGlobalFlags, int32_t(v.globalFlags));
    if (v.hasGlobalFlags2)
        b.Int(PiPLKey::kEffectGlobalFlags2, int32_t(v.globalFlags2));
    // The lookup key, separate from the displayed name: the host tests find the effect shown as
    // "Crop" under "KF.KSTV KFCrop".
    b.Pascal(PiPLKey::kMatchName, v.matchName);
    b.Int(PiPLKey::kKFReservedFlags, kEffectReservedFlags);
    return b;
}

} // namespace fxglue

// Places the PiPL built from `values` in the module's resource section.
#define FXGLUE_PIPL_RESOURCE(symbol, values)                                                   \
    static constexpr auto symbol##_pipl = fxglue::MakeEffectPiPL(values);                      \
    QDR_RESOURCE_ATTRIBUTES static const QDRResourceRecord<symbol##_pipl.size> symbol =        \
        QDRMakeResourceRecord<symbol##_pipl.size>("PiPL", kPiPLResourceID, symbol##_pipl.data, \
                                                  uint32_t(symbol##_pipl.size))

// The entry "main" of an effect, calling `function` with no exception
// crossing into the host (512 instead).
#define FXGLUE_ENTRY(function)                                                                          \
    extern "C" __attribute__((visibility("default"))) PF_Err FxGlueMain(                                \
        int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,     \
        void* extra) __asm__("main");                                                                   \
    extern "C" PF_Err FxGlueMain(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params, \
                                 PF_LayerDef* output, void* extra)                                      \
    {                                                                                                   \
        try {                                                                                           \
            return function(command, in, out, params, output, extra);                                   \
        } catch (...) {                                                                                 \
            return PF_Err_INTERNAL_STRUCT_DAMAGED;                                                      \
        }                                                                                               \
    }
