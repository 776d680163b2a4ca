// The file-association thread on Linux: the XDG store of the user running us.
#include "desktop/association/file_association.h"
#include "desktop/association/linux/app_icons.h"
#include "desktop/association/linux/xdg_association_store.h"
#include "shell/process.h"

namespace desktop {

void register_file_association() {
    const auto executable = shell::current_executable_path();
    if (!executable)
        return;
    auto folders = xdg_folders_from_environment();
    if (!folders)
        return;
    XdgAssociationStore store(
        std::move(*folders), embedded_app_icon_pngs(),
        [](const std::vector<std::string>& argv) { (void)shell::run_program(argv); });
    register_file_association_in(store, *executable);
}

}  // namespace desktop
