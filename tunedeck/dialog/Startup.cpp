// Library start-up and the counted module resources and default font.
#include "tunedeck/TuneDeck.h"

#include <memory>

#include "QDR/ClassFactory.h"
#include "qelcore/Debug.h"
#include "qelmetadataui/MetadataView.h"
#include "qelui/utility/ImageCache.h"
#include "qelui/utility/ResourceManager.h"
#include "tunedeck/QVTSettingsDlg.h"
#include "tunedeck/TuneDeckConstants.h"

namespace QVTUI {

namespace {
// UI thread only, as every caller is: plain counts, no locks.
uint32_t gResourceCount = 0;
std::unique_ptr<qelui::utility::OS_ResourceManager> gResourceManager;
std::unique_ptr<qelui::utility::PaintrigImageResourceCache> gImageCache;
uint32_t gFontCount = 0;
paintrig::FontP gDefaultFont;

// An address inside this library, to find its module by.
void ModuleAnchor() {}
} // namespace

void Initialize()
{
    // A repeated registration keeps the first; the result is not needed.
    QDR::ClassFactory::RegisterQDRClass(QVT::kQVTTuneDeckClassID, "kQVTTuneDeckClassID", "QVT::QVTSettingsDlg",
                                        &QVT::CreateQVTSettingsDlg, &QDR::QDRGetClassCategories);
    qelmetadataui::Initialize();
}

void Terminate() { qelmetadataui::Terminate(); }

int32_t AcquireModuleResources()
{
    if (gResourceCount++ == 0) {
        // The module object keeps no reference on the library: it is only
        // looked up, so the load count stays as it is.
        gResourceManager =
            qelui::utility::OS_ModuleResourceManager::FromAddress(reinterpret_cast<const void*>(&ModuleAnchor));
        gImageCache = std::make_unique<qelui::utility::PaintrigImageResourceCache>();
    }
    return 0;
}

int32_t ReleaseModuleResources()
{
    if (gResourceCount == 0) {
        // An unpaired release; the count stays at 0.
        zereviz::debug::Trace("TuneDeck: ReleaseModuleResources without an acquisition\n");
        return 0;
    }
    if (--gResourceCount == 0) {
        gResourceManager.reset();
        gImageCache.reset();
    }
    return 0;
}

qelui::utility::OS_ResourceManager* GetModuleResourceManager() { return gResourceManager.get(); }
qelui::utility::PaintrigImageResourceCache* GetModuleImageCache() { return gImageCache.get(); }

void AcquireDefaultFont(paintrig::FontP font)
{
    if (gFontCount++ == 0)
        gDefaultFont = std::move(font);
    // Otherwise the given reference goes with the argument.
}

void ReleaseDefaultFont()
{
    if (gFontCount == 0) {
        zereviz::debug::Trace("TuneDeck: ReleaseDefaultFont without an acquisition\n");
        return;
    }
    if (--gFontCount == 0)
        gDefaultFont.Reset();
}

paintrig::FontP GetDefaultFont() { return gDefaultFont; }

uint32_t GetModuleResourceCount() { return gResourceCount; }
uint32_t GetDefaultFontCount() { return gFontCount; }

} // namespace QVTUI
