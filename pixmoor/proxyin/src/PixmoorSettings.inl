// The settings block's upgrade rules.
#pragma once

#include <cstring>

namespace pixmoor {

inline void InitPixmoorImportSettings(PixmoorImportSettings& s)
{
    std::memset(&s, 0, sizeof s);
    s.version = kSettingsVersion;
    s.signature = kSettingsSignature;
    s.merged = 1;
    s.maskFlags = 3;
    for (int i = 0; i < 100; ++i) {
        s.opacity[i] = 100;
        s.blendMode[i] = 18;
    }
}

namespace detail {
inline uint32_t Field(const uint8_t* block, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, block + 4 * index, 4);
    return v;
}
} // namespace detail

template <class LayerIdAt>
int32_t UpgradePixmoorImportSettings(const uint8_t* block, uint32_t size, PixmoorImportSettings& s, bool& upgraded,
                                     LayerIdAt&& layerIdAt)
{
    upgraded = false;
    // Every form holds at least its version, signature and one field.
    if (!block || size < 12)
        return 37;
    const uint32_t version = detail::Field(block, 0), signature = detail::Field(block, 1);
    if (size == sizeof(PixmoorImportSettings)) {
        if (version != kSettingsVersion || signature != kSettingsSignature)
            return 37;
        std::memcpy(&s, block, sizeof s);
        // Counts read from a stored block are kept within the list.
        if (s.count > 100)
            s.count = 100;
        return 0;
    }
    if (size == 432 && version == 10 && signature == 0x10101010) {
        InitPixmoorImportSettings(s);
        std::memcpy(&s, block, 432);
        s.version = kSettingsVersion;
        s.signature = kSettingsSignature;
        for (int i = 0; i < 100; ++i) {
            s.opacity[i] = 100;
            s.blendMode[i] = 18;
        }
        if (s.count > 100)
            s.count = 100;
        upgraded = true;
        return 0;
    }
    uint32_t fields = 0; // fields taken over after the layer index
    if (size == 28 && version == 9 && signature == 0x09090909)
        fields = 4;
    else if (size == 24 && version == 8 && signature == 0x08080808)
        fields = 3;
    else if (size == 20 && version == 7 && signature == 0x07070707)
        fields = 2;
    else if (size != 20 && size != 24 && size != 28 && size != 432 && version == 1 && signature == 0x04050607)
        fields = 0;
    else
        return 37;
    std::memset(&s, 0, sizeof s);
    const uint32_t index = detail::Field(block, 2);
    if (fields >= 1)
        s.layerSize = detail::Field(block, 3);
    if (fields >= 2)
        s.separateLayers = detail::Field(block, 4);
    if (fields >= 3)
        s.layerCount = detail::Field(block, 5);
    if (fields >= 4)
        s.maskFlags = detail::Field(block, 6);
    s.version = kSettingsVersion;
    s.signature = kSettingsSignature;
    for (int i = 0; i < 100; ++i) {
        s.opacity[i] = 100;
        s.blendMode[i] = 18;
    }
    if (s.separateLayers) {
        s.merged = 0;
        s.count = 0;
    } else if (index != kNoLayerIndex) {
        s.merged = 0;
        s.count = 1;
        s.ids[0] = layerIdAt(index);
    } else {
        s.merged = 1;
        s.count = 0;
    }
    upgraded = true;
    return 0;
}

} // namespace pixmoor
