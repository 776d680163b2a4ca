#include <string>

#include "context/product_site.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_file_reader.h"
#include "shell/files.h"

namespace petfiles {

namespace {

constexpr std::string_view kPngDataPrefix = "data:image/png;base64,";
constexpr std::string_view kAudioDataPrefix = "data:audio/";
constexpr std::string_view kBuiltinIcons[] = {"heart", "note", "star", "sparkle"};
constexpr std::string_view kBuiltinSounds[] = {"click", "pop", "boop", "chirp"};

constexpr const char* kNotAPetFile = "This isn't a Nubbly Pet file.";
constexpr const char* kTooBig = "This file is too big to be a Nubbly Pet file.";
constexpr const char* kMissingPictures = "This Nubbly Pet file is missing its pictures.";
constexpr const char* kDamaged = "This Nubbly Pet file is damaged.";

std::string newer_version_message() {
    return std::string("This pet was made for a newer Nubbly Pet. Get the latest version from ") +
           context::PRODUCT_SITE_DOMAIN + ".";
}

template <std::size_t N>
bool is_one_of(std::string_view value, const std::string_view (&names)[N]) {
    for (std::string_view name : names) {
        if (value == name)
            return true;
    }
    return false;
}

bool has_pictures(const PetFile& file) {
    for (const char* layer : {"body", "head1", "head2"}) {
        auto found = file.layers.find(layer);
        if (found == file.layers.end() || !found->second.starts_with(kPngDataPrefix))
            return false;
    }
    return true;
}

bool icon_passes(const std::optional<std::string>& icon) {
    if (!icon)
        return true;
    if (is_one_of(*icon, kBuiltinIcons))
        return true;
    return icon->starts_with(kPngDataPrefix) && icon->size() <= MAX_ICON_BYTES;
}

bool sound_passes(const std::optional<std::string>& sound) {
    if (!sound)
        return true;
    if (is_one_of(*sound, kBuiltinSounds))
        return true;
    return sound->starts_with(kAudioDataPrefix) && sound->size() <= MAX_SOUND_BYTES;
}

std::unexpected<std::string> refuse(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace

std::expected<CheckedPetFile, std::string> check_pet_file(const std::string& path) {
    // One open: the size comes from the open file, and no more than the limit + 1 is read.
    auto read = shell::read_regular_file_limited(path, MAX_PET_FILE_BYTES);
    if (!read) {
        if (read.error().failure == shell::ReadFailure::size_query)
            return refuse(read.error().text);
        return refuse(kNotAPetFile);
    }
    if (read->too_big)
        return refuse(kTooBig);
    if (!shell::is_valid_utf8(read->bytes))
        return refuse(kNotAPetFile);
    auto file = read_pet_document(read->bytes, {.layer_bytes = kPngDataPrefix.size()});
    if (!file)
        return refuse(kNotAPetFile);
    if (file->format != PET_FILE_EXTENSION)
        return refuse(kNotAPetFile);
    if (file->version > MAX_PET_FILE_VERSION)
        return refuse(newer_version_message());
    if (!has_pictures(*file))
        return refuse(kMissingPictures);
    if (!icon_passes(file->icon) || !sound_passes(file->sound) ||
        file->lines.size() > MAX_PET_LINES) {
        return refuse(kDamaged);
    }
    std::string id = derive_user_pet_id(*file, read->bytes);
    return CheckedPetFile{std::move(read->bytes), std::move(id)};
}

}  // namespace petfiles
