// The GTK 3 view of the control model: it shows the model's windows and
// dialogs in real windows and never owns state. The model stays the source
// of truth; the widgets follow it, and what the user does in them reaches
// the model as the model's own user actions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "qelui/ui/Node.h"
#include "qelui/ui/Window.h"
#include "qelui/utility/Menu.h"

typedef struct _GtkWidget GtkWidget;

namespace qelui::view {

enum class ViewKind { Headless, Gtk };

// Starts the view asked for: the GTK view only when it is asked for, the
// application is not headless and GTK finds a display; the headless model
// otherwise. Answers the view that runs and, in `why`, one line saying why
// when it is not the one asked for. Starting twice answers the first start.
ViewKind Start(ViewKind wanted, bool headlessApplication = false, std::string* why = nullptr);
ViewKind Current();

// The host's loop when the GTK view runs: GLib's main loop, delivering the
// UI loop's posted calls, idle passes and the model's timers, until Quit.
void RunLoop();
void QuitLoop();

} // namespace qelui::view

namespace qelui::gtk {

// Shows a model window (a dialog becomes a GtkDialog) with a widget for
// every shown node; answers the toplevel. Showing it again answers the same.
GtkWidget* Show(qelui::ui::OS_Window& window);
// Destroys the window's widgets (the model window stays).
void Hide(qelui::ui::OS_Window& window);
// The widget the view made for the node, or null.
GtkWidget* GetWidget(const qelui::ui::UI_Node& node);
// The fixed that holds a shown window's content, or null.
GtkWidget* ContentOf(const qelui::ui::OS_Window& window);

// A window's menu bar above its content, set before the window is shown
// (hiding the window drops it). A chosen item's command goes to `execute`;
// when a menu opens each item is enabled as the model's item is and, where
// `query` rules on the command (answers true), as it says. The bar follows
// the model's menus at every catch-up (items removed, inserted, renamed).
// `shortcut` names the key of a command (answers true): the item shows it
// as its accelerator; the key itself still reaches the model's key path.
// A key code with the bit 0x80000000 set is that character.
using MenuCommand = std::function<void(int32_t)>;
using MenuQuery = std::function<bool(int32_t command, bool& enabled)>;
using MenuShortcut = std::function<bool(int32_t command, uint32_t& code, uint32_t& modifiers)>;
void SetMenuBar(qelui::ui::OS_Window& window, qelui::utility::OS_MenuRef menu, MenuCommand execute,
                MenuQuery query = {}, MenuShortcut shortcut = {});
// The menu bar of a shown window, or null.
GtkWidget* MenuBarOf(const qelui::ui::OS_Window& window);
// Brings every widget up to the model (frames, values, texts), with the
// widgets' signal handlers blocked, so nothing echoes back as a user change.
// It runs after every user action and every pass of the loop.
void Sync();
// Draws what the window invalidated before returning (`UI_UpdateNow`);
// while calls wait in the UI loop, the loop's turn that delivers them does.
void UpdateNow(qelui::ui::OS_Window& window);

} // namespace qelui::gtk
