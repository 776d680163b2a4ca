// The places file "pets.json": where each pet window stood and which pet it showed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/pets.h"
#include "core/places_text.h"

namespace core {

inline constexpr const char* PLACES_FILE_NAME = "pets.json";

// Creates the per-user folder on every call; nothing when it cannot be resolved or made.
std::optional<std::string> places_file_path(const shell::App& app);
// Writes a copy of `places` whole, through a temporary file; every failure is ignored.
void save_places(const shell::App& app);
std::optional<PlaceMap> read_places(const shell::App& app);
// Reopens the pet windows of the file, or the default window when it gave no entry.
shell::Status restore_pet_windows(const shell::App& app, const std::optional<PlaceMap>& places);

}  // namespace core
