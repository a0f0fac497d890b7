/*
 * Holds one module-wide set of references for the frontend: the batch factory, queue, encoder,
 * drop scanners and main window parent, plus the module's own resource manager and image cache.
 * The set lives in one function-local static, which every accessor goes through. The resources and
 * cache are filled when the set is built; the other slots are filled later through the setters.
 * The getters for the window parent, resources and cache hand out raw pointers, and the slots keep
 * the ownership.
 */
#include "queueshell/Frontend.h"

namespace QVT::Frontend {

namespace detail {
void ModuleSlots::ReleaseAll()
{
    if (encoder)
        encoder = nullptr;
    if (queue)
        queue = nullptr;
    if (dropScanners)
        dropScanners = nullptr;
    if (factory)
        factory = nullptr;
    mainWindowParent = nullptr;
    imageCache.reset();
    resources.reset();
}
} // namespace detail

namespace {
// The module's own resources, found from an address inside this library.
std::unique_ptr<qelui::utility::OS_ResourceManager> MakeModuleResources()
{
    // Only the address of this object matters: it lies inside the library, which is how the right
    // module is found.
    static const int sAnchor = 0;
    return qelui::utility::OS_ModuleResourceManager::FromAddress(&sAnchor);
}

struct LoadedSlots : detail::ModuleSlots {
    LoadedSlots()
    {
        // An earlier manager goes first.
        resources.reset();
        resources = MakeModuleResources();
        imageCache = std::make_unique<qelui::utility::PaintrigImageResourceCache>();
    }
};

LoadedSlots& Slots()
{
    // Built on first use, so a call from another static initialiser still finds a finished object.
    static LoadedSlots slots;
    return slots;
}
// Made when the library is attached to the process.
[[maybe_unused]] const bool sMade = (Slots(), true);
} // namespace

QVTBatch::IBatchFactoryRef GetBatchFactory() { return Slots().factory; }
QVTBatch::IBatchRef GetBatch() { return Slots().queue; }
QVTBatch::IBatchEncoderRef GetBatchEncoder() { return Slots().encoder; }
QVT::QVTDropScanner::IDropScannerManagerRef GetDropScannerManager() { return Slots().dropScanners; }
qelui::ui::UI_Node* GetMainWindowParent() { return Slots().mainWindowParent.get(); }
qelui::utility::OS_ResourceManager* GetModuleResourceManager() { return Slots().resources.get(); }
qelui::utility::PaintrigImageResourceCache* GetModuleImageCache() { return Slots().imageCache.get(); }

void SetMainWindowSlots(QVTBatch::IBatchFactoryRef factory, QVTBatch::IBatchRef queue,
                        QVTBatch::IBatchEncoderRef encoder, QVT::QVTDropScanner::IDropScannerManagerRef dropScanners,
                        qelui::ui::UI_NodeRef mainWindowParent)
{
    LoadedSlots& slots = Slots();
    slots.factory = std::move(factory);
    slots.queue = std::move(queue);
    slots.encoder = std::move(encoder);
    slots.dropScanners = std::move(dropScanners);
    slots.mainWindowParent = std::move(mainWindowParent);
}

void SetMainWindowParent(qelui::ui::UI_NodeRef parent) { Slots().mainWindowParent = std::move(parent); }

void ReplaceModuleImageCache()
{
    // The new cache is complete before the old one goes, so a throwing constructor leaves the slot
    // as it was. Pointers taken earlier from GetModuleImageCache() end here.
    auto made = std::make_unique<qelui::utility::PaintrigImageResourceCache>();
    Slots().imageCache = std::move(made);
}

void DeleteModuleImageCache() { Slots().imageCache.reset(); }

void ClearMainWindowSlots()
{
    // Drops what SetMainWindowSlots() put in, the encoder before the queue and the factory after
    // both. Resources and image cache stay usable.
    LoadedSlots& slots = Slots();
    slots.encoder = nullptr;
    slots.queue = nullptr;
    slots.dropScanners = nullptr;
    slots.factory = nullptr;
    slots.mainWindowParent = nullptr;
}

} // namespace QVT::Frontend
