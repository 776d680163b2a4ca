#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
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

// Bytes as a copy's expectation shows them: a big file by its size and a hash of its bytes.
std::string shown(const std::string& bytes) {
    if (bytes.size() <= 4096)
        return bytes;
    return "<" + std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>{}(bytes)) + ">";
}

// A start-up as the program makes one: the file is read, then saved over by the restore. Later
// starts name the first one's folder.
struct Start {
    explicit Start(const std::string& folder = {}) {
        fake.backend->config_dir = folder;
        fake.app.register_state(core_test::wired_pets());
    }
    ~Start() { core_test::settle_saves(fake.app); }
    std::string folder() { return *fake.app.config_folder(); }
    // Once the saves asked for so far are written.
    std::string path() {
        core_test::settle_saves(fake.app);
        return *core::places_file_path(fake.app);
    }
    void read_and_restore() {
        ASSERT_TRUE(core::restore_pet_windows(fake.app, core::read_places(fake.app)));
    }
    // Every copy beside the places file, by name, with what it holds: its bytes, "<folder>",
    // "<FIFO>" or "<link to TARGET>".
    std::map<std::string, std::string> copies() {
        core_test::settle_saves(fake.app);
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("pets.json.rejected"))
                continue;
            if (entry.is_symlink()) {
                found[name] =
                    "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
            } else if (entry.is_directory()) {
                found[name] = "<folder>";
            } else if (entry.is_fifo()) {
                found[name] = "<FIFO>";
            } else {
                found[name] = shown(text_of(entry.path().string()));
            }
        }
        return found;
    }
    fake::FakeApp fake;
};

using Copies = std::map<std::string, std::string>;

// The first save moves a file that was there and not accepted aside, whole, under a name that
// replaces no earlier copy, and only then writes its own.
TEST(RejectedPlaces, EveryFileThatWasNotAcceptedIsKept) {
    const std::string good = R"({"pet-1":{"x":1,"y":2,"pet":"mint"}})";
    const std::string bad_entry =
        R"({"pet-1":{"x":1,"y":2,"pet":"mint"},"pet-2":{"x":1.5,"y":2,"pet":"mochi"}})";
    const std::string surrogate = R"({"pet-1":{"x":1,"y":2,"pet":"\ud800"}})";
    const std::string not_utf8 = "{\"pet-1\":[3,4,\"mo\xFF\"]}";
    // A valid file whose padding takes it one byte over the limit, and one at the limit.
    auto padded = [](std::uint64_t size) {
        const std::string head = R"({"pet-1":{"x":1,"y":2,"pad":")", tail = "\"}}";
        return head + std::string(size - head.size() - tail.size(), ' ') + tail;
    };
    const std::string over = padded(core::MAX_PLACES_FILE_BYTES + 1);
    std::string at_limit_broken = padded(core::MAX_PLACES_FILE_BYTES);
    at_limit_broken.back() = 'x';
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;  // what stands there at start-up
        Copies kept;
    };
    auto file = [](std::string text) {
        return [text](const std::string& path) {
            ASSERT_TRUE(shell::write_file_atomically(path, text));
        };
    };
    auto also = [](auto first, auto then) {
        return [first, then](const std::string& path) {
            first(path);
            then(path);
        };
    };
    auto older_copy = [](const std::string& path) {
        ASSERT_TRUE(shell::write_file_atomically(path + ".rejected", "older"));
    };
    const std::vector<Case> cases = {
        {"an entry with x 1.5", file(bad_entry), {{"pets.json.rejected", bad_entry}}},
        {"a lone surrogate", file(surrogate), {{"pets.json.rejected", surrogate}}},
        {"not UTF-8", file(not_utf8), {{"pets.json.rejected", not_utf8}}},
        {"white space only", file(" \n"), {{"pets.json.rejected", " \n"}}},
        {"one byte over the limit", file(over), {{"pets.json.rejected", shown(over)}}},
        {"at the limit, broken at its end",
         file(at_limit_broken),
         {{"pets.json.rejected", shown(at_limit_broken)}}},
        {"a folder",
         [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); },
         {{"pets.json.rejected", "<folder>"}}},
        {"a FIFO",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         {{"pets.json.rejected", "<FIFO>"}}},
        {"a dangling link",
         [](const std::string& path) { std::filesystem::create_symlink("gone", path); },
         {{"pets.json.rejected", "<link to gone>"}}},
        {"an older copy stays",
         also(older_copy, file(bad_entry)),
         {{"pets.json.rejected", "older"}, {"pets.json.rejected-2", bad_entry}}},
        {"the name taken by a folder",
         also(
             [](const std::string& path) {
                 std::filesystem::create_directories(path + ".rejected");
             },
             file(bad_entry)),
         {{"pets.json.rejected", "<folder>"}, {"pets.json.rejected-2", bad_entry}}},
        {"the name taken by a link to a read-only file",
         also(
             [](const std::string& path) {
                 ASSERT_TRUE(shell::write_file_atomically(path + ".theirs", "theirs"));
                 ASSERT_EQ(::chmod((path + ".theirs").c_str(), 0444), 0);
                 std::filesystem::create_symlink("pets.json.theirs", path + ".rejected");
             },
             file(bad_entry)),
         {{"pets.json.rejected", "<link to pets.json.theirs>"},
          {"pets.json.rejected-2", bad_entry}}},
        {"accepted", file(good), {}},
        {"accepted, an older copy left alone",
         also(older_copy, file(good)),
         {{"pets.json.rejected", "older"}}},
        {"missing", [](const std::string&) {}, {}},
        {"empty", file(""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start start;
        c.make(start.path());
        start.read_and_restore();
        EXPECT_EQ(start.copies(), c.kept);
        // The file itself is the program's own again.
        EXPECT_TRUE(core::parse_places_text(text_of(start.path())));
    }
}

TEST(RejectedPlaces, EachBadStartKeepsItsFileAndTheNewestFewStay) {
    Start first;
    const std::string folder = first.folder();
    auto bad = [](int n) { return "bad " + std::to_string(n); };
    auto copy_name = [](int n) {
        return n == 1 ? std::string("pets.json.rejected")
                      : "pets.json.rejected-" + std::to_string(n);
    };
    const int kept = static_cast<int>(core::KEPT_REJECTED_PLACES);
    for (int n = 1; n <= kept + 2; ++n) {
        Start start(folder);
        ASSERT_TRUE(shell::write_file_atomically(start.path(), bad(n)));
        start.read_and_restore();
        Copies expected;
        for (int k = std::max(1, n - kept + 1); k <= n; ++k)
            expected[copy_name(k)] = bad(k);
        EXPECT_EQ(start.copies(), expected) << "after start " << n;
    }
}

TEST(RejectedPlaces, OnlyTheFirstSaveSetsAside) {
    Start start;
    ASSERT_TRUE(shell::write_file_atomically(start.path(), "{\"pet-1\":1}"));
    start.read_and_restore();
    ASSERT_EQ(start.copies(), (Copies{{"pets.json.rejected", "{\"pet-1\":1}"}}));

    // Later saves, and reads after a save, replace what they find without keeping it.
    std::filesystem::remove(start.path() + ".rejected");
    ASSERT_TRUE(shell::write_file_atomically(start.path(), "{\"pet-1\":2}"));
    EXPECT_FALSE(core::read_places(start.fake.app));
    core::save_places(start.fake.app);
    EXPECT_EQ(start.copies(), Copies{});
    EXPECT_TRUE(core::parse_places_text(text_of(start.path())));
}

// A file that may not be written keeps what it holds, whether or not it was accepted.
TEST(RejectedPlaces, AReadOnlyFileIsNeitherMovedNorReplaced) {
    Start start;
    ASSERT_TRUE(shell::write_file_atomically(start.path(), "{\"pet-1\":1}"));
    ASSERT_EQ(::chmod(start.path().c_str(), 0400), 0);
    start.read_and_restore();
    EXPECT_EQ(text_of(start.path()), "{\"pet-1\":1}");
    EXPECT_EQ(start.copies(), Copies{});
}

// Where nothing can be written in the folder, nothing is saved and the file stays as it is;
// the first save that can moves it aside. As root every folder may be written, so this runs
// as an unprivileged user in a child process.
TEST(RejectedPlaces, InAReadOnlyFolderNothingIsSavedUntilItCanBe) {
    Start start;
    const std::string folder = start.folder(), path = start.path();
    ASSERT_TRUE(shell::write_file_atomically(path, "{\"pet-1\":1}"));
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    int to_parent[2], to_child[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    ASSERT_EQ(::pipe(to_child), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        Start inside(folder);
        if (!core::restore_pet_windows(inside.fake.app, core::read_places(inside.fake.app)))
            ::_exit(3);
        char step = 0;
        (void)!::write(to_parent[1], "1", 1);
        (void)!::read(to_child[0], &step, 1);  // the folder may be written now
        core::save_places(inside.fake.app);
        ::_exit(0);
    }
    char step = 0;
    ASSERT_EQ(::read(to_parent[0], &step, 1), 1) << "the child could not start";
    EXPECT_EQ(text_of(path), "{\"pet-1\":1}");
    EXPECT_EQ(start.copies(), Copies{});
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::write(to_child[1], "2", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    for (int end : {to_parent[0], to_parent[1], to_child[0], to_child[1]})
        ::close(end);
    EXPECT_EQ(start.copies(), (Copies{{"pets.json.rejected", "{\"pet-1\":1}"}}));
    EXPECT_TRUE(core::parse_places_text(text_of(path)));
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
