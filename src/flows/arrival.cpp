// Pet files that arrive while the program runs: named by a second launch, or picked in the
// file dialog. Each is imported in the background, in order.
#include "flows/arrival.h"

#include "core/pet_windows.h"
#include "flows/import.h"
#include "flows/tray_menu_events.h"
#include "petfiles/pet_file_args.h"
#include "shell/files.h"

namespace flows {

void on_second_instance(shell::App& app, std::vector<std::string> arguments, std::string cwd) {
    // A relative path means the file next to the second launch, not next to this instance.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string& argument = arguments[i];
        if (!cwd.empty() && !argument.empty() && argument.front() != '/') {
            argument = shell::join_path(cwd, argument);
        }
    }
    std::vector<std::string> paths = petfiles::collect_pet_file_args(arguments);
    // A bare launch (from the application menu, say) is the way back to pets that were put
    // away where no tray icon can be shown.
    if (paths.empty()) {
        show_pets_if_hidden(app);
        return;
    }
    for (std::string& path : paths) {
        import_pet_file_in_background(app, std::move(path), core::spawn_position(app));
    }
}

void on_pet_file_picked(shell::App app, std::optional<std::string> picked) {
    // Cancelled, or an entry with no local path: nothing to import and nothing to say.
    if (!picked || picked->empty())
        return;
    import_pet_file_in_background(app, std::move(*picked), std::nullopt);
}

}  // namespace flows
