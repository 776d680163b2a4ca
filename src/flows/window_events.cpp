// The pet windows' events: a move records the place and saves it, a drop of pet files imports
// them beside the window, a new scale factor scales the window's input shape anew, and a
// destroyed window takes its mask and removal mark with it.
#include "flows/window_events.h"

#include <optional>
#include <string_view>

#include "core/pet_windows.h"
#include "core/places_file.h"
#include "core/remove_pet.h"
#include "desktop/input_shape.h"
#include "flows/import.h"
#include "petfiles/file_names.h"
#include "petfiles/pet_file.h"

namespace flows {

namespace {

// Dropped files count by their exact extension; letter case matters here, unlike on the
// command line.
bool is_dropped_pet_file(std::string_view path) {
    auto name = petfiles::file_name_of(path);
    if (!name)
        return false;
    auto extension = petfiles::extension_of(*name);
    return extension && *extension == petfiles::PET_FILE_EXTENSION;
}

void on_moved(const shell::App& app, const shell::Window& window, shell::PhysicalPosition to) {
    core::pets_of(app).record_position(window.label(), to);
    core::save_places(app);
}

void on_files_dropped(const shell::App& app, const shell::Window& window,
                      const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!is_dropped_pet_file(path))
            continue;
        std::optional<shell::PhysicalPosition> position;
        if (auto at = app.query_window_position(window))
            position = core::place_beside(app, window, *at);
        import_pet_file_in_background(app, path, position);
    }
}

}  // namespace

void handle_window_event(shell::App& app, const shell::Window& window,
                         const shell::WindowEvent& event) {
    if (!core::is_pet_label(window.label()))
        return;
    if (const auto* moved = std::get_if<shell::WindowEvent::Moved>(&event.kind)) {
        on_moved(app, window, moved->position);
    } else if (const auto* dropped = std::get_if<shell::WindowEvent::FilesDropped>(&event.kind)) {
        on_files_dropped(app, window, dropped->paths);
    } else if (const auto* scaled = std::get_if<shell::WindowEvent::ScaleChanged>(&event.kind)) {
        (void)desktop::apply_input_shape(app, window, scaled->scale);
    } else if (std::holds_alternative<shell::WindowEvent::Destroyed>(event.kind)) {
        // Its place stays (the next start reopens it); its mask must not reach a new window.
        core::forget_destroyed_window(app, window);
    }
}

}  // namespace flows
