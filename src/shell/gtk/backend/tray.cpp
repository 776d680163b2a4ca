// The AppIndicator tray icon, the menu elements made for it and the application's menu
// handler, which receives every native menu choice.
#include "shell/gtk/backend/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/files.h"
#include "shell/gtk/backend/gtk_backend.h"
#include "shell/gtk/backend/menu_widgets.h"

namespace shell::gtk {

namespace {

// The fallback icon's title when the indicator has none, set where the indicator is made.
constexpr const char* FALLBACK_TITLE_KEY = "shell-fallback-title";
// The Tray that made the indicator, for the fallback icon's news.
constexpr const char* TRAY_KEY = "shell-tray";

Tray* tray_of(AppIndicator* indicator) {
    return static_cast<Tray*>(g_object_get_data(G_OBJECT(indicator), TRAY_KEY));
}

void on_connection_changed(AppIndicator* indicator, gboolean connected, gpointer) {
    if (Tray* tray = tray_of(indicator))
        tray->indicator_connected(connected);
}

void on_tray_item_activate(GtkMenuItem* item, gpointer data) {
    if (const char* id = menu_item_id(item))
        static_cast<Tray*>(data)->menu_chosen(id);
}

// Writes the icon's pixels as a PNG file the indicator can name; nothing when it cannot.
std::optional<std::pair<std::string, std::string>> write_icon_file(const RgbaImage& image,
                                                                   const std::string& app_id,
                                                                   const std::string& tray_id,
                                                                   std::uint64_t serial) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return std::nullopt;
    }
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && *runtime ? runtime : g_get_tmp_dir();
    std::string folder = join_path(base, app_id);
    if (!create_folder_tree(folder, 0700))
        return std::nullopt;
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
        image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr));
    if (!pixbuf)
        return std::nullopt;
    // A new name per icon, since tray hosts cache icons by name.
    std::string name = "tray-" + tray_id + "-" + std::to_string(serial);
    std::string path = join_path(folder, name + ".png");
    GError* raw = nullptr;
    gboolean saved = gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &raw, nullptr);
    GErrorPtr error(raw);
    if (!saved)
        return std::nullopt;
    return std::make_pair(folder, name);
}

// Without a StatusNotifier host the indicator falls back on a GtkStatusIcon in the XEmbed tray.
// The library's own fallback names that icon once it is shown, and GTK can only rename a shown
// icon by unrealizing its tray window and showing it again, which GDK then miscounts: a
// Gdk-CRITICAL (gdk_window_thaw_toplevel_updates) at every start. This fallback leaves the icon
// the program's own name (its X class), and otherwise does what the library's does.
struct FallbackIndicator {
    AppIndicator parent;
};
struct FallbackIndicatorClass {
    AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(FallbackIndicator, fallback_indicator, APP_INDICATOR_TYPE)

void on_fallback_activate(GtkStatusIcon*, gpointer indicator) {
    GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(indicator));
    if (menu)
        gtk_menu_popup_at_pointer(menu, nullptr);
}

void on_fallback_popup_menu(GtkStatusIcon* icon, guint, guint, gpointer indicator) {
    on_fallback_activate(icon, indicator);
}

// GtkStatusIcon is deprecated as a whole; it is still what an XEmbed tray shows.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// A tray took the icon in, or let it go.
void on_fallback_embedded(GObject* icon, GParamSpec*, gpointer indicator) {
    if (Tray* tray = tray_of(APP_INDICATOR(indicator)))
        tray->fallback_embedded(gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon)));
}

GtkStatusIcon* make_fallback_icon(AppIndicator* indicator) {
    GtkStatusIcon* icon = gtk_status_icon_new();
    const char* title = app_indicator_get_title(indicator);
    const char* fallback_title =
        static_cast<const char*>(g_object_get_data(G_OBJECT(indicator), FALLBACK_TITLE_KEY));
    gtk_status_icon_set_title(icon, title ? title : fallback_title ? fallback_title : "");
    const char* folder = app_indicator_get_icon_theme_path(indicator);
    const char* name = app_indicator_get_icon(indicator);
    if (folder && name && *name) {
        GCharPtr path(g_strconcat(folder, "/", name, ".png", nullptr));
        gtk_status_icon_set_from_file(icon, path.get());
    }
    g_signal_connect(icon, "activate", G_CALLBACK(on_fallback_activate), indicator);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(on_fallback_popup_menu), indicator);
    g_signal_connect(icon, "notify::embedded", G_CALLBACK(on_fallback_embedded), indicator);
    return icon;
}

// A StatusNotifier host came: the indicator shows there, and the fallback icon goes.
void drop_fallback_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
    g_signal_handlers_disconnect_by_data(icon, indicator);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
    if (Tray* tray = tray_of(indicator))
        tray->fallback_embedded(false);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void fallback_indicator_class_init(FallbackIndicatorClass* klass) {
    AppIndicatorClass* indicator_class = APP_INDICATOR_CLASS(klass);
    indicator_class->fallback = make_fallback_icon;
    indicator_class->unfallback = drop_fallback_icon;
}

void fallback_indicator_init(FallbackIndicator*) {}

}  // namespace

Tray::~Tray() {
    // The indicator tells of its connection once more as it goes; nobody is to hear it.
    if (icon_ && icon_->indicator)
        g_object_set_data(icon_->indicator.get(), TRAY_KEY, nullptr);
}

Status Tray::realize_menu_node(MenuNode& node) {
    if (node.native)
        return ok();
    auto widget = build_menu_widget(node, MenuActivation{on_tray_item_activate, this});
    if (!widget)
        return std::unexpected(widget.error());
    // The widget is released on the main thread, whichever thread drops the last element.
    std::weak_ptr<MainQueue> queue = backend_.queue();
    node.native = std::shared_ptr<void>(*widget, [queue](void* w) {
        if (auto q = queue.lock()) {
            q->run_or_post([w] {
                auto* widget = static_cast<GtkWidget*>(w);
                if (GTK_IS_MENU(widget) && !gtk_menu_get_attach_widget(GTK_MENU(widget))) {
                    gtk_widget_destroy(widget);
                }
                g_object_unref(widget);
            });
        }
    });
    return ok();
}

Result<MenuElement> Tray::make_menu_node(MenuNode node) {
    node.generation = next_menu_generation_.fetch_add(1);
    for (const MenuElement& child : node.children) {
        if (child)
            node.generation = std::min(node.generation, child->generation);
    }
    // An item gets its widget with the menu it is put in: a menu of many items costs one wait
    // for the main thread, not one for each item, which counts when the main thread is busy.
    if (node.kind != MenuNode::Kind::submenu && node.kind != MenuNode::Kind::menu)
        return std::make_shared<MenuNode>(std::move(node));
    return backend_.queue()->call<MenuElement>(
        [keep = backend_.shared_from_this(), this,
         node = std::move(node)]() mutable -> Result<MenuElement> {
            for (const MenuElement& child : node.children) {
                if (!child)
                    continue;
                if (auto made = realize_menu_node(*child); !made)
                    return std::unexpected(made.error());
            }
            if (auto made = realize_menu_node(node); !made)
                return std::unexpected(made.error());
            return std::make_shared<MenuNode>(std::move(node));
        });
}

Status Tray::install(TrayIconDescription description) {
    return backend_.queue()->call<void>([keep = backend_.shared_from_this(), this,
                                         description = std::move(description)]() mutable -> Status {
        if (icon_)
            return fail("a tray icon is already installed");
        auto tray = std::make_unique<Icon>();
        std::string id = description.id;
        auto* indicator =
            APP_INDICATOR(g_object_new(fallback_indicator_get_type(), "id", id.c_str(), "category",
                                       "ApplicationStatus", "icon-name", "", nullptr));
        tray->indicator.reset(G_OBJECT(indicator));
        const std::string& product = backend_.context().product_name;
        g_object_set_data_full(G_OBJECT(indicator), FALLBACK_TITLE_KEY, g_strdup(product.c_str()),
                               g_free);
        g_object_set_data(G_OBJECT(indicator), TRAY_KEY, this);
        g_signal_connect(indicator, "connection-changed", G_CALLBACK(on_connection_changed),
                         nullptr);
        if (!host_watch_)
            host_watch_ = std::make_unique<TrayHostWatch>([this](bool) { update_shown(); });
        if (description.icon) {
            // Pixels that cannot be made an icon leave the icon without a picture.
            if (auto file =
                    write_icon_file(*description.icon, backend_.context().app_identifier, id, 1)) {
                app_indicator_set_icon_theme_path(indicator, file->first.c_str());
                app_indicator_set_icon_full(indicator, file->second.c_str(), product.c_str());
            }
        }
        app_indicator_set_title(
            indicator, description.tooltip.empty() ? product.c_str() : description.tooltip.c_str());
        if (description.menu && description.menu->native) {
            auto* menu = static_cast<GtkWidget*>(description.menu->native.get());
            if (GTK_IS_MENU(menu)) {
                app_indicator_set_menu(indicator, GTK_MENU(menu));
                // The indicator declares itself a menu, so hosts (and its own XEmbed fallback)
                // open the menu on a left click as well; nothing to do for menu_on_left_click.
                tray->menu = description.menu;
            }
        }
        app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
        tray->description = std::move(description);
        tray->description.menu = nullptr;
        {
            std::lock_guard lock(id_mutex_);
            id_ = id;
        }
        icon_ = std::move(tray);
        report_shown();
        return ok();
    });
}

std::optional<TrayIcon> Tray::find(std::string_view id) {
    std::lock_guard lock(id_mutex_);
    if (!id_ || *id_ != id)
        return std::nullopt;
    return TrayIcon(*id_);
}

Status Tray::replace_menu(const TrayIcon& icon, const MenuElement& menu) {
    return backend_.queue()->call<void>([keep = backend_.shared_from_this(), this, icon,
                                         menu]() -> Status {
        if (!icon_ || icon_->description.id != icon.id()) {
            return fail("tray icon `" + icon.id() + "` not found");
        }
        if (!menu || !menu->native || !GTK_IS_MENU(static_cast<GtkWidget*>(menu->native.get()))) {
            return fail("not a menu");
        }
        // An older menu, finished late on another thread, never replaces a newer one.
        if (icon_->menu && menu->generation < icon_->menu->generation)
            return ok();
        app_indicator_set_menu(APP_INDICATOR(icon_->indicator.get()), GTK_MENU(menu->native.get()));
        icon_->menu = menu;
        return ok();
    });
}

void Tray::indicator_connected(bool connected) {
    indicator_connected_ = connected;
    update_shown();
}

void Tray::fallback_embedded(bool embedded) {
    fallback_embedded_ = embedded;
    update_shown();
}

void Tray::update_shown() {
    bool shown = fallback_embedded_ ||
                 (indicator_connected_ && host_watch_ && host_watch_->host_registered());
    if (shown == shown_)
        return;
    shown_ = shown;
    report_shown();
}

void Tray::report_shown() {
    if (!icon_ || !icon_->description.on_shown_changed)
        return;
    App app = backend_.make_app();
    TrayShownHandler handler = icon_->description.on_shown_changed;
    handler(app, shown_);
}

void Tray::menu_chosen(const std::string& id) {
    if (!icon_ || !icon_->description.on_menu_event)
        return;
    App app = backend_.make_app();
    // A copy: the handler may replace the tray menu (and so this handler's owner) meanwhile.
    MenuEventHandler handler = icon_->description.on_menu_event;
    handler(app, id);
}

}  // namespace shell::gtk
