// Screenshots of the GTK view, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qelui/render/Render.h"
#include "qelui/ui/Window.h"

typedef struct _GtkWidget GtkWidget;

namespace qelui::gtk::testing {

// Waits until the window is mapped and drawn (no redraw pending, the X
// server synced) and copies its content area; throws std::runtime_error
// when the window is not shown.
qelui::render::RenderedImage CaptureWindow(qelui::ui::OS_Window& window);

// Runs GLib's loop until nothing is pending.
void Flush();

// The cursor set on the window: a standard cursor's name, "picture" for a
// library cursor, empty before any.
std::string CursorName(const qelui::ui::OS_Window& window);
// Whether the view holds a pointer grab for a model input capture.
bool PointerGrabbed();
// The menu the view shows now, or null.
GtkWidget* ShownMenu();

// The widget the view made for a model node (a window's toplevel), or null.
GtkWidget* WidgetFor(const qelui::ui::UI_Node& node);
// The model windows shown now (main windows and dialogs), in the order shown.
std::vector<qelui::ui::OS_Window*> ShownWindows();
// Whether the window's toplevel is mapped (on screen) now.
bool IsMapped(const qelui::ui::OS_Window& window);
// The window's close box, as the window manager's: GTK's delete request.
void ClickCloseBox(qelui::ui::OS_Window& window);

// The menu bar's sub-menu `menu` as GTK shows it: "text:command" per item
// (" (off)" when insensitive), "-" for a separator.
std::vector<std::string> MenuEntries(const qelui::ui::OS_Window& window, size_t menu);
// Opens the bar's sub-menu `menu` as a click on its title does; CloseMenus
// closes it again.
void OpenMenu(const qelui::ui::OS_Window& window, size_t menu);
void CloseMenus(const qelui::ui::OS_Window& window);
// Chooses the bar's item with the command; false when there is none or it
// is insensitive.
bool ChooseMenuItem(const qelui::ui::OS_Window& window, int32_t command);

} // namespace qelui::gtk::testing
