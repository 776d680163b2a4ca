// Answering the tray menu's choices. The handler runs on the main thread and never creates a
// window itself: an "Add a pet" choice hands that to a thread of its own.
#include "flows/tray_menu_events.h"

#include <string_view>

#include "context/product.h"
#include "context/product_site.h"
#include "core/pet_windows.h"
#include "desktop/tray_menu.h"
#include "flows/arrival.h"

namespace flows {

namespace {

void set_all_pets_visible(shell::App& app, bool visible) {
    for (const shell::Window& window : core::pet_windows(app)) {
        (void)(visible ? app.show_window(window) : app.hide_window(window));
    }
    desktop::refresh_tray_menu(app);
}

void show_or_hide_all_pets(shell::App& app) {
    // The state now decides, not the text the menu was showing.
    set_all_pets_visible(app, !desktop::any_pet_visible(app));
}

void add_pet(shell::App& app, std::string_view id) {
    auto pet = desktop::tray_add_key(id);
    if (!pet)
        return;
    auto position = core::spawn_position(app);
    shell::start_worker_thread(
        [app = app.clone_application_handle(), pet = std::move(*pet), position]() mutable {
            add_pet_from_tray(std::move(app), std::move(pet), position);
        });
}

}  // namespace

void on_tray_menu_event(shell::App& app, const std::string& id) {
    if (id == "tray-toggle") {
        show_or_hide_all_pets(app);
    } else if (id == "tray-file") {
        (void)app.choose_file_to_open(context::PRODUCT_NAME, context::PRODUCT_NAME, {"nubblypet"},
                                      on_pet_file_picked);
    } else if (id == "tray-make") {
        (void)app.open_in_default_browser(context::PRODUCT_PAGE_URL);
    } else if (id == desktop::TRAY_QUIT_ID) {
        app.quit_application(0);
    } else if (id.starts_with(desktop::TRAY_ADD_PREFIX)) {
        add_pet(app, id);
    }
    // Anything else (the page's own "pet-menu-…" items among them) is not ours.
}

void show_pets_if_hidden(shell::App& app) {
    if (!desktop::any_pet_visible(app))
        set_all_pets_visible(app, true);
}

void add_pet_from_tray(shell::App app, std::string pet,
                       std::optional<shell::PhysicalPosition> position) {
    const std::string label = core::next_pet_label(app, pet);
    // Nobody to tell: a window that cannot be opened is dropped without a message.
    (void)core::open_pet_window(app, label, position, pet);
}

}  // namespace flows
