// Reading a page's menu description, and putting the application's tail after it.
#include "shell/gtk/backend/page_menu_description.h"

namespace shell::gtk {

namespace {

// The pet menu nests one submenu; a little room beyond it, and no request can make the main
// thread build menus without end.
constexpr int kMaxMenuDepth = 3;

// Fails unless the key is present and holds a string; the error names the key.
Result<std::string> text_field(const Json& item, const char* key) {
    auto it = item.find(key);
    if (it == item.end() || !it->is_string()) {
        return fail(std::string("menu item needs the text `") + key + "`");
    }
    return it->get<std::string>();
}

// A missing or non-boolean value silently gives `fallback` and is never an error.
bool flag_field(const Json& item, const char* key, bool fallback) {
    auto it = item.find(key);
    return it != item.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Depth counts from 1 at the top menu, and each submenu adds one. With a limit of 3, the top menu,
// a submenu and a sub-submenu pass, but a fourth level fails. The first bad item fails the whole
// menu.
Result<MenuNode> page_menu_description(const Json& items, MenuNode::Kind kind, int depth) {
    if (!items.is_array())
        return fail("menu `items` must be an array");
    if (depth > kMaxMenuDepth)
        return fail("menu nests more than " + std::to_string(kMaxMenuDepth) + " deep");
    MenuNode menu;
    menu.kind = kind;
    for (const Json& item : items) {
        if (!item.is_object())
            return fail("menu item must be an object");
        auto kind_name = text_field(item, "kind");
        if (!kind_name)
            return std::unexpected(kind_name.error());
        MenuNode node;
        if (*kind_name == "separator") {
            node.kind = MenuNode::Kind::separator;
        } else if (*kind_name == "item" || *kind_name == "check" || *kind_name == "submenu") {
            auto text = text_field(item, "text");
            if (!text)
                return std::unexpected(text.error());
            if (*kind_name == "submenu") {
                // A submenu without `items` reads as an empty array, giving an empty submenu. A
                // submenu's `id` and `checked` are not read.
                auto sub = page_menu_description(item.value("items", Json::array()),
                                                 MenuNode::Kind::submenu, depth + 1);
                if (!sub)
                    return std::unexpected(sub.error());
                node = std::move(*sub);
            } else {
                auto id = text_field(item, "id");
                if (!id)
                    return std::unexpected(id.error());
                node.kind =
                    *kind_name == "check" ? MenuNode::Kind::check_item : MenuNode::Kind::item;
                node.id = std::move(*id);
                // Only check items read `checked`; plain items are always unchecked.
                node.checked = *kind_name == "check" && flag_field(item, "checked", false);
            }
            node.text = std::move(*text);
            // `enabled` defaults to true for items, check items and submenus alike. Separators
            // keep MenuNode's default.
            node.enabled = flag_field(item, "enabled", true);
        } else {
            return fail("unknown menu item kind `" + *kind_name + "`");
        }
        menu.children.push_back(std::make_shared<MenuNode>(std::move(node)));
    }
    return menu;
}

// The element without its widget, with its children copied the same way.
MenuElement plain_copy(const MenuNode& node) {
    // `native` is left empty, so the builder makes fresh widgets from each copy and no tail widget
    // lands in two menus. Null children are dropped.
    auto copy = std::make_shared<MenuNode>();
    copy->kind = node.kind;
    copy->id = node.id;
    copy->text = node.text;
    copy->enabled = node.enabled;
    copy->checked = node.checked;
    for (const MenuElement& child : node.children) {
        if (child)
            copy->children.push_back(plain_copy(*child));
    }
    return copy;
}

}  // namespace

// The tail goes after the page's items at the top level only, copied fresh for every menu the page
// makes.
Result<MenuNode> read_page_menu(const Json& items, const std::vector<MenuElement>& tail) {
    auto menu = page_menu_description(items, MenuNode::Kind::menu, 1);
    if (!menu)
        return menu;
    for (const MenuElement& element : tail) {
        if (element)
            menu->children.push_back(plain_copy(*element));
    }
    return menu;
}

}  // namespace shell::gtk
