/*
 * Checks how the tray menu is built from the built-in pets, the user's stored pet files and the
 * current visibility of pet windows. It also covers how the menu is refreshed on an installed icon
 * and what its choices do. describe() flattens a menu tree to indented text lines and checks every
 * node, menu_with() builds the expected lines, and toggle_of() picks out the show/hide item. The
 * TrayTest fixture registers a shared Pets state, installs an icon when asked and writes pet files
 * into the fake config folder. A table test pins the rules by which an add id yields a pet key.
 */
#include "desktop/tray_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "context/product.h"
#include "context/product_site.h"
#include "core/pets.h"
#include "eventually.h"
#include "fake_backend.h"
#include "flows/arrival.h"
#include "flows/tray_menu_events.h"

namespace {

using shell::MenuNode;
using Kind = shell::MenuNode::Kind;

// A menu as lines: "item <id> <text>", "separator", "submenu <text>" with its items indented.
void describe(const shell::MenuElement& node, const std::string& indent,
              std::vector<std::string>& out) {
    // Unknown kinds print "?", so a new kind makes the line comparison fail instead of passing
    // silently.
    switch (node->kind) {
        case Kind::item:
            out.push_back(indent + "item " + node->id + " " + node->text);
            break;
        case Kind::separator:
            out.push_back(indent + "separator");
            break;
        case Kind::submenu:
            out.push_back(indent + "submenu " + node->text);
            break;
        default:
            out.push_back(indent + "?");
            break;
    }
    // Every tray node is expected to be enabled and unchecked, and the node's text names the one
    // that failed.
    EXPECT_TRUE(node->enabled) << node->text;
    EXPECT_FALSE(node->checked) << node->text;
    // Children get two more spaces per level, so a submenu's items read as "  item ...".
    for (const auto& child : node->children)
        describe(child, indent + "  ", out);
}

std::vector<std::string> describe(const shell::MenuElement& menu) {
    // The root must be a menu node; it prints no line of its own, only its children, at no indent.
    EXPECT_EQ(menu->kind, Kind::menu);
    std::vector<std::string> out;
    for (const auto& child : menu->children)
        describe(child, "", out);
    return out;
}

std::vector<std::string> menu_with(const std::vector<std::string>& user_pets,
                                   const std::string& toggle) {
    // The Add a pet submenu lists the three built-ins first, then the user pets, a separator and
    // the file item; the toggle and everything after it sit at top level.
    std::vector<std::string> lines = {"submenu Add a pet", "  item tray-add-nubbly Nubbly",
                                      "  item tray-add-mint Mint", "  item tray-add-mochi Mochi"};
    // Each user pet is given as "<id> <text>" and lands inside the submenu after the built-ins.
    for (const auto& pet : user_pets)
        lines.push_back("  item " + pet);
    const std::vector<std::string> rest = {"  separator",
                                           "  item tray-file From a file\u2026",
                                           toggle,
                                           "separator",
                                           "item tray-make Make your own pet\u2026",
                                           "separator",
                                           "item tray-quit Quit Nubbly Pet"};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

std::string toggle_of(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        // Only top-level lines can match, since submenu lines begin with spaces; "no toggle" puts
        // a missing item into the failure message.
        if (line.starts_with("item tray-toggle "))
            return line;
    }
    return "no toggle";
}

std::string pet_file_named(const std::string& name) {
    const std::string png = "data:image/png;base64,";
    // A minimal pet file: empty PNG data URIs for the body and head1 layers, plus the given
    // display name.
    return R"({"format":"nubblypet","version":1,"layers":{"body":")" + png + R"(","head1":")" +
           png + R"("},"name":")" + name + "\"}";
}

using fake::eventually;

class TrayTest : public ::testing::Test {
  protected:
    // Both fake and pets are members initialised before this body runs, so the registered pointer
    // is never null.
    TrayTest() { fake.app.register_state(pets); }

    void install_tray() {
        shell::TrayIconDescription tray;
        tray.id = context::TRAY_ID;
        // The build result is dereferenced unchecked, so callers rely on it succeeding.
        tray.menu = *desktop::build_tray_menu(fake.app);
        ASSERT_TRUE(fake.app.install_tray_icon(std::move(tray)));
    }
    void store_pet(const std::string& id, const std::string& text) {
        // Pet files go in a pets folder under the fake backend's config folder, one file per id
        // with the pet extension.
        const std::string folder = fake.backend->config_dir + "/pets";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + id + ".nubblypet", std::ios::binary) << text;
    }
    std::vector<std::string> tray_lines() { return describe(fake.backend->tray_menu()); }
    void choose(const std::string& id) { flows::on_tray_menu_event(fake.app, id); }

    fake::FakeApp fake;
    // The same object is registered with the app, so places added by the handlers can be read back
    // through pets->places().
    std::shared_ptr<core::Pets> pets = std::make_shared<core::Pets>(desktop::refresh_tray_menu);
};

TEST_F(TrayTest, MenuWithoutUserPets) {
    auto menu = desktop::build_tray_menu(fake.app);
    ASSERT_TRUE(menu) << menu.error();
    // With no stored pets the submenu holds only the built-ins, and with no pet windows the toggle
    // offers Show.
    EXPECT_EQ(describe(*menu), menu_with({}, "item tray-toggle Show pets"));
}

TEST_F(TrayTest, UserPetsComeAfterTheBuiltInsInListingOrder) {
    (void)fake.app.config_folder();
    store_pet("my-b", pet_file_named("Zed"));
    store_pet("my-a", pet_file_named("Zed"));
    store_pet("my-c", pet_file_named("Apple"));
    // This is not valid pet JSON, yet it is still listed, under the fallback name "My pet".
    store_pet("my-d", "not a pet file");
    auto menu = desktop::build_tray_menu(fake.app);
    ASSERT_TRUE(menu) << menu.error();
    // Sorted by shown name (Apple, My pet, Zed, Zed), with the two Zeds in id order, my-a before
    // my-b, though my-b was written first.
    EXPECT_EQ(describe(*menu), menu_with({"tray-add-my-c Apple", "tray-add-my-d My pet",
                                          "tray-add-my-a Zed", "tray-add-my-b Zed"},
                                         "item tray-toggle Show pets"));
}

TEST_F(TrayTest, ToggleTextFollowsTheWindows) {
    const auto w1 = fake.backend->add_window("pet-1", {0, 0}, false);
    // Visible but not a pet window, so it never counts.
    fake.backend->add_window("main", {0, 0}, true);  // not a pet window
    EXPECT_FALSE(desktop::any_pet_visible(fake.app));
    EXPECT_EQ(toggle_of(describe(*desktop::build_tray_menu(fake.app))),
              "item tray-toggle Show pets");
    fake.backend->add_window("pet-2", {0, 0}, true);
    EXPECT_TRUE(desktop::any_pet_visible(fake.app));
    EXPECT_EQ(toggle_of(describe(*desktop::build_tray_menu(fake.app))),
              "item tray-toggle Hide pets");
    // Every visibility query now fails, so pet-2's visible state can no longer be read.
    fake.backend->failures[fake::Operation::visible] = "gone";
    EXPECT_FALSE(desktop::any_pet_visible(fake.app)) << "a failed query counts as hidden";
    (void)w1;
}

TEST_F(TrayTest, BuildStopsAtTheFirstShellError) {
    // The menu step fails, and the build returns that error text unchanged instead of a menu.
    fake.backend->failures[fake::Operation::menu] = "no menus today";
    auto menu = desktop::build_tray_menu(fake.app);
    ASSERT_FALSE(menu);
    EXPECT_EQ(menu.error(), "no menus today");
}

TEST_F(TrayTest, RefreshReplacesTheMenuOrChangesNothing) {
    desktop::refresh_tray_menu(fake.app);  // no icon: nothing happens, nothing is reported
    EXPECT_EQ(fake.backend->tray_menu_replacements(), 0);

    install_tray();
    fake.backend->add_window("pet-1", {0, 0}, true);
    desktop::refresh_tray_menu(fake.app);
    // With an icon installed, each refresh replaces the menu once, rebuilt from the windows as
    // they are now.
    EXPECT_EQ(fake.backend->tray_menu_replacements(), 1);
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Hide pets");

    const auto before = fake.backend->tray_menu();
    // The rebuild fails, so no replacement happens and the installed menu stays equal to the
    // earlier one.
    fake.backend->failures[fake::Operation::menu] = "no menus today";
    desktop::refresh_tray_menu(fake.app);
    EXPECT_EQ(fake.backend->tray_menu(), before) << "a failed build keeps the old menu";
}

TEST_F(TrayTest, RefreshesFromManyThreadsLeaveTheNewestMenu) {
    install_tray();
    std::vector<std::thread> threads;
    // Eight threads refresh at once and must all finish without a hang or crash.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { desktop::refresh_tray_menu(fake.app); });
    for (auto& t : threads)
        t.join();
    fake.backend->add_window("pet-1", {0, 0}, true);
    // One refresh after the threads, and after a pet became visible, must be the one left in
    // place, so the label reads Hide.
    desktop::refresh_tray_menu(fake.app);
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Hide pets");
}

TEST_F(TrayTest, ToggleHidesOrShowsEveryPetByTheStateNow) {
    install_tray();
    fake.backend->add_window("pet-1", {0, 0}, true);
    fake.backend->add_window("pet-2", {0, 0}, false);
    fake.backend->add_window("other", {0, 0}, true);

    // One pet is visible, so all pet windows are hidden, including the already hidden pet-2; the
    // non-pet window keeps its state.
    choose("tray-toggle");
    EXPECT_FALSE(fake.backend->window("pet-1")->visible);
    EXPECT_FALSE(fake.backend->window("pet-2")->visible);
    EXPECT_TRUE(fake.backend->window("other")->visible);
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Show pets");

    // Now none is visible, so the same choice shows every pet window, and the refresh flips the
    // label back.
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
    // Showing is refused for every window, yet both pet windows are still tried, giving two show
    // entries.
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
    // With no pet windows there is nothing to show, yet the menu is still rebuilt once.
    choose("tray-toggle");
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Show pets");
    EXPECT_EQ(fake.backend->tray_menu_replacements(), 1);
}

TEST_F(TrayTest, FileMakeAndQuit) {
    choose("tray-file");
    auto callback = fake.backend->take_file_chooser_callback();
    ASSERT_TRUE(callback.has_value());
    using Picked = void (*)(shell::App, std::optional<std::string>);
    // target<Picked>() is non-null only if the stored callable has exactly this function-pointer
    // type.
    ASSERT_NE(callback->target<Picked>(), nullptr);
    EXPECT_EQ(*callback->target<Picked>(), &flows::on_pet_file_picked);

    choose("tray-make");
    // The opened address must match the PRODUCT_PAGE_URL constant, which is checked just after.
    EXPECT_EQ(fake.backend->opened_urls(),
              std::vector<std::string>{"https://nubblypet.app/?utm_source=nubbly-pet-app"});
    EXPECT_EQ(std::string(context::PRODUCT_PAGE_URL),
              "https://nubblypet.app/?utm_source=nubbly-pet-app");

    EXPECT_FALSE(fake.backend->quit_code().has_value());
    // Quit exits with code 0; before this choice no quit code was set.
    choose("tray-quit");
    EXPECT_EQ(fake.backend->quit_code(), 0);

    const auto log = fake.backend->log();
    EXPECT_NE(std::find(log.begin(), log.end(), "chooser \"Nubbly Pet\" Nubbly Pet nubblypet"),
              log.end());
}

TEST_F(TrayTest, FailuresOfTheDialogAndTheBrowserAreIgnored) {
    fake.backend->failures[fake::Operation::chooser] = "no dialog";
    fake.backend->failures[fake::Operation::browser] = "no browser";
    choose("tray-file");
    choose("tray-make");
    // Failures of the chooser and the browser raise no error dialog.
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
        // None of these is a tray id; two of the literals join into "tray-add-my-a_b", whose
        // underscore makes the key invalid.
        choose(id);
    }
    EXPECT_EQ(fake.backend->log(), std::vector<std::string>{});
    EXPECT_FALSE(fake.backend->quit_code().has_value());
}

TEST(TrayAddKey, AcceptsBuiltInAndUserPetIds) {
    struct Case {
        std::string id;
        std::optional<std::string> key;
    };
    // Every leading "tray-add-" is stripped, and built-in keys must match exactly in lower case. A
    // user key is "my-" followed by up to 37 letters of either case, digits or hyphens, and "my-"
    // alone passes. Underscores, trailing spaces and bytes outside ASCII are rejected.
    const Case cases[] = {
        {"tray-add-mochi", "mochi"},
        {"tray-add-tray-add-mochi", "mochi"},
        {"tray-add-tray-add-tray-add-mint", "mint"},
        {"tray-add-", std::nullopt},
        {"tray-add-tray-add-", std::nullopt},
        {"tray-add-Mint", std::nullopt},
        {"tray-add-my-", "my-"},
        {"tray-add-my-" + std::string(37, 'x'), "my-" + std::string(37, 'x')},
        {"tray-add-my-" + std::string(38, 'x'), std::nullopt},
        {"tray-add-my-Cat-2", "my-Cat-2"},
        {"tray-add-my-cat_2", std::nullopt},
        {"tray-add-my-c\xC3\xA9", std::nullopt},
        {"tray-add-mint ", std::nullopt},
        {"tray-add-nubblyx", std::nullopt},
        {"tray-addmint", std::nullopt},
        {"mint", std::nullopt},
    };
    // Each mismatch reports its id; "my-" plus 37 x is 40 characters and passes, while one more x
    // fails.
    for (const Case& c : cases)
        EXPECT_EQ(desktop::tray_add_key(c.id), c.key) << c.id;
}

TEST_F(TrayTest, AddOpensTheWindowNextToTheFirstVisiblePet) {
    install_tray();
    fake.backend->add_window("pet-1", {100, 50}, true);
    // With the doubled prefix the key still comes out as mochi.
    choose("tray-add-tray-add-mochi");
    ASSERT_TRUE(eventually([&] {
        auto w = fake.backend->window("pet-2");
        return w && w->visible && fake.backend->tray_menu_replacements() > 0;
    }));
    // The window opens beside pet-1 at x 100: one step of 140 gives x 240, with the same y of 50.
    EXPECT_EQ(fake.backend->window("pet-2")->position, (shell::PhysicalPosition{240, 50}));
    EXPECT_EQ(pets->places().at("pet-2").pet, "mochi");
}

TEST_F(TrayTest, AddWhileEveryPetIsHiddenOpensCentred) {
    install_tray();
    fake.backend->add_window("pet-1", {100, 50}, false);
    choose("tray-add-my-gone");  // the form decides, not whether the file exists
    // eventually() polls because the window and the menu refresh arrive after the handler returns.
    ASSERT_TRUE(eventually([&] {
        auto w = fake.backend->window("pet-2");
        return w && w->visible && fake.backend->tray_menu_replacements() > 0;
    }));
    // With every pet hidden there is no neighbour, so the window opens at the backend's centre and
    // pet-1 stays hidden.
    EXPECT_EQ(fake.backend->window("pet-2")->position, fake.backend->centre);
    EXPECT_FALSE(fake.backend->window("pet-1")->visible);
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Hide pets");
    EXPECT_EQ(pets->places().at("pet-2").pet, "my-gone");
}

}  // namespace
