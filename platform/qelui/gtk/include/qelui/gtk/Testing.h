// Screenshots of the GTK view, for tests.
#pragma once

#include "qelui/render/Render.h"
#include "qelui/ui/Window.h"

namespace qelui::gtk::testing {

// Waits until the window is mapped and drawn (no redraw pending, the X
// server synced) and copies its content area; throws std::runtime_error
// when the window is not shown.
qelui::render::RenderedImage CaptureWindow(qelui::ui::OS_Window& window);

// Runs GLib's loop until nothing is pending.
void Flush();

} // namespace qelui::gtk::testing
