/*
 * Tests the core's pet-window functions against the fake backend through the CoreTest fixture:
 * which windows count as pets, how a free label is picked and reserved, and the order an open
 * follows, which is create, input shape, move, position query, show, and then a tray refresh.
 * Failure cases make one backend operation fail at a time and check that the reservation is
 * dropped, both in memory and in the file. Tests that need a clean log or a clean places map build
 * a fresh FakeApp with wired pets for each case. Hooks on the fake's log read the places state at
 * the exact moment of one operation.
 */
#include <algorithm>
#include <set>
#include <thread>

#include "core/pet_windows.h"
#include "core_fixture.h"

namespace {

using core::Place;
using core::PlaceMap;
using core_test::CoreTest;
using shell::PhysicalPosition;

using PetWindows = CoreTest;

// A set, so the order in which windows are listed does not matter.
std::set<std::string> labels_of(const std::vector<shell::Window>& windows) {
    std::set<std::string> labels;
    for (const auto& w : windows)
        labels.insert(w.label());
    return labels;
}

// The log entries of window and tray work, in order.
std::vector<std::string> window_work(const fake::FakeBackend& backend) {
    // The trailing space in each prefix keeps entries such as "show" apart from longer names that
    // share a start, and the loop keeps the log's order.
    std::vector<std::string> work;
    for (const auto& entry : backend.log()) {
        for (const char* op :
             {"create ", "input_shape ", "move ", "position ", "show ", "replace_tray_menu "}) {
            if (entry.starts_with(op))
                work.push_back(entry);
        }
    }
    return work;
}

TEST_F(PetWindows, PetWindowsAreThoseWhoseLabelBeginsPet) {
    // Only the case-sensitive prefix "pet-" counts, so "Pet-1", "pet", "main" and "pe" are left
    // out.
    for (const char* label : {"pet-1", "pet-", "pet-x", "Pet-1", "pet", "main", "pe"}) {
        backend.add_window(label, {0, 0});
    }
    // A hidden window is still a pet window.
    backend.add_window("pet-7", {0, 0}, /*visible=*/false);
    EXPECT_EQ(labels_of(core::pet_windows(app)),
              (std::set<std::string>{"pet-1", "pet-", "pet-x", "pet-7"}));
}

TEST_F(PetWindows, PetForLabelIsThePlacesPetOrNubbly) {
    set_places({{"pet-1", {0, 0, "mint"}}});
    EXPECT_EQ(core::pet_for_label(app, "pet-1"), "mint");
    // A label with no place falls back to the pet "nubbly".
    EXPECT_EQ(core::pet_for_label(app, "pet-2"), "nubbly");
    EXPECT_EQ(core::pet_for_label(app, "anything"), "nubbly");
}

TEST_F(PetWindows, NextLabelIsTheSmallestFreeNumberAndIsReserved) {
    struct Case {
        const char* why;
        std::vector<std::string> placed;
        std::vector<std::string> windows;
        std::vector<std::string> expected;  // successive answers
    };
    // Numbers are compared as numbers, not bytes: "pet-10" does not block 3, "pet-01" is not read
    // as 1, and any number that has a place or a window is skipped.
    const Case cases[] = {
        {"nothing in use", {}, {}, {"pet-1", "pet-2"}},
        {"freed numbers are reused", {"pet-1", "pet-3"}, {}, {"pet-2", "pet-4"}},
        {"a window without a place is skipped", {"pet-1"}, {"pet-2"}, {"pet-3"}},
        {"a place without a window is skipped", {"pet-2"}, {"pet-1"}, {"pet-3"}},
        {"byte order does not matter", {"pet-1", "pet-10", "pet-2"}, {}, {"pet-3"}},
        {"other labels do not count", {"pet-01", "pet-x"}, {"main", "Pet-1"}, {"pet-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fake::FakeApp fresh;
        fresh.app.register_state(core_test::wired_pets());
        auto& state = core::pets_of(fresh.app);
        for (const auto& label : c.placed)
            state.set_place(label, Place{9, 9, "mochi"});
        for (const auto& label : c.windows)
            fresh.backend->add_window(label, {0, 0});
        for (const auto& expected : c.expected) {
            EXPECT_EQ(core::next_pet_label(fresh.app, "mint"), expected);
            // Each answer is reserved at once as a place at 0,0 with the asked pet, which is why
            // the next call moves on to a later number.
            EXPECT_EQ(state.places().at(expected), (Place{0, 0, "mint"}));
        }
    }
}

TEST_F(PetWindows, ConcurrentCreatorsNeverShareALabel) {
    constexpr int threads = 8, each = 25;
    std::vector<std::vector<std::string>> got(threads);
    std::vector<std::thread> creators;
    for (int t = 0; t < threads; ++t) {
        creators.emplace_back([this, t, &got] {
            for (int i = 0; i < each; ++i) {
                std::string label = core::next_pet_label(app, "mint");
                got[t].push_back(label);
                // Opening goes on while others choose; creating a taken label would fail.
                EXPECT_TRUE(core::open_pet_window(app, label, PhysicalPosition{i, t}, "mint"));
            }
        });
    }
    for (auto& c : creators)
        c.join();
    std::set<std::string> all;
    for (const auto& labels : got)
        all.insert(labels.begin(), labels.end());
    EXPECT_EQ(all.size(), std::size_t{threads * each});
    EXPECT_EQ(backend.window_labels().size(), std::size_t{threads * each});
    // 8 × 25 = 200 distinct labels filled from the smallest free number upward leave no gaps, so
    // they run exactly from pet-1 to pet-200.
    EXPECT_TRUE(all.contains("pet-1") && all.contains("pet-200") && !all.contains("pet-201"));
}

TEST_F(PetWindows, OpenCreatesMovesRecordsSavesShowsThenRefreshesTheTray) {
    install_tray(app);
    std::optional<Place> place_at_show;
    bool place_at_create_was_reservation = false;
    set_places({{"pet-1", {70, 80, "mochi"}}});
    // The hook runs under the fake's lock; it reads only the Pets state, never the backend.
    backend.on_record = [&](const std::string& entry) {
        if (entry == "create pet-1") {
            // By the time of create, the reservation has replaced the earlier mochi place at
            // 70,80.
            place_at_create_was_reservation = places().at("pet-1") == Place{0, 0, "mint"};
        }
        if (entry == "show pet-1")
            place_at_show = places().at("pet-1");
    };
    ASSERT_TRUE(core::open_pet_window(app, "pet-1", PhysicalPosition{-10, 20}, "mint"));
    backend.on_record = nullptr;

    EXPECT_TRUE(place_at_create_was_reservation);
    // Its save, asked for before the show, copies the real position; the file holds it.
    EXPECT_EQ(place_at_show, (Place{-10, 20, "mint"}));
    EXPECT_EQ(file_text(), R"({"pet-1":{"x":-10,"y":20,"pet":"mint"}})");
    // The input shape is set to zero rectangles before the move and the show, and the tray is
    // refreshed last.
    EXPECT_EQ(window_work(backend),
              (std::vector<std::string>{"create pet-1", "input_shape pet-1 0", "move pet-1 -10,20",
                                        "position pet-1", "show pet-1", "replace_tray_menu main"}));
    EXPECT_EQ(places().at("pet-1"), (Place{-10, 20, "mint"}));
    EXPECT_TRUE(backend.window("pet-1")->visible);
    // Shown taking no click anywhere: its page has sent no mask yet.
    EXPECT_EQ(backend.window("pet-1")->input_shape, std::vector<shell::PhysicalRect>{});
}

TEST_F(PetWindows, OpenUsesThePetWindowOptions) {
    ASSERT_TRUE(core::open_pet_window(app, "pet-3", std::nullopt, "nubbly"));
    const shell::WindowDescription d = backend.window("pet-3")->description;
    EXPECT_EQ(d.label, "pet-3");
    EXPECT_EQ(d.page, "index.html");
    EXPECT_EQ(d.title, "Nubbly Pet");
    EXPECT_EQ(d.inner_width, 320.0);
    EXPECT_EQ(d.inner_height, 360.0);
    EXPECT_FALSE(d.resizable);
    EXPECT_FALSE(d.visible);
    EXPECT_TRUE(d.transparent);
    EXPECT_FALSE(d.decorations);
    EXPECT_TRUE(d.always_on_top);
    EXPECT_FALSE(d.focused);
    EXPECT_TRUE(d.visible_on_all_workspaces);
    EXPECT_TRUE(d.skip_taskbar);
    EXPECT_FALSE(d.shadow);
    EXPECT_TRUE(d.centered);
    EXPECT_TRUE(d.accept_first_mouse);
    // The shell's defaults stay.
    EXPECT_TRUE(d.minimizable && d.maximizable && d.closable && d.drag_drop_enabled);
    EXPECT_FALSE(d.maximized);
    // Without a position there is no move; the centred position is recorded.
    EXPECT_EQ(window_work(backend), (std::vector<std::string>{"create pet-3", "input_shape pet-3 0",
                                                              "position pet-3", "show pet-3"}));
    // With no position given the window is placed at the fake's centre (800,400 by default), and
    // that is what the query records.
    EXPECT_EQ(places().at("pet-3"), (Place{800, 400, "nubbly"}));
}

TEST_F(PetWindows, OpenRecordsThePositionTheShellReports) {
    // The fake shifts every move 5 pixels to the left, so the recorded place is the position the
    // shell reports, 95 and not the requested 100.
    backend.adjust_move = [](PhysicalPosition p) { return PhysicalPosition{p.x - 5, p.y}; };
    ASSERT_TRUE(core::open_pet_window(app, "pet-1", PhysicalPosition{100, 50}, "mint"));
    EXPECT_EQ(places().at("pet-1"), (Place{95, 50, "mint"}));
    EXPECT_EQ(file_text(), R"({"pet-1":{"x":95,"y":50,"pet":"mint"}})");
}

TEST_F(PetWindows, AFailedOpenReturnsTheShellErrorAndDropsItsReservation) {
    struct Case {
        fake::Operation op;
        std::vector<std::string> work;
        bool place_kept;  // after a failed show the place holds the real position
    };
    const Case cases[] = {
        {fake::Operation::create, {"create pet-2"}, false},
        {fake::Operation::input_shape, {"create pet-2", "input_shape pet-2 0"}, false},
        {fake::Operation::move, {"create pet-2", "input_shape pet-2 0", "move pet-2 5,6"}, false},
        {fake::Operation::position,
         {"create pet-2", "input_shape pet-2 0", "move pet-2 5,6", "position pet-2"},
         false},
        {fake::Operation::show,
         {"create pet-2", "input_shape pet-2 0", "move pet-2 5,6", "position pet-2", "show pet-2"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op);
        fake::FakeApp fresh;
        fresh.app.register_state(core_test::wired_pets());
        install_tray(fresh.app);
        auto& state = core::pets_of(fresh.app);
        // Because pet-1 holds a place, the label chosen next is pet-2.
        state.set_place("pet-1", Place{300, 300, "mochi"});
        std::string label = core::next_pet_label(fresh.app, "mint");
        // Someone else's save wrote the reservation to the file meanwhile.
        core::save_places(fresh.app);
        core_test::settle_saves(fresh.app);  // before the fake changes under them
        // The failure is set only after the reservation's save has settled, so that save is not
        // the one that fails.
        fresh.backend->failures[c.op] = "it broke";

        auto opened = core::open_pet_window(fresh.app, label, PhysicalPosition{5, 6}, "mint");
        // Each case stops at the failing operation, as its expected log shows; only a failed show
        // leaves a place behind, and that place holds the position already queried.
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), "it broke");
        EXPECT_EQ(window_work(*fresh.backend), c.work);  // no tray refresh
        EXPECT_EQ(state.places().contains("pet-2"), c.place_kept);
        core_test::settle_saves(fresh.app);
        // Settling first means the file also shows the drop of the reservation, not just the
        // earlier save that wrote it.
        auto text = *shell::read_whole_file(*core::places_file_path(fresh.app));
        EXPECT_EQ(text.find("pet-2") != std::string::npos, c.place_kept) << text;
    }
}

TEST_F(PetWindows, AFailedOpenKeepsAPlaceThatChangedMeanwhile) {
    backend.failures[fake::Operation::create] = "it broke";
    backend.on_record = [&](const std::string& entry) {
        if (entry != "create pet-1")
            return;
        // Moving x to 5 while create runs makes the place differ from the reservation, so the
        // failed open leaves it as it is.
        pets().record_position("pet-1", {5, pets().places().at("pet-1").y});
    };
    EXPECT_FALSE(core::open_pet_window(app, "pet-1", std::nullopt, "mint"));
    backend.on_record = nullptr;
    EXPECT_EQ(places().at("pet-1"), (Place{5, 0, "mint"}));
}

TEST_F(PetWindows, SpawnPositionIsBesideTheFirstVisiblePetWindow) {
    EXPECT_EQ(core::spawn_position(app), std::nullopt);  // no windows
    backend.add_window("main", {0, 0});
    backend.add_window("pet-1", {1, 1}, /*visible=*/false);
    EXPECT_EQ(core::spawn_position(app), std::nullopt);  // only hidden pets
    backend.add_window("pet-2", {-200, 30});
    // The new window sits 140 pixels to the right of the first visible pet: -200 + 140 = -60, with
    // y kept.
    EXPECT_EQ(core::spawn_position(app), (PhysicalPosition{-60, 30}));
    backend.failures[fake::Operation::position] = "gone";
    EXPECT_EQ(core::spawn_position(app), std::nullopt);
    // A failed visibility query gives no spawn position, just as a failed position query does.
    backend.failures = {{fake::Operation::visible, "gone"}};
    EXPECT_EQ(core::spawn_position(app), std::nullopt);

    // 2147483600 + 140 goes past the 32-bit maximum and wraps: 2147483740 − 4294967296 =
    // −2147483556.
    EXPECT_EQ(core::beside({2147483600, 7}), (PhysicalPosition{-2147483556, 7}));
}

TEST_F(PetWindows, PetReloadGoesToTheLabelsWindowWithNull) {
    backend.add_window("pet-1", {0, 0});
    ASSERT_TRUE(core::emit_pet_reload(app, "pet-1"));
    // A label with no window still succeeds, and nothing reaches the event list.
    ASSERT_TRUE(core::emit_pet_reload(app, "pet-9"));  // no window: nothing delivered, no error
    auto events = backend.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].label, "pet-1");
    EXPECT_EQ(events[0].event, "pet-reload");
    EXPECT_TRUE(events[0].payload.is_null());

    backend.failures[fake::Operation::event] = "loop gone";
    // A failure while sending is returned with the backend's own text.
    auto sent = core::emit_pet_reload(app, "pet-1");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "loop gone");
}

}  // namespace
