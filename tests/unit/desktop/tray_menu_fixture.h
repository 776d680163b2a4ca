// The tray menu's tests: a fake application with the shared state registered, the menu read as
// lines, and the tray icon installed as the program installs it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "context/product.h"
#include "core/pets.h"
#include "desktop/tray_menu.h"
#include "fake_backend.h"

namespace tray_test {

using Kind = shell::MenuNode::Kind;

// A menu as lines: "item <id> <text>", "separator", "submenu <text>" with its items indented.
inline void describe(const shell::MenuElement& node, const std::string& indent,
                     std::vector<std::string>& out) {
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
    EXPECT_TRUE(node->enabled) << node->text;
    EXPECT_FALSE(node->checked) << node->text;
    for (const auto& child : node->children)
        describe(child, indent + "  ", out);
}

inline std::vector<std::string> describe(const shell::MenuElement& menu) {
    EXPECT_EQ(menu->kind, Kind::menu);
    std::vector<std::string> out;
    for (const auto& child : menu->children)
        describe(child, "", out);
    return out;
}

inline std::string toggle_of(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        if (line.starts_with("item tray-toggle "))
            return line;
    }
    return "no toggle";
}

// The program's wiring: changes of the pet windows refresh the tray menu.
class TrayMenuFixture : public ::testing::Test {
  protected:
    TrayMenuFixture() { fake.app.register_state(pets); }

    void install_tray() {
        shell::TrayIconDescription tray;
        tray.id = context::TRAY_ID;
        tray.menu = *desktop::build_tray_menu(fake.app);
        ASSERT_TRUE(fake.app.install_tray_icon(std::move(tray)));
    }
    void store_pet(const std::string& id, const std::string& text) {
        const std::string folder = fake.backend->config_dir + "/pets";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + id + ".nubblypet", std::ios::binary) << text;
    }
    std::vector<std::string> tray_lines() { return describe(fake.backend->tray_menu()); }

    fake::FakeApp fake;
    std::shared_ptr<core::Pets> pets = std::make_shared<core::Pets>(desktop::refresh_tray_menu);
};

}  // namespace tray_test
