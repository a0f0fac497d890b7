/*
 * Takes GDK's frame extents first, then on X11 climbs the window tree to the root's child and
 * replaces them with the server's geometry if the queries succeed.
 */
#include "WindowFrame.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace qelui::gtk {

GdkRectangle FrameOnScreen(GdkWindow* window)
{
    GdkRectangle outer{};
    gdk_window_get_frame_extents(window, &outer);
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_WINDOW(window))
        return outer;
    GdkDisplay* gdkDisplay = gdk_window_get_display(window);
    Display* display = GDK_WINDOW_XDISPLAY(window);
    gdk_x11_display_error_trap_push(gdkDisplay);
    // The frame is the root's child that holds the window (the window
    // itself without a manager).
    ::Window at = GDK_WINDOW_XID(window);
    bool found = false;
    // Sixteen steps bound the climb; if they run out, found stays false and GDK's answer stands.
    for (int depth = 0; depth < 16 && !found; ++depth) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, at, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            found = true;
        else
            at = parent;
    }
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, bits = 0;
    found = found && XGetGeometry(display, at, &root, &x, &y, &width, &height, &border, &bits) != 0;
    // The pop comes first so that it runs on both outcomes and stays paired with the push.
    if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !found)
        return outer;
    // In GDK's units, covering every pixel of the frame (as GDK rounds).
    const int scale = std::max(1, gdk_window_get_scale_factor(window));
    const int w = int(width + 2 * border), h = int(height + 2 * border);
    // The remainder makes up for x / scale rounding down: at scale 2, x 5 and w 100 give 51 units
    // from 2, where 50 would miss the last pixel.
    outer.width = (w + x % scale + scale - 1) / scale;
    outer.height = (h + y % scale + scale - 1) / scale;
    outer.x = x / scale;
    outer.y = y / scale;
#endif
    return outer;
}

} // namespace qelui::gtk
