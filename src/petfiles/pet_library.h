// The user pet library: the pets folder, the user pet id rule and the listing.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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

// When a stored file was last changed, as far as a listing can tell without opening it.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool operator==(const FileStamp&) const = default;
};

// What listings learnt of the stored files: the name read from each, with the stamp the file
// had then, so that a listing reads only files that are new or changed. In memory only; any
// thread may use it, and its lock is held for one lookup or update, never across a read.
class PetLibraryIndex {
  public:
    // The name read from `file_name` while it had `stamp` (none inside: the file gave none);
    // none when the index knows no such reading.
    std::optional<std::optional<std::string>> name_of(const std::string& file_name,
                                                      const FileStamp& stamp) const;
    void remember(const std::string& file_name, const FileStamp& stamp,
                  std::optional<std::string> name);
    // Forgets every file but these.
    void keep_only(const std::set<std::string>& file_names);
    std::size_t size() const;

  private:
    struct Entry {
        FileStamp stamp;
        std::optional<std::string> name;
    };
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

std::expected<std::string, std::string> pets_dir(const shell::App& app);
bool is_user_pet_id(std::string_view id);
// Every listing reads every stored file.
std::vector<UserPet> list_user_pets(const shell::App& app);
// The same list, reading only the files that `index` does not know as they stand now.
std::vector<UserPet> list_user_pets(const shell::App& app, PetLibraryIndex& index);
// Checks the file and stores its text under its user pet id, atomically; the id, or the text to
// show. A file that fails its checks never creates the pets folder.
std::expected<std::string, std::string> store_pet_file(const shell::App& app,
                                                       const std::string& path);

}  // namespace petfiles
