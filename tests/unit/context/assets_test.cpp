// The embedded asset store as the build made it: the page and the pictures, whole and exact.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "context/app_context.h"
#include "sha256.h"

namespace {

// Copies the bytes one to one into a string, so that a text search can be run on a decoded asset.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Reads a committed file from the source tree in binary mode; a missing file yields an empty
// vector, which then fails the equality check that uses it.
std::vector<std::uint8_t> read_source_file(const std::string& relative) {
    std::ifstream in(std::string(NUBBLY_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes most significant first, as PNG stores lengths and sizes: the bytes 0, 0, 2, 8
// give 2 × 256 + 8 = 520.
std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Three pets times five layers give the fifteen pictures that the tests below expect.
const char* const PETS[] = {"nubbly", "mint", "mochi"};
const char* const LAYERS[] = {"body", "head1", "head2", "head3", "head4"};

TEST(Assets, PageDocumentIsTheNubblyPetPage) {
    auto page = context::get_asset("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(text_of(*page).find("<title>Nubbly Pet</title>"), std::string::npos);
    // Each lookup decodes into a buffer of its own.
    auto again = context::get_asset("/index.html");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *page);
    // Different data pointers show that the two equal results do not share storage.
    EXPECT_NE(again->data(), page->data());
}

TEST(Assets, OnlyTheExactPathIsFound) {
    // Matching is exact and case-sensitive, with no added leading slash, trailing slash or
    // extension.
    for (const char* path : {"index.html", "/Index.html", "/index.html/", "/index", "",
                             "/pets/nubbly/head5.png", "/pets/Mint/body.png", "/pets/mint/body"}) {
        EXPECT_FALSE(context::get_asset(path).has_value()) << path;
    }
}

TEST(Assets, TableHoldsThePageAndTheFifteenPictures) {
    auto assets = context::list_assets();
    // The page, the fifteen pictures, one script and one stylesheet make 18 entries.
    ASSERT_EQ(assets.size(), 18u);
    int scripts = 0, stylesheets = 0;
    for (const auto& [path, stored] : assets) {
        ASSERT_TRUE(path.starts_with("/")) << path;
        auto decoded = context::get_asset(path);
        ASSERT_TRUE(decoded.has_value()) << path;
        EXPECT_FALSE(decoded->empty()) << path;
        // A bool adds as 0 or 1, so each counter counts the matching paths.
        scripts += path.starts_with("/assets/") && path.ends_with(".js");
        stylesheets += path.starts_with("/assets/") && path.ends_with(".css");
    }
    EXPECT_EQ(scripts, 1);
    EXPECT_EQ(stylesheets, 1);
    for (const char* pet : PETS) {
        for (const char* layer : LAYERS) {
            std::string path = std::string("/pets/") + pet + "/" + layer + ".png";
            EXPECT_TRUE(std::ranges::any_of(assets, [&](auto& a) { return a.first == path; }))
                << path;
        }
    }
}

TEST(Assets, PicturesAreTheCommittedFilesAs520SquareRgbaWithThreeChunks) {
    for (const char* pet : PETS) {
        for (const char* layer : LAYERS) {
            std::string relative = std::string("pets/") + pet + "/" + layer + ".png";
            SCOPED_TRACE(relative);
            auto png = context::get_asset("/" + relative);
            ASSERT_TRUE(png.has_value());
            EXPECT_EQ(*png, read_source_file("page/" + relative));
            // The eight-byte PNG signature plus a whole IHDR chunk (a 12-byte frame around 13
            // bytes of data, 25 in all) must fit before the header fields are read.
            ASSERT_GT(png->size(), 8u + 25u);
            EXPECT_EQ(std::string(png->begin(), png->begin() + 8), "\x89PNG\r\n\x1a\n");
            std::vector<std::string> chunks;
            // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so the next
            // one starts 12 + length bytes on; the bound stops the walk before any partial frame.
            for (std::size_t at = 8; at + 12 <= png->size();) {
                std::uint32_t length = big_endian(png->data() + at);
                chunks.emplace_back(png->begin() + at + 4, png->begin() + at + 8);
                if (chunks.size() == 1) {
                    // The IHDR data begins with the width and then the height, 4 bytes each,
                    // followed by one byte of bit depth and one of colour type.
                    const std::uint8_t* ihdr = png->data() + at + 8;
                    EXPECT_EQ(big_endian(ihdr), 520u);
                    EXPECT_EQ(big_endian(ihdr + 4), 520u);
                    EXPECT_EQ(ihdr[8], 8);  // bit depth
                    EXPECT_EQ(ihdr[9], 6);  // colour type: RGBA
                }
                at += 12 + std::size_t{length};
            }
            EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        }
    }
}

TEST(Assets, OneGlobalScriptHashOfTheBundle) {
    std::vector<std::uint8_t> bundle;
    for (const auto& [path, stored] : context::list_assets()) {
        if (path.ends_with(".js"))
            bundle = *context::get_asset(path);
    }
    // A path that does not exist still gets the same single hash, so the hash depends only on the
    // bundle.
    for (const char* path : {"/index.html", "/pets/mint/body.png", "/nowhere"}) {
        auto hashes = context::asset_script_hashes(path);
        ASSERT_EQ(hashes.size(), 1u) << path;
        EXPECT_EQ(hashes[0].size(), 53u);
        EXPECT_EQ(hashes[0], packer::csp_script_hash(bundle));
    }
}

TEST(Assets, LookupsFromSeveralThreadsAtOnce) {
    auto expected = context::get_asset("/pets/mochi/head4.png");
    ASSERT_TRUE(expected.has_value());
    std::vector<int> matches(6, 0);
    {
        std::vector<std::jthread> threads;
        // Each thread adds to its own element, so no two threads write the same int.
        for (int& count : matches) {
            threads.emplace_back([&expected, &count] {
                for (int i = 0; i < 10; ++i) {
                    count += context::get_asset("/pets/mochi/head4.png") == expected;
                }
            });
        }
    }
    for (int count : matches)
        EXPECT_EQ(count, 10);
}

}  // namespace
