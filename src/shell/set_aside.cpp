#include "shell/set_aside.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "shell/files.h"

namespace shell {

namespace {

// The copy number of `name` as a name for `stem` ("<stem>" is 1, "<stem>-N" is N from 2 on,
// written without leading zeros); none for any other name.
std::optional<std::uint64_t> copy_number(std::string_view name, std::string_view stem) {
    if (!name.starts_with(stem))
        return std::nullopt;
    std::string_view rest = name.substr(stem.size());
    if (rest.empty())
        return 1;
    if (rest.size() < 2 || rest.size() > 19 || rest[0] != '-' || rest[1] == '0')
        return std::nullopt;
    std::uint64_t number = 0;
    for (char c : rest.substr(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (number < 2)
        return std::nullopt;
    return number;
}

std::string copy_name(std::string_view stem, std::uint64_t number) {
    return number == 1 ? std::string(stem) : std::string(stem) + "-" + std::to_string(number);
}

// Every name in `folder` that is a copy name for `stem`, with its number.
std::vector<std::pair<std::uint64_t, std::string>> copies_in(const std::string& folder,
                                                             std::string_view stem) {
    std::vector<std::pair<std::uint64_t, std::string>> copies;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing)
        return copies;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (auto number = copy_number(entry->d_name, stem))
            copies.emplace_back(*number, entry->d_name);
    }
    return copies;
}

bool anything_at(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Renames unless `to` names anything already. A file system without the no-replace rename
// gets a look first; only this program writes these names, so the gap does not matter.
int rename_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (anything_at(to))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

SetAside set_aside_numbered(const std::string& path, std::string_view suffix, std::size_t keep) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string stem =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(suffix);
    auto copies = copies_in(folder, stem);
    std::uint64_t number = 1;
    for (const auto& copy : copies)
        number = std::max(number, copy.first + 1);
    // Another name may come up between the listing and the rename; the next one is tried then.
    constexpr int ATTEMPTS = 16;
    bool moved = false;
    for (int attempt = 0; attempt < ATTEMPTS && !moved; ++attempt, ++number) {
        const int code = rename_without_replacing(path, join_path(folder, copy_name(stem, number)));
        if (code == 0) {
            moved = true;
            copies.emplace_back(number, copy_name(stem, number));
        } else if (code == ENOENT && !anything_at(path)) {
            return SetAside::nothing_there;
        } else if (code != EEXIST) {
            return SetAside::failed;
        }
    }
    if (!moved)
        return SetAside::failed;
    // The newest copies first; only regular files are ours to remove.
    std::sort(copies.begin(), copies.end(), std::greater<>());
    std::size_t kept = 0;
    for (const auto& [n, name] : copies) {
        const std::string copy_path = join_path(folder, name);
        struct stat info {};
        if (::lstat(copy_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (++kept > keep)
            ::unlink(copy_path.c_str());
    }
    return SetAside::moved;
}

}  // namespace shell
