// The view's hooks into the model (drawing now, modal turns, the small
// dialogs and menus), installed when the GTK view starts.
#pragma once

#include "qelui/ui/ViewHooks.h"

namespace qelui::gtk {
qelui::ui::ViewHooks& ViewHooksForGtk();
}
