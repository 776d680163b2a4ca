// Answering the tray menu's choices.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace flows {

// Every native menu choice of the application arrives here, on the main thread.
void on_tray_menu_event(shell::App& app, const std::string& id);
void add_pet_from_tray(shell::App app, std::string pet,
                       std::optional<shell::PhysicalPosition> position);

}  // namespace flows
