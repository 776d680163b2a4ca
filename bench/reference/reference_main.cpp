// The reference pet program: N transparent, frameless, always-on-top 320 x 360 windows, each
// showing the reference page in one shared web process (related views), the plain way.
//   nubbly-reference [--windows N] [--still] [--hidden] [--feature NAME]...
// (--feature turns on a WebKit feature by its identifier, or off with a leading '!', to try
// settings on the reference.)
// Prints "drawn <label> <CLOCK_MONOTONIC µs>" when a window's page has drawn its pictures, and
// "hidden" once every window has drawn and, with --hidden, been hidden.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "placeholder_art.h"
#include "reference_page.h"

namespace {

struct Options {
    // Defaults: one window, animated, left shown, no feature changes.
    int windows = 1;
    bool still = false;
    bool hidden = false;
    std::vector<std::string> features;
};

struct Program {
    Options options;
    std::vector<GtkWidget*> windows;               // owned by GTK's toplevel list
    WebKitUserContentManager* messages = nullptr;  // lives as long as the program
    // Counts "drawn" messages; on_drawn compares it with the window count.
    int drawn = 0;
};

struct GBytesUnref {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct GObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};

// Any unknown argument, or --windows or --feature without a value, fails. A non-number for
// --windows gives 0 from atoi, which the 1 to 64 range rejects.
bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc) {
            options.windows = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--still") == 0) {
            options.still = true;
        } else if (std::strcmp(argv[i], "--hidden") == 0) {
            options.hidden = true;
        } else if (std::strcmp(argv[i], "--feature") == 0 && i + 1 < argc) {
            options.features.emplace_back(argv[++i]);
        } else {
            return false;
        }
    }
    return options.windows >= 1 && options.windows <= 64;
}

// Each name is compared with every feature identifier, and a leading '!' turns the feature off:
// "!Foo" disables Foo. The result is true only when the matches equal the number of names, so any
// name that matches nothing fails; an empty list passes.
bool enable_features(WebKitSettings* settings, const std::vector<std::string>& names) {
    WebKitFeatureList* all = webkit_settings_get_all_features();
    std::size_t found = 0;
    for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(all, i);
        for (const std::string& name : names) {
            const bool off = name.starts_with('!');
            if (name.substr(off ? 1 : 0) == webkit_feature_get_identifier(feature)) {
                webkit_settings_set_feature_enabled(settings, feature, !off);
                ++found;
            }
        }
    }
    webkit_feature_list_unref(all);
    return found == names.size();
}

void finish_request(WebKitURISchemeRequest* request, std::string body, const char* type) {
    const gsize size = body.size();
    std::unique_ptr<GBytes, GBytesUnref> bytes(
        g_bytes_new_take(g_memdup2(body.data(), size), size));
    std::unique_ptr<GInputStream, GObjectUnref> stream(
        g_memory_input_stream_new_from_bytes(bytes.get()));
    // The request takes the stream with its exact length; the local references are dropped on
    // return.
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(size), type);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == "/index.html")
        return finish_request(request, std::string(reference::PAGE_HTML), "text/html");
    if (path == "/page.css")
        return finish_request(request, std::string(reference::PAGE_CSS), "text/css");
    if (path == "/page.js")
        return finish_request(request, std::string(reference::PAGE_JS), "text/javascript");
    // "/head2.png" is 10 long, so substr(1, 5) gives "head2". An unknown name gets an empty PNG
    // and falls through to the error.
    if (path.size() > 5 && path.ends_with(".png")) {
        std::string png =
            reference::placeholder_png(std::string_view(path).substr(1, path.size() - 5));
        if (!png.empty())
            return finish_request(request, std::move(png), "image/png");
    }
    // Anything not served above is finished with a not-found error.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void on_drawn(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* program = static_cast<Program*>(data);
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    // The label the page posted, then g_get_monotonic_time in microseconds.
    std::printf("drawn %s %lld\n", text, static_cast<long long>(g_get_monotonic_time()));
    g_free(text);
    // Fires when the last window reports, so hiding and the "hidden" or "shown" line happen once.
    if (++program->drawn == program->options.windows) {
        if (program->options.hidden) {
            for (GtkWidget* window : program->windows)
                gtk_widget_hide(window);
        }
        std::printf("%s\n", program->options.hidden ? "hidden" : "shown");
    }
    // Flushed so a process reading through a pipe sees each line when it is printed.
    std::fflush(stdout);
}

GtkWidget* pet_window(int index, WebKitWebView* first, Program& program) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Reference pet");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_widget_set_app_paintable(window, TRUE);
    // With no RGBA visual on the screen, the window keeps the default visual and is not
    // transparent.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
        gtk_widget_set_visual(window, rgba);
    }
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 360);
    // The default size and the size request are both set to fix the window at 320 x 360.
    gtk_widget_set_size_request(window, 320, 360);
    // Side by side, five to a row, so no window covers another.
    gtk_window_move(GTK_WINDOW(window), 20 + (index % 5) * 340, 20 + (index / 5) * 380);

    // Every view shares the first one's web process and the one message handler.
    GtkWidget* view =
        GTK_WIDGET(first ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first,
                                        "user-content-manager", program.messages, nullptr)
                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                        program.messages, nullptr));
    // Checked on every view; an unknown name ends the program with status 2 before it is shown.
    if (!enable_features(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                         program.options.features)) {
        std::fprintf(stderr, "nubbly-reference: unknown WebKit feature\n");
        std::exit(2);
    }
    // A clear view background, together with the RGBA visual, lets the desktop show around the
    // pet.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    gtk_container_add(GTK_CONTAINER(window), view);
    // Labels run ref-1 to ref-N, and the page posts this label back in its "drawn" message.
    std::string uri = "refpet://pet/index.html?label=ref-" + std::to_string(index + 1);
    if (program.options.still)
        uri += "&still";
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
    gtk_widget_show_all(window);
    // Closing any one window ends the main loop and the program.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    // gtk_init runs first and strips GTK's own arguments before parse_options sees argv.
    gtk_init(&argc, &argv);
    Program program;
    if (!parse_options(argc, argv, program.options)) {
        std::fprintf(
            stderr,
            "usage: nubbly-reference [--windows N] [--still] [--hidden] [--feature NAME]...\n");
        return 2;
    }
    // Registered on the default context before any view loads a refpet URI.
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "refpet", serve,
                                           nullptr, nullptr);
    program.messages = webkit_user_content_manager_new();
    // The name "drawn" is the one the page posts to through window.webkit.messageHandlers.
    webkit_user_content_manager_register_script_message_handler(program.messages, "drawn");
    g_signal_connect(program.messages, "script-message-received::drawn", G_CALLBACK(on_drawn),
                     &program);
    WebKitWebView* first = nullptr;
    for (int i = 0; i < program.options.windows; ++i) {
        GtkWidget* window = pet_window(i, first, program);
        program.windows.push_back(window);
        if (!first)
            first = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
    }
    gtk_main();
    return 0;
}
