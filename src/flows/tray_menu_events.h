// Answering the tray menu's choices.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace flows {

// Every native menu choice of the application arrives here, on the main thread.
void on_tray_menu_event(shell::App& app, const std::string& id);
// What "Show pets" does when it is offered; nothing while any pet is in sight.
void show_pets_if_hidden(shell::App& app);
void add_pet_from_tray(shell::App app, std::string pet,
                       std::optional<shell::PhysicalPosition> position);

}  // namespace flows
