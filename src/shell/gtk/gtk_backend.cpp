// The backend's registry, main-thread dispatch and window operations.
#include "shell/gtk/gtk_backend.h"

#include "shell/files.h"

namespace shell::gtk {

namespace {

// The fixed number of threads in the pool that runs every task handed to spawn_task_impl.
constexpr unsigned WORKER_THREADS = 4;

// The failure text that run_on_window and query_window return when a handle no longer names a live
// window.
std::string no_window_text(const Window& window) {
    return "window `" + window.label() + "` not found";
}

// The outer top-left corner as the X server has it (the window manager's frame included).
std::pair<int, int> outer_origin(PageWindow& window) {
    // With no native window yet, or before the map event, this falls back to the position GTK
    // holds; after mapping, the frame extents include the window manager's decorations, so the
    // origin is the frame's corner, not the client area's.
    GdkWindow* native = gtk_widget_get_window(window.window);
    // Until the map event the window manager may not have placed the window yet.
    if (!native || !window.map_seen) {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(window.window), &x, &y);
        return {x, y};
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    return {frame.x, frame.y};
}

// Where the window queries say the window is: the requested place until the window is mapped.
std::pair<int, int> reported_origin(PageWindow& window) {
    // A place requested by move_window_to_impl is believed over what GTK reports until the window
    // is mapped, so a query right after a move answers with the requested place.
    if (!window.map_seen && window.position)
        return *window.position;
    return outer_origin(window);
}

// The scale is an integer, so this is exact: origin (100, 50) at scale 2 becomes (200, 100).
PhysicalPosition to_physical(std::pair<int, int> origin, int scale) {
    return PhysicalPosition{origin.first * scale, origin.second * scale};
}

// What the window queries answer, computed on the main thread.
PhysicalPosition live_position(GtkBackend& backend, PageWindow& window) {
    // The live_* functions share the signature query_window takes for its main-thread fallback,
    // which is why some ignore a parameter.
    return to_physical(reported_origin(window), backend.scale_factor());
}
bool live_shown(GtkBackend&, PageWindow& window) {
    return gtk_widget_get_visible(window.window);
}
double live_scale(GtkBackend& backend, PageWindow&) {
    return backend.scale_factor();
}

gboolean drain_queue(gpointer data) {
    // Returning G_SOURCE_REMOVE means each wake of the queue adds one fresh idle source, and each
    // idle source drains the queue once.
    static_cast<MainQueue*>(data)->drain();
    return G_SOURCE_REMOVE;
}

}  // namespace

GtkBackend::GtkBackend(ShellContext context, std::shared_ptr<StateRegistry> state,
                       std::vector<std::string> arguments)
    : context_(std::move(context)),
      state_(std::move(state)),
      arguments_(std::move(arguments)),
      workers_(std::make_unique<WorkerPool>(WORKER_THREADS)) {
    GdkDisplay* display = gdk_display_get_default();
    const char* display_name = display ? gdk_display_get_name(display) : nullptr;
    // An empty display name is passed when GDK has no default display.
    pointer_reader_ = std::make_unique<PointerReader>(display_name ? display_name : "");
    // The queue outlives the backend's users: menu elements release their widgets through it.
    auto self_queue = std::make_shared<MainQueue*>(nullptr);
    // The wake callback must reach the queue, but the queue does not exist while its callback is
    // built. So the callback captures a shared cell that is filled right after construction; it
    // holds a raw pointer, so the queue does not keep itself alive.
    queue_ = std::make_shared<MainQueue>(
        [self_queue] { g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, *self_queue, nullptr); });
    *self_queue = queue_.get();
    // The constructing thread becomes the queue's main thread, which every on_main_thread check
    // below compares against.
    queue_->adopt_main_thread();
}

GtkBackend::~GtkBackend() = default;

void GtkBackend::install_handlers(CommandDispatcher dispatcher, WindowEventHandler window_events) {
    dispatcher_ = std::move(dispatcher);
    window_event_handler_ = std::move(window_events);
}

App GtkBackend::make_app() {
    // shared_from_this requires that the backend is already owned by a shared_ptr when this is
    // called.
    return App(shared_from_this(), state_);
}

void GtkBackend::loop_stopped() {
    // Once the queue is stopped, a refused post is reported by the commands below as
    // LOOP_STOPPED_TEXT.
    queue_->stop();
}

// ---- registry -------------------------------------------------------------------------------

std::vector<std::pair<std::string, Window>> GtkBackend::list_page_windows_impl() {
    std::lock_guard lock(registry_mutex_);
    // Copied under the lock, so callers iterate without holding registry_mutex_.
    return {registry_.begin(), registry_.end()};
}

std::optional<Window> GtkBackend::find_page_window_impl(std::string_view label) {
    std::lock_guard lock(registry_mutex_);
    auto it = registry_.find(std::string(label));
    if (it == registry_.end())
        return std::nullopt;
    return it->second;
}

PageWindow* GtkBackend::live_window(const Window& handle) {
    auto it = windows_.find(handle.id());
    // Both the id and the label must match. A handle whose id matches a window that now carries
    // another label yields nullptr.
    if (it == windows_.end() || it->second->handle.label() != handle.label())
        return nullptr;
    return it->second.get();
}

PageWindow* GtkBackend::window_of_view(WebKitWebView* view) {
    // A linear scan that returns the first window showing this view.
    for (auto& [id, window] : windows_) {
        if (window->view == view)
            return window.get();
    }
    return nullptr;
}

PageWindow* GtkBackend::window_by_label(std::string_view label) {
    for (auto& [id, window] : windows_) {
        if (window->handle.label() == label)
            return window.get();
    }
    return nullptr;
}

// ---- window operations ----------------------------------------------------------------------

Result<Window> GtkBackend::create_page_window_impl(const WindowDescription& description) {
    {
        // The label is reserved under the lock before any window exists, so a second concurrent
        // create with the same label fails here, even while the first is still queued.
        std::lock_guard lock(registry_mutex_);
        if (registry_.contains(description.label) || pending_labels_.contains(description.label)) {
            return fail("a window with label `" + description.label + "` already exists");
        }
        pending_labels_.insert(description.label);
    }
    // The id is fixed now, so that requests made on the handle before the window exists find it.
    Window handle(description.label, next_window_id_.fetch_add(1));
    // On the main thread the window is made now and its failure returned. Elsewhere it is posted
    // and the handle returned at once, before the window exists.
    if (queue_->on_main_thread()) {
        auto made = create_in_place(description, handle);
        if (!made)
            return std::unexpected(made.error());
        return handle;
    }
    auto self = shared_from_this();
    bool posted = queue_->post([self, description, handle] {
        // Off the main thread nobody waits for the answer; a failure leaves no window.
        (void)self->create_in_place(description, handle);
    });
    // A refused post frees the reserved label, so the same label can be tried again.
    if (!posted) {
        std::lock_guard lock(registry_mutex_);
        pending_labels_.erase(description.label);
        return fail(LOOP_STOPPED_TEXT);
    }
    return handle;
}

// Off the main thread the body's Status is discarded: ok() then only means the command was queued.
Status GtkBackend::run_command(std::function<Status()> body) {
    if (queue_->on_main_thread())
        return body();
    if (!queue_->post([body = std::move(body)] { (void)body(); }))
        return fail(LOOP_STOPPED_TEXT);
    return ok();
}

Status GtkBackend::run_on_window(const Window& handle,
                                 std::function<Status(GtkBackend&, PageWindow&)> body) {
    auto self = shared_from_this();
    return run_command([self, handle, body = std::move(body)]() -> Status {
        // The window is looked up when the body runs, not when it is posted, so a window destroyed
        // in between gives "not found".
        PageWindow* window = self->live_window(handle);
        if (!window)
            return fail(no_window_text(handle));
        return body(*self, *window);
    });
}

int GtkBackend::scale_factor() {
    GdkWindow* root = gdk_get_default_root_window();
    return root ? gdk_window_get_scale_factor(root) : 1;
}

Status GtkBackend::move_window_to_impl(const Window& handle, PhysicalPosition position) {
    return run_on_window(handle, [position](GtkBackend& self, PageWindow& window) -> Status {
        int scale = self.scale_factor();
        // Integer division truncates: (301, 101) at scale 2 moves the window to (150, 50) in GDK
        // coordinates.
        int x = position.x / scale;
        int y = position.y / scale;
        gtk_window_move(GTK_WINDOW(window.window), x, y);
        // Until the system reports where it put the window, the request is the best answer.
        if (!window.map_seen)
            window.position = {x, y};
        // Updating the mirror lets other threads' position queries see the new place without a
        // trip to the main thread.
        self.refresh_mirror(window);
        return ok();
    });
}

std::optional<GtkBackend::WindowMirror> GtkBackend::settled_mirror(const Window& handle) {
    // Once everything posted before has run, the mirror answers as the main thread would,
    // without waking it. On the main thread the live answer is at hand.
    if (queue_->on_main_thread() || !queue_->settled())
        return std::nullopt;
    std::lock_guard lock(registry_mutex_);
    auto entry = registry_.find(handle.label());
    auto mirror = mirrors_.find(handle.id());
    // The registry must still map this label to this very handle. An older handle whose label a
    // newer window has reused gets no answer from the newer window's mirror.
    if (entry == registry_.end() || entry->second != handle || mirror == mirrors_.end())
        return std::nullopt;
    return mirror->second;
}

std::pair<int, int> GtkBackend::refresh_mirror(PageWindow& window) {
    // GTK is queried before taking the lock, since the registry lock is never held across GTK.
    const auto origin = reported_origin(window);
    const int scale = scale_factor();
    const WindowMirror now{live_shown(*this, window), to_physical(origin, scale),
                           static_cast<double>(scale)};
    std::lock_guard lock(registry_mutex_);
    auto mirror = mirrors_.find(window.handle.id());
    // Only an existing entry is updated; a window with no mirror entry is left without one.
    if (mirror != mirrors_.end())
        mirror->second = now;
    return origin;
}

// The pointer to member picks which mirror field answers. For example, &WindowMirror::shown pairs
// with live_shown, so the mirrored and the live answers come from the same computation.
template <class T>
Result<T> GtkBackend::query_window(const Window& handle, T WindowMirror::*answer,
                                   T (*live)(GtkBackend&, PageWindow&)) {
    if (auto mirror = settled_mirror(handle))
        return (*mirror).*answer;
    auto self = shared_from_this();
    return queue_->call<T>([self, handle, live]() -> Result<T> {
        PageWindow* window = self->live_window(handle);
        if (!window)
            return fail(no_window_text(handle));
        return live(*self, *window);
    });
}

Result<PhysicalPosition> GtkBackend::query_window_position_impl(const Window& handle) {
    return query_window(handle, &WindowMirror::position, live_position);
}

Result<bool> GtkBackend::query_window_visible_impl(const Window& handle) {
    return query_window(handle, &WindowMirror::shown, live_shown);
}

Result<double> GtkBackend::query_window_scale_impl(const Window& handle) {
    return query_window(handle, &WindowMirror::scale, live_scale);
}

Result<CursorPosition> GtkBackend::query_cursor_position_impl() {
    // Nothing the main thread does moves the pointer, so other threads read it directly.
    if (!queue_->on_main_thread()) {
        // Off the main thread the pointer reader is tried first; if it returns nothing, the query
        // falls through to the main thread like any other.
        if (auto position = pointer_reader_->read())
            return *position;
    }
    auto self = shared_from_this();
    return queue_->call<CursorPosition>([self]() -> Result<CursorPosition> {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return fail("no pointer device");
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        double scale = self->scale_factor();
        // GDK reports the pointer in GDK coordinates. At scale 2, a pointer at (10, 20) is
        // answered as (20, 40), matching the window positions.
        return CursorPosition{x * scale, y * scale};
    });
}

Status GtkBackend::show_window_impl(const Window& handle) {
    return run_on_window(handle, [](GtkBackend&, PageWindow& window) -> Status {
        // A window manager forgets the state of a window it no longer shows (on every
        // workspace among it), and GTK follows; so every show asks again for the options the
        // window was made with.
        const WindowDescription& d = window.description;
        GtkWindow* gw = GTK_WINDOW(window.window);
        // Every flag is set on each show, not only the first time.
        gtk_window_set_keep_above(gw, d.always_on_top);
        gtk_window_set_skip_taskbar_hint(gw, d.skip_taskbar);
        // The pager hint follows skip_taskbar as well, so one option hides the window from both.
        gtk_window_set_skip_pager_hint(gw, d.skip_taskbar);
        gtk_window_set_focus_on_map(gw, d.focused);
        // focused governs both focus on map and whether the window accepts focus at all.
        gtk_window_set_accept_focus(gw, d.focused);
        if (d.visible_on_all_workspaces)
            gtk_window_stick(gw);
        // show_all also shows the web view inside the window.
        gtk_widget_show_all(window.window);
        return ok();
    });
}

Status GtkBackend::hide_window_impl(const Window& handle) {
    return run_on_window(handle, [](GtkBackend&, PageWindow& window) -> Status {
        // Hiding keeps the window realized, so its input shape survives.
        gtk_widget_hide(window.window);
        return ok();
    });
}

Status GtkBackend::destroy_window_impl(const Window& handle) {
    return run_on_window(handle, [](GtkBackend&, PageWindow& window) -> Status {
        gtk_widget_destroy(window.window);
        return ok();
    });
}

Status GtkBackend::set_window_click_through_impl(const Window& handle, bool click_through) {
    return run_on_window(handle, [click_through](GtkBackend&, PageWindow& window) -> Status {
        // Realizing first gives even a never-shown window a GdkWindow, whose input shape survives
        // later hides.
        gtk_widget_realize(window.window);
        GdkWindow* gdk_window = gtk_widget_get_window(window.window);
        if (!gdk_window)
            return fail("window `" + window.handle.label() + "` has no native window");
        if (click_through) {
            CairoRegionPtr empty(cairo_region_create());
            gdk_window_input_shape_combine_region(gdk_window, empty.get(), 0, 0);
        } else {
            gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
        }
        return ok();
    });
}

Status GtkBackend::send_event_to_window_impl(std::string_view label, std::string_view event,
                                             const Json& payload) {
    auto self = shared_from_this();
    std::string target(label);
    std::string name(event);
    // The script is made on the calling thread; the main thread only hands it to the view.
    std::string script = "window.__nubblyShell.emit(" + Json(name).dump() + "," +
                         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
    return run_command([self, target, name, script = std::move(script)]() -> Status {
        // Every window with the target label gets the script, but only if it has at least one
        // listener for this event name. No result is awaited.
        for (auto& [id, window] : self->windows_) {
            if (window->handle.label() != target)
                continue;
            auto it = window->listeners.find(name);
            if (it == window->listeners.end() || it->second.empty())
                continue;
            webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
        return ok();
    });
}

void GtkBackend::window_moved(PageWindow& window, std::pair<int, int> origin) {
    // A move to the place already stored is dropped, so repeated notices for one place raise a
    // single Moved event.
    if (window.position == origin)
        return;
    window.position = origin;
    if (!window_event_handler_)
        return;
    App app = make_app();
    Window handle = window.handle;
    // The handler receives physical coordinates, made with the current scale.
    window_event_handler_(app, handle,
                          WindowEvent{WindowEvent::Moved{to_physical(origin, scale_factor())}});
}

void GtkBackend::files_dropped(PageWindow& window, std::vector<std::string> paths) {
    // Drops are ignored unless the window was described with drag_drop_enabled.
    if (!window_event_handler_ || !window.description.drag_drop_enabled)
        return;
    App app = make_app();
    Window handle = window.handle;
    window_event_handler_(app, handle, WindowEvent{WindowEvent::FilesDropped{std::move(paths)}});
}

void GtkBackend::window_destroyed(PageWindow* window) {
    // A window the map no longer holds is ignored, so a second call for the same window does
    // nothing.
    auto it = windows_.find(window->handle.id());
    if (it == windows_.end())
        return;
    {
        std::lock_guard lock(registry_mutex_);
        auto entry = registry_.find(window->handle.label());
        // The registry entry is erased only if the label still maps to this window, so a newer
        // window that took the label stays registered.
        if (entry != registry_.end() && entry->second == window->handle)
            registry_.erase(entry);
        mirrors_.erase(window->handle.id());
    }
    release_page_menus_of(*window);
    // The PageWindow is kept alive in `gone` until the Destroyed handler has run with its handle.
    std::unique_ptr<PageWindow> gone = std::move(it->second);
    windows_.erase(it);
    if (window_event_handler_) {
        App app = make_app();
        // The program quits only once the map is empty and some window has been opened, so
        // emptiness before the first window opens does not quit.
        window_event_handler_(app, gone->handle, WindowEvent{WindowEvent::Destroyed{}});
    }
    // The last window gone (by any road) ends the program, as a window close does.
    if (windows_.empty() && any_window_opened_)
        quit_application_impl(0);
}

void GtkBackend::page_lost(PageWindow& window) {
    // The next page registers its own listeners and makes its own menus.
    window.listeners.clear();
    release_page_menus_of(window);
}

// ---- the rest -------------------------------------------------------------------------------

void GtkBackend::quit_application_impl(int exit_code) {
    // The code is stored before quitting, so exit_code() reads it after the loop ends.
    exit_code_.store(exit_code);
    auto self = shared_from_this();
    (void)queue_->run_or_post([self] {
        // With no application set, nothing is quit, though the exit code is still stored.
        if (self->application_)
            g_application_quit(G_APPLICATION(self->application_));
    });
}

Result<std::string> GtkBackend::config_folder_impl() {
    const gchar* base = g_get_user_config_dir();
    // A null or empty user config directory fails rather than building a relative path.
    if (!base || !*base)
        return fail("no configuration folder");
    return join_path(base, context_.app_identifier);
}

std::vector<std::string> GtkBackend::command_line_arguments_impl() {
    return arguments_;
}

void GtkBackend::spawn_task_impl(std::function<void()> task) {
    // The task runs on one of the WORKER_THREADS pool threads, never on the main thread.
    workers_->spawn(std::move(task));
}

}  // namespace shell::gtk
