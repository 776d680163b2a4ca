// The message box, the open-file dialog and the default browser. No dialog runs a nested loop.
#include "shell/gtk/backend/dialogs.h"

#include <algorithm>
#include <thread>

#include "shell/gtk/backend/gtk_backend.h"
#include "shell/gtk/engine_environment.h"

namespace shell::gtk {

namespace {

// Matches the extension in any letter case: "png" -> "*.[pP][nN][gG]".
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        char lower = g_ascii_tolower(c);
        char upper = g_ascii_toupper(c);
        if (lower == upper) {
            pattern.push_back(c);
        } else {
            pattern += '[';
            pattern.push_back(lower);
            pattern.push_back(upper);
            pattern += ']';
        }
    }
    return pattern;
}

struct Chooser {
    std::shared_ptr<GtkBackend> backend;
    FilePickedCallback on_answer;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Chooser> chooser(static_cast<Chooser*>(data));
    std::optional<std::string> picked;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (path)
            picked = std::string(path.get());
    }
    g_object_unref(dialog);
    // The answer runs on a thread of its own, never inside the event loop.
    App app = chooser->backend->make_app();
    std::thread([app, on_answer = std::move(chooser->on_answer), picked]() mutable {
        on_answer(app, picked);
    }).detach();
}

// The file chooser GTK shows itself when no portal serves sizes itself for a large screen and
// places itself without regard to a small one (1096 x 775 on an 800-pixel screen), so once shown
// it is made to fit the work area of its monitor, with room for the frame, and centred there.
void fit_on_monitor(GtkWidget* widget, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    width = std::min(width, area.width * 3 / 4);
    height = std::min(height, area.height * 3 / 4);
    gtk_window_resize(window, width, height);
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// GtkFileChooserNative makes its fallback dialog when it is made itself: the newest file chooser
// window not yet seen is that one.
void fit_fallback_chooser_when_shown() {
    static const char* const SEEN_KEY = "shell-chooser-seen";
    GListPtr toplevels(gtk_window_list_toplevels());
    for (GList* item = toplevels.get(); item; item = item->next) {
        GObject* window = G_OBJECT(item->data);
        if (!GTK_IS_FILE_CHOOSER_DIALOG(window) || g_object_get_data(window, SEEN_KEY))
            continue;
        g_object_set_data(window, SEEN_KEY, GINT_TO_POINTER(1));
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        g_signal_connect_after(window, "map", G_CALLBACK(fit_on_monitor), nullptr);
    }
}

}  // namespace

Status Dialogs::show_message(std::string title, std::string text) {
    return backend_.run_command([title = std::move(title), text = std::move(text)]() -> Status {
        GtkWidget* dialog =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                   GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
        return ok();
    });
}

Status Dialogs::choose_file_to_open(std::string title, std::string filter_name,
                                    std::vector<std::string> extensions,
                                    FilePickedCallback on_answer) {
    auto self = backend_.shared_from_this();
    return backend_.run_command(
        [self, title = std::move(title), filter_name = std::move(filter_name),
         extensions = std::move(extensions), on_answer = std::move(on_answer)]() mutable -> Status {
            GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
                title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
            fit_fallback_chooser_when_shown();
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, filter_name.c_str());
            for (const std::string& extension : extensions) {
                gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
            }
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
            auto* chooser = new Chooser{self, std::move(on_answer)};
            g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), chooser);
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
            return ok();
        });
}

Status Dialogs::open_in_default_browser(std::string url) {
    return backend_.run_command([url = std::move(url)]() -> Status {
        // The browser gets the user's environment, not the settings meant for our engine.
        GObjectPtr<GdkAppLaunchContext> context(
            gdk_display_get_app_launch_context(gdk_display_get_default()));
        for (const std::string& name : engine_environment_names())
            g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(context.get()), name.c_str());
        GError* raw = nullptr;
        gboolean opened = g_app_info_launch_default_for_uri(
            url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), &raw);
        GErrorPtr error(raw);
        if (!opened)
            return fail(error ? error->message : "the address could not be opened");
        return ok();
    });
}

}  // namespace shell::gtk
