/*
 * Decides whether a file on disk is an acceptable pet file and turns each refusal into a message
 * for the user. check_pet_file reads the file once under the size limit, checks UTF-8 and parses
 * it with pictures kept whole. It then applies the checks in a fixed order, and the first one that
 * fails picks the message: format, version, required pictures, then icon, sound, line count and
 * picture sides. png_data_size decodes only enough base64 of a PNG data address to read the width
 * and height from its header.
 */
#include <algorithm>
#include <iterator>
#include <string>

#include "context/product_site.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_file_reader.h"
#include "shell/files.h"
#include "shell/hex_digit.h"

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

// body, head1 and head2 must all be present and be PNG data addresses. Other layers are not
// required here, though pictures_fit still checks them.
bool has_pictures(const PetFile& file) {
    for (const char* layer : {"body", "head1", "head2"}) {
        auto found = file.layers.find(layer);
        if (found == file.layers.end() || !found->second.starts_with(kPngDataPrefix))
            return false;
    }
    return true;
}

// Returns the value of a standard base64 character, or -1 for any other byte, padding '='
// included.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Reads four bytes most significant first, as PNG stores its integers; bytes 00 00 02 08 give 520.
std::uint32_t big_endian_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A picture that declares more pixels than any pet needs.
bool oversized(std::string_view address) {
    // A picture whose header cannot be read is not counted as oversized. Only a readable header
    // that declares a side over the limit refuses the file.
    auto size = png_data_size(address);
    return size && (size->width > MAX_PICTURE_SIDE || size->height > MAX_PICTURE_SIDE);
}

// Checks every layer, not only the three required ones, and the icon when one is given.
bool pictures_fit(const PetFile& file) {
    for (const auto& [name, picture] : file.layers) {
        if (oversized(picture))
            return false;
    }
    return !file.icon || !oversized(*file.icon);
}

// An absent icon passes. A present one must be a built-in name, or a PNG data address of at most
// MAX_ICON_BYTES, counted over the whole address including its prefix.
bool icon_passes(const std::optional<std::string>& icon) {
    if (!icon)
        return true;
    if (is_one_of(*icon, kBuiltinIcons))
        return true;
    return icon->starts_with(kPngDataPrefix) && icon->size() <= MAX_ICON_BYTES;
}

// Same rule as the icon, except that any data:audio/ type is accepted.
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

// Decodes six bits per character into an accumulator and stores a byte whenever eight or more bits
// are pending. The count cycles 6, 12→4, 10→2, 8→0, so the stale high bits left in bits are never
// stored. The loop stops at 24 bytes, so a multi-megabyte address costs only its first few dozen
// characters.
std::optional<PictureSize> png_data_size(std::string_view address) {
    if (!address.starts_with(kPngDataPrefix))
        return std::nullopt;
    // Signature (8), chunk length (4), chunk type (4), width (4), height (4).
    constexpr std::size_t kHeaderBytes = 24;
    std::uint8_t header[kHeaderBytes];
    std::size_t filled = 0;
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (std::size_t i = kPngDataPrefix.size(); i < address.size() && filled < kHeaderBytes; ++i) {
        char c = address[i];
        // A %XX escape is turned into its byte before the base64 step, so %2B becomes '+'. A '%'
        // without two hex digits after it reaches base64_value and fails.
        if (c == '%' && i + 2 < address.size() && shell::hex_digit_value(address[i + 1]) >= 0 &&
            shell::hex_digit_value(address[i + 2]) >= 0) {
            c = static_cast<char>(shell::hex_digit_value(address[i + 1]) * 16 +
                                  shell::hex_digit_value(address[i + 2]));
            i += 2;
        }
        // White space is skipped between characters, including white space written as %20.
        if (is_ascii_space(c))
            continue;
        int value = base64_value(c);
        if (value < 0)
            return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            header[filled++] = static_cast<std::uint8_t>(bits >> bit_count);
        }
    }
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Bytes 12 to 15 must name the IHDR chunk; the width and height then sit at bytes 16 and 20.
    if (filled < kHeaderBytes ||
        !std::equal(std::begin(kSignature), std::end(kSignature), header) ||
        std::string_view(reinterpret_cast<const char*>(header + 12), 4) != "IHDR") {
        return std::nullopt;
    }
    return PictureSize{big_endian_u32(header + 16), big_endian_u32(header + 20)};
}

std::expected<CheckedPetFile, std::string> check_pet_file(const std::string& path) {
    // One open: the size comes from the open file, and no more than the limit + 1 is read.
    auto read = shell::read_regular_file_limited(path, MAX_PET_FILE_BYTES);
    if (!read) {
        // Only a failure to learn the size shows its own text; every other read failure is
        // reported as not a pet file.
        if (read.error().failure == shell::ReadFailure::size_query)
            return refuse(read.error().text);
        return refuse(kNotAPetFile);
    }
    if (read->too_big)
        return refuse(kTooBig);
    if (!shell::is_valid_utf8(read->bytes))
        return refuse(kNotAPetFile);
    // The pictures are read whole: their headers are checked the way the engine will read them.
    auto file = read_pet_document(read->bytes, {});
    if (!file)
        return refuse(kNotAPetFile);
    // The format field must equal the extension string exactly, letter case included.
    if (file->format != PET_FILE_EXTENSION)
        return refuse(kNotAPetFile);
    // A version above the maximum gets its own message; version 0 is accepted.
    if (file->version > MAX_PET_FILE_VERSION)
        return refuse(newer_version_message());
    if (!has_pictures(*file))
        return refuse(kMissingPictures);
    if (!icon_passes(file->icon) || !sound_passes(file->sound) ||
        file->lines.size() > MAX_PET_LINES || !pictures_fit(*file)) {
        return refuse(kDamaged);
    }
    // The id is derived from both the parsed fields and the exact bytes, and those same bytes are
    // returned for storing.
    std::string id = derive_user_pet_id(*file, read->bytes);
    return CheckedPetFile{std::move(read->bytes), std::move(id)};
}

}  // namespace petfiles
