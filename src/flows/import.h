// The pet-file import: check and store the file, then show the pet.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace flows {

void import_pet_file(const shell::App& app, const std::string& path,
                     std::optional<shell::PhysicalPosition> position);
// Queued on a bounded pool of background workers, in order; returns at once.
void import_pet_file_in_background(const shell::App& app, std::string path,
                                   std::optional<shell::PhysicalPosition> position);

}  // namespace flows
