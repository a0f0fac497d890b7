// The front end's entry point and the main window as the host holds it.
#pragma once

#include "QDR/InterfaceRef.h"
#include "queueshell/QueueShellCatalogue.h"
#include "queueshell/QueueShellExport.h"

namespace QVT {

class IQVTWindow : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IQVTWindow;
    // Kept for its place among the operations; does nothing.
    virtual void Reserved() = 0;
    // The periodic update; the host calls it on the UI thread while the
    // window lives.
    virtual void OnIdle() = 0;
};
using IQVTWindowRef = QDR::InterfaceRef<IQVTWindow>;

// Builds the main window from the layout "MainWindow" inside the host's
// view `parent` (a sub-view node) and adds the rows of the groups and watch
// folders already there. Raises "Invalid type conversion." when a named
// element is missing or of another kind; no window is left behind then.
QUEUESHELL_EXPORT IQVTWindowRef CreateQueueShell(void* parent);

} // namespace QVT
