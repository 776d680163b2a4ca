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
// Opens a new pet window at the free place from `position`, or from where the shell centres it
// when none is given: no other pet stands there, nor will a window that is opening meanwhile.
shell::Status open_pet_window(const shell::App& app, const std::string& label,
                              std::optional<shell::PhysicalPosition> position,
                              const std::string& pet);
// Opens a window from its saved place, brought back within reach when that place would show
// too little of the pet on every monitor.
shell::Status open_restored_pet_window(const shell::App& app, const std::string& label,
                                       shell::PhysicalPosition position, const std::string& pet);
// Moves every pet window that shows too little of its pet on every monitor to the nearest place
// within reach, and saves the places. For restores and for changes of the monitors.
void bring_pets_within_reach(const shell::App& app);
shell::Status emit_pet_reload(const shell::App& app, const std::string& label);
std::optional<shell::PhysicalPosition> spawn_position(const shell::App& app);
// Where a new pet goes beside the pet window `anchor`, which stands at `position`: the first free
// place on its monitor from 140 physical pixels to the right on.
shell::PhysicalPosition place_beside(const shell::App& app, const shell::Window& anchor,
                                     shell::PhysicalPosition position);
// Where a new pet goes beside a window at `position`, first of all: 140 physical pixels to the
// right (wrapping at the ends of the 32-bit range rather than overflowing).
shell::PhysicalPosition beside(shell::PhysicalPosition position);

}  // namespace core
