// The rules that turn a system icon into RGBA pixels.
#include <gtest/gtest.h>

#include <limits>

#include "context/icon_pixels.h"

namespace {

TEST(IconPixels, SideFromMetric) {
    struct Case {
        int metric;
        std::uint32_t side;
    };
    // A metric of zero or below falls back to a side of 32; any positive metric is used as it
    // stands.
    for (Case c : {Case{0, 32}, Case{-5, 32}, Case{1, 1}, Case{32, 32}, Case{48, 48}}) {
        EXPECT_EQ(context::icon_side_from_metric(c.metric), c.side) << c.metric;
    }
}

TEST(IconPixels, ByteCountGuardsOverflow) {
    EXPECT_EQ(context::icon_byte_count(48, 48), 48u * 48u * 4u);
    EXPECT_EQ(context::icon_byte_count(0, 7), 0u);
    // With 64-bit sizes, MAX × MAX × 4 needs about 2^66 and so gives no count, while MAX × 1 × 4 =
    // 17179869180 fits; the check is skipped where size_t is smaller.
    constexpr auto MAX = std::numeric_limits<std::uint32_t>::max();
    if constexpr (sizeof(std::size_t) == 8) {
        EXPECT_EQ(context::icon_byte_count(MAX, MAX), std::nullopt);
        EXPECT_EQ(context::icon_byte_count(MAX, 1), std::size_t{MAX} * 4);
    }
}

TEST(IconPixels, AlphaFromMaskWhenEveryAlphaIsZero) {
    // Two pixels in BGRA with no alpha; the mask is black over the first, white over the second.
    std::vector<std::uint8_t> pixels = {10, 20, 30, 0, 40, 50, 60, 0};
    // Only the first colour byte of each mask pixel is read, so the last byte of the mask plays no
    // part here.
    std::vector<std::uint8_t> mask = {0, 0, 0, 0, 255, 255, 255, 0};
    ASSERT_TRUE(context::all_alpha_zero(pixels));
    context::alpha_from_mask(pixels, mask);
    // A black mask pixel turns its pixel opaque (255), and a white one leaves alpha at 0.
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 0}));
}

TEST(IconPixels, AnyAlphaKeepsItsOwn) {
    std::vector<std::uint8_t> pixels = {10, 20, 30, 0, 40, 50, 60, 1};
    // A single nonzero alpha byte is enough, so the mask is not applied to this icon.
    EXPECT_FALSE(context::all_alpha_zero(pixels));
}

TEST(IconPixels, MaskShorterThanPixelsTouchesOnlyWhatBothHold) {
    std::vector<std::uint8_t> pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    // The one-pixel mask covers only the first pixel; the second keeps its alpha of 0.
    std::vector<std::uint8_t> mask = {0, 0, 0, 0};
    context::alpha_from_mask(pixels, mask);
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 0}));
}

TEST(IconPixels, BgraBecomesRgba) {
    std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    context::bgra_to_rgba(pixels);
    // The first and third byte of each group of four are swapped; the second and fourth stay in
    // place.
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

}  // namespace
