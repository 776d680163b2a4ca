// The page scheme: the embedded assets for every page request, and the command channel for
// POST requests to /__ipc/<name>, answered from any thread and finished on the main thread;
// the shell's own commands and the events sent to pages.
#include "shell/gtk/backend/page_channel.h"

#include <cstring>

#include "shell/gtk/backend/gtk_backend.h"
#include "shell/gtk/engine_restart.h"
#include "shell/gtk/page_paths.h"

namespace shell::gtk {

namespace {

// The bytes are moved into a heap string owned by the GBytes, so the stream reads them without
// another copy. The length is stored before the move, because `bytes` is empty afterwards.
GInputStream* stream_of(std::string bytes, gsize* length) {
    *length = bytes.size();
    auto* owned = new std::string(std::move(bytes));
    GBytesPtr data(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned));
    // The stream takes its own reference of the GBytes, and the local pointer drops the other one
    // on return.
    return g_memory_input_stream_new_from_bytes(data.get());
}

// Answers a scheme request with a full response. When `policy` is given, it is sent as a
// Content-Security-Policy header. SchemeReplier calls this only from the callback it hands to the
// queue.
void finish(WebKitURISchemeRequest* request, int status, std::string body, const char* content_type,
            const std::string* policy = nullptr) {
    gsize length = 0;
    GObjectPtr<GInputStream> stream(stream_of(std::move(body), &length));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    if (policy) {
        // The response takes the headers over.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Every refusal and parse failure goes back as status 400 with plain text, so the page reads the
// reason from the body.
void finish_error(WebKitURISchemeRequest* request, std::string text) {
    finish(request, 400, std::move(text), "text/plain; charset=utf-8");
}

// Answers one command: the reply may come from any thread; the request is finished, and its
// reference dropped, on the main thread.
class SchemeReplier : public CommandReplier {
  public:
    // Takes its own reference of the request, so the request outlives the scheme callback until
    // release drops it.
    SchemeReplier(std::shared_ptr<MainQueue> queue, WebKitURISchemeRequest* request)
        : queue_(std::move(queue)), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    // A replier destroyed without a reply still drops its reference. Release with a null target
    // unrefs the request without finishing it.
    ~SchemeReplier() override {
        if (request_)
            release(nullptr, 0, {});
    }
    void reply(Result<Json> answer) override {
        // After the first reply `request_` is null, so any later reply does nothing.
        if (!request_)
            return;
        // Large answers are made into bytes here, on the replying thread, never into script.
        if (answer) {
            // Compact output, with non-ASCII text kept as it is. Invalid UTF-8 is replaced instead
            // of throwing, so a bad string cannot leave the request unanswered.
            release(request_, 200, answer->dump(-1, ' ', false, Json::error_handler_t::replace));
        } else {
            release(request_, 400, std::move(answer.error()));
        }
    }

  private:
    // Clears `request_` first, so neither a later reply nor the destructor can release twice. From
    // here on the queued callback owns the reference. That callback finishes the request only when
    // `answered` is set, and always unrefs it.
    void release(WebKitURISchemeRequest* answer_to, int status, std::string body) {
        WebKitURISchemeRequest* request = request_;
        request_ = nullptr;
        bool answered = answer_to != nullptr;
        queue_->run_or_post([request, answered, status, body = std::move(body)]() mutable {
            if (answered) {
                // The content type follows the status: a 200 carries JSON, anything else carries
                // the error text.
                finish(request, status, std::move(body),
                       status == 200 ? "application/json" : "text/plain; charset=utf-8");
            }
            g_object_unref(request);
        });
    }

    std::shared_ptr<MainQueue> queue_;
    WebKitURISchemeRequest* request_;
};

// Reads the whole body in 64 KiB chunks. A request with no body stream yields an empty string, and
// a read error yields nullopt.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    if (!body)
        return std::string();
    std::string text;
    char chunk[65536];
    for (;;) {
        GError* raw = nullptr;
        gssize n = g_input_stream_read(body.get(), chunk, sizeof chunk, nullptr, &raw);
        // The error is wrapped on every round, so it is freed whether or not the read failed.
        GErrorPtr error(raw);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

// A request with no headers, or with no Origin header, counts as its own. Only an Origin that
// differs from PAGE_ORIGIN is refused.
bool from_own_origin(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers)
        return true;
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    return !origin || std::strcmp(origin, PAGE_ORIGIN) == 0;
}

// The scheme handler, given the backend as its data. It routes by path: a readable command name
// goes to the channel, an unreadable one gets an error text, and anything else is looked up among
// the assets. A path with no matching asset ends as a not-found error.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    // Only a web process that has started asks for a page's files.
    note_engine_alive();
    auto* backend = static_cast<GtkBackend*>(data);
    PageChannel& channel = backend->channel();
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    std::string request_path = path ? path : "/";
    if (auto name = command_name_of(request_path)) {
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        PageWindow* window = view ? backend->windows().window_of_view(view) : nullptr;
        const gchar* method = webkit_uri_scheme_request_get_http_method(request);
        const gchar* shown = view ? webkit_web_view_get_uri(view) : nullptr;
        // Only a pet window's own page, in its main frame, on this scheme, may send commands.
        if (!window || !method || std::strcmp(method, "POST") != 0 || !shown ||
            !is_own_page_uri(shown, window->description.page) || !from_own_origin(request)) {
            finish_error(request, "command `" + *name + "` refused: not sent by a page window");
            return;
        }
        // The body is read only after the sender has passed every check.
        auto body = read_body(request);
        if (!body) {
            finish_error(request, "command `" + *name + "`: the request body could not be read");
            return;
        }
        // An empty body means no arguments. They become an empty object, so handlers can look keys
        // up without a null check. A non-empty body is parsed without exceptions; a discarded
        // value marks text that is not JSON.
        Json arguments = Json::object();
        if (!body->empty()) {
            arguments = Json::parse(*body, nullptr, false);
            if (arguments.is_discarded()) {
                finish_error(request, "command `" + *name + "`: the arguments are not JSON");
                return;
            }
        }
        // From here the request belongs to page_command and its replier, so serve must not finish
        // it.
        channel.page_command(request, *window, std::move(*name), std::move(arguments));
        return;
    }
    if (is_command_path(request_path)) {
        // A name that cannot be read names no command; it is never a page asset either.
        std::string_view raw = request_path;
        raw.remove_prefix(std::strlen(COMMAND_PATH_PREFIX));
        finish_error(request, no_such_command_text(raw));
        return;
    }
    // The candidates are tried in order, and the first one the asset getter returns is served.
    // With no getter set, every candidate misses.
    for (const std::string& candidate : asset_candidates(request_path)) {
        auto bytes =
            backend->context().get_asset ? backend->context().get_asset(candidate) : std::nullopt;
        if (!bytes)
            continue;
        std::string body(bytes->begin(), bytes->end());
        std::string type = content_type_for(candidate);
        // A page runs under its policy: nothing from elsewhere, and only its own scripts.
        std::optional<std::string> policy;
        // Only HTML gets a policy. It is built from the candidate's script hashes, or from none
        // when no hash function is set.
        if (type == "text/html") {
            const auto& hashes = backend->context().script_hashes;
            policy =
                content_security_policy(hashes ? hashes(candidate) : std::vector<std::string>{});
        }
        finish(request, 200, std::move(body), type.c_str(), policy ? &*policy : nullptr);
        return;
    }
    // With no asset, the request ends as a GIO not-found error rather than an HTTP response.
    GErrorPtr error(
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset for %s", request_path.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

// Made once, on the first call; later calls return the same context. `web_settings_` is made in
// the same step, so web_settings() is null until this has run.
WebKitWebContext* PageChannel::web_context() {
    if (web_context_)
        return web_context_.get();
    // The pages keep no storage, cache or cookies: the engine keeps its website data in memory
    // and writes nothing of its own into the user's folders.
    web_context_.reset(webkit_web_context_new_ephemeral());
    WebKitWebContext* web = web_context_.get();
    // The backend is the callback data, and no destroy notify is given.
    webkit_web_context_register_uri_scheme(web, PAGE_SCHEME, serve, &backend_, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_SCHEME);

    // The shared settings turn off developer extras, console echo to stdout and windows opened by
    // script, and let media play without a user gesture.
    web_settings_ = take_reference(webkit_settings_new());
    WebKitSettings* settings = web_settings_.get();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    return web;
}

void PageChannel::page_command(WebKitURISchemeRequest* request, PageWindow& window,
                               std::string name, Json arguments) {
    // The replier holds the main queue and its own request reference, so the answer can come later
    // and from any thread.
    auto replier = std::make_shared<SchemeReplier>(backend_.queue(), request);
    CommandMessage message(std::move(name), std::move(arguments), window.handle, replier);
    // Names starting with "shell:" are handled here and never reach the application's dispatcher.
    if (message.name().starts_with("shell:")) {
        shell_command(window, std::move(message));
        return;
    }
    if (!dispatcher_) {
        decline_command(message);
        return;
    }
    // A fresh App is made for each command handed to the dispatcher.
    App app = backend_.make_app();
    dispatcher_(app, std::move(message));
}

void PageChannel::shell_command(PageWindow& window, CommandMessage message) {
    const std::string& name = message.name();
    // The grant check comes first, so an ungranted shell command does nothing but return an error
    // that names the window.
    if (!command_granted(backend_.context().command_grant, name, window.handle.label())) {
        reply_to_command(message, fail(name + " not allowed on window \"" + window.handle.label() +
                                       "\": the command is not granted to it"));
        return;
    }
    if (name == "shell:event|listen") {
        reply_to_command(message, listen(window, message));
    } else if (name == "shell:event|unlisten") {
        reply_to_command(message, unlisten(window, message));
    } else if (name == "shell:menu|new") {
        reply_to_command(message, backend_.page_menus().make(window, message));
    } else if (name == "shell:menu|popup") {
        // The message is moved to popup, which answers it only when the menu closes; nothing is
        // answered here.
        backend_.page_menus().popup(window, std::move(message));
    } else if (name == "shell:window|start_dragging") {
        reply_to_command(message, start_dragging(window));
    } else if (name == "shell:window|set_shape") {
        reply_to_command(message, backend_.window_shapes().set_drawn(window, message));
    } else {
        decline_command(message);
    }
}

// Listener ids come from one counter per channel, shared by all windows and starting at 1. For
// example, a first listen returns 1 and the next, on any window, returns 2. Listening twice to one
// event gives two ids.
Result<Json> PageChannel::listen(PageWindow& window, const CommandMessage& message) {
    auto event = take_text_argument(message, "event");
    if (!event)
        return std::unexpected(event.error());
    if (auto checked = backend_.make_app().check_event_name(*event); !checked) {
        return std::unexpected(checked.error());
    }
    std::uint64_t id = next_listener_id_++;
    // The event's id set is created on its first listen.
    window.listeners[*event].insert(id);
    return Json(id);
}

// Unknown events or ids are not errors: the reply is null either way. Removing an event's last id
// removes the event itself, so send_event skips that window.
Result<Json> PageChannel::unlisten(PageWindow& window, const CommandMessage& message) {
    auto event = take_text_argument(message, "event");
    if (!event)
        return std::unexpected(event.error());
    auto id = take_u32_argument(message, "id");
    if (!id)
        return std::unexpected(id.error());
    auto it = window.listeners.find(*event);
    if (it != window.listeners.end()) {
        it->second.erase(*id);
        if (it->second.empty())
            window.listeners.erase(it);
    }
    return Json(nullptr);
}

Result<Json> PageChannel::start_dragging(PageWindow& window) {
    // Only the last recorded press can start a drag; with none, or with a different event type,
    // the command fails.
    GdkEvent* press = window.last_press.get();
    if (!press || press->type != GDK_BUTTON_PRESS)
        return fail("no button is pressed on the window");
    const GdkEventButton& button = press->button;
    // The move drag takes the pointer, and its release never reaches the view. Without one the
    // engine holds the button down for ever and takes the next press as a mere move; so the
    // view is told of the release now, as the drag begins.
    GdkEventPtr release(gdk_event_copy(press));
    release->type = GDK_BUTTON_RELEASE;
    // The release names its button in the state mask. For example, button 1 shifts
    // GDK_BUTTON1_MASK by 0, and button 3 shifts it by 2, giving GDK_BUTTON3_MASK.
    release->button.state |= GDK_BUTTON1_MASK << (button.button - 1);
    gtk_widget_event(GTK_WIDGET(window.view), release.get());
    window.owner->placing_ends(window);
    gtk_window_begin_move_drag(GTK_WINDOW(window.window), static_cast<gint>(button.button),
                               static_cast<gint>(button.x_root), static_cast<gint>(button.y_root),
                               button.time);
    return Json(nullptr);
}

// The label and event are copied into strings because the views need not outlive the call. `keep`
// holds the backend alive until the queued command runs. For an event "moved" with payload
// {"x":1}, the script is window.__nubblyShell.emit("moved",{"x":1}).
Status PageChannel::send_event(std::string_view label, std::string_view event,
                               const Json& payload) {
    std::string target(label);
    std::string name(event);
    // The script is made on the calling thread; the main thread only hands it to the view.
    std::string script = "window.__nubblyShell.emit(" + Json(name).dump() + "," +
                         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
    return backend_.run_command([keep = backend_.shared_from_this(), this, target, name,
                                 script = std::move(script)]() -> Status {
        // A label may match several windows. Only those with at least one listener for the event
        // get the script, and its result is not collected.
        backend_.windows().for_each_labelled(target, [&](PageWindow& window) {
            auto it = window.listeners.find(name);
            if (it == window.listeners.end() || it->second.empty())
                return;
            webkit_web_view_evaluate_javascript(window.view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        });
        return ok();
    });
}

}  // namespace shell::gtk
