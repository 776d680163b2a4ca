/*
 * Runs check_pet_file on files written to a fresh temporary folder and compares the message it
 * returns, or the accepted text, with the expected one. Documents come from pet(), which starts
 * from a valid object with format, version and layers and applies small edits per case. png_start
 * and base64 build picture addresses whose header declares a chosen width and height, so the size
 * limits can be tested without real images. The parameterised table expects the message of the
 * first step that fails. Separate tests cover the exact byte limit, paths that are not regular
 * files, and that the accepted text is the one the user pet id is derived from.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "fake_backend.h"
#include "petfiles/pet_file.h"

namespace {

using petfiles::check_pet_file;

// Prefix of a base64 PNG data address, 22 characters long; the byte-count cases below subtract 22
// for it so the whole address has the stated length.
const std::string kPng = "data:image/png;base64,";
// The messages check_pet_file returns, compared byte for byte, so a change of wording there must
// be repeated here.
const std::string kNotAPet = "This isn't a Nubbly Pet file.";
const std::string kTooBig = "This file is too big to be a Nubbly Pet file.";
const std::string kNewer =
    "This pet was made for a newer Nubbly Pet. Get the latest version from nubblypet.app.";
const std::string kNoPictures = "This Nubbly Pet file is missing its pictures.";
const std::string kDamaged = "This Nubbly Pet file is damaged.";

// The baseline layers: body and head2 are the bare prefix and head1 carries two base64 characters,
// far fewer than a picture header needs, and the baseline is still accepted.
const std::string kLayers =
    R"({"body":")" + kPng + R"(","head1":")" + kPng + R"(AA","head2":")" + kPng + R"("})";

// A valid object-form document with `changes`: a value for format, version or layers replaces
// it (empty: left out); an empty key adds the value as raw member text.
std::string pet(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
    // The three required members come first and in this order; only they can be replaced, because
    // the search below looks no further than begin() + 3.
    std::vector<std::pair<std::string, std::string>> members = {
        {"format", R"("nubblypet")"}, {"version", "1"}, {"layers", kLayers}};
    for (const auto& [key, value] : changes) {
        // An empty key or any other key is never found among the first three, so it is appended
        // even if the same key was added before, which is how the repeated-member cases are built.
        auto known = std::find_if(members.begin(), members.begin() + 3,
                                  [&](const auto& m) { return m.first == key; });
        if (known != members.begin() + 3) {
            // Replacing keeps the member in place, so the order of members in the output stays
            // format, version, layers.
            known->second = value;
        } else {
            members.emplace_back(key, value);
        }
    }
    std::string text;
    for (const auto& [key, value] : members) {
        // An empty value drops the member, which is how the missing-format, missing-version and
        // missing-layers cases are built.
        if (value.empty())
            continue;
        // Opens the object before the first kept member and puts commas only between kept ones, so
        // dropping format still leaves valid JSON.
        text += text.empty() ? "{" : ",";
        // An empty key means the value is already complete member text, possibly several members;
        // e.g. {"", "\"x\":1,\"x\":2"} is copied as is.
        text += key.empty() ? value : "\"" + key + "\":" + value;
    }
    return text + "}";
}

// Standard base64 with '=' padding, used to wrap crafted picture bytes in a data address.
std::string base64(const std::string& bytes) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of three input bytes becomes four characters; e.g. the single byte 'M' (77) gives
    // n = 77 << 16, so the indexes are 19 and 16, 'T' and 'Q', then '=' twice.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Casting through uint8_t first keeps a char above 0x7F, such as the signature's first
        // byte, from sign-extending into the high bits of n.
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            n |= std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        // A group with one input byte ends in two '=', with two bytes in one '='.
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// The four bytes of v, most significant first, the order PNG uses for lengths and sizes; u32(13)
// gives 00 00 00 0D.
std::string u32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The start of a PNG file declaring `width` x `height`: signature, IHDR and a little after.
std::string png_start(std::uint32_t width, std::uint32_t height, const std::string& type = "IHDR") {
    // Eight signature bytes, the chunk length 13, the chunk type, width, height, the five
    // remaining IHDR bytes and four filler bytes in the checksum position: 33 bytes in all, 44
    // base64 characters.
    return std::string("\x89PNG\r\n\x1a\n", 8) + u32(13) + type + u32(width) + u32(height) +
           std::string("\x08\x06\x00\x00\x00", 5) + u32(0x12345678);
}

// Prefix plus the 44 base64 characters of the 33-byte header; no image data follows.
std::string png_address(std::uint32_t width, std::uint32_t height) {
    return kPng + base64(png_start(width, height));
}

// The three required layers, body as given.
std::string layers_with_body(const std::string& body) {
    // head1 and head2 declare 520 x 520, which the table accepts, so only the body decides the
    // outcome.
    return R"({"body":")" + body + R"(","head1":")" + png_address(520, 520) + R"(","head2":")" +
           png_address(520, 520) + R"("})";
}

// Collapses the result into one string so a wrong acceptance shows as a mismatch against
// "(accepted)" instead of reaching error() on a value.
std::string message_of(const std::expected<petfiles::CheckedPetFile, std::string>& checked) {
    return checked ? "(accepted)" : checked.error();
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// A JSON array of count empty strings; lines(2) gives ["",""].
std::string lines(int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += i ? ",\"\"" : "\"\"";
    return list + "]";
}

// Each test gets its own temporary folder, removed with everything in it when the fixture is
// destroyed.
class Checks : public ::testing::Test {
  protected:
    std::string dir = fake::make_temp_dir();
    ~Checks() override { fake::remove_tree(dir); }
    std::string write(const std::string& bytes, const std::string& name = "pet.nubblypet") {
        std::string path = dir + "/" + name;
        // The stream is a temporary, so it is flushed and closed when the statement ends, before
        // the path reaches the checker; binary mode keeps \r\n and stray bytes exactly as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// what labels the case in failure output; text is written to the file as is.
struct CheckCase {
    const char* what;
    std::string text;
    std::optional<std::string> message;  // none: accepted
};

class CheckMessages : public Checks, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckMessages, GivesTheFirstFailingStepsMessage) {
    const CheckCase& c = GetParam();
    // Every case is written under the same file name in the fixture's fresh folder.
    auto checked = check_pet_file(write(c.text));
    if (c.message) {
        EXPECT_EQ(message_of(checked), *c.message) << c.what;
    } else {
        // ASSERT ends the case on a refusal, so checked-> below is only reached with a value.
        ASSERT_TRUE(checked) << c.what << ": " << checked.error();
        // The accepted text must equal the bytes on disk, not a re-encoding of the parsed
        // document.
        EXPECT_EQ(checked->text, c.text) << c.what;
    }
}

// Steps run in order: reading the text as a pet document with the exact lower-case format and a
// whole-number version, then the version limit (0 to 2 pass, 3 is newer), then the three required
// pictures, then the sizes of pictures, icon, sound and lines. The paired cases pin the order:
// wrong format with version 3 gives the not-a-pet message, version 3 without pictures gives the
// newer one. Sizes are counted on address text: the 460800-byte icon is 22 prefix characters plus
// 460778 'A's, and one more character is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckMessages,
    ::testing::Values(
        CheckCase{"valid", pet(), std::nullopt}, CheckCase{"empty file", "", kNotAPet},
        CheckCase{"white space only", " \n", kNotAPet},
        CheckCase{"byte order mark", "\xEF\xBB\xBF" + pet(), kNotAPet},
        CheckCase{"not UTF-8", pet({{"", "\"name\":\"\xFF\""}}), kNotAPet},
        CheckCase{"format in other case", pet({{"format", R"("NubblyPet")"}}), kNotAPet},
        CheckCase{"format with trailing space", pet({{"format", R"("nubblypet ")"}}), kNotAPet},
        CheckCase{"missing format", pet({{"format", ""}}), kNotAPet},
        CheckCase{"version 0", pet({{"version", "0"}}), std::nullopt},
        CheckCase{"version 2", pet({{"version", "2"}}), std::nullopt},
        CheckCase{"version 3", pet({{"version", "3"}}), kNewer},
        CheckCase{"version 2.0", pet({{"version", "2.0"}}), kNotAPet},
        CheckCase{"version -1", pet({{"version", "-1"}}), kNotAPet},
        CheckCase{"version string", pet({{"version", R"("2")"}}), kNotAPet},
        CheckCase{"version null", pet({{"version", "null"}}), kNotAPet},
        CheckCase{"missing version", pet({{"version", ""}}), kNotAPet},
        CheckCase{"version 3 without pictures", pet({{"version", "3"}, {"layers", "{}"}}), kNewer},
        CheckCase{"wrong format and version 3", pet({{"format", R"("x")"}, {"version", "3"}}),
                  kNotAPet},
        CheckCase{"missing layers", pet({{"layers", ""}}), kNotAPet},
        CheckCase{"empty layers", pet({{"layers", "{}"}}), kNoPictures},
        CheckCase{"unused layer is a number",
                  pet({{"layers", R"({"body":")" + kPng + R"(","head1":")" + kPng +
                                      R"(","head2":")" + kPng + R"(","head9":5})"}}),
                  kNotAPet},
        CheckCase{"PNG in capitals",
                  pet({{"layers", R"({"body":"data:image/PNG;base64,","head1":")" + kPng +
                                      R"(","head2":")" + kPng + R"("})"}}),
                  kNoPictures},
        CheckCase{"head2 missing",
                  pet({{"layers", R"({"body":")" + kPng + R"(","head1":")" + kPng + R"("})"}}),
                  kNoPictures},
        CheckCase{"repeated layer keeps the last",
                  pet({{"layers", R"({"body":"x","body":")" + kPng + R"(","head1":")" + kPng +
                                      R"(","head2":")" + kPng + R"("})"}}),
                  std::nullopt},
        CheckCase{"repeated layer, last bad",
                  pet({{"layers", R"({"body":")" + kPng + R"(","body":"x","head1":")" + kPng +
                                      R"(","head2":")" + kPng + R"("})"}}),
                  kNoPictures},
        CheckCase{"escaped picture prefix",
                  pet({{"layers", R"({"body":"\u0064ata:image/png;base64\u002c","head1":")" + kPng +
                                      R"(","head2":")" + kPng + R"("})"}}),
                  std::nullopt},
        CheckCase{
            "bad escape deep in a picture",
            pet({{"layers", R"({"body":")" + kPng + std::string(100, 'A') + R"(\q","head1":")" +
                                kPng + R"(","head2":")" + kPng + R"("})"}}),
            kNotAPet},
        CheckCase{"pictures of 520", pet({{"layers", layers_with_body(png_address(520, 520))}}),
                  std::nullopt},
        CheckCase{"picture of 4096 x 4096",
                  pet({{"layers", layers_with_body(png_address(4096, 4096))}}), std::nullopt},
        CheckCase{"picture 4097 across", pet({{"layers", layers_with_body(png_address(4097, 10))}}),
                  kDamaged},
        CheckCase{"picture 4097 down", pet({{"layers", layers_with_body(png_address(10, 4097))}}),
                  kDamaged},
        CheckCase{"picture of 16384 x 16384",
                  pet({{"layers", layers_with_body(png_address(16384, 16384))}}), kDamaged},
        CheckCase{"declared size past 2^31",
                  pet({{"layers", layers_with_body(png_address(0x80000001u, 1))}}), kDamaged},
        CheckCase{"big picture in an extra layer",
                  pet({{"layers", R"({"body":")" + png_address(1, 1) + R"(","head1":")" + kPng +
                                      R"(","head2":")" + kPng + R"(","shadow":")" +
                                      png_address(8000, 8000) + R"("})"}}),
                  kDamaged},
        CheckCase{"big icon", pet({{"", "\"icon\":" + quoted(png_address(5000, 5000))}}), kDamaged},
        CheckCase{"big picture with white space and escapes in its address",
                  pet({{"layers", layers_with_body([] {
                            // A JSON escape for a line break, spaces, and one character
                            // as a percent escape: the engine reads past all of them.
                            std::string data = base64(png_start(16384, 16384));
                            // Room for a percent sign, two hex digits and the terminating null.
                            char escaped[4];
                            // data[5] is an ASCII base64 character, so %02X always prints two hex
                            // digits; the escape replaces the sixth data character.
                            std::snprintf(escaped, sizeof escaped, "%%%02X", data[5]);
                            // The address becomes prefix, space, a JSON \n escape, space, five
                            // data characters, the percent escape, a space and the rest; the
                            // damaged message is still expected, so the declared 16384 x 16384
                            // must be found through all of them.
                            return kPng + " \\n " + data.substr(0, 5) + escaped + " " +
                                   data.substr(6);
                        }())}}),
                  kDamaged},
        // The engine simply fails to draw these; the file is judged as before.
        CheckCase{
            "picture header cut short",
            pet({{"layers", layers_with_body(kPng + base64(png_start(9000, 9000)).substr(0, 28))}}),
            std::nullopt},
        CheckCase{"picture without the PNG signature",
                  pet({{"layers", layers_with_body(kPng + base64("GIF89a" + u32(9000) + u32(9000) +
                                                                 u32(0) + u32(0)))}}),
                  std::nullopt},
        CheckCase{"first chunk is no IHDR",
                  pet({{"layers", layers_with_body(kPng + base64(png_start(9000, 9000, "IDAT")))}}),
                  std::nullopt},
        CheckCase{"picture that is not base64",
                  pet({{"layers", layers_with_body(kPng + "!!" + base64(png_start(9000, 9000)))}}),
                  std::nullopt},
        CheckCase{"icon Heart", pet({{"", R"("icon":"Heart")"}}), kDamaged},
        CheckCase{"icon empty", pet({{"", R"("icon":"")"}}), kDamaged},
        CheckCase{"icon 5", pet({{"", R"("icon":5)"}}), kNotAPet},
        CheckCase{"icon null", pet({{"", R"("icon":null)"}}), std::nullopt},
        CheckCase{"icon sparkle", pet({{"", R"("icon":"sparkle")"}}), std::nullopt},
        CheckCase{"icon prefix alone", pet({{"", "\"icon\":" + quoted(kPng)}}), std::nullopt},
        CheckCase{"icon of 460800 bytes",
                  pet({{"", "\"icon\":" + quoted(kPng + std::string(460800 - 22, 'A'))}}),
                  std::nullopt},
        CheckCase{"icon of 460801 bytes",
                  pet({{"", "\"icon\":" + quoted(kPng + std::string(460801 - 22, 'A'))}}),
                  kDamaged},
        CheckCase{"sound prefix alone", pet({{"", R"("sound":"data:audio/")"}}), std::nullopt},
        CheckCase{"sound boop", pet({{"", R"("sound":"boop")"}}), std::nullopt},
        CheckCase{"sound Boop", pet({{"", R"("sound":"Boop")"}}), kDamaged},
        CheckCase{
            "sound of 921600 bytes",
            pet({{"", "\"sound\":" + quoted("data:audio/x" + std::string(921600 - 12, 'A'))}}),
            std::nullopt},
        CheckCase{
            "sound of 921601 bytes",
            pet({{"", "\"sound\":" + quoted("data:audio/x" + std::string(921601 - 12, 'A'))}}),
            kDamaged},
        CheckCase{"100 lines", pet({{"", "\"lines\":" + lines(100)}}), std::nullopt},
        CheckCase{"101 lines", pet({{"", "\"lines\":" + lines(101)}}), kDamaged},
        CheckCase{"lines null", pet({{"", R"("lines":null)"}}), kNotAPet},
        CheckCase{"a number among the lines", pet({{"", R"("lines":["a",2])"}}), kNotAPet},
        CheckCase{"two names", pet({{"", R"("name":"a","name":"b")"}}), kNotAPet},
        CheckCase{"repeated unknown key", pet({{"", R"("x":1,"x":2)"}}), std::nullopt},
        CheckCase{"newline after the value", pet() + "\n", std::nullopt},
        CheckCase{"second value after it", pet() + pet(), kNotAPet},
        CheckCase{"positional eight",
                  R"(["nubblypet",2,null,{"body":")" + kPng + R"(","head1":")" + kPng +
                      R"(","head2":")" + kPng + R"("},[],null,null,null])",
                  std::nullopt},
        CheckCase{"positional seven", R"(["nubblypet",2,null,{},[],null,null])", kNotAPet},
        CheckCase{"positional nine", R"(["nubblypet",2,null,{},[],null,null,null,null])",
                  kNotAPet}));

// The valid document is padded with trailing spaces, white space after the value that the reader
// takes, to exactly MAX_PET_FILE_BYTES.
TEST_F(Checks, SizeLimitIsExactAndABigFileIsNotParsed) {
    // Exactly the limit passes step 2 (and the whole check); one byte more is too big.
    std::string text = pet();
    text.resize(petfiles::MAX_PET_FILE_BYTES, ' ');
    auto at_limit = check_pet_file(write(text, "limit.nubblypet"));
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->text.size(), petfiles::MAX_PET_FILE_BYTES);

    // One byte over, filled with '?' that is not JSON at all; the size message rather than the
    // not-a-pet one shows size is judged before any parsing.
    auto over = check_pet_file(write(std::string(petfiles::MAX_PET_FILE_BYTES + 1, '?'), "big"));
    EXPECT_EQ(message_of(over), kTooBig);
}

// Only regular files are read, whether named directly or through a symbolic link.
TEST_F(Checks, WhatIsNoRegularFile) {
    auto missing = check_pet_file(dir + "/none.nubblypet");
    // A missing path gives the operating system's error text rather than one of the pet messages.
    EXPECT_EQ(message_of(missing), "No such file or directory (os error 2)");

    std::string folder = dir + "/folder.nubblypet";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(message_of(check_pet_file(folder)), kNotAPet);

    // A FIFO without a writer must neither block nor be read.
    std::string fifo = dir + "/fifo.nubblypet";
    // Opening a FIFO for reading waits for a writer, so this call returning at all shows the
    // checker never opened it that way.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(message_of(check_pet_file(fifo)), kNotAPet);

    std::string target = write(pet());
    std::string link = dir + "/link.nubblypet";
    // The link itself is no regular file but its target is; acceptance shows links are followed.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_TRUE(check_pet_file(link));
}

// The accepted text keeps its trailing \r\n, and the returned id equals derive_user_pet_id given
// the same parsed file and that exact text, so any byte of the stored file feeds the id.
TEST_F(Checks, TheStoredTextIsTheOneHashed) {
    std::string text = pet({{"", R"("name":"Kit")"}}) + "\r\n";
    auto checked = check_pet_file(write(text));
    ASSERT_TRUE(checked);
    auto file = petfiles::deserialize_pet_file(text);
    ASSERT_TRUE(file);
    EXPECT_EQ(checked->text, text);
    EXPECT_EQ(checked->user_pet_id, petfiles::derive_user_pet_id(*file, text));
}

}  // namespace
