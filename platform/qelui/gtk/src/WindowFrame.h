// A toplevel's frame as the X server has it (apart from the view: Xlib's
// names are macros that clash with the model's).
#pragma once

#include <gdk/gdk.h>

namespace qelui::gtk {
// The bounding box of `window` with the window manager's borders, in GDK's
// units. On X11 it is the geometry of the manager's own frame window, which
// always matches what is on screen: the window's size plus the borders the
// manager announces can be off while it changes both (restoring a
// maximised window it gives the frame its borders before the window its
// size). Elsewhere, or when the server cannot say, GDK's answer.
GdkRectangle FrameOnScreen(GdkWindow* window);
} // namespace qelui::gtk
