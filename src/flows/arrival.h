// The roads by which pet files arrive while the program runs: a second launch and the picker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace flows {

void on_second_instance(shell::App& app, std::vector<std::string> arguments, std::string cwd);
void on_pet_file_picked(shell::App app, std::optional<std::string> picked);

}  // namespace flows
