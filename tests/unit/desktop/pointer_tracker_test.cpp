/*
 * Drives desktop::PointerTracker one pass at a time through a fake backend and checks the events
 * it sends. The fixture's pass() clears the backend log, runs one pass, and keeps only the event
 * and input_shape entries. A pass sends pet-pointer with a logical point, (cursor minus window
 * position) divided by scale, to a window whose mask is under the cursor. It sends pet-pointer-out
 * once the pointer leaves, and nothing while the point stays the same. The tests also cover
 * hidden, replaced and overlapping windows, failing backend queries and the payload's number
 * format.
 */
#include "desktop/pointer_tracker.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/pet_windows.h"
#include "core/pets.h"
#include "fake_backend.h"

namespace {

using shell::PhysicalPosition;

// Every cell is opaque, so any point inside the 320 by 360 logical stage counts as over.
core::HitMask solid_page_mask() {
    return {320, 360, 4, std::vector<std::uint8_t>(7200, 1)};
}

// Opaque only in the left half of the stage (x < 160).
core::HitMask left_half_mask() {
    // Rows 0 to 89 and columns 0 to 39 of the 80-column grid are opaque; 40 columns of 4 units
    // each cover x below 160.
    core::HitMask mask{320, 360, 4, std::vector<std::uint8_t>(7200, 0)};
    for (std::size_t row = 0; row < 90; ++row) {
        for (std::size_t col = 0; col < 40; ++col)
            mask.bits[row * 80 + col] = 1;
    }
    return mask;
}

class PointerTrackerTest : public ::testing::Test {
  protected:
    // The shared Pets is registered before any pass, so masks that set_mask adds later are the
    // ones the tracker reads through the app.
    PointerTrackerTest() { fake.app.register_state(pets); }

    void set_mask(const std::string& label, core::HitMask mask) {
        pets->set_hit_mask(label, std::move(mask));
    }
    void cursor(double x, double y) { fake.backend->cursor = {x, y}; }

    // One pass; what went out: events, in order, and any input shape (the pass sets none:
    // a window takes clicks over its mask whether or not a pass has seen the pointer).
    std::vector<std::string> pass() {
        // Clearing first leaves the log with only what this pass did.
        fake.backend->clear_log();
        tracker.run_pass();
        std::vector<std::string> out;
        for (const std::string& entry : fake.backend->log()) {
            // Query entries such as visibility, position and scale are dropped, leaving only what
            // was sent out.
            if (entry.starts_with("input_shape ") || entry.starts_with("event ")) {
                out.push_back(entry);
            }
        }
        return out;
    }

    fake::FakeApp fake;
    std::shared_ptr<core::Pets> pets = std::make_shared<core::Pets>();
    // Members are built in declaration order, so fake.app already exists when the tracker is
    // constructed with it.
    desktop::PointerTracker tracker{fake.app};
};

using Out = std::vector<std::string>;

TEST_F(PointerTrackerTest, RestMoveAndLeave) {
    fake.backend->add_window("pet-1", {100, 100});
    set_mask("pet-1", solid_page_mask());

    cursor(150, 150);
    // The window is at (100, 100) with scale 1, so the cursor at (150, 150) gives the logical
    // point (50, 50).
    EXPECT_EQ(pass(), Out{R"(event pet-1 pet-pointer {"x":50.0,"y":50.0})"});
    // The tracker remembers the last point it sent, so an unchanged point sends nothing.
    EXPECT_EQ(pass(), Out{}) << "a resting pointer costs one event";
    EXPECT_EQ(pass(), Out{});

    cursor(151, 150);
    EXPECT_EQ(pass(), Out{R"(event pet-1 pet-pointer {"x":51.0,"y":50.0})"});

    // The window moves under the still pointer, as in a drag.
    ASSERT_TRUE(fake.app.move_window_to(*fake.app.find_page_window("pet-1"), {110, 100}));
    // Only the window moved, yet the point changes to 151 - 110 = 41, so a new event goes out.
    EXPECT_EQ(pass(), Out{R"(event pet-1 pet-pointer {"x":41.0,"y":50.0})"});

    cursor(10, 10);
    // (10, 10) is outside the window at (100, 100); the leave event carries a null payload.
    EXPECT_EQ(pass(), Out{"event pet-1 pet-pointer-out null"});
    EXPECT_EQ(pass(), Out{}) << "one pet-pointer-out per leave";
}

TEST_F(PointerTrackerTest, WindowWithoutMaskGetsNothingUntilItsMaskComes) {
    fake.backend->add_window("pet-1", {0, 0});
    cursor(10, 10);
    // Without a mask the window gets nothing, even with the cursor inside it.
    EXPECT_EQ(pass(), Out{});
    EXPECT_EQ(pass(), Out{});

    // A mask that arrives counts from the next pass.
    set_mask("pet-1", solid_page_mask());
    EXPECT_EQ(pass(), Out{R"(event pet-1 pet-pointer {"x":10.0,"y":10.0})"});
    // The input shape stays unset, because a pass does not touch it.
    EXPECT_FALSE(fake.backend->window("pet-1")->input_shape) << "the pass leaves it alone";
}

TEST_F(PointerTrackerTest, PointsInTheWindowsLogicalSpace) {
    struct Case {
        double scale;
        PhysicalPosition window;
        double cx, cy;
        std::size_t opaque_byte;
        const char* event;
    };
    // Worked cases: (150 - 100) / 1.25 = 40 and (325 - 200) / 1.25 = 100 reach byte 2010; (-299 +
    // 300) / 1.5 = 2/3 on both axes stays in byte 0; a cursor exactly on the window origin gives
    // (0, 0).
    const Case cases[] = {
        {1.25, {100, 200}, 150, 325, 2010, R"(event pet-1 pet-pointer {"x":40.0,"y":100.0})"},
        {1.5,
         {-300, 20},
         -299,
         21,
         0,
         R"(event pet-1 pet-pointer {"x":0.6666666666666666,"y":0.6666666666666666})"},
        {1.0, {7, 9}, 7, 9, 0, R"(event pet-1 pet-pointer {"x":0.0,"y":0.0})"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh app and tracker, so no remembered point carries over between
        // cases.
        fake::FakeApp app;
        auto state = std::make_shared<core::Pets>();
        app.app.register_state(state);
        app.backend->add_window("pet-1", c.window, true, c.scale);
        core::HitMask mask{320, 360, 4, std::vector<std::uint8_t>(7200, 0)};
        mask.bits[c.opaque_byte] = 1;
        state->set_hit_mask("pet-1", mask);
        app.backend->cursor = {c.cx, c.cy};
        desktop::PointerTracker tracker(app.app);
        tracker.run_pass();
        const auto log = app.backend->log();
        // Other log entries surround the event, so the log is searched for it instead of compared
        // whole.
        EXPECT_NE(std::find(log.begin(), log.end(), c.event), log.end()) << c.event;
    }
}

TEST_F(PointerTrackerTest, HiddenWindowGetsNothingAndCatchesUpWhenShown) {
    const auto window = fake.backend->add_window("pet-1", {0, 0});
    set_mask("pet-1", solid_page_mask());
    cursor(20, 20);
    ASSERT_EQ(pass().size(), 1u);

    ASSERT_TRUE(fake.app.hide_window(window));
    cursor(500, 500);
    // While the window is hidden no pet-pointer-out is sent, even though the cursor has left it.
    EXPECT_EQ(pass(), Out{});
    EXPECT_EQ(pass(), Out{});

    ASSERT_TRUE(fake.app.show_window(window));
    // Once the window is shown, the point remembered from before hiding is compared with the
    // cursor, now outside, so the leave is sent late.
    EXPECT_EQ(pass(), Out{"event pet-1 pet-pointer-out null"});
}

TEST_F(PointerTrackerTest, ShownAgainOverAnotherPointGetsOnlyThePoint) {
    const auto window = fake.backend->add_window("pet-1", {0, 0});
    set_mask("pet-1", solid_page_mask());
    cursor(20, 20);
    ASSERT_EQ(pass().size(), 1u);
    ASSERT_TRUE(fake.app.hide_window(window));
    cursor(30, 20);
    EXPECT_EQ(pass(), Out{});
    ASSERT_TRUE(fake.app.show_window(window));
    // The window was shown over a new point inside it, so only the new point is sent, with no
    // leave first.
    EXPECT_EQ(pass(), Out{R"(event pet-1 pet-pointer {"x":30.0,"y":20.0})"});
}

TEST_F(PointerTrackerTest, OverlappingWindowsInListOrder) {
    fake.backend->add_window("pet-1", {0, 0});
    fake.backend->add_window("pet-2", {100, 0});
    set_mask("pet-1", left_half_mask());
    set_mask("pet-2", left_half_mask());
    std::vector<std::string> order;
    // The expected order is taken from core::pet_windows, not assumed from the order the windows
    // were added.
    for (const auto& w : core::pet_windows(fake.app))
        order.push_back(w.label());
    ASSERT_EQ(order.size(), 2u);
    const std::string& first = order[0];
    const std::string& second = order[1];

    // Over the opaque cells of both.
    cursor(120, 50);
    const Out both = pass();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[0].starts_with("event " + first + " pet-pointer {"));
    EXPECT_TRUE(both[1].starts_with("event " + second + " pet-pointer {"));

    // Onto pet-2's cells only: pet-1 lets go and pet-2 follows, in the same pass.
    cursor(200, 50);
    Out expected;
    for (const std::string& label : order) {
        if (label == "pet-1") {
            expected.push_back("event pet-1 pet-pointer-out null");
        } else {
            expected.push_back(R"(event pet-2 pet-pointer {"x":100.0,"y":50.0})");
        }
    }
    EXPECT_EQ(pass(), expected);
}

TEST_F(PointerTrackerTest, NewWindowUnderAnOldLabelStartsFromNothing) {
    // Between two passes the window goes and another opens under its label, or a pass sees
    // the label missing first.
    for (bool pass_between : {false, true}) {
        fake::FakeApp app;
        auto state = std::make_shared<core::Pets>();
        app.app.register_state(state);
        desktop::PointerTracker tracker(app.app);
        // Does the same filtering as the fixture's pass(), but on this loop's own app and tracker.
        const auto run = [&] {
            app.backend->clear_log();
            tracker.run_pass();
            Out out;
            for (const auto& e : app.backend->log()) {
                if (e.starts_with("input_shape ") || e.starts_with("event "))
                    out.push_back(e);
            }
            return out;
        };
        const auto old_window = app.backend->add_window("pet-1", {0, 0});
        app.backend->cursor = {10, 10};
        state->set_hit_mask("pet-1", solid_page_mask());
        ASSERT_EQ(run().size(), 1u) << "a point remembered";
        // Then the window is replaced, and the pointer is not over the new one's pet.
        ASSERT_TRUE(app.app.destroy_window(old_window));
        // The destroyed window's mask is dropped along with the window.
        state->forget("pet-1");
        if (pass_between) {
            // The destroyed window is left out of the pass and gets no pet-pointer-out.
            EXPECT_EQ(run(), Out{}) << "a destroyed window gets no pet-pointer-out";
        }
        const auto new_window = app.backend->add_window("pet-1", {0, 0});
        ASSERT_NE(new_window.id(), old_window.id());
        // The new window has another id and no mask yet, so the old window's remembered point
        // triggers no leave.
        EXPECT_EQ(run(), Out{}) << "no pet-pointer-out for the old window's point";
        state->set_hit_mask("pet-1", solid_page_mask());
        // The point equals the old window's last point, yet it is sent, because it is not counted
        // as a repeat for the new window.
        EXPECT_EQ(run(), Out{R"(event pet-1 pet-pointer {"x":10.0,"y":10.0})"})
            << "the new window's page is told, although the point is the old one's";
    }
}

TEST_F(PointerTrackerTest, FailedCursorQueryTouchesNoWindow) {
    fake.backend->add_window("pet-1", {0, 0});
    // Only the cursor query fails; the window queries still answer.
    fake.backend->failures[fake::Operation::cursor] = "the event loop is gone";
    fake.backend->clear_log();
    tracker.run_pass();
    // Only the visibility that decides whether the cursor is needed at all.
    EXPECT_EQ(fake.backend->log(), (std::vector<std::string>{"visible pet-1", "cursor"}));
}

TEST_F(PointerTrackerTest, PassWithEveryWindowHiddenReadsNoCursor) {
    const auto first = fake.backend->add_window("pet-1", {0, 0});
    const auto second = fake.backend->add_window("pet-2", {400, 0});
    set_mask("pet-1", solid_page_mask());
    cursor(20, 20);
    ASSERT_EQ(pass().size(), 1u);  // pet-1 over
    ASSERT_TRUE(fake.app.hide_window(first));
    ASSERT_TRUE(fake.app.hide_window(second));

    for (int i = 0; i < 3; ++i) {
        fake.backend->clear_log();
        // A false return means nothing was visible to track.
        EXPECT_FALSE(tracker.run_pass()) << "so the loop waits for a show instead";
        // With every window hidden, the cursor is not read at all.
        EXPECT_EQ(fake.backend->log(), (std::vector<std::string>{"visible pet-1", "visible pet-2"}))
            << "a pass with nothing visible asks only for visibility";
    }

    // One window shown again: the cursor is read once for the pass, and that window catches up.
    ASSERT_TRUE(fake.app.show_window(second));
    cursor(420, 20);
    fake.backend->clear_log();
    EXPECT_TRUE(tracker.run_pass());
    const auto log = fake.backend->log();
    // With one window shown again, the cursor is read exactly once for the whole pass.
    EXPECT_EQ(std::count(log.begin(), log.end(), "cursor"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) {
                                // Counts entries about pet-1 other than its visibility check; the
                                // hidden window must have none.
                                return e.ends_with("pet-1") && !e.starts_with("visible");
                            }),
              0)
        << "the hidden window is not touched";
}

TEST_F(PointerTrackerTest, FailedWindowQueriesLeaveTheWindowForThePass) {
    // Each query that can fail is tried in turn, with a fresh app each time.
    for (auto failing :
         {fake::Operation::visible, fake::Operation::position, fake::Operation::scale}) {
        fake::FakeApp app;
        app.app.register_state(std::make_shared<core::Pets>());
        app.backend->add_window("pet-1", {0, 0});
        app.backend->failures[failing] = "gone";
        desktop::PointerTracker tracker(app.app);
        tracker.run_pass();
        const auto log = app.backend->log();
        for (const auto& entry : log) {
            // A window whose query failed gets neither an input shape nor an event in that pass.
            EXPECT_FALSE(entry.starts_with("input_shape") || entry.starts_with("event"))
                << failing << ": " << entry;
        }
        // With position failing, scale is still asked, so the two queries do not stop each other.
        if (failing == fake::Operation::position) {
            // Both are asked even when the first fails.
            EXPECT_NE(std::find(log.begin(), log.end(), "scale pet-1"), log.end());
        }
    }
}

TEST_F(PointerTrackerTest, FailedEventCountsAsSent) {
    fake.backend->add_window("pet-1", {0, 0});
    set_mask("pet-1", solid_page_mask());
    cursor(5, 5);
    // The page refuses the event, but the attempt still shows in the log.
    fake.backend->failures[fake::Operation::event] = "no page";
    EXPECT_EQ(pass().size(), 1u);
    fake.backend->failures.clear();
    // The failed event is not retried: the point was recorded as sent.
    EXPECT_EQ(pass(), Out{});
    cursor(500, 5);
    // The leave still follows once the pointer moves out.
    EXPECT_EQ(pass(), Out{"event pet-1 pet-pointer-out null"});
}

TEST_F(PointerTrackerTest, OtherWindowsAreNotTracked) {
    // Neither label is tracked; "Pet-1" differs from the tracked labels only in letter case.
    fake.backend->add_window("main", {0, 0});
    fake.backend->add_window("Pet-1", {0, 0});
    cursor(5, 5);
    EXPECT_EQ(pass(), Out{});
}

TEST(PointerPayload, DumpsShortestRoundTripWithAPoint) {
    struct Case {
        desktop::LogicalPoint point;
        const char* dumped;
    };
    // Numbers are printed in their shortest round-trip form, and whole numbers keep a ".0".
    const Case cases[] = {
        {{20.0, 0.0}, R"({"x":20.0,"y":0.0})"},
        {{2.0 / 3.0, 319.5}, R"({"x":0.6666666666666666,"y":319.5})"},
        {{0.1, 359.99999999999994}, R"({"x":0.1,"y":359.99999999999994})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::pointer_payload(c.point).dump(), c.dumped);
}

}  // namespace
