// Native menus made from MenuNodes.
#include "shell/gtk/backend/menu_widgets.h"

#include "shell/gtk/menu_labels.h"

namespace shell::gtk {

namespace {

constexpr const char* ITEM_ID_KEY = "shell-menu-item-id";

}  // namespace

const char* menu_item_id(GtkMenuItem* item) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(item), ITEM_ID_KEY));
}

// Builds the widget recursively. The fill lambda runs only for the submenu and menu kinds, so the
// children of other kinds are ignored. On success the widget is sunk and carries one reference for
// the caller. On any failure the partly built widget is sunk and dropped, and with it every child
// appended so far.
Result<GtkWidget*> build_menu_widget(const MenuNode& node, MenuActivation activation) {
    auto fill = [&](GtkWidget* shell) -> Status {
        for (const MenuElement& child : node.children) {
            // A child without a native widget is built here with the same activation. The append
            // takes its own reference, so the builder's reference is dropped at once and the
            // parent becomes the only owner.
            if (child && !child->native) {
                auto made = build_menu_widget(*child, activation);
                if (!made)
                    return std::unexpected(made.error());
                gtk_menu_shell_append(GTK_MENU_SHELL(shell), *made);
                g_object_unref(*made);  // the menu holds it now
                continue;
            }
            // A null child, or a native widget that is itself a GtkMenu, fails the whole fill
            // rather than being skipped.
            GtkWidget* widget = child ? static_cast<GtkWidget*>(child->native.get()) : nullptr;
            if (!widget || GTK_IS_MENU(widget))
                return fail("a menu can hold only menu items");
            // A native widget that already sits in another shell is refused rather than moved.
            if (gtk_widget_get_parent(widget))
                return fail("a menu item can be in one menu only");
            gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
        }
        return ok();
    };
    std::string label = escape_mnemonic(node.text);
    GtkWidget* widget = nullptr;
    switch (node.kind) {
        case MenuNode::Kind::item:
            widget = gtk_menu_item_new_with_mnemonic(label.c_str());
            break;
        case MenuNode::Kind::check_item:
            widget = gtk_check_menu_item_new_with_mnemonic(label.c_str());
            // Set before the handler is connected: setting it activates the item.
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), node.checked);
            break;
        case MenuNode::Kind::separator:
            widget = gtk_separator_menu_item_new();
            break;
        case MenuNode::Kind::submenu: {
            widget = gtk_menu_item_new_with_mnemonic(label.c_str());
            GtkWidget* sub = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
            // The submenu is attached before it is filled, so on failure unreffing the item also
            // frees the submenu and its partial children.
            if (auto filled = fill(sub); !filled) {
                g_object_unref(g_object_ref_sink(widget));
                return std::unexpected(filled.error());
            }
            break;
        }
        case MenuNode::Kind::menu:
            widget = gtk_menu_new();
            if (auto filled = fill(widget); !filled) {
                g_object_unref(g_object_ref_sink(widget));
                return std::unexpected(filled.error());
            }
            break;
    }
    // Only leaf items carry an id and the activation handler. Submenu items and separators have
    // neither, so menu_item_id returns null for them.
    if (node.kind == MenuNode::Kind::item || node.kind == MenuNode::Kind::check_item) {
        g_object_set_data_full(G_OBJECT(widget), ITEM_ID_KEY, g_strdup(node.id.c_str()), g_free);
        if (activation.on_item)
            g_signal_connect(widget, "activate", G_CALLBACK(activation.on_item), activation.data);
    }
    // Items, check items and submenu items all take node.enabled, so a disabled submenu item also
    // keeps its submenu from opening.
    if (node.kind != MenuNode::Kind::menu && node.kind != MenuNode::Kind::separator) {
        gtk_widget_set_sensitive(widget, node.enabled);
    }
    gtk_widget_show_all(widget);
    // The floating reference becomes the caller's one reference. A parent's fill drops it after
    // appending; any other caller must unref it.
    return static_cast<GtkWidget*>(g_object_ref_sink(widget));
}

}  // namespace shell::gtk
