#include <filesystem>
#include <system_error>

#include "core/pet_windows.h"
#include "petfiles/file_names.h"
#include "petfiles/import.h"
#include "petfiles/pet_file.h"
#include "shell/files.h"

namespace petfiles {

bool is_pet_file_arg(const std::string& argument) {
    auto name = file_name_of(argument);
    if (!name)
        return false;
    auto extension = extension_of(*name);
    if (!extension || !shell::is_valid_utf8(*extension) ||
        !equals_ignoring_ascii_case(*extension, PET_FILE_EXTENSION)) {
        return false;
    }
    std::error_code error;  // links followed; a folder or a FIFO is no pet file
    return std::filesystem::is_regular_file(argument, error);
}

std::vector<std::string> collect_pet_file_args(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // An argument that is not text names no file the import could take.
        if (shell::is_valid_utf8(arguments[i]) && is_pet_file_arg(arguments[i])) {
            paths.push_back(arguments[i]);
        }
    }
    return paths;
}

void on_second_instance(shell::App& app, std::vector<std::string> arguments, std::string cwd) {
    // A relative path means the file next to the second launch, not next to this instance.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string& argument = arguments[i];
        if (!cwd.empty() && !argument.empty() && argument.front() != '/') {
            argument = shell::join_path(cwd, argument);
        }
    }
    for (std::string& path : collect_pet_file_args(arguments)) {
        import_pet_file_in_background(app, std::move(path), core::spawn_position(app));
    }
}

void on_pet_file_picked(shell::App app, std::optional<std::string> picked) {
    // Cancelled, or an entry with no local path: nothing to import and nothing to say.
    if (!picked || picked->empty())
        return;
    import_pet_file_in_background(app, std::move(*picked), std::nullopt);
}

}  // namespace petfiles
