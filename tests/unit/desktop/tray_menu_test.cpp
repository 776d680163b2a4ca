/*
 * Checks the menu built by desktop::build_tray_menu by turning it into indented lines with the
 * fixture's describe and comparing those with menu_with's expected layout. The expected layout has
 * an Add a pet submenu holding the three built-ins, then any user pets, then a file entry. After
 * the submenu come the show/hide toggle, Make your own pet and Quit, split by separators. The
 * tests cover the order of user pets, toggle text driven by visible pet windows, shell errors
 * passed through from a build, refreshes with and without an installed icon and from many threads,
 * and tray_add_key's parsing of item ids.
 */
#include "desktop/tray_menu.h"

#include <gtest/gtest.h>

#include <thread>

#include "tray_menu_fixture.h"

namespace {

using tray_test::describe;
using tray_test::toggle_of;
using TrayTest = tray_test::TrayMenuFixture;

// Each user_pets entry is "id text" with its tray-add- prefix already in it, and lands inside the
// submenu after the built-ins in the order given. For example, {"tray-add-my-c Apple"} becomes the
// fifth line, "  item tray-add-my-c Apple".
std::vector<std::string> menu_with(const std::vector<std::string>& user_pets,
                                   const std::string& toggle) {
    std::vector<std::string> lines = {"submenu Add a pet", "  item tray-add-nubbly Nubbly",
                                      "  item tray-add-mint Mint", "  item tray-add-mochi Mochi"};
    for (const auto& pet : user_pets)
        lines.push_back("  item " + pet);
    // The toggle line is inserted unindented, so it is expected as a top-level item right after
    // the submenu's last child, not inside the submenu.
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

// Gives a minimal pet file whose body and head1 layers are empty PNG data URLs; only the name
// differs between calls, and the name is what the menu item shows.
std::string pet_file_named(const std::string& name) {
    const std::string png = "data:image/png;base64,";
    return R"({"format":"nubblypet","version":1,"layers":{"body":")" + png + R"(","head1":")" +
           png + R"("},"name":")" + name + "\"}";
}

TEST_F(TrayTest, MenuWithoutUserPets) {
    auto menu = desktop::build_tray_menu(fake.app);
    ASSERT_TRUE(menu) << menu.error();
    EXPECT_EQ(describe(*menu), menu_with({}, "item tray-toggle Show pets"));
}

TEST_F(TrayTest, UserPetsComeAfterTheBuiltInsInListingOrder) {
    (void)fake.app.config_folder();
    store_pet("my-b", pet_file_named("Zed"));
    store_pet("my-a", pet_file_named("Zed"));
    store_pet("my-c", pet_file_named("Apple"));
    store_pet("my-d", "not a pet file");
    auto menu = desktop::build_tray_menu(fake.app);
    ASSERT_TRUE(menu) << menu.error();
    // The expected order sorts by shown name and breaks ties by id: Apple (my-c), My pet (my-d,
    // whose text is not a pet file but still gets an item with that default name), then Zed for
    // my-a before my-b.
    EXPECT_EQ(describe(*menu), menu_with({"tray-add-my-c Apple", "tray-add-my-d My pet",
                                          "tray-add-my-a Zed", "tray-add-my-b Zed"},
                                         "item tray-toggle Show pets"));
}

TEST_F(TrayTest, ToggleTextFollowsTheWindows) {
    // pet-1 is hidden and main is visible but is not a pet window, so neither makes the toggle
    // read Hide pets.
    const auto w1 = fake.backend->add_window("pet-1", {0, 0}, false);
    fake.backend->add_window("main", {0, 0}, true);  // not a pet window
    EXPECT_FALSE(desktop::any_pet_visible(fake.app));
    EXPECT_EQ(toggle_of(describe(*desktop::build_tray_menu(fake.app))),
              "item tray-toggle Show pets");
    fake.backend->add_window("pet-2", {0, 0}, true);
    EXPECT_TRUE(desktop::any_pet_visible(fake.app));
    EXPECT_EQ(toggle_of(describe(*desktop::build_tray_menu(fake.app))),
              "item tray-toggle Hide pets");
    // Once the visibility query fails, the visible pet-2 no longer counts either.
    fake.backend->failures[fake::Operation::visible] = "gone";
    EXPECT_FALSE(desktop::any_pet_visible(fake.app)) << "a failed query counts as hidden";
    (void)w1;
}

// The shell's menu error text must come back unchanged as the build's error.
TEST_F(TrayTest, BuildStopsAtTheFirstShellError) {
    fake.backend->failures[fake::Operation::menu] = "no menus today";
    auto menu = desktop::build_tray_menu(fake.app);
    ASSERT_FALSE(menu);
    EXPECT_EQ(menu.error(), "no menus today");
}

// Without an installed icon a refresh makes no replacement at all. With one, each refresh swaps in
// a rebuilt menu, and a build that fails leaves the previous menu in place.
TEST_F(TrayTest, RefreshReplacesTheMenuOrChangesNothing) {
    desktop::refresh_tray_menu(fake.app);  // no icon: nothing happens, nothing is reported
    EXPECT_EQ(fake.backend->tray_menu_replacements(), 0);

    install_tray();
    fake.backend->add_window("pet-1", {0, 0}, true);
    desktop::refresh_tray_menu(fake.app);
    EXPECT_EQ(fake.backend->tray_menu_replacements(), 1);
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Hide pets");

    const auto before = fake.backend->tray_menu();
    fake.backend->failures[fake::Operation::menu] = "no menus today";
    desktop::refresh_tray_menu(fake.app);
    EXPECT_EQ(fake.backend->tray_menu(), before) << "a failed build keeps the old menu";
}

// Eight refreshes race while no pet is visible; the refresh made after pet-1 appears must be the
// menu left showing, so the toggle reads Hide pets.
TEST_F(TrayTest, RefreshesFromManyThreadsLeaveTheNewestMenu) {
    install_tray();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { desktop::refresh_tray_menu(fake.app); });
    for (auto& t : threads)
        t.join();
    fake.backend->add_window("pet-1", {0, 0}, true);
    desktop::refresh_tray_menu(fake.app);
    EXPECT_EQ(toggle_of(tray_lines()), "item tray-toggle Hide pets");
}

// Any number of leading tray-add- prefixes are stripped. What remains must be a lower-case
// built-in name or my- followed by 0 to 37 ASCII letters, digits or hyphens. Underscores,
// non-ASCII bytes, a trailing space, 38 characters after my-, or nothing after the prefix all give
// no key.
TEST(TrayAddKey, AcceptsBuiltInAndUserPetIds) {
    struct Case {
        std::string id;
        std::optional<std::string> key;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(desktop::tray_add_key(c.id), c.key) << c.id;
}

}  // namespace
