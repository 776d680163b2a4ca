#include <string>
#include <vector>

#include "context/product.h"
#include "core/pet_windows.h"
#include "core/pets.h"
#include "desktop/tray_menu.h"
#include "petfiles/import.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_library.h"
#include "shell/files.h"

namespace petfiles {

namespace {

// Checks the file and stores its text under its user pet id; the error is the text to show.
shell::Result<std::string> store_pet_file(const shell::App& app, const std::string& path) {
    auto checked = check_pet_file(path);
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    // Only now: a file that fails its checks never creates the pets folder.
    auto folder = pets_dir(app);
    if (!folder)
        return std::unexpected(std::move(folder.error()));
    std::string target = shell::join_path(*folder, checked->user_pet_id + "." + PET_FILE_EXTENSION);
    // Atomic, so a failed write keeps the edition already stored and no reader sees half a file.
    if (auto written = shell::write_file_atomically(target, checked->text); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return std::move(checked->user_pet_id);
}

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
    desktop::refresh_tray_menu(app);
    for (const shell::Window& window : showing) {
        (void)core::emit_pet_reload(app, window.label());
        (void)app.show_window(window);
    }
}

}  // namespace

void import_pet_file(const shell::App& app, const std::string& path,
                     std::optional<shell::PhysicalPosition> position) {
    auto stored = store_pet_file(app, path);
    if (!stored) {
        (void)app.show_message_dialog(context::PRODUCT_NAME, std::move(stored.error()));
        return;
    }
    show_stored_pet(app, *stored, position);
}

}  // namespace petfiles
