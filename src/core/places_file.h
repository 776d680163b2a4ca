// The places file "pets.json": where each pet window stood and which pet it showed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/pets.h"

namespace core {

inline constexpr const char* PLACES_FILE_NAME = "pets.json";

// The compact text written to the file.
std::string write_places_text(const PlaceMap& places);
// The strict reader; nothing when any rule is broken anywhere in the text.
std::optional<PlaceMap> parse_places_text(std::string_view text);

std::optional<std::string> places_file_path(const shell::App& app);
void save_places(const shell::App& app);
std::optional<PlaceMap> read_places(const shell::App& app);
shell::Status restore_pet_windows(const shell::App& app, const std::optional<PlaceMap>& places);

}  // namespace core
