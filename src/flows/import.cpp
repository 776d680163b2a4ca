// The pet-file import: the file is checked and stored by the library, then the pet is shown,
// in a new window or by reloading the windows that already show it.
#include "flows/import.h"

#include <string>
#include <vector>

#include "context/product.h"
#include "core/pet_windows.h"
#include "core/pets.h"
#include "petfiles/pet_library.h"

namespace flows {

namespace {

void show_stored_pet(const shell::App& app, const std::string& pet,
                     std::optional<shell::PhysicalPosition> position) {
    std::vector<shell::Window> showing;
    for (const shell::Window& window : core::pet_windows(app)) {
        if (core::pet_for_label(app, window.label()) == pet)
            showing.push_back(window);
    }
    if (showing.empty()) {
        // The file stays stored whatever the opening does.
        std::string label = core::next_pet_label(app, pet);
        (void)core::open_pet_window(app, label, position, pet);
        return;
    }
    // The menu lists the pet under its new name; the windows keep their places.
    core::pets_of(app).notify_changed(app);
    for (const shell::Window& window : showing) {
        (void)core::emit_pet_reload(app, window.label());
        (void)app.show_window(window);
    }
}

}  // namespace

void import_pet_file(const shell::App& app, const std::string& path,
                     std::optional<shell::PhysicalPosition> position) {
    auto stored = petfiles::store_pet_file(app, path);
    if (!stored) {
        (void)app.show_message_dialog(context::PRODUCT_NAME, std::move(stored.error()));
        return;
    }
    show_stored_pet(app, *stored, position);
}

void import_pet_file_in_background(const shell::App& app, std::string path,
                                   std::optional<shell::PhysicalPosition> position) {
    // The job owns its copy of the handle, the path and the position, nothing else.
    core::pets_of(app).background_imports.post(
        [app = app.clone_application_handle(), path = std::move(path), position] {
            import_pet_file(app, path, position);
        });
}

}  // namespace flows
