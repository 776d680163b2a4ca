#include "core/places_file.h"

#include <utility>
#include <vector>

#include "core/pet_windows.h"
#include "petfiles/file_names.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_library.h"
#include "shell/files.h"

namespace core {

std::optional<std::string> places_file_path(const shell::App& app) {
    auto folder = app.config_folder();
    if (!folder)
        return std::nullopt;
    if (!shell::create_folder_tree(*folder))
        return std::nullopt;
    return shell::join_path(*folder, PLACES_FILE_NAME);
}

namespace {

// The places as they are now, written on the places' worker.
void write_places(const shell::App& app) {
    Pets& pets = pets_of(app);
    PlacesCopy copy = pets.snapshot_for_save();
    auto path = places_file_path(app);
    if (!path)
        return;
    std::string text = write_places_text(copy.places);
    pets.write_if_newest(copy.number, [&](const std::string* rejected) {
        // A hand-edited file with one bad entry still holds every other pet's place: its bytes
        // go beside it before it is replaced, and it is not replaced while they cannot.
        if (rejected && !shell::write_file_atomically(*path + REJECTED_PLACES_SUFFIX, *rejected))
            return false;
        (void)shell::write_file_atomically(*path, text);
        return true;
    });
}

}  // namespace

void save_places(const shell::App& app) {
    pets_of(app).place_saves.post_newest("places", [app] { write_places(app); });
}

std::optional<PlaceMap> read_places(const shell::App& app) {
    auto path = places_file_path(app);
    if (!path)
        return std::nullopt;
    // A FIFO, a device or a file far bigger than any real one reads as no file at all.
    auto read = shell::read_regular_file_limited(*path, MAX_PLACES_FILE_BYTES);
    if (!read || read->too_big)
        return std::nullopt;
    auto places = parse_places_text(read->bytes);
    if (!places && !read->bytes.empty())
        pets_of(app).keep_rejected_places(std::move(read->bytes));
    return places;
}

void remove_abandoned_writes(const shell::App& app) {
    auto folder = app.config_folder();
    if (!folder)
        return;
    shell::remove_abandoned_temporaries(*folder, [](std::string_view target) {
        return target == PLACES_FILE_NAME ||
               target == std::string(PLACES_FILE_NAME) + REJECTED_PLACES_SUFFIX;
    });
    shell::remove_abandoned_temporaries(
        shell::join_path(*folder, petfiles::PETS_DIR_NAME), [](std::string_view target) {
            auto extension = petfiles::extension_of(target);
            return extension && *extension == petfiles::PET_FILE_EXTENSION &&
                   petfiles::is_user_pet_id(petfiles::stem_of(target));
        });
}

shell::Status restore_pet_windows(const shell::App& app, const std::optional<PlaceMap>& places) {
    if (!places || places->empty()) {
        return open_pet_window(app, DEFAULT_PET_LABEL, std::nullopt, DEFAULT_PET_ID);
    }
    // A label the shell would refuse can never be opened; it is passed over like a label
    // without the prefix rather than ending start-up.
    std::vector<std::pair<std::string, Place>> entries;
    for (const auto& [label, place] : *places) {
        if (is_pet_label(label) && shell::is_valid_window_label(label)) {
            entries.emplace_back(label, place);
        }
    }
    Pets& pets = pets_of(app);
    // Every entry is recorded before the first window opens, so each save of the restore, and
    // the file left by a start that ends half-way, still lists the entries not yet opened.
    pets.set_places(entries);
    std::optional<std::string> first_error;
    bool opened_any = false;
    for (const auto& [label, place] : entries) {
        auto opened = open_restored_pet_window(
            app, label, shell::PhysicalPosition{place.x, place.y}, place.pet);
        if (opened) {
            opened_any = true;
            continue;
        }
        if (!first_error)
            first_error = opened.error();
        // The entry is passed over but keeps its place, so the next start tries it again.
        pets.keep_place(label, place);
        save_places(app);
    }
    // Only a restore that could open no window at all fails start-up.
    if (!opened_any && first_error)
        return shell::fail(*first_error);
    return shell::ok();
}

}  // namespace core
