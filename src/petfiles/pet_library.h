// The user pet library: the pets folder, the user pet id rule and the listing.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace petfiles {

struct UserPet {
    std::string id;
    std::string name;
    bool operator==(const UserPet&) const = default;
};

inline constexpr const char* PETS_DIR_NAME = "pets";
inline constexpr std::size_t MAX_USER_PET_ID_LEN = 40;
inline constexpr const char* DEFAULT_USER_PET_NAME = "My pet";

// "nubbly", "mint", "mochi" with their display names, in this order.
struct BuiltinPet {
    const char* id;
    const char* name;
};
inline constexpr BuiltinPet BUILTIN_PET_IDS[] = {
    {"nubbly", "Nubbly"}, {"mint", "Mint"}, {"mochi", "Mochi"}};
bool is_builtin_pet_id(std::string_view id);

std::expected<std::string, std::string> pets_dir(const shell::App& app);
bool is_user_pet_id(std::string_view id);
std::vector<UserPet> list_user_pets(const shell::App& app);
// Checks the file and stores its text under its user pet id, atomically; the id, or the text to
// show. A file that fails its checks never creates the pets folder.
std::expected<std::string, std::string> store_pet_file(const shell::App& app,
                                                       const std::string& path);

}  // namespace petfiles
