// The shell's own page commands: event listeners, the page's native menu and the window drag.
#include <algorithm>

#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/menu_labels.h"

namespace shell::gtk {

namespace {

// Object-data key under which each activatable item keeps its id, stored as a g_strdup copy that
// is freed with the item.
constexpr const char* MENU_ID_KEY = "shell-menu-id";
// Object-data key on an opened top menu holding its Popup; the destroy notify set in
// popup_page_menu deletes the Popup.
constexpr const char* PAGE_MENU_KEY = "shell-page-menu";
// The pet menu nests one submenu; a little room beyond it, and no request can make the main
// thread build menus without end.
constexpr int kMaxMenuDepth = 3;
// A page opens the menu it has just made; menus it made and never opened are let go beyond these.
constexpr std::ptrdiff_t kMaxHeldMenusPerWindow = 4;

// The state of one page menu while it is up.
struct Popup {
    // The pending popup command. It is reset once answered, so the command gets exactly one reply:
    // the chosen id, or null.
    std::optional<CommandMessage> message;
    GtkWidget* menu = nullptr;  // one reference of ours until it is closed
    // Set by the first deactivate so that only one idle close is scheduled for this Popup.
    bool closing = false;
};

// Fails with a message naming the key when it is missing or not a string.
Result<std::string> text_field(const Json& item, const char* key) {
    auto it = item.find(key);
    if (it == item.end() || !it->is_string()) {
        return fail(std::string("menu item needs the text `") + key + "`");
    }
    return it->get<std::string>();
}

// A present but non-boolean value also falls back; for example, "enabled": "no" leaves the item
// enabled.
bool flag_field(const Json& item, const char* key, bool fallback) {
    auto it = item.find(key);
    return it != item.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

void on_page_item_activate(GtkMenuItem* item, gpointer data);

// Builds the menu recursively, counting depth from 1. With kMaxMenuDepth at 3, the top menu, a
// submenu and a submenu inside that are accepted, and a fourth level fails. The menu is sunk and
// held in `owned`, so an early return on any bad item releases it along with the items already
// appended. On success the caller receives that one reference.
Result<GtkWidget*> page_menu_from_json(const Json& items, GtkBackend* backend, int depth = 1) {
    if (!items.is_array())
        return fail("menu `items` must be an array");
    if (depth > kMaxMenuDepth)
        return fail("menu nests more than " + std::to_string(kMaxMenuDepth) + " deep");
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    GObjectPtr<GtkWidget> owned(menu);
    for (const Json& item : items) {
        if (!item.is_object())
            return fail("menu item must be an object");
        auto kind = text_field(item, "kind");
        if (!kind)
            return std::unexpected(kind.error());
        GtkWidget* widget = nullptr;
        if (*kind == "separator") {
            widget = gtk_separator_menu_item_new();
        } else if (*kind == "item" || *kind == "check" || *kind == "submenu") {
            auto text = text_field(item, "text");
            if (!text)
                return std::unexpected(text.error());
            // Underscores are doubled, so the mnemonic constructor shows "a_b" as written instead
            // of underlining b.
            std::string label = escape_mnemonic(*text);
            if (*kind == "submenu") {
                widget = gtk_menu_item_new_with_mnemonic(label.c_str());
                auto sub =
                    page_menu_from_json(item.value("items", Json::array()), backend, depth + 1);
                if (!sub) {
                    // The item was never appended, so its floating reference is sunk and dropped
                    // here to free it.
                    g_object_ref_sink(widget);
                    g_object_unref(widget);
                    return std::unexpected(sub.error());
                }
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), *sub);
                g_object_unref(*sub);  // the item holds it now
            } else {
                auto id = text_field(item, "id");
                if (!id)
                    return std::unexpected(id.error());
                widget = *kind == "check" ? gtk_check_menu_item_new_with_mnemonic(label.c_str())
                                          : gtk_menu_item_new_with_mnemonic(label.c_str());
                if (*kind == "check") {
                    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget),
                                                   flag_field(item, "checked", false));
                }
                g_object_set_data_full(G_OBJECT(widget), MENU_ID_KEY, g_strdup(id->c_str()),
                                       g_free);
                // The backend pointer travels as raw callback data, so it must outlive the menu.
                g_signal_connect(widget, "activate", G_CALLBACK(on_page_item_activate), backend);
            }
            // `enabled` defaults to true; separators never reach this line.
            gtk_widget_set_sensitive(widget, flag_field(item, "enabled", true));
        } else {
            return fail("unknown menu item kind `" + *kind + "`");
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);
    // Releasing hands our reference from the ref_sink above to the caller.
    return static_cast<GtkWidget*>(owned.release());
}

// Walks up from an item to the Popup of the opened top menu. At each step it checks the widget
// itself and then its parent. When the parent is a GtkMenu without the key, it jumps to that
// menu's attach widget, which is the submenu item in the outer menu. It returns null for items of
// menus that were never opened through popup_page_menu.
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

// Every activation reaches menu_chosen, while the popup's command is answered only the first time.
void on_page_item_activate(GtkMenuItem* item, gpointer data) {
    auto* backend = static_cast<GtkBackend*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), MENU_ID_KEY));
    if (!id)
        return;
    std::string chosen = id;
    // Once this answer has gone out, close_page_menu finds no message and sends no null.
    if (Popup* popup = popup_of(GTK_WIDGET(item)); popup && popup->message) {
        popup->message->answer(Json(chosen));
        popup->message.reset();
    }
    backend->menu_chosen(chosen);
}

// When no item was chosen, the command is answered with null here.
gboolean close_page_menu(gpointer data) {
    // Runs after the choice (if any) was activated, which GTK does after the deactivation.
    auto* popup = static_cast<Popup*>(data);
    if (popup->message) {
        popup->message->answer(Json(nullptr));
        popup->message.reset();
    }
    // The menu pointer is read out before destruction, because the Popup goes away with the menu's
    // data.
    GtkWidget* menu = popup->menu;
    gtk_widget_destroy(menu);  // frees the popup state with it
    // Drops the reference the Popup held, which began as the one taken in page_menu_from_json.
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

// Closing is deferred to an idle callback so that an activation emitted after the deactivation is
// handled first. The flag stops repeated deactivations from scheduling a second close.
void on_menu_deactivate(GtkMenuShell*, gpointer data) {
    auto* popup = static_cast<Popup*>(data);
    if (popup->closing)
        return;
    popup->closing = true;
    g_idle_add(close_page_menu, popup);
}

}  // namespace

// The grant is checked before any dispatch. Every branch replies at once except the popup, which
// replies when the menu closes. Unknown names are declined.
void GtkBackend::shell_command(PageWindow& window, CommandMessage message) {
    const std::string& name = message.name();
    if (!command_granted(context_.command_grant, name, window.handle.label())) {
        reply_to_command(message, fail(name + " not allowed on window \"" + window.handle.label() +
                                       "\": the command is not granted to it"));
        return;
    }
    if (name == "shell:event|listen") {
        reply_to_command(message, listen(window, message));
    } else if (name == "shell:event|unlisten") {
        reply_to_command(message, unlisten(window, message));
    } else if (name == "shell:menu|new") {
        reply_to_command(message, new_page_menu(window, message));
    } else if (name == "shell:menu|popup") {
        // The message is moved into the popup and not answered here.
        popup_page_menu(window, std::move(message));
    } else if (name == "shell:window|start_dragging") {
        reply_to_command(message, start_dragging(window));
    } else {
        decline_command(message);
    }
}

// Ids come from one counter in the backend, so they never repeat across windows. Each id is added
// to the set kept for its event name.
Result<Json> GtkBackend::listen(PageWindow& window, const CommandMessage& message) {
    auto event = take_text_argument(message, "event");
    if (!event)
        return std::unexpected(event.error());
    if (auto checked = make_app().check_event_name(*event); !checked) {
        return std::unexpected(checked.error());
    }
    std::uint64_t id = next_listener_id_++;
    window.listeners[*event].insert(id);
    return Json(id);
}

// An unknown event or id still succeeds with null. An event whose last id goes is removed from the
// map.
Result<Json> GtkBackend::unlisten(PageWindow& window, const CommandMessage& message) {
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

// Built menus are held under a new rid until the page opens them. Each window keeps at most four;
// for example, if one window holds rids 1 to 4, making rid 5 drops rid 1.
Result<Json> GtkBackend::new_page_menu(PageWindow& window, const CommandMessage& message) {
    const Json& arguments = message.arguments();
    if (!arguments.is_object() || !arguments.contains("items")) {
        return fail(missing_key_text(message, "items"));
    }
    auto menu = page_menu_from_json(arguments["items"], this);
    if (!menu)
        return std::unexpected(menu.error());
    std::uint64_t rid = next_page_menu_id_++;
    // GObjectPtr takes over the reference returned by page_menu_from_json.
    page_menus_.emplace(rid, HeldMenu{window.handle.id(), GObjectPtr<GtkWidget>(*menu)});
    // Ids grow, so the window's oldest held menu comes first in the map.
    auto mine = [&](const auto& entry) { return entry.second.window_id == window.handle.id(); };
    while (std::ranges::count_if(page_menus_, mine) > kMaxHeldMenusPerWindow)
        page_menus_.erase(std::ranges::find_if(page_menus_, mine));
    return Json{{"rid", rid}};
}

// Drops only held, unopened menus; an opened menu belongs to its Popup.
void GtkBackend::release_page_menus_of(const PageWindow& window) {
    std::erase_if(page_menus_,
                  [&](const auto& entry) { return entry.second.window_id == window.handle.id(); });
}

// The rid must name a held menu of this same window; otherwise the reply is the same "not found".
void GtkBackend::popup_page_menu(PageWindow& window, CommandMessage message) {
    auto rid = take_u32_argument(message, "rid");
    if (!rid) {
        reply_to_command(message, std::unexpected(rid.error()));
        return;
    }
    auto it = page_menus_.find(*rid);
    if (it == page_menus_.end() || it->second.window_id != window.handle.id()) {
        reply_to_command(message, fail("menu " + std::to_string(*rid) + " not found"));
        return;
    }
    // A page menu serves one opening; it is released once it has closed.
    GObjectPtr<GtkWidget> menu = std::move(it->second.menu);
    page_menus_.erase(it);
    GtkWidget* widget = menu.release();
    auto* popup = new Popup{std::move(message), widget};
    // If the menu is freed while its command is still pending, this notify answers null before
    // deleting the Popup.
    g_object_set_data_full(G_OBJECT(widget), PAGE_MENU_KEY, popup, [](gpointer p) {
        auto* done = static_cast<Popup*>(p);
        if (done->message)
            done->message->answer(Json(nullptr));
        delete done;
    });
    g_signal_connect(widget, "deactivate", G_CALLBACK(on_menu_deactivate), popup);
    // Attaching lets popup_of reach the Popup from submenu items and ties the menu to the window.
    gtk_menu_attach_to_widget(GTK_MENU(widget), window.window, nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(widget), window.last_press.get());
}

// Fails unless the window's last recorded event is a button press. The drag uses that press's
// button, root coordinates and time.
Result<Json> GtkBackend::start_dragging(PageWindow& window) {
    GdkEvent* press = window.last_press.get();
    if (!press || press->type != GDK_BUTTON_PRESS)
        return fail("no button is pressed on the window");
    const GdkEventButton& button = press->button;
    // The move drag takes the pointer, and its release never reaches the view. Without one the
    // engine holds the button down for ever and takes the next press as a mere move; so the
    // view is told of the release now, as the drag begins.
    GdkEventPtr release(gdk_event_copy(press));
    release->type = GDK_BUTTON_RELEASE;
    // Adds the released button's bit to the state: button 1 keeps GDK_BUTTON1_MASK, and button 3
    // shifts it by two to GDK_BUTTON3_MASK.
    release->button.state |= GDK_BUTTON1_MASK << (button.button - 1);
    gtk_widget_event(GTK_WIDGET(window.view), release.get());
    gtk_window_begin_move_drag(GTK_WINDOW(window.window), static_cast<gint>(button.button),
                               static_cast<gint>(button.x_root), static_cast<gint>(button.y_root),
                               button.time);
    return Json(nullptr);
}

}  // namespace shell::gtk
