#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "flows/commands.h"
#include "flows/window_events.h"
#include "petfiles/pet_file.h"

namespace {

using core::Place;
using core_test::CoreTest;
using shell::PhysicalPosition;
using shell::WindowEvent;

class WindowEvents : public CoreTest {
  protected:
    void moved(const shell::Window& w, PhysicalPosition to) {
        flows::handle_window_event(app, w, WindowEvent{WindowEvent::Moved{to}});
    }
    void dropped(const shell::Window& w, std::vector<std::string> paths) {
        flows::handle_window_event(app, w,
                                   WindowEvent{WindowEvent::FilesDropped{std::move(paths)}});
    }
    int position_queries() {
        int n = 0;
        for (const auto& entry : backend.log())
            n += entry.starts_with("position ");
        return n;
    }
    shell::Window pet = backend.add_window("pet-1", {100, 50});
};

TEST_F(WindowEvents, AMoveUpdatesThePlaceAndWritesTheFile) {
    set_places({{"pet-1", {0, 0, "mint"}}});
    moved(pet, {-30, 40});
    EXPECT_EQ(places().at("pet-1"), (Place{-30, 40, "mint"}));
    EXPECT_EQ(file_text(), R"({"pet-1":{"x":-30,"y":40,"pet":"mint"}})");
}

// A drag is a stream of moves: the handler leaves the writing to the places' worker, and moves
// that come while a save waits are served by it, so the drag ends in one write of the last place.
TEST_F(WindowEvents, ADragIsSavedOffTheHandlersThreadOnceForTheMovesThatCameMeanwhile) {
    set_places({{"pet-1", {0, 0, "mint"}}});
    places_path();  // resolve the folder before the count starts
    std::mutex mutex;
    std::vector<std::thread::id> writers;
    backend.before_config_folder = [&] {
        std::lock_guard lock(mutex);
        writers.push_back(std::this_thread::get_id());
    };
    // The worker is busy with something else while the drag begins.
    std::promise<void> busy_done;
    std::shared_future<void> busy = busy_done.get_future().share();
    pets().place_saves.post([busy] { busy.wait(); });
    for (int x = 1; x <= 200; ++x)
        moved(pet, {x, 2 * x});
    busy_done.set_value();
    core_test::settle_saves(app);
    backend.before_config_folder = nullptr;
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(writers.size(), 1u) << "one save for the 200 moves";
        EXPECT_NE(writers[0], std::this_thread::get_id());
    }
    EXPECT_EQ(file_text(), R"({"pet-1":{"x":200,"y":400,"pet":"mint"}})");
}

TEST_F(WindowEvents, AMoveWithoutAPlaceStillWritesTheFile) {
    set_places({{"pet-2", {1, 2, "mint"}}});
    moved(pet, {5, 5});
    EXPECT_FALSE(places().contains("pet-1"));
    EXPECT_EQ(file_text(), R"({"pet-2":{"x":1,"y":2,"pet":"mint"}})");
}

TEST_F(WindowEvents, EventsOfOtherWindowsAndOtherEventsChangeNothing) {
    set_places({{"main", {0, 0, "mint"}}, {"pet", {0, 0, "mint"}}});
    for (const char* label : {"main", "pet", "Pet-1"}) {
        shell::Window other = backend.add_window(label, {0, 0});
        moved(other, {9, 9});
        dropped(other, {"/tmp/a.nubblypet"});
    }
    flows::handle_window_event(app, pet, WindowEvent{WindowEvent::Other{}});
    EXPECT_EQ(places().at("main"), (Place{0, 0, "mint"}));
    EXPECT_EQ(file_text(), "<none>");
    EXPECT_EQ(position_queries(), 0);
}

// Moved onto a monitor of another scale factor, the window takes clicks over the same cells,
// now in the new scale's pixels; without a mask it still takes none.
TEST_F(WindowEvents, ANewScaleFactorScalesTheInputShape) {
    using Rects = std::vector<shell::PhysicalRect>;
    auto scale_changed = [&](const shell::Window& w, double scale) {
        backend.set_scale(w.label(), scale);
        flows::handle_window_event(app, w, WindowEvent{WindowEvent::ScaleChanged{scale}});
        return backend.window(w.label())->input_shape;
    };
    std::vector<std::uint8_t> bits(7200, 0);
    bits[81] = 1;  // column 1 of row 1
    pets().set_hit_mask("pet-1", core::HitMask{320, 360, 4, bits, pet.id()});
    EXPECT_EQ(scale_changed(pet, 2.0), (Rects{{8, 8, 8, 8}}));
    EXPECT_EQ(scale_changed(pet, 1.0), (Rects{{4, 4, 4, 4}}));
    EXPECT_EQ(scale_changed(pet, 1.5), (Rects{{6, 6, 6, 6}}));

    const shell::Window bare = backend.add_window("pet-2", {500, 50});
    EXPECT_EQ(scale_changed(bare, 2.0), Rects{});
    // Not a pet window: left alone.
    const shell::Window other = backend.add_window("main", {0, 0});
    EXPECT_EQ(scale_changed(other, 2.0), std::nullopt);
}

TEST_F(WindowEvents, OnlyDropsWithTheExactExtensionAreImported) {
    const std::pair<std::string, bool> cases[] = {
        {"a.nubblypet", true},
        {"/home/u/b.NUBBLYPET", false},
        {"/home/u/.nubblypet", false},
        {"c.txt", false},
        {"dir/d.nubblypet/", true},
        {"e.nubblypet/.", true},
        {"f.nubblypet/..", false},
        {"/", false},
        {"", false},
        {"..nubblypet", true},
        {"g.tar.nubblypet", true},
        {"nubblypet", false},
        {"h.nubblypet.txt", false},
        {"i.NubblyPet", false},
        {"j.nubblypet ", false},
        {"missing/k.nubblypet", true},
    };
    for (const auto& [path, imported] : cases) {
        SCOPED_TRACE(path);
        backend.clear_log();
        dropped(pet, {path});
        // The window's position is asked once for each file that goes to an import.
        EXPECT_EQ(position_queries(), imported ? 1 : 0);
    }
}

constexpr const char* kPetFile =
    R"({"format":"nubblypet","version":1,"name":"%s","layers":{"body":"data:image/png;base64,",)"
    R"("head1":"data:image/png;base64,","head2":"data:image/png;base64,"}})";

std::string pet_file_named(const std::string& name) {
    std::string text = kPetFile;
    return text.replace(text.find("%s"), 2, name);
}

TEST_F(WindowEvents, DroppedPetFilesOpenBesideTheWindow) {
    std::string folder = fake::make_temp_dir();
    ASSERT_TRUE(shell::write_file_atomically(folder + "/cat.nubblypet", pet_file_named("Cat")));
    ASSERT_TRUE(shell::write_file_atomically(folder + "/dog.nubblypet", pet_file_named("Dog")));
    ASSERT_TRUE(shell::write_file_atomically(folder + "/cow.NUBBLYPET", pet_file_named("Cow")));
    dropped(pet, {folder + "/cat.nubblypet", folder + "/cow.NUBBLYPET", folder + "/dog.nubblypet"});

    ASSERT_TRUE(core_test::eventually([&] {
        auto second = backend.window("pet-2"), third = backend.window("pet-3");
        return second && second->visible && third && third->visible;
    }));
    // Both asked for the place beside the window; the second steps on from the first.
    EXPECT_EQ(backend.window("pet-2")->position, (PhysicalPosition{240, 50}));
    EXPECT_EQ(backend.window("pet-3")->position, (PhysicalPosition{380, 50}));
    // In drop order, and the file in capitals was passed over.
    EXPECT_EQ(places().at("pet-2").pet,
              petfiles::check_pet_file(folder + "/cat.nubblypet")->user_pet_id);
    EXPECT_EQ(places().at("pet-3").pet,
              petfiles::check_pet_file(folder + "/dog.nubblypet")->user_pet_id);
    fake::remove_tree(folder);
}

}  // namespace
