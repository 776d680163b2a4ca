#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "core/pet_windows.h"
#include "core_fixture.h"
#include "ended_process.h"

namespace {

using core::Place;
using core::PlaceMap;
using core_test::CoreTest;

using PlacesFile = CoreTest;

TEST_F(PlacesFile, PathIsInThePerUserFolderWhichItCreates) {
    backend.config_dir = fake::make_temp_dir() + "/deeper/app.nubblypet.NubblyPet";
    auto path = core::places_file_path(app);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, backend.config_dir + "/pets.json");
    struct stat info {};
    ASSERT_EQ(::stat(backend.config_dir.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fake::remove_tree(std::filesystem::path(backend.config_dir).parent_path().parent_path());
}

TEST_F(PlacesFile, NoPerUserFolderMeansNoPathNoReadAndNoWrite) {
    backend.failures[fake::Operation::config_folder] = "no roaming folder";
    EXPECT_FALSE(core::places_file_path(app).has_value());
    EXPECT_FALSE(core::read_places(app).has_value());
    core::save_places(app);  // nothing to write to, nothing reported
    core_test::settle_saves(app);

    // A per-user folder that cannot be created behaves the same.
    backend.failures.clear();
    std::string root = fake::make_temp_dir();
    ASSERT_TRUE(shell::write_file_atomically(root + "/file", "x"));
    backend.config_dir = root + "/file/app";
    EXPECT_FALSE(core::places_file_path(app).has_value());
    fake::remove_tree(root);
}

TEST_F(PlacesFile, SaveWritesTheWholeMapThroughATemporaryFile) {
    core::save_places(app);
    EXPECT_EQ(file_text(), "{}");
    set_places({{"pet-2", {5, -6, "mint"}}, {"pet-10", {1, 2, "nubbly"}}});
    core::save_places(app);
    EXPECT_EQ(file_text(),
              R"({"pet-10":{"x":1,"y":2,"pet":"nubbly"},"pet-2":{"x":5,"y":-6,"pet":"mint"}})");
    // Nothing but the file itself is left in the folder.
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(backend.config_dir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"pets.json"});
}

TEST_F(PlacesFile, AFailedWriteIsIgnored) {
    std::filesystem::create_directories(places_path());  // a folder where the file should be
    set_places({{"pet-1", {0, 0, "nubbly"}}});
    core::save_places(app);
    EXPECT_TRUE(std::filesystem::is_directory(places_path()));
}

// A place that changes while a save is writing its older copy is saved after it: the older copy
// never has the last word.
TEST_F(PlacesFile, AnOlderCopyNeverReplacesANewerOne) {
    places_path();  // resolve the folder before the hook is set
    set_places({{"pet-1", {1, 1, "mint"}}});
    std::atomic<bool> writing{false};
    std::promise<void> go_on;
    std::shared_future<void> gate = go_on.get_future().share();
    backend.before_config_folder = [&, gate] {
        // The first save has copied the map; it waits here while the place changes.
        if (!writing.exchange(true))
            gate.wait();
    };
    core::save_places(app);
    ASSERT_TRUE(core_test::eventually([&] { return writing.load(); }));
    set_places({{"pet-1", {2, 2, "mochi"}}});
    core::save_places(app);
    go_on.set_value();
    EXPECT_EQ(file_text(), R"({"pet-1":{"x":2,"y":2,"pet":"mochi"}})");
    backend.before_config_folder = nullptr;
}

// Every thread's change is followed by its own save, so the copy taken last holds every
// change; an older copy written after it would lose some.
TEST_F(PlacesFile, OverlappingSavesLeaveTheNewestCopy) {
    constexpr int threads = 8, rounds = 40;
    std::vector<std::thread> savers;
    for (int t = 0; t < threads; ++t) {
        savers.emplace_back([this, t] {
            for (int r = 0; r < rounds; ++r) {
                pets().set_place("pet-" + std::to_string(t), Place{r, t, "mint"});
                core::save_places(app);
            }
        });
    }
    for (auto& s : savers)
        s.join();
    EXPECT_EQ(file_text(), core::write_places_text(places()));
}

// A places file that may not be written keeps what it holds, whatever the restore opens.
TEST_F(PlacesFile, AReadOnlyFileIsLeftAsItIs) {
    const std::string text = R"({"pet-2":[100,100,"mint"]})";
    write_file(text);
    ASSERT_EQ(::chmod(places_path().c_str(), 0400), 0);
    ASSERT_TRUE(core::restore_pet_windows(app, core::read_places(app)));
    EXPECT_EQ(backend.window_labels(), std::vector<std::string>{"pet-2"});
    EXPECT_EQ(file_text(), text);
    struct stat info {};
    ASSERT_EQ(::stat(places_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0400u);
}

// What a writer killed half-way left, in the per-user folder and in the pets folder.
TEST_F(PlacesFile, AbandonedWritesAreRemovedAtStartUp) {
    const pid_t ended = fake::ended_process_id();
    ASSERT_GT(ended, 0);
    const std::string tail = ".tmp-" + std::to_string(ended) + "-0";
    const std::string config = *app.config_folder(), pets = config + "/pets";
    std::filesystem::create_directories(pets);
    const std::pair<std::string, bool> cases[] = {
        {config + "/pets.json" + tail, true},
        {pets + "/my-0123456789abcdef.nubblypet" + tail, true},
        {config + "/notes.txt" + tail, false},
        {pets + "/pets.json" + tail, false},
        {pets + "/mine.nubblypet" + tail, false},
        {pets + "/my-abc.txt" + tail, false},
    };
    for (const auto& [path, removed] : cases)
        ASSERT_TRUE(shell::write_file_atomically(path, "x"));
    core::remove_abandoned_writes(app);
    for (const auto& [path, removed] : cases)
        EXPECT_EQ(std::filesystem::exists(path), !removed) << path;
}

TEST_F(PlacesFile, ReadGivesTheMapOrNothing) {
    EXPECT_FALSE(core::read_places(app).has_value());  // no file
    write_file(R"({"pet-1":[3,4,"mochi"]})");
    EXPECT_EQ(core::read_places(app), (PlaceMap{{"pet-1", {3, 4, "mochi"}}}));
    write_file("{\"pet-1\":[3,4,\"mo\xFF\"]}");
    EXPECT_FALSE(core::read_places(app).has_value());
    write_file("{\"pet-1\":[3,4]} junk");
    EXPECT_FALSE(core::read_places(app).has_value());
    std::filesystem::remove(places_path());
    std::filesystem::create_directories(places_path());
    EXPECT_FALSE(core::read_places(app).has_value());  // unreadable
}

// ---- a file that is not accepted ------------------------------------------------------------

std::string text_of(const std::string& path) {
    auto text = shell::read_whole_file(path);
    return text ? *text : "<none>";
}

// A start-up as the program makes one: the file is read, then saved over by the restore.
struct Start {
    Start() { fake.app.register_state(core_test::wired_pets()); }
    ~Start() { core_test::settle_saves(fake.app); }
    // Once the saves asked for so far are written.
    std::string path() {
        core_test::settle_saves(fake.app);
        return *core::places_file_path(fake.app);
    }
    std::string rejected() { return text_of(path() + ".rejected"); }
    void read_and_restore() {
        ASSERT_TRUE(core::restore_pet_windows(fake.app, core::read_places(fake.app)));
    }
    fake::FakeApp fake;
};

// The first save keeps a file that was there and not accepted beside it, byte for byte, before
// replacing it; nothing else is ever set aside.
TEST(RejectedPlaces, TheFirstSaveKeepsWhatWasNotAccepted) {
    const std::string good = R"({"pet-1":{"x":1,"y":2,"pet":"mint"}})";
    const std::string bad_entry =
        R"({"pet-1":{"x":1,"y":2,"pet":"mint"},"pet-2":{"x":1.5,"y":2,"pet":"mochi"}})";
    const std::string surrogate = R"({"pet-1":{"x":1,"y":2,"pet":"\ud800"}})";
    const std::string not_utf8 = "{\"pet-1\":[3,4,\"mo\xFF\"]}";
    struct Case {
        const char* name;
        std::optional<std::string> file;   // the places file at start-up; none: missing
        std::optional<std::string> older;  // a .rejected from before
        std::string kept;                  // the .rejected after the start ("<none>": none)
    };
    const Case cases[] = {
        {"an entry with x 1.5", bad_entry, std::nullopt, bad_entry},
        {"a lone surrogate", surrogate, std::nullopt, surrogate},
        {"not UTF-8", not_utf8, std::nullopt, not_utf8},
        {"an older one replaced", bad_entry, "older", bad_entry},
        {"accepted", good, std::nullopt, "<none>"},
        {"accepted, an older one left alone", good, "older", "older"},
        {"missing", std::nullopt, std::nullopt, "<none>"},
        {"empty", "", std::nullopt, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start start;
        if (c.file) {
            ASSERT_TRUE(shell::write_file_atomically(start.path(), *c.file));
        }
        if (c.older) {
            ASSERT_TRUE(shell::write_file_atomically(start.path() + ".rejected", *c.older));
        }
        start.read_and_restore();
        EXPECT_EQ(start.rejected(), c.kept);
        // The file itself is the program's own again.
        EXPECT_TRUE(core::parse_places_text(text_of(start.path())));
    }
}

TEST(RejectedPlaces, AnUnreadableFileIsNotSetAside) {
    Start start;
    std::filesystem::create_directories(start.path());
    start.read_and_restore();
    EXPECT_EQ(start.rejected(), "<none>");
}

TEST(RejectedPlaces, OnlyTheFirstSaveSetsAside) {
    Start start;
    ASSERT_TRUE(shell::write_file_atomically(start.path(), "{\"pet-1\":1}"));
    start.read_and_restore();
    ASSERT_EQ(start.rejected(), "{\"pet-1\":1}");

    // Later saves, and reads after a save, replace what they find without keeping it.
    std::filesystem::remove(start.path() + ".rejected");
    ASSERT_TRUE(shell::write_file_atomically(start.path(), "{\"pet-1\":2}"));
    EXPECT_FALSE(core::read_places(start.fake.app));
    core::save_places(start.fake.app);
    EXPECT_EQ(start.rejected(), "<none>");
    EXPECT_TRUE(core::parse_places_text(text_of(start.path())));
}

TEST(RejectedPlaces, WhileTheBytesCannotBeKeptTheFileStays) {
    Start start;
    ASSERT_TRUE(shell::write_file_atomically(start.path(), "{\"pet-1\":1}"));
    std::filesystem::create_directories(start.path() + ".rejected");  // cannot be written
    start.read_and_restore();
    EXPECT_EQ(text_of(start.path()), "{\"pet-1\":1}");

    std::filesystem::remove(start.path() + ".rejected");
    core::save_places(start.fake.app);
    EXPECT_EQ(start.rejected(), "{\"pet-1\":1}");
    EXPECT_TRUE(core::parse_places_text(text_of(start.path())));
}

// ---- restore ---------------------------------------------------------------------------------

std::vector<std::string> creates(const fake::FakeBackend& backend) {
    std::vector<std::string> labels;
    for (const auto& entry : backend.log()) {
        if (entry.starts_with("create "))
            labels.push_back(entry.substr(7));
    }
    return labels;
}

TEST_F(PlacesFile, DefaultWindowWhenTheFileGivesNoEntry) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"no file", std::nullopt},
        {"empty object", "{}"},
        {"empty file", ""},
        {"white space", "  \n"},
        {"byte-order mark", "\xEF\xBB\xBF{\"pet-3\":[1,2]}"},
        {"array of one", R"({"pet-3":[1]})"},
        {"array of four", R"({"pet-3":[1,2,"mint",4]})"},
        {"x 1.5", R"({"pet-3":{"x":1.5,"y":2}})"},
        {"x 1e3", R"({"pet-3":{"x":1e3,"y":2}})"},
        {"x \"12\"", R"({"pet-3":{"x":"12","y":2}})"},
        {"x 2147483648", R"({"pet-3":{"x":2147483648,"y":2}})"},
        {"x twice", R"({"pet-3":{"x":1,"x":1,"y":2}})"},
    };
    for (const auto& [why, text] : cases) {
        SCOPED_TRACE(why);
        fake::FakeApp fresh;
        fresh.app.register_state(core_test::wired_pets());
        auto path = *core::places_file_path(fresh.app);
        if (text) {
            ASSERT_TRUE(shell::write_file_atomically(path, *text));
        }

        ASSERT_TRUE(core::restore_pet_windows(fresh.app, core::read_places(fresh.app)));
        core_test::settle_saves(fresh.app);
        EXPECT_EQ(fresh.backend->window_labels(), std::vector<std::string>{"pet-1"});
        auto w = fresh.backend->window("pet-1");
        ASSERT_TRUE(w.has_value());
        EXPECT_TRUE(w->visible);
        EXPECT_EQ(w->position, fresh.backend->centre);
        // The file is replaced by one that holds the default window only.
        EXPECT_EQ(*shell::read_whole_file(path), R"({"pet-1":{"x":800,"y":400,"pet":"nubbly"}})");
    }
}

TEST_F(PlacesFile, RestoreOpensEveryPetEntryInLabelOrderAndRewritesTheFile) {
    write_file(R"({"pet-2":{"y":-20,"x":-10,"size":[1]},"pet-10":[5,6,"mint"],"main":[0,0],)"
               R"("pet-":[7,8,"my-x"],"pet-x":{"x":9,"y":10,"pet":"mochi"}})");
    ASSERT_TRUE(core::restore_pet_windows(app, core::read_places(app)));
    EXPECT_EQ(creates(backend), (std::vector<std::string>{"pet-", "pet-10", "pet-2", "pet-x"}));
    EXPECT_EQ(backend.window("pet-2")->position, (shell::PhysicalPosition{-10, -20}));
    EXPECT_EQ(file_text(),
              R"({"pet-":{"x":7,"y":8,"pet":"my-x"},"pet-10":{"x":5,"y":6,"pet":"mint"},)"
              R"("pet-2":{"x":-10,"y":-20,"pet":"nubbly"},"pet-x":{"x":9,"y":10,"pet":"mochi"}})");
    // Read back, negative positions come out unchanged.
    EXPECT_EQ(core::read_places(app)->at("pet-2"), (Place{-10, -20, "nubbly"}));
}

TEST_F(PlacesFile, RestoreRecordsThePositionTheShellReports) {
    backend.adjust_move = [](shell::PhysicalPosition p) {
        return shell::PhysicalPosition{p.x, std::max(p.y, 0)};
    };
    ASSERT_TRUE(core::restore_pet_windows(app, PlaceMap{{"pet-1", {30, -500, "mint"}}}));
    EXPECT_EQ(places().at("pet-1"), (Place{30, 0, "mint"}));
    EXPECT_EQ(file_text(), R"({"pet-1":{"x":30,"y":0,"pet":"mint"}})");
}

TEST_F(PlacesFile, NoPetLabelsOpensNothingAndLeavesTheFile) {
    const std::string text = R"({"main":[0,0],"Pet-1":[1,1],"pet":[2,2]})";
    write_file(text);
    ASSERT_TRUE(core::restore_pet_windows(app, core::read_places(app)));
    EXPECT_TRUE(backend.window_labels().empty());
    EXPECT_EQ(file_text(), text);
}

TEST_F(PlacesFile, LabelsTheShellRefusesArePassedOver) {
    ASSERT_TRUE(core::restore_pet_windows(app, PlaceMap{{"pet-1", {1, 1, "mint"}},
                                                        {"pet-1 2", {2, 2, "mint"}},
                                                        {"pet-\xC3\xA9", {3, 3, "mint"}},
                                                        {"pet-3", {4, 4, "mint"}}}));
    EXPECT_EQ(backend.window_labels(), (std::vector<std::string>{"pet-1", "pet-3"}));
    EXPECT_EQ(file_text(),
              R"({"pet-1":{"x":1,"y":1,"pet":"mint"},"pet-3":{"x":4,"y":4,"pet":"mint"}})");
}

// A save runs whenever its worker gets to it, so from the first window's opening on, the
// places it copies hold every entry of the file, also those not yet opened.
TEST_F(PlacesFile, EachSaveOfTheRestoreKeepsTheEntriesNotYetOpened) {
    std::vector<std::string> missing;
    backend.on_record = [&](const std::string& entry) {
        if (!entry.starts_with("create ") && !entry.starts_with("show "))
            return;
        const PlaceMap now = places();
        if (!now.contains("pet-1") || !now.contains("pet-2"))
            missing.push_back(entry);
    };
    ASSERT_TRUE(core::restore_pet_windows(
        app, PlaceMap{{"pet-1", {1, 1, "mint"}}, {"pet-2", {2, 2, "mochi"}}}));
    backend.on_record = nullptr;
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_EQ(file_text(),
              R"({"pet-1":{"x":1,"y":1,"pet":"mint"},"pet-2":{"x":2,"y":2,"pet":"mochi"}})");
}

TEST_F(PlacesFile, AnEntryThatCannotBeOpenedIsPassedOverAndKeepsItsPlace) {
    backend.add_window("pet-2", {0, 0});  // so creating pet-2 fails
    ASSERT_TRUE(core::restore_pet_windows(app, PlaceMap{{"pet-1", {1, 1, "mint"}},
                                                        {"pet-2", {2, 2, "mochi"}},
                                                        {"pet-3", {3, 3, "nubbly"}}}));
    EXPECT_TRUE(backend.window("pet-3").has_value());
    EXPECT_EQ(file_text(),
              R"({"pet-1":{"x":1,"y":1,"pet":"mint"},"pet-2":{"x":2,"y":2,"pet":"mochi"},)"
              R"("pet-3":{"x":3,"y":3,"pet":"nubbly"}})");
}

TEST_F(PlacesFile, ARestoreThatOpensNoWindowFailsAndLosesNothing) {
    const std::string text =
        R"({"pet-1":{"x":1,"y":1,"pet":"mint"},"pet-2":{"x":2,"y":2,"pet":"mochi"}})";
    write_file(text);
    backend.failures[fake::Operation::create] = "no display";
    auto restored = core::restore_pet_windows(app, core::read_places(app));
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), "no display");
    EXPECT_EQ(file_text(), text);

    // The default window's failure is start-up's failure too.
    core::PlaceMap none;
    EXPECT_FALSE(core::restore_pet_windows(app, none));
}

}  // namespace
