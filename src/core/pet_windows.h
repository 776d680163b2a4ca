// The pet windows: which windows count, the pet a label shows, choosing a free label, opening a
// window (the one road by which a pet window comes into being), "pet-reload" and the spawn
// position next to an existing pet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/pets.h"

namespace core {

// At least four bytes, beginning "pet-".
bool is_pet_label(std::string_view label);

std::vector<shell::Window> pet_windows(const shell::App& app);
std::string pet_for_label(const shell::App& app, const std::string& label);
// The smallest free "pet-N", reserved for `pet` under one hold of the places lock.
std::string next_pet_label(const shell::App& app, const std::string& pet);
shell::Status open_pet_window(const shell::App& app, const std::string& label,
                              std::optional<shell::PhysicalPosition> position,
                              const std::string& pet);
shell::Status emit_pet_reload(const shell::App& app, const std::string& label);
std::optional<shell::PhysicalPosition> spawn_position(const shell::App& app);
// Where a new pet goes beside a window at `position`: 140 physical pixels to the right
// (wrapping at the ends of the 32-bit range rather than overflowing).
shell::PhysicalPosition beside(shell::PhysicalPosition position);

}  // namespace core
