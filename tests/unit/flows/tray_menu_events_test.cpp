/*
 * Drives the tray menu's choice handler through a fake shell backend. Each test checks what a menu
 * id does to pet windows, the installed tray menu, the file chooser, the browser and the quit
 * code. The fixture holds the fake app and the shared pet state, and choose() passes an id
 * straight to flows::on_tray_menu_event. The tests then read the fake backend's window states, log
 * and counters. Tests that add a pet poll with eventually(), because the new window appears after
 * choose() returns. A separate table test runs the second-launch handler on a fresh fake for each
 * case and checks when hidden pets are brought back.
 */
#include "flows/tray_menu_events.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "context/product_site.h"
#include "desktop/tray_stand_in.h"
#include "eventually.h"
#include "flows/arrival.h"
#include "tray_menu_fixture.h"

namespace {

using fake::eventually;
using tray_test::toggle_of;

// What a choice in the tray menu does.
class TrayTest : public tray_test::TrayMenuFixture {
  protected:
    // Goes straight to the handler, so its synchronous effects can be checked as soon as this
    // returns.
    void choose(const std::string& id) { flows::on_tray_menu_event(fake.app, id); }
};

TEST_F(TrayTest, ToggleHidesOrShowsEveryPetByTheStateNow) {
    install_tray();
    fake.backend->add_window("pet-1", {0, 0}, true);
    fake.backend->add_window("pet-2", {0, 0}, false);
    fake.backend->add_window("other", {0, 0}, true);

    // pet-1 is visible, so the choice hides, and it decides once for all pet windows: hidden pet-2
    // stays hidden, and the non-pet window "other" is never touched.
    choose("tray-toggle");
    EXPECT_FALSE(fake.backend->window("pet-1")->visible);
    EXPECT_FALSE(fake.backend->window("pet-2")->visible);
    EXPECT_TRUE(fake.backend->window("other")->visible);
    // The handler rebuilt the menu after acting, so the label now offers the opposite action.
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Show pets");

    choose("tray-toggle");
    EXPECT_TRUE(fake.backend->window("pet-1")->visible);
    EXPECT_TRUE(fake.backend->window("pet-2")->visible);
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Hide pets");

    // Hidden by other means since the last build: the menu still says "Hide pets", and the
    // choice acts on what is visible now.
    ASSERT_TRUE(fake.app.hide_window(*fake.app.find_page_window("pet-1")));
    ASSERT_TRUE(fake.app.hide_window(*fake.app.find_page_window("pet-2")));
    choose("tray-toggle");
    EXPECT_TRUE(fake.backend->window("pet-1")->visible);
    EXPECT_TRUE(fake.backend->window("pet-2")->visible);
}

TEST_F(TrayTest, ToggleGoesOnPastAFailedShow) {
    install_tray();
    fake.backend->add_window("pet-1", {0, 0}, false);
    fake.backend->add_window("pet-2", {0, 0}, false);
    // Every show is refused, yet the handler still tries each pet window, which gives two show
    // entries rather than stopping at the first failure.
    fake.backend->failures[fake::Operation::show] = "refused";
    fake.backend->clear_log();
    choose("tray-toggle");
    const auto log = fake.backend->log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.starts_with("show "); }),
              2);
    EXPECT_EQ(fake.backend->tray_menu_replacements(), 1) << "the refresh still runs";
}

TEST_F(TrayTest, ToggleWithNoPetWindows) {
    install_tray();
    // With no pet windows nothing counts as visible, so the choice takes the show path, shows
    // nothing and still rebuilds the menu once.
    choose("tray-toggle");
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Show pets");
    EXPECT_EQ(fake.backend->tray_menu_replacements(), 1);
}

TEST_F(TrayTest, FileMakeAndQuit) {
    choose("tray-file");
    auto callback = fake.backend->take_file_chooser_callback();
    ASSERT_TRUE(callback.has_value());
    using Picked = void (*)(shell::App, std::optional<std::string>);
    // std::function::target yields non-null only when the stored callable has exactly this
    // function-pointer type, so a lambda wrapping the same call would fail here.
    ASSERT_NE(callback->target<Picked>(), nullptr);
    EXPECT_EQ(*callback->target<Picked>(), &flows::on_pet_file_picked);

    choose("tray-make");
    // The product page is opened exactly once, and the address must equal the shared
    // PRODUCT_PAGE_URL constant checked next.
    EXPECT_EQ(fake.backend->opened_urls(),
              std::vector<std::string>{"https://nubblypet.app/?utm_source=nubbly-pet-app"});
    EXPECT_EQ(std::string(context::PRODUCT_PAGE_URL),
              "https://nubblypet.app/?utm_source=nubbly-pet-app");

    EXPECT_FALSE(fake.backend->quit_code().has_value());
    choose("tray-quit");
    EXPECT_EQ(fake.backend->quit_code(), 0);

    const auto log = fake.backend->log();
    // The fake backend logs each chooser request, and this exact entry pins the arguments the
    // chooser was opened with.
    EXPECT_NE(std::find(log.begin(), log.end(), "chooser \"Nubbly Pet\" Nubbly Pet nubblypet"),
              log.end());
}

TEST_F(TrayTest, TheQuitAtTheEndOfThePetsMenusIsTheTraysOwn) {
    // The pet windows' own menu ends in a quit item; routing its id through the tray handler shows
    // that both menus share the tray's quit action.
    auto tail = desktop::build_page_menu_tail(fake.app, false);
    ASSERT_TRUE(tail) << tail.error();
    ASSERT_FALSE(tail->empty());
    const shell::MenuElement& quit = tail->back();
    EXPECT_EQ(quit->text, "Quit Nubbly Pet");
    choose(quit->id);
    EXPECT_EQ(fake.backend->quit_code(), 0);
}

TEST_F(TrayTest, FailuresOfTheDialogAndTheBrowserAreIgnored) {
    // Both the chooser and the browser fail, and neither choice may raise an error dialog over it.
    fake.backend->failures[fake::Operation::chooser] = "no dialog";
    fake.backend->failures[fake::Operation::browser] = "no browser";
    choose("tray-file");
    choose("tray-make");
    EXPECT_TRUE(fake.backend->dialogs().empty());
}

TEST_F(TrayTest, IdsThatAreNotOursChangeNothing) {
    fake.backend->add_window("pet-1", {0, 0}, true);
    fake.backend->clear_log();
    for (const char* id :
         {"pet-menu-add", "pet-menu-remove", "pet-menu-pet-mint", "Tray-toggle", "tray-toggle ",
          "tray-", "", "tray-add-", "tray-add-Mint", "tray-add-tray-add-",
          "tray-add-"
          "my-a_b"}) {
        // Each id must leave the log empty: wrong case, a trailing space, bare or repeated
        // prefixes with no key, a capitalised built-in key, and a user key with an underscore
        // formed by the adjacent literals "tray-add-" "my-a_b".
        choose(id);
    }
    // An empty log means no window was queried or changed and no menu was replaced.
    EXPECT_EQ(fake.backend->log(), std::vector<std::string>{});
    EXPECT_FALSE(fake.backend->quit_code().has_value());
}

TEST_F(TrayTest, AddOpensTheWindowNextToTheFirstVisiblePet) {
    install_tray();
    fake.backend->add_window("pet-1", {100, 50}, true);
    // The prefix appears twice, and repeats are stripped, so this still adds mochi.
    choose("tray-add-tray-add-mochi");
    ASSERT_TRUE(eventually([&] {
        auto w = fake.backend->window("pet-2");
        return w && w->visible && fake.backend->tray_menu_replacements() > 0;
    }));
    // pet-1 sits at x 100, so the new window opens one step of 140 to its right: 100 + 140 = 240,
    // with the same y of 50.
    EXPECT_EQ(fake.backend->window("pet-2")->position, (shell::PhysicalPosition{240, 50}));
    EXPECT_EQ(pets->places().at("pet-2").pet, "mochi");
}

TEST_F(TrayTest, AddWhileEveryPetIsHiddenOpensCentred) {
    install_tray();
    fake.backend->add_window("pet-1", {100, 50}, false);
    choose("tray-add-my-gone");  // the form decides, not whether the file exists
    ASSERT_TRUE(eventually([&] {
        auto w = fake.backend->window("pet-2");
        return w && w->visible && fake.backend->tray_menu_replacements() > 0;
    }));
    // No pet is visible, so there is no neighbour to stand beside, and the window opens at the
    // backend's centre.
    EXPECT_EQ(fake.backend->window("pet-2")->position, fake.backend->centre);
    EXPECT_FALSE(fake.backend->window("pet-1")->visible);
    // The new window is a visible pet, so the refreshed toggle offers Hide even though pet-1 stays
    // hidden.
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Hide pets");
    EXPECT_EQ(pets->places().at("pet-2").pet, "my-gone");
}

// A second launch that hands over no pet file brings back pets that were put away, as
// "Show pets" would, and leaves pets in sight alone.
TEST(SecondLaunch, WithNoPetFileShowsHiddenPets) {
    // Each case gives the launch arguments, whether pet-2 is already visible, and whether the pets
    // are expected to be shown.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool pet_2_visible_before;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"bare launch, all hidden", {"nubbly-pet"}, false, true},
        {"only files that are not pets",
         {"nubbly-pet", "notes.txt", "gone.nubblypet"},
         false,
         true},
        {"one pet still in sight", {"nubbly-pet"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh fake, so windows, logs and menus from one case can't leak into
        // the next.
        fake::FakeApp fake;
        fake.app.register_state(std::make_shared<core::Pets>(desktop::refresh_tray_menu));
        shell::TrayIconDescription tray;
        tray.id = context::TRAY_ID;
        tray.menu = *desktop::build_tray_menu(fake.app);
        ASSERT_TRUE(fake.app.install_tray_icon(std::move(tray)));
        fake.backend->add_window("pet-1", {0, 0}, false);
        fake.backend->add_window("pet-2", {140, 0}, c.pet_2_visible_before);
        fake.backend->add_window("other", {0, 0}, false);
        fake.backend->clear_log();

        // The first argument is the program itself; in the second case neither remaining argument
        // resolves to an existing pet file, so that launch counts as bare.
        flows::on_second_instance(fake.app, c.arguments, "/nowhere");
        EXPECT_EQ(fake.backend->window("pet-1")->visible, c.shown);
        // pet-2 ends visible if the pets were shown or it was already in sight; pet-1 follows the
        // shown flag alone.
        EXPECT_EQ(fake.backend->window("pet-2")->visible, c.shown || c.pet_2_visible_before);
        EXPECT_FALSE(fake.backend->window("other")->visible) << "not a pet window";
        const auto log = fake.backend->log();
        // Any show, hide, menu replacement or window creation counts as a change, and with a pet
        // in sight none of them may happen.
        const bool changed = std::any_of(log.begin(), log.end(), [](const std::string& e) {
            return e.starts_with("show ") || e.starts_with("hide ") ||
                   e.starts_with("replace_tray_menu ") || e.starts_with("create ");
        });
        EXPECT_EQ(changed, c.shown);
        if (c.shown) {
            EXPECT_EQ(toggle_of(tray_test::describe(fake.backend->tray_menu())),
                      "item tray-toggle Hide pets");
        }
    }
}

}  // namespace
