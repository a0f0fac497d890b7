/*
 * Ties a preset reference to its list index, kind and a name read once at construction, and
 * supplies two process-wide entries, for no preset and for custom settings. A default-built Preset
 * is a copy of the none entry, and comparison goes by kind first and preset ID last.
 */
#include "tunedeck/Preset.h"

namespace QVT {

Preset::Preset() : Preset(NoneEntry()) {}

Preset::Preset(int32_t index, uint32_t kind, TranscodeCore::IPresetRef preset)
    : mPreset(std::move(preset)), mIndex(index), mKind(kind)
{
    if (mPreset)
        mName = mPreset->GetPresetName();
}

Preset::Preset(int32_t index, uint32_t kind, TranscodeCore::IPresetRef preset, zereviz::UTF16String name)
    : mPreset(std::move(preset)), mIndex(index), mKind(kind), mName(std::move(name))
{
}

Preset::Preset(const Preset& other) = default;

Preset& Preset::operator=(const Preset& other)
{
    if (this != &other) {
        mPreset = other.mPreset;
        mIndex = other.mIndex;
        mKind = other.mKind;
        mName = other.mName;
    }
    return *this;
}

Preset::~Preset() = default;

bool Preset::operator==(const Preset& other) const
{
    if (mKind == kKindCustom && other.mKind == kKindCustom)
        return true;
    // Kinds are not looked at here, so a custom entry without a preset also equals the none entry.
    if (!mPreset && !other.mPreset)
        return true;
    if (!mPreset || !other.mPreset)
        return false;
    return mPreset->GetPresetID() == other.mPreset->GetPresetID();
}

bool Preset::operator!=(const Preset& other) const { return !(*this == other); }

namespace {
// Built without the default constructor, which copies the none entry.
Preset MakeConstant(uint32_t kind) { return Preset(-1, kind, TranscodeCore::IPresetRef(), zereviz::UTF16String()); }
} // namespace

Preset& Preset::NoneEntry()
{
    // Built on first use and handed out by mutable reference, so a change is seen by all later
    // copies.
    static Preset sNone = MakeConstant(kKindNone);
    return sNone;
}

Preset& Preset::CustomConstant()
{
    static Preset sCustom = MakeConstant(kKindCustom);
    return sCustom;
}

} // namespace QVT
