// Waiting for a window to be shown: what ends the wait, across threads, and what does not.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "fake_backend.h"

namespace {

using namespace std::chrono_literals;

// Far beyond any test's run: a wait that ends was ended by a show, not by its timeout.
constexpr int kForever = 600'000;

shell::WindowDescription described(const std::string& label, bool visible) {
    shell::WindowDescription d = shell::default_window_description(label);
    d.visible = visible;
    return d;
}

TEST(WindowShowWait, ShowFromAnotherThreadEndsTheWait) {
    fake::FakeApp fake;
    const auto window = fake.backend->add_window("pet-1", {0, 0}, /*visible=*/false);
    const auto seen = fake.app.window_show_count();
    auto waiting =
        std::async(std::launch::async, [&] { fake.app.wait_for_window_show(seen, kForever); });
    ASSERT_TRUE(fake.app.show_window(window));
    EXPECT_EQ(waiting.wait_for(60s), std::future_status::ready);
}

TEST(WindowShowWait, ShowBeforeTheWaitStartsEndsItAtOnce) {
    // The pointer loop reads the count before its pass; a show during the pass must not be
    // missed by the wait that follows it.
    fake::FakeApp fake;
    const auto window = fake.backend->add_window("pet-1", {0, 0}, /*visible=*/false);
    const auto seen = fake.app.window_show_count();
    ASSERT_TRUE(fake.app.show_window(window));
    fake.app.wait_for_window_show(seen, kForever);  // returns, or the test hangs
    EXPECT_GT(fake.app.window_show_count(), seen);
}

TEST(WindowShowWait, WhatCountsAsAShow) {
    fake::FakeApp fake;
    auto count = [&] { return fake.app.window_show_count(); };
    const auto start = count();
    ASSERT_TRUE(fake.app.create_page_window(described("pet-1", false)));
    EXPECT_EQ(count(), start) << "a window made hidden is no show";
    const auto window = fake.app.create_page_window(described("pet-2", true));
    ASSERT_TRUE(window);
    EXPECT_EQ(count(), start + 1) << "a window made visible is";
    ASSERT_TRUE(fake.app.hide_window(*window));
    EXPECT_EQ(count(), start + 1) << "hiding is not";
    ASSERT_TRUE(fake.app.show_window(*window));
    EXPECT_EQ(count(), start + 2);
    EXPECT_FALSE(fake.app.create_page_window(described("no label!", true)));
    EXPECT_EQ(count(), start + 2) << "a window that was never made is not";
}

TEST(WindowShowWait, WithoutAShowTheWaitEndsAtItsTimeout) {
    fake::FakeApp fake;
    const auto seen = fake.app.window_show_count();
    const auto started = std::chrono::steady_clock::now();
    fake.app.wait_for_window_show(seen, 20);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
    EXPECT_EQ(fake.app.window_show_count(), seen);
}

}  // namespace
