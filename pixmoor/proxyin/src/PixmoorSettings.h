// The importer's per-file settings block, stored by the host with each
// imported item, and the private record of one open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pixmoor {

inline constexpr uint32_t kSettingsVersion = 11;
inline constexpr uint32_t kSettingsSignature = 0x11111111;
inline constexpr uint32_t kNoLayerIndex = 0xFFFFFFFF;

#pragma pack(push, 1)
struct PixmoorImportSettings {
    uint32_t version;        // +0
    uint32_t signature;      // +4
    uint32_t count;          // +8: selected layers (0-100)
    uint32_t ids[100];       // +12: the top-most layer first
    uint32_t merged;         // +412
    uint32_t layerSize;      // +416
    uint32_t separateLayers; // +420
    uint32_t layerCount;     // +424: as GetFileInfo last reported
    uint32_t maskFlags;      // +428
    uint32_t opacity[100];   // +432: percent
    uint32_t blendMode[100]; // +832
};
#pragma pack(pop)
static_assert(sizeof(PixmoorImportSettings) == 1232, "settings block size");
static_assert(offsetof(PixmoorImportSettings, count) == 8 && offsetof(PixmoorImportSettings, ids) == 12 &&
                  offsetof(PixmoorImportSettings, merged) == 412 && offsetof(PixmoorImportSettings, layerSize) == 416 &&
                  offsetof(PixmoorImportSettings, separateLayers) == 420 &&
                  offsetof(PixmoorImportSettings, layerCount) == 424 &&
                  offsetof(PixmoorImportSettings, maskFlags) == 428 &&
                  offsetof(PixmoorImportSettings, opacity) == 432 && offsetof(PixmoorImportSettings, blendMode) == 832,
              "settings block layout");

struct PixmoorFileRecord {
    std::u16string path;
    uint32_t streamIndex = 0;
    uint32_t depth = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t aspectDen = 1;
    uint32_t aspectNum = 1;
    PixmoorImportSettings settings{};
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
};

void InitPixmoorImportSettings(PixmoorImportSettings& settings);

// An older or current stored block (its bytes as the host keeps them) made
// into the current settings. 0, or 37 for a block this importer did not
// write. `layerIdAt` answers the ID at a position of the file's layer list
// (old blocks stored positions). `upgraded` says the host's block must be
// replaced by a new one.
template <class LayerIdAt>
int32_t UpgradePixmoorImportSettings(const uint8_t* block, uint32_t size, PixmoorImportSettings& out, bool& upgraded,
                                     LayerIdAt&& layerIdAt);

} // namespace pixmoor

#include "PixmoorSettings.inl"
