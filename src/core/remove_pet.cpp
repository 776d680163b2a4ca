// Putting a pet window away, and what a window that is gone leaves behind.
#include "core/remove_pet.h"

#include "core/pet_windows.h"
#include "core/places_file.h"

namespace core {

void forget_destroyed_window(const shell::App& app, const shell::Window& window) {
    Pets& pets = pets_of(app);
    pets.forget_hit_mask(window);
    pets.unmark_destroyed(window);
}

shell::Result<shell::Json> remove_pet(const shell::App& app, const shell::Window& caller) {
    Pets& pets = pets_of(app);
    switch (pets.choose_removal(caller, [&] { return pet_windows(app); })) {
        case Removal::already_going:
            return shell::Json(nullptr);
        case Removal::hide:
            // The last pet window keeps its place and mask, to be shown again or reopened.
            if (auto hidden = app.hide_window(caller); !hidden) {
                return shell::fail(shell::describe_framework_error(hidden.error()));
            }
            break;
        case Removal::destroy: {
            pets.forget(caller.label());
            save_places(app);
            if (auto destroyed = app.destroy_window(caller); !destroyed) {
                // Not on its way out after all, so it counts again.
                pets.unmark_destroyed(caller);
                return shell::fail(shell::describe_framework_error(destroyed.error()));
            }
            break;
        }
    }
    pets.notify_changed(app);
    return shell::Json(nullptr);
}

}  // namespace core
