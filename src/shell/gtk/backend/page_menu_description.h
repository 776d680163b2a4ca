// The menu a page describes (shell:menu|new), read into MenuNodes, followed by the items the
// application puts at the end of every page menu. No widgets: those are built from it.
#pragma once

#include <vector>

#include "shell/shell.h"

namespace shell::gtk {

// `items`: {kind: item|check|submenu|separator, text, id, enabled, checked, items}. The tail's
// elements are copied by their plain fields, so the menu holds none of their widgets.
Result<MenuNode> read_page_menu(const Json& items, const std::vector<MenuElement>& tail);

}  // namespace shell::gtk
