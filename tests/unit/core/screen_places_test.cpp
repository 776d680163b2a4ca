// The rules for where a pet window may stand: brought back within reach when it would show too
// little of its pet, and a free place for a new pet. Pure functions, tables of cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "context/product.h"
#include "core/pet_windows.h"
#include "core/places_file.h"
#include "core/screen_places.h"
#include "core_fixture.h"

namespace {

using core::Place;
using shell::Monitor;
using shell::PhysicalPosition;
using shell::PhysicalRect;

Monitor monitor(int x, int y, int w, int h, int panel = 0) {
    return Monitor{PhysicalRect{x, y, w, h}, PhysicalRect{x, y, w, h - panel}};
}

// The page draws on its stage and puts the pet in its square by the sizes that its layout names;
// the host sizes the pet windows and finds the pet square by constants of its own. One stage.
TEST(PageGeometry, TheHostsStageAndPetSquareAreThoseOfThePagesLayout) {
    std::ifstream in(std::string(NUBBLY_SOURCE_DIR) + "/page/src/layout.js");
    ASSERT_TRUE(in) << "page/src/layout.js";
    const std::string layout{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto page = [&](const std::string& name) -> std::optional<double> {
        std::smatch found;
        const std::regex constant("export const " + name + " = ([0-9.]+);");
        if (!std::regex_search(layout, found, constant))
            return std::nullopt;
        return std::stod(found[1]);
    };
    EXPECT_EQ(page("STAGE_WIDTH"), context::STAGE_WIDTH);
    EXPECT_EQ(page("STAGE_HEIGHT"), context::STAGE_HEIGHT);
    EXPECT_EQ(page("PET_LEFT"), core::PET_SQUARE_LEFT);
    EXPECT_EQ(page("PET_TOP"), core::PET_SQUARE_TOP);
    EXPECT_EQ(page("PET_SIZE"), core::PET_SQUARE_SIDE);
}

const std::vector<Monitor> ONE{monitor(0, 0, 1280, 800, 40)};
const std::vector<Monitor> SIDE_BY_SIDE{monitor(0, 0, 1280, 800), monitor(1280, 0, 1920, 1080)};
const std::vector<Monitor> WITH_A_GAP{monitor(0, 0, 1000, 800), monitor(1500, 0, 1000, 800)};
const std::vector<Monitor> LEFT_OF_ORIGIN{monitor(-1920, -200, 1920, 1080),
                                          monitor(0, 0, 1280, 800)};
const std::vector<Monitor> SCALED{monitor(0, 0, 2560, 1600, 80)};

TEST(PetSquare, IsThe260SquareAt30And100OfTheStageScaled) {
    EXPECT_EQ(core::pet_square({100, 200}, 1.0), (PhysicalRect{130, 300, 260, 260}));
    EXPECT_EQ(core::pet_square({100, 200}, 2.0), (PhysicalRect{160, 400, 520, 520}));
}

struct ReachCase {
    std::string name;
    std::vector<Monitor> monitors;
    PhysicalPosition window;
    double scale;
    std::optional<PhysicalPosition> expected;  // none: left where it is
};

TEST(ReachablePosition, MovesOnlyPetsShowingLessThanA64PieceOnEveryMonitor) {
    const std::vector<ReachCase> cases{
        {"fully on screen", ONE, {300, 200}, 1.0, std::nullopt},
        // Square 1190..1450 across: 90 of it on the monitor, so it stays.
        {"partly off the right edge", ONE, {1160, 200}, 1.0, std::nullopt},
        // Exactly 64 across still shows a 64 x 64 piece; 63 does not.
        {"64 showing on the right", ONE, {1280 - 64 - 30, 200}, 1.0, std::nullopt},
        {"63 showing on the right", ONE, {1280 - 63 - 30, 200}, 1.0, PhysicalPosition{990, 200}},
        // Below the bottom: into the work area, above the 40-pixel panel.
        {"below the screen", ONE, {2000, 1500}, 1.0, PhysicalPosition{990, 400}},
        {"left of the screen", ONE, {-600, 100}, 1.0, PhysicalPosition{-30, 100}},
        {"above the screen", ONE, {500, -500}, 1.0, PhysicalPosition{500, -100}},
        // Over the seam of two monitors 100 on each side: a piece of 100 on either, it stays.
        {"across the seam", SIDE_BY_SIDE, {1280 - 130, 100}, 1.0, std::nullopt},
        {"on the second monitor", SIDE_BY_SIDE, {2500, 500}, 1.0, std::nullopt},
        {"below the shorter monitor", SIDE_BY_SIDE, {300, 900}, 1.0, PhysicalPosition{300, 440}},
        {"past the wider monitor", SIDE_BY_SIDE, {3400, 1200}, 1.0, PhysicalPosition{2910, 720}},
        // In the gap, nearer the left monitor, then nearer the right one.
        {"in the gap near the left", WITH_A_GAP, {1020, 100}, 1.0, PhysicalPosition{710, 100}},
        {"in the gap near the right", WITH_A_GAP, {1240, 100}, 1.0, PhysicalPosition{1470, 100}},
        {"left of the origin, on screen", LEFT_OF_ORIGIN, {-1000, 0}, 1.0, std::nullopt},
        {"far left of every monitor",
         LEFT_OF_ORIGIN,
         {-5000, 300},
         1.0,
         PhysicalPosition{-1950, 300}},
        {"above the left monitor",
         LEFT_OF_ORIGIN,
         {-1000, -900},
         1.0,
         PhysicalPosition{-1000, -300}},
        // At scale 2 the square is 520 from (60, 200) of the window, the piece 128.
        {"scale 2 on screen", SCALED, {1000, 600}, 2.0, std::nullopt},
        {"scale 2, 128 showing", SCALED, {2560 - 128 - 60, 600}, 2.0, std::nullopt},
        {"scale 2, 127 showing",
         SCALED,
         {2560 - 127 - 60, 600},
         2.0,
         PhysicalPosition{2560 - 520 - 60, 600}},
        {"scale 2, below", SCALED, {100, 3000}, 2.0, PhysicalPosition{100, 1600 - 80 - 520 - 200}},
        {"no monitor known", {}, {-9000, -9000}, 1.0, std::nullopt},
    };
    for (const ReachCase& c : cases) {
        EXPECT_EQ(core::reachable_position(c.window, c.scale, c.monitors), c.expected) << c.name;
    }
}

TEST(ReachablePosition, AWorkAreaSmallerThanThePetSquareTakesItsCorner) {
    const std::vector<Monitor> tiny{monitor(0, 0, 200, 150)};
    EXPECT_EQ(core::reachable_position({900, 900}, 1.0, tiny), (PhysicalPosition{-30, -100}));
}

struct PlaceCase {
    std::string name;
    std::vector<Monitor> monitors;
    PhysicalPosition anchor;
    std::vector<PhysicalPosition> others;  // the anchor's own window among them
    double scale;
    PhysicalPosition expected;
};

TEST(FreePlaceBeside, Takes140AcrossThenStepsOnToTheFirstFreePlace) {
    const std::vector<PlaceCase> cases{
        {"free", ONE, {100, 200}, {{100, 200}}, 1.0, {240, 200}},
        {"taken", ONE, {100, 200}, {{100, 200}, {240, 200}}, 1.0, {380, 200}},
        {"taken within 8", ONE, {100, 200}, {{100, 200}, {248, 192}}, 1.0, {380, 200}},
        {"9 away is free", ONE, {100, 200}, {{100, 200}, {249, 200}}, 1.0, {240, 200}},
        {"two taken", ONE, {100, 200}, {{100, 200}, {240, 200}, {380, 200}}, 1.0, {520, 200}},
        // The square's right edge, x + 290, must stay within 1280: x at most 990. From 900 the
        // next step leaves the screen, so the next row starts at the left, 140 down: x from
        // 900 - 140 * 6 = 60 (square at 90).
        {"at the right edge", ONE, {900, 200}, {{900, 200}}, 1.0, {60, 340}},
        {"right edge, next row taken", ONE, {900, 200}, {{900, 200}, {60, 340}}, 1.0, {200, 340}},
        // The work area ends at 760: square bottom y + 360 within it, y at most 400. Past the
        // last row the rows begin again at the top: 400 - 140 * 3 = -20 (square at 80).
        {"bottom right corner", ONE, {900, 400}, {{900, 400}}, 1.0, {60, -20}},
        {"on the second monitor", SIDE_BY_SIDE, {2900, 100}, {{2900, 100}}, 1.0, {1360, 240}},
        {"negative coordinates",
         LEFT_OF_ORIGIN,
         {-1000, -100},
         {{-1000, -100}, {-860, -100}},
         1.0,
         {-720, -100}},
        // Scale 2: the square is 520 from (60, 200); x at most 2560 - 580 = 1980.
        {"scale 2 free", SCALED, {1000, 300}, {{1000, 300}}, 2.0, {1140, 300}},
        {"scale 2 at the edge", SCALED, {1900, 300}, {{1900, 300}}, 2.0, {-60, 440}},
        {"no monitor known", {}, {2000, 2000}, {{2000, 2000}, {2140, 2000}}, 1.0, {2280, 2000}},
    };
    for (const PlaceCase& c : cases) {
        EXPECT_EQ(core::free_place_beside(c.anchor, c.scale, c.monitors, c.others), c.expected)
            << c.name;
    }
}

struct NewPlaceCase {
    std::string name;
    std::vector<Monitor> monitors;
    PhysicalPosition start;  // the place asked for, or where the shell centred the window
    std::vector<PhysicalPosition> taken;  // pets standing, and places handed out not yet shown
    std::optional<PhysicalPosition> last_new;
    PhysicalPosition expected;
};

// Room for exactly two places side by side: a square from x + 30 and y + 100, 260 across.
const std::vector<Monitor> TWO_PLACES{monitor(0, 0, 460, 380)};

TEST(FreePlace, IsTheFirstFreePlaceFromTheStartAndCascadesWhenNoneIsLeft) {
    const std::vector<NewPlaceCase> cases{
        {"free start", ONE, {240, 200}, {{100, 200}}, std::nullopt, {240, 200}},
        // Two files of one hand-over both ask for 240: the first one's place is handed out.
        {"start handed out already",
         ONE,
         {240, 200},
         {{100, 200}, {240, 200}},
         std::nullopt,
         {380, 200}},
        {"start and the next handed out",
         ONE,
         {240, 200},
         {{100, 200}, {240, 200}, {380, 200}},
         std::nullopt,
         {520, 200}},
        // No position: the shell centred it on the pet that stands in the middle.
        {"centred on a pet", ONE, {480, 220}, {{480, 220}}, std::nullopt, {620, 220}},
        {"centred and free", ONE, {480, 220}, {{100, 200}}, std::nullopt, {480, 220}},
        {"centred, two arrivals",
         ONE,
         {480, 220},
         {{480, 220}, {620, 220}},
         std::nullopt,
         {760, 220}},
        // Off the bottom of the work area: back in, on the first row.
        {"start below the work area", ONE, {100, 700}, {}, std::nullopt, {100, 0}},
        // Full: 32 down and across from the last new window, then on while that is taken (the
        // second step wraps across).
        {"full, cascades from the last new",
         TWO_PLACES,
         {-30, -100},
         {{-30, -100}, {110, -100}},
         PhysicalPosition{110, -100},
         {142, -68}},
        {"full, the cascade's first step taken",
         TWO_PLACES,
         {-30, -100},
         {{-30, -100}, {110, -100}, {142, -68}},
         PhysicalPosition{110, -100},
         {-27, -36}},
        // Corners from x -30 to 170 and y -100 to 20 keep the square inside: both wrap.
        {"full, the cascade wraps",
         TWO_PLACES,
         {-30, -100},
         {{-30, -100}, {110, -100}},
         PhysicalPosition{150, 0},
         {-19, -89}},
        {"full, no new window yet",
         TWO_PLACES,
         {110, -100},
         {{-30, -100}, {110, -100}},
         std::nullopt,
         {142, -68}},
        // Two monitors: a start on the second steps on inside the second.
        {"second monitor, free",
         SIDE_BY_SIDE,
         {1500, 100},
         {{1360, 100}},
         std::nullopt,
         {1500, 100}},
        {"second monitor, taken",
         SIDE_BY_SIDE,
         {2900, 100},
         {{2900, 100}},
         std::nullopt,
         {1360, 240}},
        {"first monitor's right edge",
         SIDE_BY_SIDE,
         {960, 100},
         {{960, 100}},
         std::nullopt,
         {-20, 240}},
        {"no monitor known",
         {},
         {2000, 2000},
         {{2000, 2000}, {2140, 2000}},
         std::nullopt,
         {2280, 2000}},
    };
    for (const NewPlaceCase& c : cases) {
        EXPECT_EQ(core::free_place(c.start, 1.0, c.monitors, c.taken, c.last_new), c.expected)
            << c.name;
    }
}

// ---- on the fake shell ------------------------------------------------------------------

using Screens = core_test::CoreTest;

TEST_F(Screens, ARestoredPlaceOutOfSightOpensWithinReachBeforeItIsShownAndIsSaved) {
    backend.monitors = ONE;
    ASSERT_TRUE(core::restore_pet_windows(app, core::PlaceMap{{"pet-1", {2000, 1500, "mint"}},
                                                              {"pet-2", {-600, 100, "mochi"}},
                                                              {"pet-3", {1160, 200, "nubbly"}}}));
    EXPECT_EQ(backend.window("pet-1")->position, (PhysicalPosition{990, 400}));
    EXPECT_EQ(backend.window("pet-2")->position, (PhysicalPosition{-30, 100}));
    EXPECT_EQ(backend.window("pet-3")->position, (PhysicalPosition{1160, 200}));  // partly on
    EXPECT_EQ(file_text(), R"({"pet-1":{"x":990,"y":400,"pet":"mint"},)"
                           R"("pet-2":{"x":-30,"y":100,"pet":"mochi"},)"
                           R"("pet-3":{"x":1160,"y":200,"pet":"nubbly"}})");
    // Its window work up to the show (the tray's refresh asks for visibility afterwards).
    std::vector<std::string> pet_1;
    for (const std::string& entry : backend.log()) {
        if (entry.ends_with(" pet-1") || entry.find(" pet-1 ") != std::string::npos)
            pet_1.push_back(entry);
        if (entry == "show pet-1")
            break;
    }
    EXPECT_EQ(pet_1,
              (std::vector<std::string>{"create pet-1", "input_shape pet-1 0",
                                        "move pet-1 2000,1500", "position pet-1", "scale pet-1",
                                        "move pet-1 990,400", "position pet-1", "show pet-1"}));
}

TEST_F(Screens, AChangeOfScreensBringsBackThePetsOutOfSightAndSavesTheirPlaces) {
    backend.monitors = SIDE_BY_SIDE;
    for (auto [label, x, y] : {std::tuple{"pet-1", 2500, 500}, std::tuple{"pet-2", 1150, 100},
                               std::tuple{"pet-3", 300, 300}}) {
        ASSERT_TRUE(core::open_restored_pet_window(app, label, PhysicalPosition{x, y}, "nubbly"));
    }
    ASSERT_TRUE(app.hide_window(*app.find_page_window("pet-3")));
    // The second monitor goes: pet-1 is lost, pet-2 still shows 100 of its square.
    backend.monitors = {monitor(0, 0, 1280, 800, 40)};
    core::bring_pets_within_reach(app);
    EXPECT_EQ(backend.window("pet-1")->position, (PhysicalPosition{990, 400}));
    EXPECT_EQ(backend.window("pet-2")->position, (PhysicalPosition{1150, 100}));
    EXPECT_EQ(places().at("pet-1"), (Place{990, 400, "nubbly"}));
    EXPECT_EQ(file_text(), R"({"pet-1":{"x":990,"y":400,"pet":"nubbly"},)"
                           R"("pet-2":{"x":1150,"y":100,"pet":"nubbly"},)"
                           R"("pet-3":{"x":300,"y":300,"pet":"nubbly"}})");
    // Hidden pets are brought back too.
    backend.monitors = {monitor(0, 0, 200, 200)};
    core::bring_pets_within_reach(app);
    EXPECT_EQ(backend.window("pet-3")->position, (PhysicalPosition{-30, -100}));
    // No monitor known, or none to be had: nothing moves.
    core_test::settle_saves(app);  // before the fake changes under them
    backend.monitors = {};
    backend.failures[fake::Operation::monitors] = "no display";
    core::bring_pets_within_reach(app);
    EXPECT_EQ(backend.window("pet-3")->position, (PhysicalPosition{-30, -100}));
}

TEST_F(Screens, NewPetsBesideAnotherTakeDistinctPlaces) {
    backend.monitors = ONE;
    ASSERT_TRUE(core::open_pet_window(app, "pet-1", PhysicalPosition{100, 200}, "nubbly"));
    const shell::Window first = *app.find_page_window("pet-1");
    std::vector<PhysicalPosition> seen;
    for (int i = 0; i < 9; ++i) {
        const PhysicalPosition at = core::place_beside(app, first, PhysicalPosition{100, 200});
        seen.push_back(at);
        const std::string label = core::next_pet_label(app, "nubbly");
        ASSERT_TRUE(core::open_pet_window(app, label, at, "nubbly"));
    }
    EXPECT_EQ(seen, (std::vector<PhysicalPosition>{{240, 200},
                                                   {380, 200},
                                                   {520, 200},
                                                   {660, 200},
                                                   {800, 200},
                                                   {940, 200},
                                                   {100, 340},
                                                   {240, 340},
                                                   {380, 340}}));
    // Without monitors it is the plain 140 across.
    backend.monitors = {};
    EXPECT_EQ(core::place_beside(app, first, {100, 200}), (PhysicalPosition{240, 200}));
}

// Whether no two of the positions stand at the same place.
bool apart(const std::vector<PhysicalPosition>& at) {
    for (std::size_t i = 0; i < at.size(); ++i) {
        for (std::size_t j = i + 1; j < at.size(); ++j) {
            if (std::abs(at[i].x - at[j].x) <= core::SAME_PLACE_DISTANCE &&
                std::abs(at[i].y - at[j].y) <= core::SAME_PLACE_DISTANCE)
                return false;
        }
    }
    return true;
}

std::vector<PhysicalPosition> window_positions(const fake::FakeBackend& backend) {
    std::vector<PhysicalPosition> at;
    for (const std::string& label : backend.window_labels())
        at.push_back(backend.window(label)->position);
    return at;
}

TEST_F(Screens, APlaceHandedOutToAWindowNotYetShownIsTaken) {
    backend.monitors = ONE;
    ASSERT_TRUE(core::open_pet_window(app, "pet-1", PhysicalPosition{100, 200}, "nubbly"));
    // pet-2 has been given 240 and is still on its way to the screen.
    const std::string opening = core::next_pet_label(app, "mint");
    EXPECT_EQ(pets().hand_out_place(
                  opening, {},
                  [](const std::vector<PhysicalPosition>&, std::optional<PhysicalPosition>) {
                      return PhysicalPosition{240, 200};
                  }),
              (PhysicalPosition{240, 200}));
    const std::string label = core::next_pet_label(app, "mochi");
    ASSERT_TRUE(core::open_pet_window(app, label, PhysicalPosition{240, 200}, "mochi"));
    EXPECT_EQ(backend.window(label)->position, (PhysicalPosition{380, 200}));
    EXPECT_EQ(places().at(label), (Place{380, 200, "mochi"}));
    // Once it stands where it was placed, its recorded place is what counts.
    EXPECT_TRUE(pets().record_placed_position(opening, {660, 200}));
    const std::string after = core::next_pet_label(app, "mint");
    ASSERT_TRUE(core::open_pet_window(app, after, PhysicalPosition{240, 200}, "mint"));
    EXPECT_EQ(backend.window(after)->position, (PhysicalPosition{240, 200}));
}

TEST_F(Screens, WindowsWithoutAPositionStartFromTheCentreAndStepOn) {
    backend.monitors = ONE;
    backend.centre = {480, 220};
    for (int i = 0; i < 3; ++i) {
        const std::string label = core::next_pet_label(app, "nubbly");
        ASSERT_TRUE(core::open_pet_window(app, label, std::nullopt, "nubbly"));
    }
    EXPECT_EQ(backend.window("pet-1")->position, (PhysicalPosition{480, 220}));
    EXPECT_EQ(backend.window("pet-2")->position, (PhysicalPosition{620, 220}));
    EXPECT_EQ(backend.window("pet-3")->position, (PhysicalPosition{760, 220}));
    EXPECT_EQ(places().at("pet-2"), (Place{620, 220, "nubbly"}));
}

TEST_F(Screens, WindowsOpeningAtOnceAtOnePlaceAllLandApart) {
    backend.monitors = ONE;
    ASSERT_TRUE(core::open_pet_window(app, "pet-1", PhysicalPosition{100, 200}, "nubbly"));
    // As from one hand-over of many files, each asking for the place beside pet-1; more than
    // the screen has places, so the last ones cascade.
    constexpr int threads = 8, each = 6;
    std::vector<std::thread> openers;
    for (int t = 0; t < threads; ++t) {
        openers.emplace_back([this] {
            for (int i = 0; i < each; ++i) {
                const std::string label = core::next_pet_label(app, "mint");
                EXPECT_TRUE(core::open_pet_window(app, label, PhysicalPosition{240, 200}, "mint"));
            }
        });
    }
    for (std::thread& opener : openers)
        opener.join();
    const std::vector<PhysicalPosition> at = window_positions(backend);
    ASSERT_EQ(at.size(), std::size_t{threads * each + 1});
    EXPECT_TRUE(apart(at));
    for (const PhysicalPosition& p : at) {
        EXPECT_TRUE(p.x >= -30 && p.x <= 990 && p.y >= -100 && p.y <= 400) << p.x << "," << p.y;
    }
}

TEST_F(Screens, OnAFullScreenNewPetsCascadeFromTheLastNewOne) {
    backend.monitors = TWO_PLACES;
    ASSERT_TRUE(core::open_pet_window(app, "pet-1", PhysicalPosition{-30, -100}, "nubbly"));
    const shell::Window first = *app.find_page_window("pet-1");
    std::vector<PhysicalPosition> seen;
    for (int i = 0; i < 4; ++i) {
        const PhysicalPosition at = core::place_beside(app, first, PhysicalPosition{-30, -100});
        const std::string label = core::next_pet_label(app, "nubbly");
        ASSERT_TRUE(core::open_pet_window(app, label, at, "nubbly"));
        seen.push_back(backend.window(label)->position);
    }
    EXPECT_EQ(seen, (std::vector<PhysicalPosition>{{110, -100}, {142, -68}, {-27, -36}, {5, -4}}));
}

}  // namespace
