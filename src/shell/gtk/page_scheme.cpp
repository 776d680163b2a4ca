// The page scheme: the embedded assets for every page request, and the command channel for
// POST requests to /__ipc/<name>, answered from any thread and finished on the main thread.
#include <cstring>

#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/page_paths.h"

namespace shell::gtk {

namespace {

// Moves the bytes into a heap string that the GBytes owns and deletes through its free function,
// so the body is not copied again; `length` gets the size before the move empties `bytes`.
GInputStream* stream_of(std::string bytes, gsize* length) {
    *length = bytes.size();
    auto* owned = new std::string(std::move(bytes));
    GBytesPtr data(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned));
    // The stream takes its own reference to the bytes, so when the GBytesPtr drops this one on
    // return, the stream is left as the owner.
    return g_memory_input_stream_new_from_bytes(data.get());
}

// Finishes the request with one whole response: the status, the content type and, when `policy` is
// given, a Content-Security-Policy header. The stream and response wrappers drop this function's
// references on return.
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

// Every refused or malformed command request is answered with 400 and the text as plain UTF-8.
void finish_error(WebKitURISchemeRequest* request, std::string text) {
    finish(request, 400, std::move(text), "text/plain; charset=utf-8");
}

// Answers one command: the reply may come from any thread; the request is finished, and its
// reference dropped, on the main thread.
class SchemeReplier : public CommandReplier {
  public:
    // Holds a reference of its own to the request, so the request stays valid however long the
    // command takes, until release() drops the reference on the main thread.
    SchemeReplier(std::shared_ptr<MainQueue> queue, WebKitURISchemeRequest* request)
        : queue_(std::move(queue)), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    // A replier destroyed without replying still gives back its reference: release() with no
    // request to answer only unrefs it and does not finish it.
    ~SchemeReplier() override {
        if (request_)
            release(nullptr, 0, {});
    }
    // Only the first reply counts, because release() clears request_; later replies and the
    // destructor then do nothing. A value is sent as 200 JSON, and an error as 400 plain text
    // carrying its message.
    void reply(Result<Json> answer) override {
        if (!request_)
            return;
        // Large answers are made into bytes here, on the replying thread, never into script.
        if (answer) {
            // The JSON is compact, with no indent and non-ASCII left as UTF-8; invalid UTF-8 is
            // replaced instead of raising an exception.
            release(request_, 200, answer->dump(-1, ' ', false, Json::error_handler_t::replace));
        } else {
            release(request_, 400, std::move(answer.error()));
        }
    }

  private:
    // Clears request_ before handing off, so this runs at most once per replier. The captured
    // pointer carries the reference into the task, which finishes the request only when
    // `answer_to` was given and unrefs it in every case.
    void release(WebKitURISchemeRequest* answer_to, int status, std::string body) {
        WebKitURISchemeRequest* request = request_;
        request_ = nullptr;
        bool answered = answer_to != nullptr;
        queue_->run_or_post([request, answered, status, body = std::move(body)]() mutable {
            if (answered) {
                finish(request, status, std::move(body),
                       status == 200 ? "application/json" : "text/plain; charset=utf-8");
            }
            g_object_unref(request);
        });
    }

    std::shared_ptr<MainQueue> queue_;
    WebKitURISchemeRequest* request_;
};

// Reads the whole POST body in 64 KiB chunks until the end of the stream. A request without a body
// reads as an empty string, and a failed read gives nothing.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    if (!body)
        return std::string();
    std::string text;
    char chunk[65536];
    for (;;) {
        GError* raw = nullptr;
        gssize n = g_input_stream_read(body.get(), chunk, sizeof chunk, nullptr, &raw);
        // Wrapping the error on each round frees it whether or not the read failed.
        GErrorPtr error(raw);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

bool from_own_origin(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers)
        return true;
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    return !origin || std::strcmp(origin, PAGE_ORIGIN) == 0;
}

// WebKit calls this for every request on the scheme, with the backend as `data`. A readable
// command path goes to the command channel, an unreadable one is refused with an error, and any
// other path is looked up as an asset.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* backend = static_cast<GtkBackend*>(data);
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is handled as the root "/".
    std::string request_path = path ? path : "/";
    if (auto name = command_name_of(request_path)) {
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        PageWindow* window = view ? backend->window_of_view(view) : nullptr;
        const gchar* method = webkit_uri_scheme_request_get_http_method(request);
        const gchar* shown = view ? webkit_web_view_get_uri(view) : nullptr;
        // Only a pet window's own page, in its main frame, on this scheme, may send commands.
        if (!window || !method || std::strcmp(method, "POST") != 0 || !shown ||
            !is_own_page_uri(shown, window->description.page) || !from_own_origin(request)) {
            finish_error(request, "command `" + *name + "` refused: not sent by a page window");
            return;
        }
        auto body = read_body(request);
        if (!body) {
            finish_error(request, "command `" + *name + "`: the request body could not be read");
            return;
        }
        // An empty body means a command without arguments, passed on as an empty JSON object; any
        // other body must parse as JSON.
        Json arguments = Json::object();
        if (!body->empty()) {
            // With exceptions off, malformed text gives a discarded value instead of a throw.
            arguments = Json::parse(*body, nullptr, false);
            if (arguments.is_discarded()) {
                finish_error(request, "command `" + *name + "`: the arguments are not JSON");
                return;
            }
        }
        // From here the backend owns the answer, and the request is finished later through its
        // replier.
        backend->page_command(request, *window, std::move(*name), std::move(arguments));
        return;
    }
    if (is_command_path(request_path)) {
        // A name that cannot be read names no command; it is never a page asset either.
        std::string_view raw = request_path;
        // The error text gets the raw name after "/__ipc/", since that name could not be decoded.
        raw.remove_prefix(std::strlen(COMMAND_PATH_PREFIX));
        finish_error(request, no_such_command_text(raw));
        return;
    }
    // The candidates are tried in order, and the first one the context has an asset for is served.
    // A context without an asset getter finds none, so the request falls through to not-found.
    for (const std::string& candidate : asset_candidates(request_path)) {
        auto bytes =
            backend->context().get_asset ? backend->context().get_asset(candidate) : std::nullopt;
        if (!bytes)
            continue;
        std::string body(bytes->begin(), bytes->end());
        std::string type = content_type_for(candidate);
        // A page runs under its policy: nothing from elsewhere, and only its own scripts.
        std::optional<std::string> policy;
        // Only HTML gets a policy, built from that page's script hashes; with no hash getter the
        // list is empty.
        if (type == "text/html") {
            const auto& hashes = backend->context().script_hashes;
            policy =
                content_security_policy(hashes ? hashes(candidate) : std::vector<std::string>{});
        }
        finish(request, 200, std::move(body), type.c_str(), policy ? &*policy : nullptr);
        return;
    }
    // When no candidate matched, the request fails with a not-found error instead of an HTTP
    // response.
    GErrorPtr error(
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset for %s", request_path.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

// Creates the web context on the first call and returns the same one after that. The scheme is
// registered with this backend as the handler's data, then marked secure and CORS-enabled in the
// context's security manager.
WebKitWebContext* GtkBackend::web_context() {
    if (web_context_)
        return web_context_.get();
    web_context_.reset(webkit_web_context_new());
    WebKitWebContext* web = web_context_.get();
    webkit_web_context_register_uri_scheme(web, PAGE_SCHEME, serve, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_SCHEME);

    // Turns off developer extras and echoing the console to stdout, lets media play without a user
    // gesture, and forbids scripts from opening windows on their own.
    web_settings_ = take_reference(webkit_settings_new());
    WebKitSettings* settings = web_settings_.get();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    return web;
}

// The replier travels inside the message, and whoever handles the message answers through it; if
// the message is dropped unanswered, the replier's destructor still releases the request. Names
// starting with "shell:" go to the shell's own commands, all others to the dispatcher, and without
// a dispatcher the command is declined.
void GtkBackend::page_command(WebKitURISchemeRequest* request, PageWindow& window, std::string name,
                              Json arguments) {
    auto replier = std::make_shared<SchemeReplier>(queue_, request);
    CommandMessage message(std::move(name), std::move(arguments), window.handle, replier);
    if (message.name().starts_with("shell:")) {
        shell_command(window, std::move(message));
        return;
    }
    if (!dispatcher_) {
        decline_command(message);
        return;
    }
    App app = make_app();
    dispatcher_(app, std::move(message));
}

}  // namespace shell::gtk
