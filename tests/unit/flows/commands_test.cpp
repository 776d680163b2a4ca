#include <filesystem>

#include "core/pet_windows.h"
#include "core_fixture.h"
#include "flows/commands.h"
#include "flows/window_events.h"

namespace {

using core::HitMask;
using core::Place;
using core_test::CoreTest;
using shell::Json;

class Commands : public CoreTest {
  protected:
    // Sends one command from `caller` and returns its answer (tasks run inline by default).
    shell::Result<Json> send(const std::string& name, Json arguments, const shell::Window& caller) {
        auto captured = std::make_shared<fake::Captured>();
        flows::dispatch_command(app,
                                fake::make_command(name, std::move(arguments), caller, captured));
        backend.wait_for_tasks();
        std::lock_guard lock(captured->mutex);
        EXPECT_TRUE(captured->answer.has_value()) << name << " was not answered";
        return captured->answer.value_or(shell::fail("<unanswered>"));
    }
    std::string pets_folder() { return *app.config_folder() + "/pets"; }
    void store_pet_file(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(pets_folder());
        ASSERT_TRUE(shell::write_file_atomically(pets_folder() + "/" + name, text));
    }
    shell::Window caller = backend.add_window("pet-1", {100, 50});
};

TEST_F(Commands, UnknownNamesAreDeclined) {
    for (const char* name : {"my_pets", "My_pet", "set_hit_masks", "", "my_pe", "set_pex",
                             "pet_filex", "remove_pe", "shell:event|listen"}) {
        SCOPED_TRACE(name);
        auto answer = send(name, Json::object(), caller);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), shell::no_such_command_text(name));
    }
}

TEST_F(Commands, MyPetAnswersTheCallersPet) {
    EXPECT_EQ(send("my_pet", Json::object(), caller), Json("nubbly"));  // no place yet
    set_places({{"pet-1", {0, 0, "mochi"}}});
    EXPECT_EQ(send("my_pet", Json{{"ignored", 1}}, caller), Json("mochi"));
}

TEST_F(Commands, SetPetTakesBuiltInAndUserIdsOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"nubbly", true},
        {"mint", true},
        {"mochi", true},
        {"my-", true},
        {"my-ABC-123", true},
        {"Mint", false},
        {"mi", false},
        {"my_x", false},
        {"", false},
        {"my-\xC3\xA9", false},
        {"my-" + std::string(38, 'a'), false},
    };
    for (const auto& [pet, accepted] : cases) {
        SCOPED_TRACE(pet);
        set_places({{"pet-1", {3, 4, "nubbly"}}});
        std::filesystem::remove(places_path());
        auto answer = send("set_pet", Json{{"pet", pet}}, caller);
        if (accepted) {
            EXPECT_EQ(answer, Json(nullptr));
            EXPECT_EQ(places().at("pet-1"), (Place{3, 4, pet}));
            EXPECT_EQ(file_text(), core::write_places_text(places()));
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), "no such pet");
            EXPECT_EQ(places().at("pet-1"), (Place{3, 4, "nubbly"}));
            EXPECT_EQ(file_text(), "<none>");
        }
    }
}

TEST_F(Commands, SetPetWithoutAPlaceRecordsNothingButWritesTheFile) {
    set_places({{"pet-2", {1, 2, "mint"}}});
    EXPECT_EQ(send("set_pet", Json{{"pet", "mochi"}}, caller), Json(nullptr));
    EXPECT_FALSE(places().contains("pet-1"));
    EXPECT_EQ(file_text(), R"({"pet-2":{"x":1,"y":2,"pet":"mint"}})");
}

TEST_F(Commands, ArgumentErrorsComeFromTheShellBeforeTheBody) {
    struct Case {
        const char* name;
        Json arguments;
        const char* key;
    };
    const Case cases[] = {
        {"set_pet", Json::object(), "pet"},
        {"set_pet", Json{{"pet", 1}}, "pet"},
        {"pet_file", Json{{"id", nullptr}}, "id"},
        {"set_hit_mask", Json{{"h", 1}, {"cell", 1}, {"bits", Json::array()}}, "w"},
        {"set_hit_mask", Json{{"w", 320.5}, {"h", 1}, {"cell", 1}, {"bits", Json::array()}}, "w"},
        {"set_hit_mask", Json{{"w", 1}, {"h", -1}, {"cell", 1}, {"bits", Json::array()}}, "h"},
        {"set_hit_mask", Json{{"w", 1}, {"h", 1}, {"cell", 1}, {"bits", Json{1, 256}}}, "bits"},
        {"set_hit_mask", Json{{"w", 1}, {"h", 1}, {"cell", 1}, {"bits", Json{-1}}}, "bits"},
        {"set_hit_mask", Json{{"w", 1}, {"h", 1}, {"cell", 1}, {"bits", Json{0.5}}}, "bits"},
        // The first unreadable argument in reading order is the one named.
        {"set_hit_mask", Json{{"w", "a"}, {"h", "b"}}, "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        set_places({{"pet-1", {0, 0, "mint"}}});
        auto answer = send(c.name, c.arguments, caller);
        ASSERT_FALSE(answer);
        EXPECT_NE(answer.error().find(std::string("`") + c.key + "`"), std::string::npos)
            << answer.error();
        EXPECT_EQ(places().at("pet-1").pet, "mint");
        EXPECT_EQ(pets().hit_mask_count(), 0u);
    }
}

TEST_F(Commands, SetHitMaskStoresTheMaskWholeAsSent) {
    EXPECT_EQ(send("set_hit_mask",
                   Json{{"w", 320}, {"h", 360}, {"cell", 4}, {"bits", Json{0, 1, 255}}}, caller),
              Json(nullptr));
    EXPECT_EQ(pets().hit_mask_of("pet-1").value().bits, (std::vector<std::uint8_t>{0, 1, 255}));
    // No consistency test: a zero cell and no bits are stored too, replacing the mask whole.
    EXPECT_EQ(
        send("set_hit_mask",
             Json{{"w", 4294967295u}, {"h", 0}, {"cell", 0}, {"bits", Json::array()}}, caller),
        Json(nullptr));
    const HitMask mask = pets().hit_mask_of("pet-1").value();
    EXPECT_EQ(mask.w, 4294967295u);
    EXPECT_EQ(mask.h, 0u);
    EXPECT_EQ(mask.cell, 0u);
    EXPECT_TRUE(mask.bits.empty());
    // A rejected call leaves the previous mask.
    EXPECT_FALSE(
        send("set_hit_mask", Json{{"w", 1}, {"h", 1}, {"cell", 1}, {"bits", Json{256}}}, caller));
    EXPECT_EQ(pets().hit_mask_of("pet-1").value().w, 4294967295u);
}

// The window takes clicks over the mask's opaque cells the moment it is stored, scaled to the
// window, and a mask refused leaves the window as it was.
TEST_F(Commands, AStoredMaskIsTheWindowsInputShapeAtOnce) {
    using Rects = std::vector<shell::PhysicalRect>;
    auto shape = [&](const std::string& label) { return backend.window(label)->input_shape; };
    const Json corner{{"w", 320}, {"h", 360}, {"cell", 4}, {"bits", Json{1, 1, 0, 1}}};
    ASSERT_EQ(send("set_hit_mask", corner, caller), Json(nullptr));
    EXPECT_EQ(shape("pet-1"), (Rects{{0, 0, 8, 4}, {12, 0, 4, 4}}));

    const shell::Window doubled = backend.add_window("pet-2", {500, 50}, true, 2.0);
    ASSERT_EQ(send("set_hit_mask", corner, doubled), Json(nullptr));
    EXPECT_EQ(shape("pet-2"), (Rects{{0, 0, 16, 8}, {24, 0, 8, 8}}));

    // A new mask with no opaque cell: no click anywhere.
    ASSERT_EQ(send("set_hit_mask",
                   Json{{"w", 320}, {"h", 360}, {"cell", 4}, {"bits", Json::array()}}, caller),
              Json(nullptr));
    EXPECT_EQ(shape("pet-1"), Rects{});
    // Refused: before the store, or from a window that is gone.
    ASSERT_EQ(send("set_hit_mask", corner, caller), Json(nullptr));
    backend.clear_log();
    EXPECT_FALSE(
        send("set_hit_mask", Json{{"w", 1}, {"h", 1}, {"cell", 1}, {"bits", Json{256}}}, caller));
    ASSERT_TRUE(app.destroy_window(doubled));
    EXPECT_FALSE(send("set_hit_mask", corner, doubled));
    for (const std::string& entry : backend.log())
        EXPECT_FALSE(entry.starts_with("input_shape ")) << entry;
    EXPECT_EQ(shape("pet-1"), (Rects{{0, 0, 8, 4}, {12, 0, 4, 4}}));
}

// A mask belongs to the window that sent it: it goes when that window goes, by any road, and a
// window that is gone or on its way out cannot store one for the next window under its label.
TEST_F(Commands, AMaskNeverOutlivesItsWindow) {
    const Json mask{{"w", 320}, {"h", 360}, {"cell", 4}, {"bits", Json{1}}};
    auto has_mask = [&] { return pets().hit_mask_of("pet-1").has_value(); };
    const shell::WindowEvent destroyed{shell::WindowEvent::Destroyed{}};

    // Closed by the system: the mask goes with the window, and a late one is refused.
    ASSERT_EQ(send("set_hit_mask", mask, caller), Json(nullptr));
    ASSERT_TRUE(has_mask());
    ASSERT_TRUE(app.destroy_window(caller));
    flows::handle_window_event(app, caller, destroyed);
    EXPECT_FALSE(has_mask());
    EXPECT_FALSE(send("set_hit_mask", mask, caller));
    EXPECT_FALSE(has_mask());

    // A new window under the label keeps its own mask, whatever the old window's end reports.
    shell::Window next = backend.add_window("pet-1", {100, 50});
    ASSERT_EQ(send("set_hit_mask", mask, next), Json(nullptr));
    flows::handle_window_event(app, caller, destroyed);
    EXPECT_TRUE(has_mask());
    EXPECT_FALSE(send("set_hit_mask", mask, caller));
    EXPECT_EQ(pets().hit_mask_of("pet-1").value().window_id, next.id());

    // Put away while its destroy is still on its way: a mask sent meanwhile is not kept.
    backend.add_window("pet-2", {300, 50});
    backend.defer_destroy = true;
    ASSERT_EQ(send("remove_pet", Json::object(), next), Json(nullptr));
    EXPECT_FALSE(has_mask());
    EXPECT_FALSE(send("set_hit_mask", mask, next));
    EXPECT_FALSE(has_mask());
    EXPECT_EQ(backend.window("pet-1")->input_shape, std::vector<shell::PhysicalRect>{})
        << "the mask forgotten, its window on the way out takes no click again";
    backend.run_deferred_destroys();
    flows::handle_window_event(app, next, destroyed);
    EXPECT_FALSE(has_mask());
    EXPECT_EQ(pets().windows_being_destroyed(), 0u);
}

TEST_F(Commands, PetFileAnswersTheStoredText) {
    store_pet_file("my-abc.nubblypet", "{\"name\":\"\xE2\x99\xAA\"}");
    EXPECT_EQ(send("pet_file", Json{{"id", "my-abc"}}, caller),
              Json("{\"name\":\"\xE2\x99\xAA\"}"));
}

TEST_F(Commands, PetFileErrors) {
    store_pet_file("my-bad.nubblypet", "\xFF\xFE");
    std::filesystem::create_directories(pets_folder() + "/my-dir.nubblypet");
    const std::pair<const char*, std::string> cases[] = {
        {"nubbly", "no such pet"},
        {"my_abc", "no such pet"},
        {"../pets.json", "no such pet"},
        {"my-missing", shell::os_error_text(2)},
        {"my-dir", shell::os_error_text(21)},
        {"my-bad", "the stored pet file is not valid UTF-8 text"},
    };
    for (const auto& [id, error] : cases) {
        SCOPED_TRACE(id);
        auto answer = send("pet_file", Json{{"id", id}}, caller);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), error);
    }
    // The pets folder cannot be made: its error text.
    fake::remove_tree(pets_folder());
    ASSERT_TRUE(shell::write_file_atomically(pets_folder(), "not a folder"));
    auto answer = send("pet_file", Json{{"id", "my-abc"}}, caller);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("(os error "), std::string::npos) << answer.error();
}

TEST_F(Commands, ListPetsAnswersIdAndNameInLibraryOrder) {
    EXPECT_EQ(send("list_pets", Json::object(), caller), Json::array());
    store_pet_file("my-b.nubblypet",
                   R"({"format":"nubblypet","version":1,"name":"Cat","layers":{}})");
    store_pet_file("my-a.nubblypet",
                   R"({"format":"nubblypet","version":1,"name":"Cat","layers":{}})");
    store_pet_file("my-c.nubblypet", "{}");
    auto answer = send("list_pets", Json{{"any", "arguments"}}, caller);
    ASSERT_TRUE(answer);
    EXPECT_EQ(
        answer->dump(),
        R"([{"id":"my-a","name":"Cat"},{"id":"my-b","name":"Cat"},{"id":"my-c","name":"My pet"}])");
}

TEST_F(Commands, AddPetOpensTheCallersPetBesideIt) {
    set_places({{"pet-1", {100, 50, "mochi"}}});
    EXPECT_EQ(send("add_pet", Json::object(), caller), Json(nullptr));
    auto added = backend.window("pet-2");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->position, (shell::PhysicalPosition{240, 50}));
    EXPECT_TRUE(added->visible);
    EXPECT_EQ(places().at("pet-2"), (Place{240, 50, "mochi"}));
}

TEST_F(Commands, AddPetEdgeCases) {
    // A caller without a place gives "nubbly".
    EXPECT_EQ(send("add_pet", Json::object(), caller), Json(nullptr));
    EXPECT_EQ(places().at("pet-2").pet, "nubbly");

    // A caller whose position cannot be read: the new window is centred.
    shell::Window gone("pet-9", 999);
    EXPECT_EQ(send("add_pet", Json::object(), gone), Json(nullptr));
    EXPECT_EQ(backend.window("pet-3")->position, backend.centre);

    // A window that cannot be opened: the shell's error text.
    core_test::settle_saves(app);  // before the fake changes under them
    backend.failures[fake::Operation::create] = "cannot create";
    auto answer = send("add_pet", Json::object(), caller);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "cannot create");
}

TEST_F(Commands, AddPetRunsAsATaskOffTheCallingThread) {
    backend.inline_tasks = false;
    auto captured = std::make_shared<fake::Captured>();
    flows::dispatch_command(app, fake::make_command("add_pet", Json::object(), caller, captured));
    backend.wait_for_tasks();
    std::lock_guard lock(captured->mutex);
    ASSERT_TRUE(captured->answer.has_value());
    EXPECT_EQ(*captured->answer, Json(nullptr));
    EXPECT_TRUE(backend.window("pet-2").has_value());
}

}  // namespace
