// While no tray host shows the tray icon (stock GNOME, a bare window manager), the pets' own
// menus offer the one tray entry that nothing else offers: quitting.
#pragma once

#include <vector>

#include "shell/shell.h"

namespace desktop {

// What every pet's menu ends with: nothing while a tray host shows the icon, otherwise a
// separator and the tray's own quit item, whose choice the tray's handler answers.
shell::Result<std::vector<shell::MenuElement>> build_page_menu_tail(const shell::App& app,
                                                                    bool tray_shown);
// The tray icon's news that a host came or went. An error leaves the menus' end as it was.
void on_tray_shown_changed(shell::App& app, bool shown);

}  // namespace desktop
