// The places file "pets.json": where each pet window stood and which pet it showed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/pets.h"
#include "core/places_text.h"

namespace core {

inline constexpr const char* PLACES_FILE_NAME = "pets.json";
// Added to the places file's name for what a file that was not accepted held before our first
// save ("pets.json.rejected").
inline constexpr const char* REJECTED_PLACES_SUFFIX = ".rejected";
// Far beyond any real places file (one short entry per pet window).
inline constexpr std::uint64_t MAX_PLACES_FILE_BYTES = 4 * 1024 * 1024;

// Creates the per-user folder on every call; nothing when it cannot be resolved or made.
std::optional<std::string> places_file_path(const shell::App& app);
// Writes a copy of `places` whole, through a temporary file, on the places' own worker (soon
// after, never on the calling thread; a save still waiting there serves this one as well);
// every failure is ignored. The first save after a read that did not accept the file first
// keeps the file's bytes beside it (REJECTED_PLACES_SUFFIX), and leaves the file alone while it
// cannot.
void save_places(const shell::App& app);
// Nothing when the file is missing, not a regular file, too big, not UTF-8 or not accepted;
// the bytes of a file that was read and not accepted are kept for the first save.
std::optional<PlaceMap> read_places(const shell::App& app);
// At start-up, before anything is written: removes the temporary files of places and pet-file
// writes that a process killed mid-write left in the per-user folder and the pets folder.
void remove_abandoned_writes(const shell::App& app);
// Reopens the pet windows of the file, or the default window when it gave no entry.
shell::Status restore_pet_windows(const shell::App& app, const std::optional<PlaceMap>& places);

}  // namespace core
