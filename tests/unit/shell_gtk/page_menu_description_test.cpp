/*
 * Checks that read_page_menu turns the page's JSON menu description into a tree rooted in a node
 * of kind menu, puts a tail of the backend's own elements after the page's items, and refuses a
 * broken description with one exact error text. describe and lines_of flatten a tree into indented
 * text lines, so a whole menu is compared as one vector. They also expect every node of a read
 * menu to have no native widget. element builds tail nodes that do have one, so the tests can tell
 * the menu's elements from the tail's.
 */
#include "shell/gtk/backend/page_menu_description.h"

#include <gtest/gtest.h>

namespace {

using shell::Json;
using shell::MenuElement;
using shell::MenuNode;
using Kind = MenuNode::Kind;

// A menu as lines: "item <id> <text>", "check <id> <text> [x]", "separator", "submenu <text>"
// with its items indented; a disabled element ends with " (off)".
void describe(const MenuNode& node, const std::string& indent, std::vector<std::string>& out) {
    // Each recursive call adds two spaces, so a submenu's items come out one level in, as in "
    // check ...".
    std::string line = indent;
    switch (node.kind) {
        case Kind::item:
            line += "item " + node.id + " " + node.text;
            break;
        case Kind::check_item:
            line += "check " + node.id + " " + node.text + (node.checked ? " [x]" : " [ ]");
            break;
        case Kind::separator:
            line += "separator";
            break;
        case Kind::submenu:
            line += "submenu " + node.text;
            break;
        case Kind::menu:
            line += "menu";
            break;
    }
    // The " (off)" mark comes after the kind's own text, so the enabled flag is checked for every
    // kind, separators included.
    out.push_back(line + (node.enabled ? "" : " (off)"));
    // The failing line is printed with the expectation to show which element still holds a widget.
    EXPECT_EQ(node.native, nullptr) << line;
    for (const MenuElement& child : node.children)
        describe(*child, indent + "  ", out);
}

std::vector<std::string> lines_of(const MenuNode& menu) {
    // The root gives no line of its own; only its children are listed, starting with no indent.
    EXPECT_EQ(menu.kind, Kind::menu);
    std::vector<std::string> out;
    for (const MenuElement& child : menu.children)
        describe(*child, "", out);
    return out;
}

// What the pet's page sends for its menu.
const Json PET_MENU = Json::parse(R"([
  {"kind": "submenu", "text": "Change pet", "enabled": true, "items": [
    {"kind": "check", "id": "pet-menu-pet-nubbly", "text": "Nubbly", "checked": true},
    {"kind": "check", "id": "pet-menu-pet-mint", "text": "Mint", "checked": false}]},
  {"kind": "separator"},
  {"kind": "item", "id": "pet-menu-add", "text": "Add another Nubbly", "enabled": true},
  {"kind": "item", "id": "pet-menu-remove", "text": "Put Nubbly away", "enabled": true}
])");

// The check items and the separator in PET_MENU have no "enabled" key, yet none of their lines
// ends in " (off)", so a missing key must read as enabled.
const std::vector<std::string> PET_MENU_LINES = {"submenu Change pet",
                                                 "  check pet-menu-pet-nubbly Nubbly [x]",
                                                 "  check pet-menu-pet-mint Mint [ ]",
                                                 "separator",
                                                 "item pet-menu-add Add another Nubbly",
                                                 "item pet-menu-remove Put Nubbly away"};

// With the defaults the node is enabled and has an empty id and text, which is all a separator
// needs.
MenuElement element(Kind kind, std::string id = "", std::string text = "", bool enabled = true) {
    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->id = std::move(id);
    node->text = std::move(text);
    node->enabled = enabled;
    // As the tray's elements have: a widget of the backend's, which the page menu never takes.
    node->native = std::make_shared<int>(0);
    return node;
}

TEST(PageMenuDescription, ThePageMenuAsThePageSentItWithoutATail) {
    // An empty tail must leave exactly the page's own lines.
    auto menu = shell::gtk::read_page_menu(PET_MENU, {});
    // ASSERT stops the test before a failed result is dereferenced; error() prints the reason.
    ASSERT_TRUE(menu) << menu.error();
    EXPECT_EQ(lines_of(*menu), PET_MENU_LINES);
}

TEST(PageMenuDescription, TheTailComesAfterThePagesOwnItems) {
    const std::vector<MenuElement> tail = {element(Kind::separator),
                                           element(Kind::item, "tray-quit", "Quit Nubbly Pet")};
    auto menu = shell::gtk::read_page_menu(PET_MENU, tail);
    ASSERT_TRUE(menu) << menu.error();
    std::vector<std::string> expected = PET_MENU_LINES;
    expected.push_back("separator");
    expected.push_back("item tray-quit Quit Nubbly Pet");
    EXPECT_EQ(lines_of(*menu), expected);
    // The tail's own elements stay as they were, widget and all, for the next menu.
    EXPECT_NE(tail[1]->native, nullptr);

    // An empty page array leaves only the tail, and the tail item's disabled flag must come
    // through as " (off)".
    auto disabled = shell::gtk::read_page_menu(
        Json::array(), {element(Kind::item, "tray-quit", "Quit Nubbly Pet", false)});
    ASSERT_TRUE(disabled) << disabled.error();
    EXPECT_EQ(lines_of(*disabled),
              std::vector<std::string>{"item tray-quit Quit Nubbly Pet (off)"});
}

TEST(PageMenuDescription, ABrokenDescriptionIsRefusedTailOrNot) {
    // The same valid tail goes with every case, to show that a tail does not make a broken
    // description acceptable.
    const std::vector<MenuElement> tail = {element(Kind::item, "tray-quit", "Quit Nubbly Pet")};
    struct Case {
        const char* items;
        const char* error;
    };
    // The cases are an object where an array belongs, a number where an item belongs, an item
    // without an id, an unknown kind, and three submenus inside one another.
    const Case cases[] = {
        {R"({"kind": "item"})", "menu `items` must be an array"},
        {R"([1])", "menu item must be an object"},
        {R"([{"kind": "item", "text": "A"}])", "menu item needs the text `id`"},
        {R"([{"kind": "radio", "id": "a", "text": "A"}])", "unknown menu item kind `radio`"},
        {R"([{"kind": "submenu", "text": "1", "items": [{"kind": "submenu", "text": "2", "items":
             [{"kind": "submenu", "text": "3", "items": []}]}]}])",
         "menu nests more than 3 deep"},
    };
    for (const Case& c : cases) {
        auto menu = shell::gtk::read_page_menu(Json::parse(c.items), tail);
        // ASSERT_FALSE stops before error() could be read from a successful result.
        ASSERT_FALSE(menu) << c.items;
        EXPECT_EQ(menu.error(), c.error) << c.items;
    }
}

}  // namespace
