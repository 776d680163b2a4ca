// The page's native menus: the description a page sends, read into MenuNodes with the
// application's tail after it and built by the tray's builder; held until the page opens one;
// answered with the choice once it closes.
#include "shell/gtk/backend/page_menus.h"

#include <algorithm>

#include "shell/gtk/backend/gtk_backend.h"
#include "shell/gtk/backend/menu_widgets.h"
#include "shell/gtk/backend/page_menu_description.h"

namespace shell::gtk {

namespace {

constexpr const char* PAGE_MENU_KEY = "shell-page-menu";
// A page opens the menu it has just made; menus it made and never opened are let go beyond these.
constexpr std::ptrdiff_t kMaxHeldMenusPerWindow = 4;

// The state of one page menu while it is up.
struct Popup {
    std::optional<CommandMessage> message;
    GtkWidget* menu = nullptr;  // one reference of ours until it is closed
    bool closing = false;
};

Popup* popup_of(GtkWidget* widget) {
    // Items of submenus find the popup through their menus' attach widgets.
    while (widget) {
        if (auto* popup = static_cast<Popup*>(g_object_get_data(G_OBJECT(widget), PAGE_MENU_KEY))) {
            return popup;
        }
        GtkWidget* parent = gtk_widget_get_parent(widget);
        if (parent && GTK_IS_MENU(parent)) {
            if (auto* popup =
                    static_cast<Popup*>(g_object_get_data(G_OBJECT(parent), PAGE_MENU_KEY))) {
                return popup;
            }
            widget = gtk_menu_get_attach_widget(GTK_MENU(parent));
        } else {
            widget = parent;
        }
    }
    return nullptr;
}

void on_page_item_activate(GtkMenuItem* item, gpointer data) {
    const char* id = menu_item_id(item);
    if (!id)
        return;
    std::string chosen = id;
    if (Popup* popup = popup_of(GTK_WIDGET(item)); popup && popup->message) {
        popup->message->answer(Json(chosen));
        popup->message.reset();
    }
    static_cast<PageMenus*>(data)->item_chosen(chosen);
}

gboolean close_page_menu(gpointer data) {
    // Runs after the choice (if any) was activated, which GTK does after the deactivation.
    auto* popup = static_cast<Popup*>(data);
    if (popup->message) {
        popup->message->answer(Json(nullptr));
        popup->message.reset();
    }
    GtkWidget* menu = popup->menu;
    gtk_widget_destroy(menu);  // frees the popup state with it
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

void on_menu_deactivate(GtkMenuShell*, gpointer data) {
    auto* popup = static_cast<Popup*>(data);
    if (popup->closing)
        return;
    popup->closing = true;
    g_idle_add(close_page_menu, popup);
}

}  // namespace

Result<Json> PageMenus::make(PageWindow& window, const CommandMessage& message) {
    const Json& arguments = message.arguments();
    if (!arguments.is_object() || !arguments.contains("items")) {
        return fail(missing_key_text(message, "items"));
    }
    auto description = read_page_menu(arguments["items"], tail_);
    if (!description)
        return std::unexpected(description.error());
    auto menu = build_menu_widget(*description, MenuActivation{on_page_item_activate, this});
    if (!menu)
        return std::unexpected(menu.error());
    std::uint64_t rid = next_menu_id_++;
    menus_.emplace(rid, HeldMenu{window.handle.id(), GObjectPtr<GtkWidget>(*menu)});
    // Ids grow, so the window's oldest held menu comes first in the map.
    auto mine = [&](const auto& entry) { return entry.second.window_id == window.handle.id(); };
    while (std::ranges::count_if(menus_, mine) > kMaxHeldMenusPerWindow)
        menus_.erase(std::ranges::find_if(menus_, mine));
    return Json{{"rid", rid}};
}

void PageMenus::release_menus_of(const PageWindow& window) {
    std::erase_if(menus_,
                  [&](const auto& entry) { return entry.second.window_id == window.handle.id(); });
}

void PageMenus::popup(PageWindow& window, CommandMessage message) {
    auto rid = take_u32_argument(message, "rid");
    if (!rid) {
        reply_to_command(message, std::unexpected(rid.error()));
        return;
    }
    auto it = menus_.find(*rid);
    if (it == menus_.end() || it->second.window_id != window.handle.id()) {
        reply_to_command(message, fail("menu " + std::to_string(*rid) + " not found"));
        return;
    }
    // A page menu serves one opening; it is released once it has closed.
    GObjectPtr<GtkWidget> menu = std::move(it->second.menu);
    menus_.erase(it);
    GtkWidget* widget = menu.release();
    auto* popup = new Popup{std::move(message), widget};
    g_object_set_data_full(G_OBJECT(widget), PAGE_MENU_KEY, popup, [](gpointer p) {
        auto* done = static_cast<Popup*>(p);
        if (done->message)
            done->message->answer(Json(nullptr));
        delete done;
    });
    g_signal_connect(widget, "deactivate", G_CALLBACK(on_menu_deactivate), popup);
    gtk_menu_attach_to_widget(GTK_MENU(widget), window.window, nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(widget), window.last_press.get());
}

void PageMenus::set_tail(std::vector<MenuElement> items) {
    tail_ = std::move(items);
}

void PageMenus::item_chosen(const std::string& id) {
    // Every native menu choice of the application reaches the tray's handler.
    backend_.tray().menu_chosen(id);
}

}  // namespace shell::gtk
