// The page windows: the registry and its mirrors, the window operations, and making a window
// on the main thread (the GTK window, its web view, and the signals that turn into window
// events, drops and the registry's bookkeeping).
#include "shell/gtk/backend/page_windows.h"

#include "shell/gtk/backend/gtk_backend.h"
#include "shell/gtk/backend/window_drops.h"
#include "shell/gtk/backend/window_origin.h"
#include "shell/gtk/backend/x_attention.h"
#include "shell/gtk/engine_environment.h"
#include "shell/gtk/engine_restart.h"
#include "shell/gtk/page_paths.h"

#include <utility>

namespace shell::gtk {

namespace {

std::string no_window_text(const Window& window) {
    return "window `" + window.label() + "` not found";
}

// The outer top-left corner as the X server has it (the window manager's frame included).
std::pair<int, int> outer_origin(PageWindow& window) {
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

// Where the window queries say the window is: the requested place until the window is mapped,
// and while it is being placed there.
std::pair<int, int> reported_origin(PageWindow& window) {
    if (!window.map_seen && window.position)
        return *window.position;
    if (auto place = placing_at(window))
        return *place;
    return outer_origin(window);
}

// Asks for the window's place. Before the map it goes with the size hints as a place the user
// chose (USPosition): a window manager then keeps a window that stands partly off the screen
// where it is, while a mere program-given place (PPosition) is pulled wholly onto the screen.
void ask_for_place(PageWindow& window, int x, int y) {
    GtkWindow* gw = GTK_WINDOW(window.window);
    if (!window.map_seen) {
        GdkGeometry unused{};
        gtk_window_set_geometry_hints(gw, nullptr, &unused, GDK_HINT_USER_POS);
    }
    gtk_window_move(gw, x, y);
}

PhysicalPosition to_physical(std::pair<int, int> origin, int scale) {
    return PhysicalPosition{origin.first * scale, origin.second * scale};
}

PageWindow* page_of(gpointer data) {
    return static_cast<PageWindow*>(data);
}

gboolean clear_to_transparent(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    PageWindow* window = page_of(data);
    frame_pacing_lively(window->pacing);
    window->owner->refresh_mirror(*window);
    // Before the map the window manager may not have placed the window yet.
    if (window->map_seen)
        window->owner->window_seen(*window, outer_origin(*window));
    return FALSE;
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    PageWindow* window = page_of(data);
    window->map_seen = true;
    // Shown without focus, as asked: nothing the user need attend to.
    if (!window->description.focused)
        withdraw_attention(gtk_widget_get_window(widget));
    window->owner->refresh_mirror(*window);
    window->owner->window_seen(*window, outer_origin(*window));
    return FALSE;
}

gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer data) {
    PageWindow* window = page_of(data);
    window->map_seen = false;
    window->owner->refresh_mirror(*window);
    return FALSE;
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    // A system close destroys the window, unless it is not closable.
    if (!page_of(data)->description.closable)
        return TRUE;
    gtk_widget_destroy(widget);
    return TRUE;
}

// Visibility and scale change without an event of their own.
void on_property_changed(GObject*, GParamSpec*, gpointer data) {
    PageWindow* window = page_of(data);
    window->owner->refresh_mirror(*window);
}

void on_scale_factor_changed(GObject*, GParamSpec*, gpointer data) {
    PageWindow* window = page_of(data);
    window->owner->refresh_mirror(*window);
    window->owner->scale_maybe_changed(*window);
}

void on_destroy(GtkWidget* widget, gpointer data) {
    // The record goes away now; a late property notification must not reach it.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_property_changed),
                                         data);
    g_signal_handlers_disconnect_by_func(widget,
                                         reinterpret_cast<gpointer>(on_scale_factor_changed), data);
    PageWindow* window = page_of(data);
    window->owner->window_destroyed(window);
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    // A quick second press at the same spot comes once more as a double press; drags and menus
    // need the plain press, so only that is kept.
    if (event->type == GDK_BUTTON_PRESS) {
        page_of(data)->last_press.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    }
    return FALSE;  // the page gets the press as well
}

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer) {
    return TRUE;
}

// All views share one web process. When it ends (a crash, or out of memory), every page is gone
// and nothing draws; as a browser does, the views load their pages again in a new process, and
// each page asks the application again for what it shows.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    // The engine reports the end only of a process that had started.
    note_engine_alive();
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    PageWindow* window = page_of(data);
    window->owner->page_lost(*window);
    window->owner->reload_later(*window);
}

GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // The window shows its own page and nothing else, in any frame.
    if (uri && is_own_page_uri(uri, page_of(data)->description.page)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// The options a window keeps for its whole life, which a window manager may forget while the
// window is hidden.
void apply_standing_options(GtkWindow* gw, const WindowDescription& description) {
    gtk_window_set_keep_above(gw, description.always_on_top);
    gtk_window_set_skip_taskbar_hint(gw, description.skip_taskbar);
    gtk_window_set_skip_pager_hint(gw, description.skip_taskbar);
    if (description.visible_on_all_workspaces)
        gtk_window_stick(gw);
    gtk_window_set_focus_on_map(gw, description.focused);
    gtk_window_set_accept_focus(gw, description.focused);
}

// The toplevel with the options the description asks for.
GtkWidget* make_toplevel(const WindowDescription& description, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(window);
    gtk_window_set_title(gw, description.title.c_str());
    if (description.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(window, rgba);
        gtk_widget_set_app_paintable(window, TRUE);
        g_signal_connect(window, "draw", G_CALLBACK(clear_to_transparent), nullptr);
    }
    gtk_window_set_decorated(gw, description.decorations);
    apply_standing_options(gw, description);
    gtk_window_set_resizable(gw, description.resizable);
    gtk_window_set_default_size(gw, width, height);
    if (description.maximized)
        gtk_window_maximize(gw);
    return window;
}

// The page view, in the web process of `related` when there is one (views share one process).
WebKitWebView* make_view(const WindowDescription& description, int width, int height,
                         WebKitWebContext* web, WebKitSettings* settings, WebKitWebView* related) {
    GtkWidget* view_widget = related
                                 ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                                           related, "settings", settings, nullptr))
                                 : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                                           "settings", settings, nullptr));
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
    gtk_widget_set_size_request(view_widget, width, height);
    if (description.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    if (!description.focused)
        gtk_widget_set_can_focus(view_widget, FALSE);
    return view;
}

// The signals that turn into window events, drops, commands and the registry's bookkeeping.
void connect_signals(PageWindow& page) {
    GtkWidget* window = page.window;
    WebKitWebView* view = page.view;
    PageWindow* raw = &page;
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), raw);
    g_signal_connect(window, "unmap-event", G_CALLBACK(on_unmap), raw);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
    g_signal_connect(window, "notify::visible", G_CALLBACK(on_property_changed), raw);
    g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_factor_changed), raw);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), raw);
    g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), raw);
    g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), raw);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), raw);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), raw);
    connect_drops(page);
    keep_origin_in_step(window);
}

// Placed before it is shown, so that the position it reports is where it will stand.
void place_centred(PageWindow& page, int width, int height) {
    GdkDisplay* display = gtk_widget_get_display(page.window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int x = area.x + (area.width - width) / 2;
    int y = area.y + (area.height - height) / 2;
    ask_for_place(page, x, y);
    page.position = std::make_pair(x, y);
}

}  // namespace

Status PageWindows::create_in_place(const WindowDescription& description, Window handle) {
    WebKitWebContext* web = backend_.channel().web_context();
    if (!web) {
        std::lock_guard lock(registry_mutex_);
        pending_labels_.erase(description.label);
        return fail("the web engine could not be started");
    }
    auto page = std::make_unique<PageWindow>();
    page->owner = this;
    page->handle = handle;
    page->description = description;
    const int width = static_cast<int>(description.inner_width + 0.5);
    const int height = static_cast<int>(description.inner_height + 0.5);
    page->window = make_toplevel(description, width, height);
    WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
    page->view =
        make_view(description, width, height, web, backend_.channel().web_settings(), related);
    gtk_container_add(GTK_CONTAINER(page->window), GTK_WIDGET(page->view));
    connect_signals(*page);
    if (description.centered)
        place_centred(*page, width, height);
    gtk_widget_realize(page->window);
    backend_.window_shapes().window_made(*page);
    if (renders_in_software())
        start_frame_pacing(page->pacing, page->window, GTK_WIDGET(page->view));

    PageWindow& made = register_window(std::move(page));
    webkit_web_view_load_uri(made.view, page_uri(description.page).c_str());
    if (description.visible) {
        begin_placement(made);
        gtk_widget_show_all(made.window);
    }
    return ok();
}

PageWindow& PageWindows::register_window(std::unique_ptr<PageWindow> page) {
    const Window handle = page->handle;
    PageWindow& made = *windows_.emplace(handle.id(), std::move(page)).first->second;
    made.reported_scale = backend_.scale_factor();
    any_window_opened_ = true;
    {
        std::lock_guard lock(registry_mutex_);
        pending_labels_.erase(handle.label());
        registry_.insert_or_assign(handle.label(), handle);
        mirrors_.insert_or_assign(handle.id(), WindowMirror{});
    }
    refresh_mirror(made);
    return made;
}

PageWindows::~PageWindows() {
    if (reload_source_)
        g_source_remove(reload_source_);
    // Windows GTK still holds must not reach records that are gone.
    for (auto& [id, page] : windows_) {
        end_placement(*page);
        g_signal_handlers_disconnect_by_data(page->window, page.get());
        g_signal_handlers_disconnect_by_data(page->view, page.get());
    }
}

// ---- registry -------------------------------------------------------------------------------

std::vector<std::pair<std::string, Window>> PageWindows::list() {
    std::lock_guard lock(registry_mutex_);
    return {registry_.begin(), registry_.end()};
}

std::optional<Window> PageWindows::find(std::string_view label) {
    std::lock_guard lock(registry_mutex_);
    auto it = registry_.find(std::string(label));
    if (it == registry_.end())
        return std::nullopt;
    return it->second;
}

PageWindow* PageWindows::live_window(const Window& handle) {
    auto it = windows_.find(handle.id());
    if (it == windows_.end() || it->second->handle.label() != handle.label())
        return nullptr;
    return it->second.get();
}

PageWindow* PageWindows::window_of_view(WebKitWebView* view) {
    for (auto& [id, window] : windows_) {
        if (window->view == view)
            return window.get();
    }
    return nullptr;
}

void PageWindows::for_each_labelled(std::string_view label,
                                    const std::function<void(PageWindow&)>& body) {
    for (auto& [id, window] : windows_) {
        if (window->handle.label() == label)
            body(*window);
    }
}

void PageWindows::for_each_window(const std::function<void(PageWindow&)>& body) {
    for (auto& [id, window] : windows_)
        body(*window);
}

// ---- window operations ----------------------------------------------------------------------

Result<Window> PageWindows::create(const WindowDescription& description) {
    {
        std::lock_guard lock(registry_mutex_);
        if (registry_.contains(description.label) || pending_labels_.contains(description.label)) {
            return fail("a window with label `" + description.label + "` already exists");
        }
        pending_labels_.insert(description.label);
    }
    // The id is fixed now, so that requests made on the handle before the window exists find it.
    Window handle(description.label, next_window_id_.fetch_add(1));
    const auto& queue = backend_.queue();
    if (queue->on_main_thread()) {
        auto made = create_in_place(description, handle);
        if (!made)
            return std::unexpected(made.error());
        return handle;
    }
    bool posted = queue->post([keep = backend_.shared_from_this(), this, description, handle] {
        // Off the main thread nobody waits for the answer; a failure leaves no window.
        (void)create_in_place(description, handle);
    });
    if (!posted) {
        std::lock_guard lock(registry_mutex_);
        pending_labels_.erase(description.label);
        return fail(LOOP_STOPPED_TEXT);
    }
    return handle;
}

Status PageWindows::run_on_window(const Window& handle, std::function<Status(PageWindow&)> body) {
    return backend_.run_command(
        [keep = backend_.shared_from_this(), this, handle, body = std::move(body)]() -> Status {
            PageWindow* window = live_window(handle);
            if (!window)
                return fail(no_window_text(handle));
            return body(*window);
        });
}

Status PageWindows::move_to(const Window& handle, PhysicalPosition position) {
    return run_on_window(handle, [this, position](PageWindow& window) -> Status {
        int scale = backend_.scale_factor();
        int x = position.x / scale;
        int y = position.y / scale;
        // A move asked for while the window is being placed is the program's own, and its
        // outcome is reported like any other.
        end_placement(window);
        ask_for_place(window, x, y);
        // Until the system reports where it put the window, the request is the best answer.
        if (!window.map_seen)
            window.position = {x, y};
        refresh_mirror(window);
        return ok();
    });
}

std::optional<PageWindows::WindowMirror> PageWindows::settled_mirror(const Window& handle) {
    // Once everything posted before has run, the mirror answers as the main thread would,
    // without waking it. On the main thread the live answer is at hand.
    const auto& queue = backend_.queue();
    if (queue->on_main_thread() || !queue->settled())
        return std::nullopt;
    std::lock_guard lock(registry_mutex_);
    auto entry = registry_.find(handle.label());
    auto mirror = mirrors_.find(handle.id());
    if (entry == registry_.end() || entry->second != handle || mirror == mirrors_.end())
        return std::nullopt;
    return mirror->second;
}

std::pair<int, int> PageWindows::refresh_mirror(PageWindow& window) {
    const auto origin = reported_origin(window);
    const int scale = backend_.scale_factor();
    const WindowMirror now{live_shown(*this, window), to_physical(origin, scale),
                           static_cast<double>(scale)};
    std::lock_guard lock(registry_mutex_);
    auto mirror = mirrors_.find(window.handle.id());
    if (mirror != mirrors_.end())
        mirror->second = now;
    return origin;
}

// What the window queries answer, computed on the main thread.
PhysicalPosition PageWindows::live_position(PageWindows& windows, PageWindow& window) {
    return to_physical(reported_origin(window), windows.backend_.scale_factor());
}
bool PageWindows::live_shown(PageWindows&, PageWindow& window) {
    return gtk_widget_get_visible(window.window);
}
double PageWindows::live_scale(PageWindows& windows, PageWindow&) {
    return windows.backend_.scale_factor();
}

template <class T>
Result<T> PageWindows::query_window(const Window& handle, T WindowMirror::*answer,
                                    T (*live)(PageWindows&, PageWindow&)) {
    if (auto mirror = settled_mirror(handle))
        return (*mirror).*answer;
    return backend_.queue()->call<T>(
        [keep = backend_.shared_from_this(), this, handle, live]() -> Result<T> {
            PageWindow* window = live_window(handle);
            if (!window)
                return fail(no_window_text(handle));
            return live(*this, *window);
        });
}

Result<PhysicalPosition> PageWindows::query_position(const Window& handle) {
    return query_window(handle, &WindowMirror::position, live_position);
}

Result<bool> PageWindows::query_visible(const Window& handle) {
    return query_window(handle, &WindowMirror::shown, live_shown);
}

Result<double> PageWindows::query_scale(const Window& handle) {
    return query_window(handle, &WindowMirror::scale, live_scale);
}

Status PageWindows::show(const Window& handle) {
    return run_on_window(handle, [](PageWindow& window) -> Status {
        // A window manager forgets the state of a window it no longer shows (on every
        // workspace among it), and GTK follows; so every show asks again for the options the
        // window was made with.
        apply_standing_options(GTK_WINDOW(window.window), window.description);
        begin_placement(window);
        gtk_widget_show_all(window.window);
        return ok();
    });
}

Status PageWindows::hide(const Window& handle) {
    return run_on_window(handle, [](PageWindow& window) -> Status {
        // Hiding keeps the window realized, so its input shape survives. A window hidden while
        // it is held in place must be seen as what it is when it is shown again.
        end_placement(window);
        gtk_widget_hide(window.window);
        return ok();
    });
}

Status PageWindows::destroy(const Window& handle) {
    return run_on_window(handle, [](PageWindow& window) -> Status {
        gtk_widget_destroy(window.window);
        return ok();
    });
}

Status PageWindows::set_input_shape(const Window& handle, std::vector<PhysicalRect> shape) {
    return run_on_window(handle, [this, shape = std::move(shape)](PageWindow& window) -> Status {
        gtk_widget_realize(window.window);
        GdkWindow* gdk_window = gtk_widget_get_window(window.window);
        if (!gdk_window)
            return fail("window `" + window.handle.label() + "` has no native window");
        // GDK takes the region in its own coordinates and scales it to the X window itself.
        const int scale = backend_.scale_factor();
        auto down = [scale](int p) { return p >= 0 ? p / scale : -((-p + scale - 1) / scale); };
        auto up = [scale](int p) { return p >= 0 ? (p + scale - 1) / scale : -(-p / scale); };
        CairoRegionPtr region(cairo_region_create());
        for (const PhysicalRect& r : shape) {
            if (r.width <= 0 || r.height <= 0)
                continue;
            const int x = down(r.x);
            const int y = down(r.y);
            const cairo_rectangle_int_t box{x, y, up(r.x + r.width) - x, up(r.y + r.height) - y};
            cairo_region_union_rectangle(region.get(), &box);
        }
        // An X input shape survives hiding and showing, as long as the window stays realized.
        gdk_window_input_shape_combine_region(gdk_window, region.get(), 0, 0);
        return ok();
    });
}

// ---- window events --------------------------------------------------------------------------

void PageWindows::window_moved(PageWindow& window, std::pair<int, int> origin) {
    if (window.position == origin)
        return;
    window.position = origin;
    if (!event_handler_)
        return;
    App app = backend_.make_app();
    Window handle = window.handle;
    event_handler_(app, handle,
                   WindowEvent{WindowEvent::Moved{to_physical(origin, backend_.scale_factor())}});
}

void PageWindows::window_seen(PageWindow& window, std::pair<int, int> origin) {
    if (placement_saw(window, origin)) {
        refresh_mirror(window);
        return;
    }
    window_moved(window, origin);
}

void PageWindows::placing_ends(PageWindow& window) {
    end_placement(window);
}

void PageWindows::scale_maybe_changed(PageWindow& window) {
    const int scale = backend_.scale_factor();
    if (window.reported_scale == scale)
        return;
    window.reported_scale = scale;
    if (!event_handler_)
        return;
    App app = backend_.make_app();
    Window handle = window.handle;
    event_handler_(app, handle, WindowEvent{WindowEvent::ScaleChanged{static_cast<double>(scale)}});
}

void PageWindows::files_dropped(PageWindow& window, std::vector<std::string> paths) {
    if (!event_handler_ || !window.description.drag_drop_enabled)
        return;
    App app = backend_.make_app();
    Window handle = window.handle;
    event_handler_(app, handle, WindowEvent{WindowEvent::FilesDropped{std::move(paths)}});
}

void PageWindows::window_destroyed(PageWindow* window) {
    auto it = windows_.find(window->handle.id());
    if (it == windows_.end())
        return;
    end_placement(*window);
    {
        std::lock_guard lock(registry_mutex_);
        auto entry = registry_.find(window->handle.label());
        if (entry != registry_.end() && entry->second == window->handle)
            registry_.erase(entry);
        mirrors_.erase(window->handle.id());
    }
    backend_.page_menus().release_menus_of(*window);
    std::unique_ptr<PageWindow> gone = std::move(it->second);
    windows_.erase(it);
    if (event_handler_) {
        App app = backend_.make_app();
        event_handler_(app, gone->handle, WindowEvent{WindowEvent::Destroyed{}});
    }
    // The last window gone (by any road) ends the program, as a window close does.
    if (windows_.empty() && any_window_opened_)
        backend_.quit(0);
}

void PageWindows::page_lost(PageWindow& window) {
    // The next page registers its own listeners and makes its own menus.
    window.listeners.clear();
    backend_.page_menus().release_menus_of(window);
}

void PageWindows::reload_later(PageWindow& window) {
    to_reload_.insert(window.handle.id());
    // Every view of the process that died reports it in one go: one reload serves them all.
    if (reload_source_)
        return;
    const auto wait = reload_pacing_.death(ReloadPacing::Clock::now());
    reload_source_ = g_timeout_add(
        static_cast<guint>(wait.count()),
        [](gpointer data) -> gboolean {
            static_cast<PageWindows*>(data)->reload_pages();
            return G_SOURCE_REMOVE;
        },
        this);
}

void PageWindows::reload_pages() {
    reload_source_ = 0;
    reload_pacing_.reloaded(ReloadPacing::Clock::now());
    for (std::uint64_t id : std::exchange(to_reload_, {})) {
        auto it = windows_.find(id);
        if (it == windows_.end())
            continue;
        PageWindow& window = *it->second;
        webkit_web_view_load_uri(window.view, page_uri(window.description.page).c_str());
    }
}

}  // namespace shell::gtk
