/*
 * Drives and reads the real GTK widgets of the model's windows, so tests can act as a user would
 * and check what is on screen. Windows, menu bars and content are looked up through the view, and
 * the calls then work on those widgets with plain GTK functions. `Flush` is the common step: it
 * brings the widgets up to the model and runs the loop dry, and the menu actions and the capture
 * use it to let their effects settle. Widgets found here are borrowed from the view and must not
 * be destroyed by a test.
 */
#include "qelui/gtk/Testing.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <stdexcept>

#include "qelui/gtk/View.h"

namespace qelui::gtk::testing {

void Flush()
{
    // Runs first, so that the resizes and redraws it causes are handled by the loop that follows.
    Sync();
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    // Widgets made or moved since the last frame are laid out now, not at
    // the frame clock's next tick.
    GList* toplevels = gtk_window_list_toplevels();
    // Only the list is owned here, not the windows in it. Hidden toplevels are skipped, and the
    // second drain below handles the events that the new layout raises.
    for (GList* t = toplevels; t != nullptr; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)))
            gtk_container_check_resize(GTK_CONTAINER(t->data));
    g_list_free(toplevels);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

GtkWidget* WidgetFor(const qelui::ui::UI_Node& node) { return GetWidget(node); }

bool IsMapped(const qelui::ui::OS_Window& window)
{
    // Mapped is stricter than visible: a window can be asked to show and still not be mapped until
    // the loop has run.
    GtkWidget* toplevel = GetWidget(window);
    return toplevel != nullptr && gtk_widget_get_mapped(toplevel);
}

void ClickCloseBox(qelui::ui::OS_Window& window)
{
    // GTK queues the delete request for a later turn of the loop, so the window's answer to it
    // shows only after events have run, for example through `Flush`.
    if (GtkWidget* toplevel = GetWidget(window); toplevel != nullptr && GTK_IS_WINDOW(toplevel))
        gtk_window_close(GTK_WINDOW(toplevel));
}

namespace {

// The bar's items in order, through its sub-menus.
void CollectItems(GtkWidget* shell, std::vector<GtkWidget*>& out)
{
    // Depth first, with a title ahead of the items in its sub-menu. Separators are collected too.
    GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* i = items; i != nullptr; i = i->next) {
        out.push_back(GTK_WIDGET(i->data));
        if (GTK_IS_MENU_ITEM(i->data))
            if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(i->data)))
                CollectItems(sub, out);
    }
    g_list_free(items);
}

GtkWidget* BarItem(const qelui::ui::OS_Window& window, size_t menu)
{
    GtkWidget* bar = MenuBarOf(window);
    if (bar == nullptr)
        return nullptr;
    GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
    // A position past the end gives null, as does a window without a bar. The item stays owned by
    // the bar after the list is freed.
    GList* at = g_list_nth(items, guint(menu));
    GtkWidget* item = at != nullptr ? GTK_WIDGET(at->data) : nullptr;
    g_list_free(items);
    return item;
}

} // namespace

std::vector<std::string> MenuEntries(const qelui::ui::OS_Window& window, size_t menu)
{
    std::vector<std::string> entries;
    GtkWidget* item = BarItem(window, menu);
    GtkWidget* sub = item != nullptr ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
    if (sub == nullptr)
        return entries;
    GList* items = gtk_container_get_children(GTK_CONTAINER(sub));
    for (GList* i = items; i != nullptr; i = i->next) {
        GtkWidget* w = GTK_WIDGET(i->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
            entries.push_back("-");
            continue;
        }
        // The key differs from the "qvt-command" of the menus built in NativeDialogs.cpp; these
        // items belong to the window's bar.
        const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "qvt-menu-command"));
        // A disabled item with command 12 and label "Copy" reads "Copy:12 (off)". The flag is the
        // item's own, as it stands now; nothing is opened to refresh it.
        entries.push_back(std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(w))) + ":" + std::to_string(command) +
                          (gtk_widget_get_sensitive(w) ? "" : " (off)"));
    }
    g_list_free(items);
    return entries;
}

void OpenMenu(const qelui::ui::OS_Window& window, size_t menu)
{
    GtkWidget* bar = MenuBarOf(window);
    GtkWidget* item = BarItem(window, menu);
    if (bar == nullptr || item == nullptr)
        return;
    gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), item);
    Flush();
}

void CloseMenus(const qelui::ui::OS_Window& window)
{
    if (GtkWidget* bar = MenuBarOf(window))
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
    Flush();
}

bool ChooseMenuItem(const qelui::ui::OS_Window& window, int32_t command)
{
    GtkWidget* bar = MenuBarOf(window);
    if (bar == nullptr)
        return false;
    std::vector<GtkWidget*> items;
    CollectItems(bar, items);
    // The first match in collection order wins. `gtk_widget_is_sensitive` also counts the parents,
    // so an item inside a disabled shell is passed over.
    for (GtkWidget* w : items)
        if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "qvt-menu-command")) == command &&
            gtk_widget_is_sensitive(w)) {
            gtk_menu_item_activate(GTK_MENU_ITEM(w));
            Flush();
            return true;
        }
    return false;
}

qelui::render::RenderedImage CaptureWindow(qelui::ui::OS_Window& window)
{
    GtkWidget* toplevel = GetWidget(window);
    if (toplevel == nullptr || !gtk_widget_get_visible(toplevel))
        throw std::runtime_error("the window is not shown");
    GtkWidget* fixed = ContentOf(window);
    if (fixed == nullptr)
        throw std::runtime_error("the window has no content");
    // Mapped, laid out and drawn: no resize or redraw left, the server synced.
    for (int round = 0; round < 200 && !gtk_widget_get_mapped(fixed); ++round) {
        Flush();
        g_usleep(5000);
    }
    if (!gtk_widget_get_mapped(fixed))
        throw std::runtime_error("the window never mapped");
    GdkWindow* gdkWindow = gtk_widget_get_window(toplevel);
    // Several rounds, because drawing can itself queue new layout or redraws. The display sync
    // makes the server finish one round's requests before the next begins.
    for (int round = 0; round < 3; ++round) {
        Flush();
        // What changed since the last frame is drawn now, not at the frame
        // clock's next tick.
        UpdateNow(window);
        gdk_display_sync(gdk_window_get_display(gdkWindow));
    }
    Flush();
    GtkAllocation a;
    gtk_widget_get_allocation(fixed, &a);
    // The content at the model's size: a child that sticks out past the
    // window's frame widens the fixed, not the window the model draws.
    const qelui::ui::Rect model = window.UI_GetLocalRectF(false);
    // If the model is 300.4 wide and the fixed has grown to 340, 300 pixels are taken; a narrower
    // fixed keeps its own width. The lower bound of 1 keeps the size valid for an empty window.
    a.width = std::min(a.width, std::max(1, int(std::lround(model.width))));
    a.height = std::min(a.height, std::max(1, int(std::lround(model.height))));
    int x = 0, y = 0;
    // The pixels come from the toplevel's window, so the content's offset is needed: a 25-pixel
    // menu bar above it moves y to 25.
    gtk_widget_translate_coordinates(fixed, toplevel, 0, 0, &x, &y);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdkWindow, x, y, a.width, a.height);
    if (pixbuf == nullptr)
        throw std::runtime_error("the window's pixels cannot be read");
    qelui::render::RenderedImage image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col) {
            // Rows of the pixbuf may be padded, so the source steps by `stride`, while the output
            // is packed. With 3 channels, width 299 and stride 900, row 2 column 3 is read at byte
            // 1809 and written at 2404.
            const guchar* p = data + ptrdiff_t(row) * stride + ptrdiff_t(col) * channels;
            uint8_t* out = image.pixels.data() + (size_t(row) * size_t(image.width) + size_t(col)) * 4;
            // Swaps the pixbuf's red, green, blue order to blue, green, red, and fills in an
            // opaque alpha when the pixbuf has none.
            out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = channels == 4 ? p[3] : 255;
        }
    g_object_unref(pixbuf);
    return image;
}

} // namespace qelui::gtk::testing
