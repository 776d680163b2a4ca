#include "desktop/input_shape.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "desktop/hit_test.h"
#include "fake_backend.h"

namespace {

using shell::PhysicalRect;
using Rects = std::vector<PhysicalRect>;

core::HitMask page_mask(std::vector<std::uint8_t> bits) {
    return {320, 360, 4, std::move(bits)};
}

// A pet-like blob of opaque cells with ragged edges, and some lone cells.
core::HitMask ragged_mask(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bits(7200, 0);
    for (int row = 20; row < 85; ++row) {
        const int from = 15 + static_cast<int>(rng() % 8);
        const int to = 60 + static_cast<int>(rng() % 8);
        for (int col = from; col < to; ++col)
            bits[static_cast<std::size_t>(row * 80 + col)] =
                static_cast<std::uint8_t>(1 + rng() % 255);
    }
    for (int i = 0; i < 40; ++i)
        bits[rng() % 7200] = 1;
    return page_mask(std::move(bits));
}

const core::HitMask* ptr(const core::HitMask& mask) {
    return &mask;
}

// The shape painted into a bitmap of the window with a margin of `m` pixels around it.
struct Painted {
    int width, height, m;
    std::vector<bool> on;
    Painted(const Rects& rects, int w, int h, int margin)
        : width(w + 2 * margin),
          height(h + 2 * margin),
          m(margin),
          on(static_cast<std::size_t>(width * height), false) {
        for (const PhysicalRect& r : rects) {
            for (int y = r.y; y < r.y + r.height; ++y) {
                for (int x = r.x; x < r.x + r.width; ++x) {
                    if (x + m >= 0 && x + m < width && y + m >= 0 && y + m < height)
                        on[static_cast<std::size_t>((y + m) * width + x + m)] = true;
                }
            }
        }
    }
    bool at(int x, int y) const { return on[static_cast<std::size_t>((y + m) * width + x + m)]; }
};

// Every pixel of the window is in the shape exactly when the hit test finds its logical point
// over the pet (a click goes where the pointer events say the pet is), and the shape never
// reaches past the window, whatever the mask claims.
void expect_shape_is_the_hit_test(const core::HitMask& mask, double scale, const char* what) {
    const Rects rects = desktop::input_shape_of(&mask, scale);
    const int width = static_cast<int>(std::ceil(320 * scale));
    const int height = static_cast<int>(std::ceil(360 * scale));
    const Painted painted(rects, width, height, 3);
    int wrong = 0;
    for (int y = -3; y < height + 3 && wrong < 5; ++y) {
        for (int x = -3; x < width + 3 && wrong < 5; ++x) {
            const bool in_window = x >= 0 && y >= 0 && x < width && y < height;
            const bool over = in_window && desktop::is_over_pet(&mask, x / scale, y / scale);
            if (painted.at(x, y) != over) {
                ADD_FAILURE() << what << " at scale " << scale << ": pixel (" << x << ", " << y
                              << ") in shape " << !over << ", hit test " << over;
                ++wrong;
            }
        }
    }
}

TEST(InputShape, EveryPixelAgreesWithTheHitTest) {
    std::vector<std::uint8_t> odd_bits(6, 0);  // w 10, h 8, cell 4: 3 columns, 2 rows
    odd_bits[2] = 1;
    odd_bits[3] = 1;
    core::HitMask short_bits = ragged_mask(3);
    short_bits.bits.resize(4000);  // cells beyond the bits are not over
    // Rows so long that the index wraps modulo 2^32, as the hit test's does.
    core::HitMask wrapping{4294967295u, 360, 1, std::vector<std::uint8_t>(400, 1)};
    const struct {
        core::HitMask mask;
        const char* what;
    } cases[] = {
        {ragged_mask(1), "a ragged pet"},
        {ragged_mask(2), "another ragged pet"},
        {page_mask(std::vector<std::uint8_t>(7200, 1)), "a solid page"},
        {{10, 8, 4, odd_bits}, "a mask smaller than the stage with a partial column"},
        {short_bits, "bits shorter than the cells"},
        {{1000, 1000, 7, std::vector<std::uint8_t>(143 * 143, 1)}, "a mask larger than the stage"},
        {wrapping, "an index that wraps"},
    };
    for (const auto& c : cases) {
        for (double scale : {1.0, 2.0, 3.0, 1.25, 1.5, 0.75})
            expect_shape_is_the_hit_test(c.mask, scale, c.what);
    }
}

TEST(InputShape, RowsWithTheSameRunsMakeOneBand) {
    // Opaque only in the left half: one rectangle for all of it.
    std::vector<std::uint8_t> bits(7200, 0);
    for (int row = 0; row < 90; ++row) {
        for (int col = 0; col < 40; ++col)
            bits[static_cast<std::size_t>(row * 80 + col)] = 1;
    }
    EXPECT_EQ(desktop::input_shape_of(ptr(page_mask(bits)), 1.0), (Rects{{0, 0, 160, 360}}));
    EXPECT_EQ(desktop::input_shape_of(ptr(page_mask(bits)), 2.0), (Rects{{0, 0, 320, 720}}));
    // One cell, at the scale of the pointer's edge case: byte 25 * 80 + 10.
    std::vector<std::uint8_t> one(7200, 0);
    one[2010] = 1;
    EXPECT_EQ(desktop::input_shape_of(ptr(page_mask(one)), 1.25), (Rects{{50, 125, 5, 5}}));
    EXPECT_LE(desktop::input_shape_of(ptr(ragged_mask(1)), 1.0).size(), 200u);
}

TEST(InputShape, NoMaskOrNothingOpaqueTakesNoClick) {
    core::HitMask zero_cell{320, 360, 0, std::vector<std::uint8_t>(7200, 1)};
    EXPECT_TRUE(desktop::input_shape_of(nullptr, 1.0).empty());
    EXPECT_TRUE(desktop::input_shape_of(&zero_cell, 1.0).empty());
    const core::HitMask clear = page_mask(std::vector<std::uint8_t>(7200, 0));
    EXPECT_TRUE(desktop::input_shape_of(&clear, 1.0).empty());
    const core::HitMask solid = page_mask(std::vector<std::uint8_t>(7200, 1));
    for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(desktop::input_shape_of(&solid, scale).empty()) << scale;
}

TEST(InputShape, AppliedFromTheLabelsStoredMaskAtTheWindowsScale) {
    fake::FakeApp fake;
    auto pets = std::make_shared<core::Pets>();
    fake.app.register_state(pets);
    const shell::Window window = fake.backend->add_window("pet-1", {0, 0}, true, 2.0);
    ASSERT_TRUE(desktop::apply_input_shape(fake.app, window));
    EXPECT_EQ(fake.backend->window("pet-1")->input_shape, Rects{});
    pets->set_hit_mask("pet-1", page_mask(std::vector<std::uint8_t>(7200, 1)));
    ASSERT_TRUE(desktop::apply_input_shape(fake.app, window));
    EXPECT_EQ(fake.backend->window("pet-1")->input_shape, (Rects{{0, 0, 640, 720}}));
    fake.backend->failures[fake::Operation::scale] = "gone";
    EXPECT_FALSE(desktop::apply_input_shape(fake.app, window));
}

}  // namespace
