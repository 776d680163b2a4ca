// The pet-file import and the roads by which pet files arrive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace petfiles {

void import_pet_file(const shell::App& app, const std::string& path,
                     std::optional<shell::PhysicalPosition> position);
// Queued on a bounded pool of background workers, in order; returns at once.
void import_pet_file_in_background(const shell::App& app, std::string path,
                                   std::optional<shell::PhysicalPosition> position);

bool is_pet_file_arg(const std::string& argument);
std::vector<std::string> collect_pet_file_args(const std::vector<std::string>& arguments);

void on_second_instance(shell::App& app, std::vector<std::string> arguments, std::string cwd);
void on_pet_file_picked(shell::App app, std::optional<std::string> picked);

}  // namespace petfiles
