/*
 * Turns a pet file into its user pet id: a 64-bit FNV-1a hash, written as sixteen lowercase hex
 * digits after USER_PET_PREFIX. The hash is taken over the file's source id when that id passes
 * the character check, and over the whole text otherwise, so equal inputs give equal ids.
 */
#include <string>

#include "petfiles/pet_file.h"

namespace petfiles {

namespace {

// Empty ids and ids longer than MAX_SOURCE_ID_LEN fail, and bytes are tested one at a time, so any
// non-ASCII byte fails too.
bool is_valid_source_id(std::string_view id) {
    if (id.empty() || id.size() > MAX_SOURCE_ID_LEN)
        return false;
    for (unsigned char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == ':' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash;
}

}  // namespace

std::string derive_user_pet_id(const PetFile& file, std::string_view text) {
    // A valid source id names the pet across editions; otherwise the text itself does.
    std::uint64_t hash = kFnvOffsetBasis;
    if (file.id && is_valid_source_id(*file.id)) {
        hash = fnv1a(fnv1a(hash, SOURCE_ID_HASH_PREFIX), *file.id);
    } else {
        hash = fnv1a(hash, text);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = USER_PET_PREFIX;
    // Shift 60 takes the top four bits first, so the digits read most significant first, and 16
    // steps give 16 digits.
    for (int shift = 60; shift >= 0; shift -= 4)
        id += kHex[(hash >> shift) & 0xF];
    return id;
}

}  // namespace petfiles
