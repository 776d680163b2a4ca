#include "core/remove_pet.h"

#include <algorithm>

#include "core/pet_windows.h"
#include "core/places_file.h"
#include "desktop/tray_menu.h"

namespace core {

namespace {

enum class Removal { hide, destroy, already_going };

// Counts the pet windows that are not on their way out and records the choice, under one hold
// of the removal lock: two quick removals then see each other and never both destroy.
Removal choose_removal(const shell::App& app, const shell::Window& caller) {
    Pets& pets = pets_of(app);
    std::lock_guard lock(pets.removal_lock);
    const std::vector<shell::Window> windows = pet_windows(app);
    auto listed = [&](std::uint64_t id) {
        return std::any_of(windows.begin(), windows.end(),
                           [id](const shell::Window& w) { return w.id() == id; });
    };
    // Windows that are really gone no longer need remembering.
    std::erase_if(pets.windows_being_destroyed, [&](std::uint64_t id) { return !listed(id); });
    if (pets.windows_being_destroyed.contains(caller.id()))
        return Removal::already_going;
    auto remaining = std::count_if(windows.begin(), windows.end(), [&](const shell::Window& w) {
        return !pets.windows_being_destroyed.contains(w.id());
    });
    if (remaining <= 1)
        return Removal::hide;
    pets.windows_being_destroyed.insert(caller.id());
    return Removal::destroy;
}

}  // namespace

bool is_being_destroyed(Pets& pets, const shell::Window& window) {
    std::lock_guard lock(pets.removal_lock);
    return pets.windows_being_destroyed.contains(window.id());
}

void forget_hit_mask(Pets& pets, const shell::Window& window) {
    std::lock_guard lock(pets.hit_masks_lock);
    auto it = pets.hit_masks.find(window.label());
    if (it != pets.hit_masks.end() && it->second.window_id == window.id())
        pets.hit_masks.erase(it);
}

void forget_destroyed_window(const shell::App& app, const shell::Window& window) {
    Pets& pets = pets_of(app);
    forget_hit_mask(pets, window);
    std::lock_guard lock(pets.removal_lock);
    pets.windows_being_destroyed.erase(window.id());
}

shell::Result<shell::Json> remove_pet(const shell::App& app, const shell::Window& caller) {
    Pets& pets = pets_of(app);
    switch (choose_removal(app, caller)) {
        case Removal::already_going:
            return shell::Json(nullptr);
        case Removal::hide:
            // The last pet window keeps its place and mask, to be shown again or reopened.
            if (auto hidden = app.hide_window(caller); !hidden) {
                return shell::fail(shell::describe_framework_error(hidden.error()));
            }
            break;
        case Removal::destroy: {
            {
                std::lock_guard lock(pets.places_lock);
                pets.places.erase(caller.label());
            }
            {
                std::lock_guard lock(pets.hit_masks_lock);
                pets.hit_masks.erase(caller.label());
            }
            save_places(app);
            if (auto destroyed = app.destroy_window(caller); !destroyed) {
                // Not on its way out after all, so it counts again.
                {
                    std::lock_guard lock(pets.removal_lock);
                    pets.windows_being_destroyed.erase(caller.id());
                }
                return shell::fail(shell::describe_framework_error(destroyed.error()));
            }
            break;
        }
    }
    desktop::refresh_tray_menu(app);
    return shell::Json(nullptr);
}

}  // namespace core
