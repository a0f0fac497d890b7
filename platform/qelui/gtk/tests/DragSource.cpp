// A program of its own that offers files for dragging, as a file manager
// does: its window, at the top-left of the screen, is the drag source of
// the files named on the command line (as a URI list, and as plain text
// paths one a line). It prints "ready X Y WIDTH HEIGHT" (the window on the
// screen) once it shows, "sent TARGET" when a drop took the data, and ends
// with "end" when the drag is over.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gFiles;

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer)
{
    if (info == 0) {
        std::vector<gchar*> uris;
        uris.reserve(gFiles.size());
        for (const std::string& file : gFiles)
            uris.push_back(g_filename_to_uri(file.c_str(), nullptr, nullptr));
        uris.push_back(nullptr);
        gtk_selection_data_set_uris(data, uris.data());
        for (gchar* uri : uris)
            g_free(uri);
    } else {
        std::string text;
        for (const std::string& file : gFiles)
            text += file + "\n";
        gtk_selection_data_set_text(data, text.c_str(), -1);
    }
    gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
    std::printf("sent %s\n", target);
    std::fflush(stdout);
    g_free(target);
}

void OnDragEnd(GtkWidget*, GdkDragContext*, gpointer)
{
    std::printf("end\n");
    std::fflush(stdout);
    gtk_main_quit();
}

gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer)
{
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    std::printf("ready %d %d %d %d\n", x, y, gtk_widget_get_allocated_width(widget),
                gtk_widget_get_allocated_height(widget));
    std::fflush(stdout);
    return FALSE;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    // "--text": only plain text paths are offered.
    bool textOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--text")
            textOnly = true;
        else
            gFiles.emplace_back(argv[i]);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Drag source");
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_widget_set_size_request(box, 90, 90);
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    if (!textOnly)
        gtk_target_list_add_uri_targets(targets, 0);
    gtk_target_list_add_text_targets(targets, 1);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_set_target_list(box, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDataGet), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(OnDragEnd), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
