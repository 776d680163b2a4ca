/*
 * Checks derive_user_pet_id against expected_id. A source id that passes the checks is hashed as
 * "id:" followed by the id, and anything else falls back to hashing the whole file text. Every
 * result is "my-" plus 16 hex digits that is_user_pet_id accepts.
 */
#include <gtest/gtest.h>

#include <string>

#include "petfiles/pet_file.h"
#include "petfiles/pet_library.h"

namespace {

using petfiles::derive_user_pet_id;
using petfiles::PetFile;

// FNV-1a 64 written out, to check the derivation against.
std::string expected_id(std::string_view input) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : input) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char hex[17];
    // %016llx pads to 16 digits, so a hash with leading zero bits still yields 19 characters; the
    // worked example below starts with 0 and would lose it without padding.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("my-") + hex;
}

PetFile with_id(std::optional<std::string> id) {
    PetFile file;
    file.id = std::move(id);
    return file;
}

TEST(UserPetId, WorkedExampleKeepsTheLeadingZero) {
    EXPECT_EQ(derive_user_pet_id(with_id("abc"), "any text at all"), "my-07ce9b450de12eea");
}

TEST(UserPetId, ValidSourceIdsAreHashedAndOthersFallBackToTheText) {
    const std::string text = "{\"id\":...}\n";
    struct Case {
        const char* what;
        std::optional<std::string> id;
        bool from_id;
    };
    const Case cases[] = {
        {"80 bytes", std::string(80, 'a'), true},
        {"every allowed character", "Az09._:-", true},
        {"81 bytes", std::string(81, 'a'), false},
        {"empty", "", false},
        {"a space", "a b", false},
        {"a letter outside ASCII", "caf\xC3\xA9", false},
        {"a slash", "a/b", false},
        {"none", std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::string id = derive_user_pet_id(with_id(c.id), text);
        // For an accepted id the hashed input is "id:" plus the id, so the text plays no part;
        // "Az09._:-" hashes "id:Az09._:-".
        EXPECT_EQ(id, expected_id(c.from_id ? "id:" + *c.id : text)) << c.what;
        EXPECT_EQ(id.size(), 19u) << c.what;
        EXPECT_TRUE(petfiles::is_user_pet_id(id)) << c.what;
    }
}

TEST(UserPetId, TextDecidesOnlyWithoutAValidSourceId) {
    PetFile none;
    EXPECT_NE(derive_user_pet_id(none, "{}"), derive_user_pet_id(none, "{} "));
    EXPECT_EQ(derive_user_pet_id(none, "{}"), derive_user_pet_id(none, "{}"));
    // With a valid id the text is ignored, so a changed file under the same id keeps its pet id.
    PetFile edition = with_id("kit");
    EXPECT_EQ(derive_user_pet_id(edition, "first edition"),
              derive_user_pet_id(edition, "second edition, new pictures"));
}

}  // namespace
