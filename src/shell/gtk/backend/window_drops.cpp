/*
 * Lets a page window take in dropped files. connect_drops hooks four drag signals on the page's
 * view, and each handler stops the rest of that signal's emission, so the view's own drag handling
 * does not run as well. A drag is accepted only when it offers text/uri-list. A drop asks for that
 * data, and the answer is turned into local paths that go to the window's owner through
 * files_dropped.
 */
#include "shell/gtk/backend/window_drops.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/gtk/backend/page_windows.h"
#include "shell/gtk/page_paths.h"

namespace shell::gtk {

namespace {

// The pointer is the PageWindow that connect_drops gave each signal, so that window must outlive
// the view's drag signals.
PageWindow* page_of(gpointer data) {
    return static_cast<PageWindow*>(data);
}

GdkAtom uri_list_atom() {
    return gdk_atom_intern_static_string("text/uri-list");
}

// Compares interned atoms by identity over the targets the source offers. A drag with no targets
// gives false.
bool offers_uri_list(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom())
            return true;
    }
    return false;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                        gpointer) {
    // An action of 0 refuses the drag, so any payload other than a uri list shows as not droppable
    // here.
    gdk_drag_status(context, offers_uri_list(context) ? GDK_ACTION_COPY : GdkDragAction(0), time);
    g_signal_stop_emission_by_name(widget, "drag-motion");
    return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
    g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      gpointer) {
    g_signal_stop_emission_by_name(widget, "drag-drop");
    if (!offers_uri_list(context)) {
        // The drag is finished as failed so the source is not left waiting for data that will
        // never be asked for.
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    // The data comes back later, through on_drag_data_received.
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> paths;
    gint length = 0;
    const guchar* bytes =
        selection ? gtk_selection_data_get_data_with_length(selection, &length) : nullptr;
    if (bytes && length > 0) {
        paths = local_paths_from_uri_list(
            std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
    }
    // Success is reported only when at least one local path came out of the list. Passing FALSE
    // for delete means the source keeps its files.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (!paths.empty()) {
        PageWindow* window = page_of(data);
        window->owner->files_dropped(*window, std::move(paths));
    }
}

}  // namespace

// With drops disabled, the view loses its drag destination and takes no drops at all.
void connect_drops(PageWindow& page) {
    GtkWidget* view = GTK_WIDGET(page.view);
    if (!page.description.drag_drop_enabled) {
        gtk_drag_dest_unset(view);
        return;
    }
    PageWindow* raw = &page;
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), raw);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), raw);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), raw);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), raw);
}

}  // namespace shell::gtk
