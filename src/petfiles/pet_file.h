// The pet-file format: the strict reader, the acceptance checks and the user pet id.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace petfiles {

struct PetFile {
    std::string format;
    std::uint32_t version = 0;
    std::optional<std::string> name;
    std::map<std::string, std::string> layers;
    std::vector<std::string> lines;
    std::optional<std::string> icon;
    std::optional<std::string> sound;
    std::optional<std::string> id;
};

inline constexpr std::uint64_t MAX_PET_FILE_BYTES = 31457280;
inline constexpr std::uint32_t MAX_PET_FILE_VERSION = 2;
inline constexpr std::size_t MAX_ICON_BYTES = 460800;
inline constexpr std::size_t MAX_SOUND_BYTES = 921600;
inline constexpr std::size_t MAX_PET_LINES = 100;
// Pictures wider or taller than this are refused: the built-in ones are 520 x 520, and a few
// bytes of a compressed picture can declare gigabytes of pixels for the engine to decode.
inline constexpr std::uint32_t MAX_PICTURE_SIDE = 4096;
inline constexpr std::size_t MAX_SOURCE_ID_LEN = 80;
inline constexpr const char* SOURCE_ID_HASH_PREFIX = "id:";
inline constexpr const char* PET_FILE_EXTENSION = "nubblypet";
inline constexpr const char* USER_PET_PREFIX = "my-";

std::expected<PetFile, std::string> deserialize_pet_file(std::string_view text);

struct CheckedPetFile {
    std::string text;  // exactly as read
    std::string user_pet_id;
};
// The error is the message to show.
std::expected<CheckedPetFile, std::string> check_pet_file(const std::string& path);

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};
// The size a PNG data address declares in its header (signature and IHDR), read the way the
// engine reads such an address (percent escapes decoded, white space skipped); none when the
// address is no PNG data address or its header cannot be read.
std::optional<PictureSize> png_data_size(std::string_view address);

std::string derive_user_pet_id(const PetFile& file, std::string_view text);

}  // namespace petfiles
