// A fake application with the shared state registered, and small helpers for the core's tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "core/pets.h"
#include "core/places_file.h"
#include "eventually.h"
#include "fake_backend.h"
#include "shell/files.h"

namespace core_test {

// Stands in for the tray menu's refresh that the program hooks in (a layer above the core): a
// fresh, empty menu on the tray icon "main", so the log shows when and how often it is told.
inline void refresh_stand_in(const shell::App& app) {
    auto icon = app.find_tray_icon("main");
    auto menu = app.make_menu({});
    if (icon && menu)
        (void)app.replace_tray_menu(*icon, *menu);
}

// The shared state as the program wires it, with the stand-in: changes of the pet windows
// refresh the tray menu.
inline std::shared_ptr<core::Pets> wired_pets() {
    return std::make_shared<core::Pets>(refresh_stand_in);
}

// Waits until every save of the places asked for so far is written: the saves run one after
// another on the places' worker, so a job posted there now runs once they are done.
inline void settle_saves(const shell::App& app) {
    auto done = std::make_shared<std::promise<void>>();
    core::pets_of(app).place_saves.post([done] { done->set_value(); });
    ASSERT_EQ(done->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the places' saves never ended";
}

class CoreTest : public ::testing::Test {
  protected:
    CoreTest() { app.register_state(wired_pets()); }
    // No save outlives the test and its folder.
    ~CoreTest() override { settle_saves(app); }

    core::Pets& pets() { return core::pets_of(app); }
    core::PlaceMap places() { return pets().places(); }
    void set_places(core::PlaceMap map) { pets().replace_places(std::move(map)); }
    // Once the saves asked for so far are written, so what a test reads or writes there comes
    // after them.
    std::string places_path() {
        settle_saves(app);
        return *core::places_file_path(app);
    }
    // The places file's text, or "<none>" when there is none.
    std::string file_text() { return text_at(places_path()); }
    // For hooks that run under the fake's lock, where asking the backend for the path would
    // deadlock.
    static std::string text_at(const std::string& path) {
        auto text = shell::read_whole_file(path);
        return text ? *text : "<none>";
    }
    void write_file(const std::string& text) {
        ASSERT_TRUE(shell::write_file_atomically(places_path(), text));
    }

    static void install_tray(const shell::App& on) {
        shell::TrayIconDescription tray;
        tray.id = "main";
        ASSERT_TRUE(on.install_tray_icon(std::move(tray)));
    }

    fake::FakeApp fake;
    fake::FakeBackend& backend = *fake.backend;
    shell::App& app = fake.app;
};

using fake::eventually;

}  // namespace core_test
