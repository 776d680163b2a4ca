/*
 * Checks that desktop::on_tray_shown_changed gives the pet pages' menus a separator-and-Quit tail
 * while no tray host shows the icon, and clears it once one does. It also checks that a tail that
 * fails to build leaves the tail already in place.
 */
#include "desktop/tray_stand_in.h"

#include <gtest/gtest.h>

#include "tray_menu_fixture.h"

namespace {

using TrayStandInTest = tray_test::TrayMenuFixture;

std::vector<std::string> lines_of(const std::vector<shell::MenuElement>& elements) {
    std::vector<std::string> out;
    for (const auto& element : elements)
        tray_test::describe(element, "", out);
    return out;
}

const std::vector<std::string> QUIT_TAIL = {"separator", "item tray-quit Quit Nubbly Pet"};

TEST_F(TrayStandInTest, ThePetsMenusEndWithQuitWhileNoTrayHostShowsTheIcon) {
    desktop::on_tray_shown_changed(fake.app, false);
    EXPECT_EQ(lines_of(fake.backend->page_menu_tail()), QUIT_TAIL);

    // A host came: the pets' menus are their own again.
    desktop::on_tray_shown_changed(fake.app, true);
    EXPECT_TRUE(fake.backend->page_menu_tail().empty());

    // It went again.
    desktop::on_tray_shown_changed(fake.app, false);
    EXPECT_EQ(lines_of(fake.backend->page_menu_tail()), QUIT_TAIL);
}

TEST_F(TrayStandInTest, AnItemThatCannotBeMadeLeavesTheMenusEndAsItWas) {
    desktop::on_tray_shown_changed(fake.app, false);
    fake.backend->failures[fake::Operation::menu] = "no menus";
    // With menu creation failing, the direct build reports the shell's error, and the change call
    // that follows must keep the earlier Quit tail.
    auto tail = desktop::build_page_menu_tail(fake.app, false);
    ASSERT_FALSE(tail);
    EXPECT_EQ(tail.error(), "no menus");
    desktop::on_tray_shown_changed(fake.app, false);
    EXPECT_EQ(lines_of(fake.backend->page_menu_tail()), QUIT_TAIL);
}

}  // namespace
