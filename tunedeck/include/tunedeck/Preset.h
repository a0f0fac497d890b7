// The preset entry of the settings model: an engine preset with its
// position in its list, its kind and its display name. Kinds: 0 system,
// 1 user, 2 custom (the preset manager's placeholder, shown as "Custom"),
// 3 none or a preset handed in directly.
#pragma once

#include <cstdint>

#include "qelcore/String.h"
#include "transcodecore/Preset.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

class TUNEDECK_EXPORT Preset {
public:
    enum Kind : uint32_t {
        kKindSystem = 0,
        kKindUser = 1,
        kKindCustom = 2,
        kKindNone = 3,
    };

    // A copy of the none entry.
    Preset();
    // Named after the engine preset (empty name without one).
    Preset(int32_t index, uint32_t kind, TranscodeCore::IPresetRef preset);
    // The name passed in, whatever the preset is called.
    Preset(int32_t index, uint32_t kind, TranscodeCore::IPresetRef preset, zereviz::UTF16String name);
    Preset(const Preset& other);
    Preset& operator=(const Preset& other);
    virtual ~Preset();

    // All custom entries are one preset; two empty references are equal;
    // otherwise the engine presets' IDs decide.
    virtual bool operator==(const Preset& other) const;
    virtual bool operator!=(const Preset& other) const;

    TranscodeCore::IPresetRef GetPreset() const { return mPreset; }
    zereviz::UTF16String GetName() const { return mName; }
    bool IsCustom() const { return mKind == kKindCustom; }

    // The process-wide none entry (index -1, kind 3, no preset) and custom
    // constant (index -1, kind 2), which the preset operations overwrite.
    static Preset& NoneEntry();
    static Preset& CustomConstant();

    TranscodeCore::IPresetRef mPreset;
    int32_t mIndex = -1;
    uint32_t mKind = kKindNone;
    zereviz::UTF16String mName;
};

} // namespace QVT
