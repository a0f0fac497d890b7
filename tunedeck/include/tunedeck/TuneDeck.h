// The settings library's start and stop, and the library-wide resources
// every window and view of it shares: the resource manager on the
// library's own module, the image cache and the default font. Resources
// and font are counted; start and stop are not. UI thread only.
#pragma once

#include <cstdint>

#include "qelui/paintrig/Paintrig.h"

#define TUNEDECK_EXPORT __attribute__((visibility("default")))

namespace qelui::utility {
class OS_ResourceManager;
class PaintrigImageResourceCache;
} // namespace qelui::utility

namespace QVTUI {

// Every call starts the metadata-view library again; Terminate stops it.
TUNEDECK_EXPORT void Initialize();
TUNEDECK_EXPORT void Terminate();

// One count of the module resources: the first makes the resource manager
// and the image cache, the last release deletes them. Both answer 0.
int32_t AcquireModuleResources();
int32_t ReleaseModuleResources();
// The current objects; null outside an acquired period. Not owned.
qelui::utility::OS_ResourceManager* GetModuleResourceManager();
qelui::utility::PaintrigImageResourceCache* GetModuleImageCache();

// One count of the default font. The font given is consumed: only the
// first holder's font is installed, later ones only count.
void AcquireDefaultFont(paintrig::FontP font);
void ReleaseDefaultFont();
// A new reference to the default font; empty when there is none.
paintrig::FontP GetDefaultFont();

// The counts, for diagnostics and tests.
uint32_t GetModuleResourceCount();
uint32_t GetDefaultFontCount();

} // namespace QVTUI
