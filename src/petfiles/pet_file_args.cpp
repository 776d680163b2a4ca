// Pet files named on a command line, by name and kind alone; their contents are checked later.
#include "petfiles/pet_file_args.h"

#include <filesystem>
#include <system_error>

#include "petfiles/file_names.h"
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

}  // namespace petfiles
