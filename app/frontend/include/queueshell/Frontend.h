// The front end's process-wide slots: the batch factory, the queue, the
// batch encoder and the watch-folder manager that the main window sets,
// the main-window parent of every front-end message box, and the module's
// own resource manager and image cache. Commands and dialogs read them
// each time they run.
#pragma once

#include "QDR/InterfaceRef.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchFactory.h"
#include "batch/BatchModel.h"
#include "dropscanner/DropScannerManager.h"
#include "qelui/ui/Node.h"
#include "qelui/utility/ImageCache.h"
#include "qelui/utility/ResourceManager.h"
#include "queueshell/QueueShellExport.h"

namespace QVT::Frontend {

// New counted references; empty while the slot is.
QUEUESHELL_EXPORT QVTBatch::IBatchFactoryRef GetBatchFactory();
QUEUESHELL_EXPORT QVTBatch::IBatchRef GetBatch();
QUEUESHELL_EXPORT QVTBatch::IBatchEncoderRef GetBatchEncoder();
QUEUESHELL_EXPORT QVT::QVTDropScanner::IDropScannerManagerRef GetDropScannerManager();
// The parent and drawing supplier of the front end's message boxes; null
// before the main window set it.
QUEUESHELL_EXPORT qelui::ui::UI_Node* GetMainWindowParent();

// Made when the library is loaded; owned by the library.
QUEUESHELL_EXPORT qelui::utility::OS_ResourceManager* GetModuleResourceManager();
QUEUESHELL_EXPORT qelui::utility::PaintrigImageResourceCache* GetModuleImageCache();

// The main window fills the slots when it is built and empties them when
// it goes; an empty reference empties its slot.
QUEUESHELL_EXPORT void SetMainWindowSlots(QVTBatch::IBatchFactoryRef factory, QVTBatch::IBatchRef queue,
                                          QVTBatch::IBatchEncoderRef encoder,
                                          QVT::QVTDropScanner::IDropScannerManagerRef dropScanners,
                                          qelui::ui::UI_NodeRef mainWindowParent);
QUEUESHELL_EXPORT void ClearMainWindowSlots();
// The main window's own steps: the parent it takes at start-up and lets go
// at its end, and the image cache made anew at start-up (an earlier one is
// deleted) and deleted at the end.
QUEUESHELL_EXPORT void SetMainWindowParent(qelui::ui::UI_NodeRef parent);
QUEUESHELL_EXPORT void ReplaceModuleImageCache();
QUEUESHELL_EXPORT void DeleteModuleImageCache();

namespace detail {
// The slots and the order in which unloading lets them go: the encoder,
// the queue, the watch-folder manager and the factory (each only when
// set), then the image cache and the resource manager.
struct ModuleSlots {
    QVTBatch::IBatchFactoryRef factory;
    QVTBatch::IBatchRef queue;
    QVTBatch::IBatchEncoderRef encoder;
    QVT::QVTDropScanner::IDropScannerManagerRef dropScanners;
    qelui::ui::UI_NodeRef mainWindowParent;
    std::unique_ptr<qelui::utility::PaintrigImageResourceCache> imageCache;
    std::unique_ptr<qelui::utility::OS_ResourceManager> resources;

    void ReleaseAll();
    ~ModuleSlots() { ReleaseAll(); }
};
} // namespace detail

} // namespace QVT::Frontend
