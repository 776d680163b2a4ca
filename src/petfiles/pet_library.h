// The user pet library: the pets folder, the user pet id rule and the listing.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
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

// Which file a stored pet is and when it was last changed, as far as a listing can tell
// without opening it. Copy and sync tools set the modification time back; the file's identity
// and its change time no user tool can set, so a file replaced by another of the same size and
// time still shows.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the regular file at `path` (links followed); none for anything else.
std::optional<FileStamp> stamp_of_file(const std::string& path);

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

    // While the first listing fills the index off the main thread, menus leave the imported
    // pets out rather than read every stored file where they are built.
    void begin_first_listing() { first_listing_pending_ = true; }
    void end_first_listing() { first_listing_pending_ = false; }
    bool first_listing_pending() const { return first_listing_pending_; }

  private:
    struct Entry {
        FileStamp stamp;
        std::optional<std::string> name;
    };
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
    std::atomic<bool> first_listing_pending_{false};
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
