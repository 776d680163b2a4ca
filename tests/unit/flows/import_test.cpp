/*
 * Covers the import of pet files: each file is checked, stored in the pets folder under an id
 * derived from its text, and then opened in a new window or reloaded in the windows already
 * showing that pet, with a dialog for any failure. The Import fixture builds a fake app with a
 * Pets state and a tray icon, writes test files into a temporary folder, and reads the results
 * back from the fake backend: stored files, windows, events, tray refreshes and dialogs.
 * Background imports are awaited through finish_background_imports, which queues a sentinel import
 * that fails in a known way and waits for its dialog.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "context/product.h"
#include "core/pets.h"
#include "desktop/tray_menu.h"
#include "eventually.h"
#include "fake_backend.h"
#include "flows/arrival.h"
#include "flows/import.h"
#include "petfiles/pet_file.h"
#include "shell/files.h"

namespace {

// The PNG data-URL prefix with an empty payload, used as the picture of every layer.
const std::string kPng = "data:image/png;base64,";

// Builds a pet file with the body, head1 and head2 layers. extra is spliced in after the layers
// object, so it must start with a comma: pet_text(R"(,"name":"Kit")") ends in ...},"name":"Kit"}.
std::string pet_text(const std::string& extra = "", const std::string& version = "1") {
    return R"({"format":"nubblypet","version":)" + version + R"(,"layers":{"body":")" + kPng +
           R"(","head1":")" + kPng + R"(","head2":")" + kPng + "\"}" + extra + "}";
}

using fake::eventually;

// Reads the Threads: line of /proc/self/status, so it works only where procfs exists, and returns
// -1 when no such line is found. substr(8) skips the eight characters of "Threads:", and stoi
// skips the tab that follows.
int thread_count() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    }
    return -1;
}

// Each test gets a fresh fake app and its own temporary folder for the files it imports.
class Import : public ::testing::Test {
  protected:
    fake::FakeApp fake;
    fake::FakeBackend& backend = *fake.backend;
    shell::App& app = fake.app;
    std::string files = fake::make_temp_dir();
    // Set in the constructor once the config folder is known; a failing config_folder() there
    // throws from value().
    std::string pets;

    Import() {
        // The Pets state is given refresh_tray_menu as its callback, and a tray icon with
        // context::TRAY_ID is installed, so the tests can count tray menu replacements.
        app.register_state(std::make_shared<core::Pets>(desktop::refresh_tray_menu));
        pets = app.config_folder().value() + "/pets";
        shell::TrayIconDescription tray;
        tray.id = context::TRAY_ID;
        EXPECT_TRUE(app.install_tray_icon(std::move(tray)));
    }
    ~Import() override { fake::remove_tree(files); }

    // Writes text in binary mode, so bytes such as a trailing newline survive exactly, and returns
    // the full path. An existing file of the same name is overwritten.
    std::string file(const std::string& name, const std::string& text) {
        std::string path = files + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Gives the id that import is expected to store the pet under. value() throws if the text does
    // not parse as a pet file, so only valid pet texts may be passed.
    std::string id_of(const std::string& text) {
        return petfiles::derive_user_pet_id(petfiles::deserialize_pet_file(text).value(), text);
    }
    std::string stored(const std::string& id) {
        auto text = shell::read_whole_file(pets + "/" + id + ".nubblypet");
        return text ? *text : "<none>";
    }
    // Adds a window and records its place with the pet it shows, so import treats the window as
    // showing that pet.
    void show_in(const std::string& label, const std::string& pet, shell::PhysicalPosition at,
                 bool visible = true) {
        backend.add_window(label, at, visible);
        core::pets_of(app).set_place(label, core::Place{at.x, at.y, pet});
    }
    std::vector<std::string> events_named(const std::string& event) {
        std::vector<std::string> labels;
        for (const auto& sent : backend.events()) {
            if (sent.event == event)
                labels.push_back(sent.label);
        }
        return labels;
    }
    std::vector<std::string> dialog_texts() {
        std::vector<std::string> texts;
        for (const auto& dialog : backend.dialogs()) {
            // Every dialog must carry the product title; the texts alone are returned in the order
            // they were shown.
            EXPECT_EQ(dialog.title, "Nubbly Pet");
            texts.push_back(dialog.text);
        }
        return texts;
    }
    // Background imports run one after another, so once a later import has shown its dialog,
    // every earlier one has finished. Gives the dialogs those earlier ones showed.
    std::vector<std::string> finish_background_imports() {
        // The sentinel path lies under a regular file, so importing it fails with ENOTDIR and
        // shows a known message.
        const std::string sentinel_message = "Not a directory (os error 20)";
        std::string sentinel = file("regular", "") + "/sentinel.nubblypet";
        flows::import_pet_file_in_background(app, sentinel, std::nullopt);
        std::vector<std::string> texts;
        // Searches only past seen_dialogs_, so the sentinel dialog from an earlier call is not
        // matched again.
        bool finished = eventually([&] {
            texts = dialog_texts();
            return std::find(texts.begin() + seen_dialogs_, texts.end(), sentinel_message) !=
                   texts.end();
        });
        EXPECT_TRUE(finished);
        auto end = std::find(texts.begin() + seen_dialogs_, texts.end(), sentinel_message);
        std::vector<std::string> shown(texts.begin() + seen_dialogs_, end);
        // Moves past the sentinel. For example, with two earlier dialogs and the sentinel at index
        // 2, the next call starts searching at 3.
        seen_dialogs_ = static_cast<std::size_t>(end - texts.begin()) + 1;
        return shown;
    }

  private:
    std::size_t seen_dialogs_ = 0;
};

// The stored text keeps the trailing newline, and with no dialog the pet opens in pet-1 at the
// given position.
TEST_F(Import, NewPetIsStoredAndOpensAtThePosition) {
    std::string text = pet_text(R"(,"name":"Kit")") + "\n";
    flows::import_pet_file(app, file("kit.nubblypet", text), shell::PhysicalPosition{300, 200});
    std::string id = id_of(text);
    EXPECT_EQ(stored(id), text);
    EXPECT_TRUE(dialog_texts().empty());
    auto window = backend.window("pet-1");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->position, (shell::PhysicalPosition{300, 200}));
    EXPECT_EQ(core::pets_of(app).places().at("pet-1").pet, id);
}

// The pet is already stored but shown only as nubbly, so import opens one new window at the given
// position and sends no reload.
TEST_F(Import, StoredPetShownNowhereOpensOneNewWindow) {
    std::string text = pet_text();
    std::string id = id_of(text);
    std::filesystem::create_directories(pets);
    ASSERT_TRUE(shell::write_file_atomically(pets + "/" + id + ".nubblypet", text));
    show_in("pet-1", "nubbly", {100, 50});
    flows::import_pet_file(app, file("a.nubblypet", text), shell::PhysicalPosition{240, 50});
    EXPECT_EQ(backend.window_labels(), (std::vector<std::string>{"pet-1", "pet-2"}));
    EXPECT_EQ(backend.window("pet-2")->position, (shell::PhysicalPosition{240, 50}));
    EXPECT_TRUE(events_named("pet-reload").empty());
}

// Both versions carry "id":"kit" and must be stored under id_of(first), since stored(id) is
// checked after each. The hidden pet-1 is shown again and keeps its position; pet-2 shows another
// pet and gets no reload.
TEST_F(Import, ReloadsAndShowsEveryWindowOfThePetWithOneTrayRefresh) {
    std::string first = pet_text(R"(,"id":"kit","name":"Kit")");
    std::string second = pet_text(R"(,"id":"kit","name":"Kitten")");
    std::string id = id_of(first);
    show_in("pet-1", id, {10, 10}, /*visible=*/false);
    show_in("pet-2", "nubbly", {20, 20});
    show_in("pet-3", id, {30, 30});
    for (const std::string& text : {first, second}) {
        backend.clear_log();
        // Only reload events sent after this count are compared, so each round checks its own
        // reloads.
        std::size_t reloads = events_named("pet-reload").size();
        int refreshes = backend.tray_menu_replacements();
        flows::import_pet_file(app, file("kit.nubblypet", text), shell::PhysicalPosition{1, 1});
        EXPECT_EQ(stored(id), text);
        EXPECT_EQ(backend.tray_menu_replacements() - refreshes, 1);
        auto sent = events_named("pet-reload");
        EXPECT_EQ(std::vector<std::string>(sent.begin() + reloads, sent.end()),
                  (std::vector<std::string>{"pet-1", "pet-3"}));
        EXPECT_EQ(backend.window_labels(), (std::vector<std::string>{"pet-1", "pet-2", "pet-3"}));
        EXPECT_TRUE(backend.window("pet-1")->visible);
        EXPECT_EQ(backend.window("pet-1")->position, (shell::PhysicalPosition{10, 10}));
        EXPECT_EQ(backend.window("pet-3")->position, (shell::PhysicalPosition{30, 30}));
        // The menu first, then each window's reload before its show.
        auto log = backend.log();
        // Gives the index of entry in the log, or log.size() when it is missing.
        auto at = [&](const std::string& entry) {
            return std::find(log.begin(), log.end(), entry) - log.begin();
        };
        EXPECT_LT(at("replace_tray_menu main"), at("event pet-1 pet-reload null"));
        EXPECT_LT(at("event pet-1 pet-reload null"), at("show pet-1"));
        EXPECT_LT(at("show pet-1"), at("event pet-3 pet-reload null"));
        EXPECT_LT(at("event pet-3 pet-reload null"), at("show pet-3"));
    }
    EXPECT_TRUE(dialog_texts().empty());
}

// A folder gets the not-a-pet message, not an os error. The dialogs must follow the order of the
// calls, and the pets folder must not even be created.
TEST_F(Import, FailedChecksShowTheirMessageAndChangeNothing) {
    std::filesystem::create_directories(files + "/folder.nubblypet");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {files + "/missing.nubblypet", "No such file or directory (os error 2)"},
        {files + "/folder.nubblypet", "This isn't a Nubbly Pet file."},
        {file("big.nubblypet", std::string(petfiles::MAX_PET_FILE_BYTES + 1, ' ')),
         "This file is too big to be a Nubbly Pet file."},
        {file("text.nubblypet", "hello"), "This isn't a Nubbly Pet file."},
        {file("newer.nubblypet", pet_text("", "3")),
         "This pet was made for a newer Nubbly Pet. Get the latest version from nubblypet.app."},
        {file("bare.nubblypet", R"({"format":"nubblypet","version":1,"layers":{}})"),
         "This Nubbly Pet file is missing its pictures."},
        {file("damaged.nubblypet", pet_text(R"(,"icon":"Heart")")),
         "This Nubbly Pet file is damaged."},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        flows::import_pet_file(app, c.path, shell::PhysicalPosition{5, 5});
        expected.push_back(c.message);
    }
    EXPECT_EQ(dialog_texts(), expected);
    EXPECT_FALSE(std::filesystem::exists(pets));
    EXPECT_TRUE(backend.window_labels().empty());
    EXPECT_EQ(backend.tray_menu_replacements(), 0);
}

TEST_F(Import, FolderAndWriteFailuresAreShown) {
    std::string text = pet_text();
    std::string path = file("a.nubblypet", text);

    // Something where the pets folder should be that even root cannot create a folder in.
    std::string config = app.config_folder().value();
    std::filesystem::create_directories(config);
    // A regular file as the config folder makes creating the pets folder under it fail with
    // ENOTDIR.
    std::ofstream(config + "/blocked") << "x";
    backend.config_dir = config + "/blocked";
    flows::import_pet_file(app, path, std::nullopt);
    backend.config_dir = config;

    // A folder in the stored file's place: the write cannot replace it.
    std::filesystem::create_directories(pets + "/" + id_of(text) + ".nubblypet/inside");
    flows::import_pet_file(app, path, std::nullopt);

    backend.failures[fake::Operation::config_folder] = "no per-user folder";
    flows::import_pet_file(app, path, std::nullopt);

    EXPECT_EQ(dialog_texts(),
              (std::vector<std::string>{"Not a directory (os error 20)",
                                        "Is a directory (os error 21)", "no per-user folder"}));
    EXPECT_TRUE(backend.window_labels().empty());
    EXPECT_TRUE(events_named("pet-reload").empty());
    // The failed write left no temporary file behind.
    int entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(pets))
        ++entries;
    // The one entry is the folder put in the stored file's place.
    EXPECT_EQ(entries, 1);
}

// Opening the window fails, yet the stored file stays and no dialog is shown.
TEST_F(Import, FailedOpeningKeepsTheStoredFile) {
    std::string text = pet_text();
    backend.failures[fake::Operation::create] = "no window today";
    flows::import_pet_file(app, file("a.nubblypet", text), std::nullopt);
    EXPECT_EQ(stored(id_of(text)), text);
    EXPECT_TRUE(dialog_texts().empty());
}

TEST_F(Import, BackgroundImportsRunInOrderOnABoundedPool) {
    std::string newer = file("newer.nubblypet", pet_text("", "3"));
    std::string damaged = file("damaged.nubblypet", pet_text(R"(,"sound":"beep")"));
    std::string bare = file("bare.nubblypet", R"({"format":"nubblypet","version":1,"layers":{}})");
    for (const std::string& path : {newer, damaged, bare})
        flows::import_pet_file_in_background(app, path, std::nullopt);
    // The three dialogs come in the order the imports were requested.
    EXPECT_EQ(
        finish_background_imports(),
        (std::vector<std::string>{
            "This pet was made for a newer Nubbly Pet. Get the latest version from "
            "nubblypet.app.",
            "This Nubbly Pet file is damaged.", "This Nubbly Pet file is missing its pictures."}));

    // Thousands of requests never mean thousands of threads.
    constexpr std::size_t kRequests = 2000;
    std::size_t before = backend.dialogs().size();
    // The peak is sampled after each request and while waiting, and may exceed the starting count
    // by at most two threads.
    int baseline = thread_count();
    int peak = baseline;
    for (std::size_t i = 0; i < kRequests; ++i) {
        flows::import_pet_file_in_background(app, files + "/none-" + std::to_string(i),
                                             std::nullopt);
        peak = std::max(peak, thread_count());
    }
    ASSERT_TRUE(eventually([&] {
        peak = std::max(peak, thread_count());
        return backend.dialogs().size() == before + kRequests;
    }));
    EXPECT_LE(peak, baseline + 2);
}

// rel.nubblypet is relative, and notes.txt and missing.nubblypet must show no dialog.
TEST_F(Import, SecondLaunchImportsItsFilesBesideAPet) {
    std::string text = pet_text(R"(,"name":"Rel")");
    file("rel.nubblypet", text);
    file("first.nubblypet", pet_text(R"(,"name":"First")"));
    show_in("pet-1", "nubbly", {100, 50});
    std::string elsewhere = fake::make_temp_dir();
    std::string here = std::filesystem::current_path();
    // The relative path must resolve against the folder passed to on_second_instance, not the
    // process's working directory.
    std::filesystem::current_path(elsewhere);  // the running instance works elsewhere
    flows::on_second_instance(
        app, {files + "/first.nubblypet", "rel.nubblypet", "notes.txt", "missing.nubblypet"},
        files);
    EXPECT_TRUE(finish_background_imports().empty());
    std::filesystem::current_path(here);
    fake::remove_tree(elsewhere);

    EXPECT_EQ(stored(id_of(text)), text);
    EXPECT_EQ(backend.window_labels(), (std::vector<std::string>{"pet-1", "pet-2"}));
    // The only new window is pet-2, at {240, 50}.
    EXPECT_EQ(backend.window("pet-2")->position, (shell::PhysicalPosition{240, 50}));
}

TEST_F(Import, PickedFileOpensWhereTheShellPlacesIt) {
    show_in("pet-1", "nubbly", {100, 50});
    // Neither an absent choice nor an empty path imports anything or opens a window.
    flows::on_pet_file_picked(app, std::nullopt);
    flows::on_pet_file_picked(app, std::string());
    EXPECT_TRUE(finish_background_imports().empty());
    EXPECT_EQ(backend.window_labels(), std::vector<std::string>{"pet-1"});

    // The .txt name does not stop the import. With no position given, the window opens at
    // backend.centre.
    flows::on_pet_file_picked(app, file("picked.txt", pet_text()));
    EXPECT_TRUE(finish_background_imports().empty());
    ASSERT_TRUE(backend.window("pet-2"));
    EXPECT_EQ(backend.window("pet-2")->position, backend.centre);
}

}  // namespace
