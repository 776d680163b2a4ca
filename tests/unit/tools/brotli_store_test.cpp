// The packer's stored streams decode back to their files, compressed or not.
#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <random>
#include <string>

#include "brotli_store.h"
#include "context/brotli_decode.h"

namespace {

// The fixed seed gives the same bytes on every run, and random bytes do not compress, so the tests
// expect them stored uncompressed.
std::vector<std::uint8_t> random_bytes(std::size_t n) {
    std::mt19937 generator(7);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Repeats one short markup line and cuts it to exactly n bytes, which compresses well.
std::vector<std::uint8_t> repeated_text(std::size_t n) {
    std::string unit = "<div class=\"pet\">nubbly</div>\n";
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < n)
        bytes.insert(bytes.end(), unit.begin(), unit.end());
    bytes.resize(n);
    return bytes;
}

std::string_view view(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Window size as the decoder reads it from the stream header.
int window_bits_of(const std::vector<std::uint8_t>& stream) {
    // With bit 0 clear the window is 16 bits. Otherwise bits 1 to 3 give n and the window is 17 +
    // n: 0x0B gives n = 5, so 22. When n is 0 the header takes a longer form, which this helper
    // reports as -1.
    if ((stream[0] & 1) == 0)
        return 16;
    int n = (stream[0] >> 1) & 7;
    return n == 0 ? -1 : 17 + n;
}

TEST(BrotliStore, StoredStreamsDecodeToTheirFiles) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        bool uncompressed;
        std::size_t overhead;  // stored size minus file size, when uncompressed
    };
    // Uncompressed overhead: up to 65536 bytes the length fits 4 nibbles, giving 3 header bytes
    // plus 1 end byte. For 65537 bytes it needs 5 nibbles and a fourth header byte.
    const Case cases[] = {
        {"empty", {}, false, 0},
        {"one byte", {'x'}, true, 4},
        {"text", repeated_text(100000), false, 0},
        {"random small", random_bytes(1000), true, 4},
        {"random at the 4-nibble limit", random_bytes(65536), true, 4},
        {"random past it", random_bytes(65537), true, 5},
        {"random large", random_bytes(300000), true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stored = packer::store_stream(c.file);
        ASSERT_TRUE(stored.has_value());
        if (c.uncompressed) {
            EXPECT_EQ(stored->size(), c.file.size() + c.overhead);
            EXPECT_EQ(*stored, packer::uncompressed_stream(c.file));
        } else if (!c.file.empty()) {
            EXPECT_LT(stored->size(), c.file.size());
            EXPECT_EQ(window_bits_of(*stored), 22);
        }
        // Each stream must also come back through the program's own decoder.
        auto decoded = context::decode_brotli_stream(view(*stored));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.file);
    }
}

TEST(BrotliStore, UncompressedStreamHasTheHeaderLayout) {
    // WBITS 22 (1 then 101), ISLAST 0, MNIBBLES 00, MLEN-1 = 2 in 16 bits, ISUNCOMPRESSED 1,
    // padding, the bytes, then ISLAST 1 and ISLASTEMPTY 1.
    std::vector<std::uint8_t> file = {'a', 'b', 'c'};
    // The last byte, 0x03, sets ISLAST and ISLASTEMPTY in its two low bits.
    EXPECT_EQ(packer::uncompressed_stream(file),
              (std::vector<std::uint8_t>{0x0B, 0x01, 0x80, 'a', 'b', 'c', 0x03}));
}

TEST(BrotliStore, FilesLargerThanOneMetaBlockSplit) {
    // 2^24 + 10 bytes is more than one meta-block holds, so the stream has a full block with a
    // 6-nibble length and a 10-byte block with a 4-nibble length.
    auto file = random_bytes((std::size_t{1} << 24) + 10);
    auto stored = packer::uncompressed_stream(file);
    // Headers: 4 bytes (window and 6 nibbles), 3 bytes (4 nibbles), 1 byte for the end.
    EXPECT_EQ(stored.size(), file.size() + 4 + 3 + 1);
    auto decoded = context::decode_brotli_stream(view(stored));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, file);
}

TEST(BrotliDecode, BrokenStreamsGiveNothing) {
    auto text = repeated_text(5000);
    auto stored = *packer::store_stream(text);
    auto raw = packer::uncompressed_stream(random_bytes(100));
    // Cut ends, a byte after the end, a raw stream without its last meta-block, garbage and empty
    // input must each give nothing rather than a partial result.
    std::vector<std::uint8_t> truncated(stored.begin(), stored.end() - 3);
    std::vector<std::uint8_t> trailing = stored;
    trailing.push_back(0);
    std::vector<std::uint8_t> raw_cut(raw.begin(), raw.end() - 1);  // no last meta-block
    std::vector<std::uint8_t> garbage = {0xFF, 0xFF, 0xFF, 0xFF};
    for (const auto& broken :
         {truncated, trailing, raw_cut, garbage, std::vector<std::uint8_t>{}}) {
        EXPECT_FALSE(context::decode_brotli_stream(view(broken)).has_value());
    }
}

TEST(BrotliDecode, FirstCapacityIsTheStoredSize) {
    auto file = random_bytes(2000);
    auto stored = packer::uncompressed_stream(file);
    auto decoded = context::decode_brotli_stream(view(stored));
    ASSERT_TRUE(decoded.has_value());
    // The buffer grew from the stored size, which already held the whole file.
    EXPECT_EQ(decoded->capacity(), stored.size());
}

}  // namespace
