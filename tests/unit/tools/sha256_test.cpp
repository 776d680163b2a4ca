/*
 * Checks that packer::sha256 matches known digests, written in base64 as packer::base64 gives
 * them. The other tests check base64 padding for 1- and 2-byte tails and the quoted form that
 * csp_script_hash builds.
 */
#include <gtest/gtest.h>

#include <string>

#include "sha256.h"

namespace {

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input, base64_digest;
    };
    const Case cases[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        // 56 bytes: the length no longer fits the first padded block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
        {std::string(1000, 'a'), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packer::base64(packer::sha256(bytes(c.input))), c.base64_digest)
            << c.input.size();
    }
}

TEST(Sha256, Base64PadsTheTail) {
    EXPECT_EQ(packer::base64(bytes("")), "");
    EXPECT_EQ(packer::base64(bytes("f")), "Zg==");
    EXPECT_EQ(packer::base64(bytes("fo")), "Zm8=");
    EXPECT_EQ(packer::base64(bytes("foo")), "Zm9v");
}

TEST(Sha256, ScriptHashForm) {
    std::string hash = packer::csp_script_hash(bytes("abc"));
    EXPECT_EQ(hash, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // 53 = 8 for "'sha256-", 44 base64 characters for the 32-byte digest, and 1 for the closing
    // quote.
    EXPECT_EQ(hash.size(), 53u);
}

}  // namespace
