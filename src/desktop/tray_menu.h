// The tray icon's menu: building it, refreshing it from any thread, and answering its choices.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace desktop {

shell::Result<shell::MenuElement> build_tray_menu(const shell::App& app);
void refresh_tray_menu(const shell::App& app);
bool any_pet_visible(const shell::App& app);
void on_tray_menu_event(shell::App& app, const std::string& id);
void add_pet_from_tray(shell::App app, std::string pet,
                       std::optional<shell::PhysicalPosition> position);

}  // namespace desktop
