// A window that offers one file as text/uri-list when dragged, as a file manager would, so the
// end-to-end tests can drop a file on a pet window through the real X drag-and-drop protocol.
//
//     drag_source FILE X Y
//
// Shows a 160 x 160 window titled "Drag Source" at (X, Y); prints "ready" once it is mapped,
// "status accept <action>" or "status refuse <action>" for every answer a drop target gives
// (a release before the target has accepted drops nothing), "sent <uri>" when a drop target
// asked for the data, "end" when the drag ended.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

std::string file_uri;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    gchar* uris[] = {const_cast<gchar*>(file_uri.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
    std::printf("sent %s\n", file_uri.c_str());
    std::fflush(stdout);
}

// GTK tells a drag source only when the target's answer changes; every answer is wanted, so a
// target that refuses from the first position on shows.
GdkFilterReturn log_status(GdkXEvent* native, GdkEvent*, gpointer) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != ClientMessage)
        return GDK_FILTER_CONTINUE;
    Display* display = event->xclient.display;
    if (event->xclient.message_type != XInternAtom(display, "XdndStatus", False))
        return GDK_FILTER_CONTINUE;
    const bool accepts = (event->xclient.data.l[1] & 1) != 0;
    const auto action = static_cast<Atom>(event->xclient.data.l[4]);
    char* name = action ? XGetAtomName(display, action) : nullptr;
    std::printf("status %s %s\n", accepts ? "accept" : "refuse", name ? name : "None");
    std::fflush(stdout);
    if (name)
        XFree(name);
    return GDK_FILTER_CONTINUE;
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) {
    std::printf("end\n");
    std::fflush(stdout);
}

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: drag_source FILE X Y\n");
        return 2;
    }
    GCharPtr absolute(g_canonicalize_filename(argv[1], nullptr));
    GError* error = nullptr;
    GCharPtr uri(g_filename_to_uri(absolute.get(), nullptr, &error));
    if (!uri) {
        std::fprintf(stderr, "%s\n", error->message);
        g_error_free(error);
        return 2;
    }
    file_uri = uri.get();

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Drag Source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map_event), nullptr);

    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);

    gdk_window_add_filter(nullptr, log_status, nullptr);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
