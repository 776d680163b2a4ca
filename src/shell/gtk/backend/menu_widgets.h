// The one builder of native menus: GTK widgets made from a menu description (`MenuNode`), for
// the tray's menus and the pages' alike.
#pragma once

#include <gtk/gtk.h>

#include "shell/shell.h"

namespace shell::gtk {

// What choosing an item calls, with the item and `data`.
struct MenuActivation {
    void (*on_item)(GtkMenuItem* item, gpointer data) = nullptr;
    gpointer data = nullptr;
};

// The widget of `node`, with one reference of the caller's. Children that have their widget
// already (`native`) are put in as they are; the others are made here.
Result<GtkWidget*> build_menu_widget(const MenuNode& node, MenuActivation activation);

// The id an item was made with; null for other widgets.
const char* menu_item_id(GtkMenuItem* item);

}  // namespace shell::gtk
