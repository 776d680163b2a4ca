#include "petfiles/pet_library.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "petfiles/file_names.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_file_reader.h"
#include "shell/files.h"

namespace petfiles {

namespace {

// The stored file's name, or none when it cannot be read (a FIFO or a folder included) or parsed.
std::optional<std::string> stored_pet_name(const std::string& path) {
    // Only a regular file of at most the pet-file limit is read, so a FIFO, a device or a huge
    // sparse file dropped into the folder can neither stall a listing nor exhaust memory.
    auto read = shell::read_regular_file_limited(path, MAX_PET_FILE_BYTES);
    if (!read || read->too_big)
        return std::nullopt;
    if (!shell::is_valid_utf8(read->bytes))
        return std::nullopt;
    auto file = read_pet_document(read->bytes, {.layer_bytes = 0});
    if (!file)
        return std::nullopt;
    return std::move(file->name);
}

std::optional<FileStamp> stamp_of(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    // Refreshed: a listing must see the file as it stands, not as the folder read said.
    std::filesystem::directory_entry now(entry.path(), error);
    if (error || !now.is_regular_file(error) || error)
        return std::nullopt;
    FileStamp stamp;
    stamp.size = now.file_size(error);
    if (error)
        return std::nullopt;
    stamp.modified = now.last_write_time(error);
    if (error)
        return std::nullopt;
    return stamp;
}

// A file changed this recently may change again within the same tick of the clock the file
// system stamps it with, so what was read of it is not kept.
constexpr std::chrono::seconds SETTLED_AFTER{2};

}  // namespace

std::optional<std::optional<std::string>> PetLibraryIndex::name_of(const std::string& file_name,
                                                                   const FileStamp& stamp) const {
    std::lock_guard lock(lock_);
    auto it = entries_.find(file_name);
    if (it == entries_.end() || it->second.stamp != stamp)
        return std::nullopt;
    return it->second.name;
}

void PetLibraryIndex::remember(const std::string& file_name, const FileStamp& stamp,
                               std::optional<std::string> name) {
    std::lock_guard lock(lock_);
    entries_[file_name] = Entry{stamp, std::move(name)};
}

void PetLibraryIndex::keep_only(const std::set<std::string>& file_names) {
    std::lock_guard lock(lock_);
    std::erase_if(entries_, [&](const auto& entry) { return !file_names.contains(entry.first); });
}

std::size_t PetLibraryIndex::size() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

bool is_builtin_pet_id(std::string_view id) {
    for (const auto& pet : BUILTIN_PET_IDS) {
        if (id == pet.id)
            return true;
    }
    return false;
}

std::expected<std::string, std::string> pets_dir(const shell::App& app) {
    auto config = app.config_folder();
    if (!config)
        return std::unexpected(std::move(config.error()));
    std::string folder = shell::join_path(*config, PETS_DIR_NAME);
    if (auto made = shell::create_folder_tree(folder); !made) {
        return std::unexpected(std::move(made.error()));
    }
    return folder;
}

bool is_user_pet_id(std::string_view id) {
    if (id.size() < 3 || !id.starts_with(USER_PET_PREFIX) || id.size() > MAX_USER_PET_ID_LEN) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               (c >= '0' && c <= '9');
    });
}

std::vector<UserPet> list_user_pets(const shell::App& app) {
    PetLibraryIndex fresh;
    return list_user_pets(app, fresh);
}

std::vector<UserPet> list_user_pets(const shell::App& app, PetLibraryIndex& index) {
    auto folder = pets_dir(app);
    if (!folder)
        return {};
    std::vector<UserPet> pets;
    std::set<std::string> listed;
    std::error_code error;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator entry(*folder, error); !error && entry != end;
         entry.increment(error)) {
        std::string file_name = entry->path().filename().native();
        auto extension = extension_of(file_name);
        if (!extension || !shell::is_valid_utf8(*extension) || *extension != PET_FILE_EXTENSION) {
            continue;
        }
        std::string_view stem = stem_of(file_name);
        if (!shell::is_valid_utf8(stem) || !is_user_pet_id(stem))
            continue;
        listed.insert(file_name);
        // Anything but a regular file whose stamp can be read is read every time.
        const std::optional<FileStamp> before = stamp_of(*entry);
        std::optional<std::string> name;
        if (auto known = before ? index.name_of(file_name, *before) : std::nullopt) {
            name = std::move(*known);
        } else {
            name = stored_pet_name(shell::join_path(*folder, file_name));
            // Kept only when the file stood still while it was read and has settled since its
            // last change; a half-written file is read again next time.
            const std::optional<FileStamp> after = before ? stamp_of(*entry) : std::nullopt;
            if (after && *after == *before &&
                before->modified + SETTLED_AFTER <= std::filesystem::file_time_type::clock::now()) {
                index.remember(file_name, *before, name);
            }
        }
        pets.push_back(UserPet{std::string(stem), name ? std::move(*name) : DEFAULT_USER_PET_NAME});
    }
    if (!error)
        index.keep_only(listed);
    // Ids are file names of one folder, so no two entries tie and a plain sort is stable.
    // std::string compares as unsigned bytes, never by locale.
    std::sort(pets.begin(), pets.end(), [](const UserPet& a, const UserPet& b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.id < b.id;
    });
    return pets;
}

std::expected<std::string, std::string> store_pet_file(const shell::App& app,
                                                       const std::string& path) {
    auto checked = check_pet_file(path);
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    // Only now: a file that fails its checks never creates the pets folder.
    auto folder = pets_dir(app);
    if (!folder)
        return std::unexpected(std::move(folder.error()));
    std::string target = shell::join_path(*folder, checked->user_pet_id + "." + PET_FILE_EXTENSION);
    // Atomic, so a failed write keeps the edition already stored and no reader sees half a file.
    if (auto written = shell::write_file_atomically(target, checked->text); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return std::move(checked->user_pet_id);
}

}  // namespace petfiles
