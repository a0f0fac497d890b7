// The host's private dialog suite over FramewellUI: plug-ins ask the host
// for a settings dialog by identifier and the host runs it.
#pragma once

#include "sdk/PrivateDialogSuite.h"

namespace paintrig {
class SupplierInterface;
}
namespace qelui::ui {
class UI_Node;
}

namespace Frw::HostDialogSuite {

// The suite's table (entry 0 runs a dialog).
const PrivateDialogSuite1& GetSuite();
// Publishes the suite with the host's registry; answers the registry's code.
// Call after Frw::UI::Initialize.
int Register();
// The drawing supplier dialogs are given (the host's own by default) and the
// main window they are parented on (none until the host has one).
void SetSupplier(const paintrig::SupplierInterface* supplier);
void SetMainWindow(qelui::ui::UI_Node* window);

} // namespace Frw::HostDialogSuite
