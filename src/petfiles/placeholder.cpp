// Placeholder until the pet files land.
#include "petfiles/import.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_library.h"

namespace petfiles {

// Matches only the exact, case-sensitive id of each table entry, never its display name: "mint"
// gives true, "Mint" gives false.
bool is_builtin_pet_id(std::string_view id) {
    for (const auto& pet : BUILTIN_PET_IDS) {
        if (id == pet.id) return true;
    }
    return false;
}
// Fails for every app with the text "not yet", so no pets folder is named here.
std::expected<std::string, std::string> pets_dir(const shell::App&) {
    return std::unexpected<std::string>("not yet");
}
// Refuses every id, so no id counts as a user pet id.
bool is_user_pet_id(std::string_view) { return false; }
// Returns an empty list without touching the disk.
std::vector<UserPet> list_user_pets(const shell::App&) { return {}; }
void import_pet_file(const shell::App&, const std::string&, std::optional<shell::PhysicalPosition>) {}
void import_pet_file_in_background(const shell::App&, std::string,
                                   std::optional<shell::PhysicalPosition>) {}
bool is_pet_file_arg(const std::string&) { return false; }
std::vector<std::string> collect_pet_file_args(const std::vector<std::string>&) { return {}; }
void on_second_instance(shell::App&, std::vector<std::string>, std::string) {}
void on_pet_file_picked(shell::App, std::optional<std::string>) {}

}  // namespace petfiles
