/*
 * Checks the pet library against a fake app whose config folder can be redirected or made to fail.
 * pets_dir creates the pets folder below that folder, list_user_pets names and sorts the stored
 * pet files, and a shared PetLibraryIndex lets repeated listings skip files whose size and
 * modification time are unchanged. The id rules are checked on their own. Files are written
 * straight into the pets folder, so each test sets up the library's state without the code under
 * test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "fake_backend.h"
#include "petfiles/pet_library.h"

namespace petfiles {
// gtest finds this overload in UserPet's namespace and uses it in failure messages, showing id and
// quoted name instead of raw bytes.
void PrintTo(const UserPet& pet, std::ostream* out) {
    *out << pet.id << " \"" << pet.name << "\"";
}
}  // namespace petfiles

namespace {

using petfiles::UserPet;

const std::string kPng = "data:image/png;base64,";

// A document the checker accepts; extra goes after the layers object and must start with a comma,
// and version is spliced in as raw JSON text.
std::string pet_text(const std::string& extra = "", const std::string& version = "1") {
    return R"({"format":"nubblypet","version":)" + version + R"(,"layers":{"body":")" + kPng +
           R"(","head1":")" + kPng + R"(","head2":")" + kPng + "\"}" + extra + "}";
}
std::string named(const std::string& name) {
    return pet_text(",\"name\":\"" + name + "\"");
}

class Library : public ::testing::Test {
  protected:
    fake::FakeApp fake;
    // config is read once when the fixture is built; tests that later change backend->config_dir
    // still write through this original path.
    std::string config = fake.app.config_folder().value();
    std::string pets = config + "/pets";

    // Creates the pets folder first, so files can be placed before any listing has made it.
    void store(const std::string& file_name, const std::string& text) {
        std::filesystem::create_directories(pets);
        std::ofstream(pets + "/" + file_name, std::ios::binary) << text;
    }
};

TEST_F(Library, PetsDirIsCreatedWithItsParents) {
    // Two folder levels that do not exist yet: pets_dir has to create every missing parent.
    fake.backend->config_dir += "/deeper/still";
    auto folder = petfiles::pets_dir(fake.app);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, fake.backend->config_dir + "/pets");
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_TRUE(petfiles::pets_dir(fake.app));  // an existing folder is fine
}

TEST_F(Library, PetsDirErrors) {
    // The fake's error text comes back unchanged, and listing falls back to an empty list instead
    // of failing.
    fake.backend->failures[fake::Operation::config_folder] = "no config folder here";
    auto unresolved = petfiles::pets_dir(fake.app);
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error(), "no config folder here");
    EXPECT_TRUE(petfiles::list_user_pets(fake.app).empty());
    fake.backend->failures.clear();

    // A regular file where the per-user folder should be: even root cannot create inside it.
    std::filesystem::create_directories(config);
    std::ofstream(config + "/file") << "x";
    // config_dir now names a regular file, so creating pets below it fails with the operating
    // system's not-a-directory message.
    fake.backend->config_dir += "/file";
    auto blocked = petfiles::pets_dir(fake.app);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
    EXPECT_TRUE(petfiles::list_user_pets(fake.app).empty());
}

TEST_F(Library, NoFolderYetGivesAnEmptyListAndCreatesIt) {
    // Listing creates the folder even when it has nothing to return.
    EXPECT_TRUE(petfiles::list_user_pets(fake.app).empty());
    EXPECT_TRUE(std::filesystem::is_directory(pets));
}

// Only entries named as a valid user id plus exactly .nubblypet are listed, under that id. Any
// such entry is listed even if it is no readable pet file (an empty object, non-UTF-8 text, a
// folder, a FIFO) and then gets "My pet"; a file the checker would refuse only for its format,
// version or pictures still shows its own name, and an empty name stays empty.
TEST_F(Library, ListsOnlyStoredPetFilesWithTheirNames) {
    // id40 is "my-" plus 37 characters, the longest id allowed; id41 is one over and is skipped.
    std::string id40 = "my-" + std::string(37, 'a');
    std::string id41 = "my-" + std::string(38, 'b');
    store("my-noname.nubblypet", pet_text());
    store("my-empty.nubblypet", "{}");
    store("my-blank.nubblypet", named(""));
    store("my-newer.nubblypet", pet_text(",\"name\":\"Newer\"", "3"));
    store("my-other.nubblypet", R"({"format":"other","version":1,"layers":{},"name":"Other"})");
    store("my-latin1.nubblypet", "{\"name\":\"\xE9\"}");
    store("my-.nubblypet", named("Bare"));
    store(id40 + ".nubblypet", named("Forty"));
    store(id41 + ".nubblypet", named("FortyOne"));
    // Each skipped name breaks one rule: prefix case, extension case, an extra dot, an underscore,
    // an empty id, a wrong or missing extension, a suffix after it, a non-ASCII id character, or a
    // stray byte after the extension.
    for (const char* skipped :
         {"My-abc.nubblypet", "my-abc.NUBBLYPET", "my-a.b.nubblypet", "my_abc.nubblypet",
          ".nubblypet", "my-abc.txt", "my-abc", "my-abc.nubblypet.tmp-1-2", "my-\xC3\xA9.nubblypet",
          "my-abc.nubblypet\xFF"}) {
        store(skipped, named("Hidden"));
    }
    std::filesystem::create_directories(pets + "/my-folder.nubblypet");
    ASSERT_EQ(::mkfifo((pets + "/my-fifo.nubblypet").c_str(), 0600), 0);

    // Sorted by name as bytes, then id: "" first, then "Bare", "Forty", the five "My pet" entries
    // in id order, then "Newer" and "Other".
    std::vector<UserPet> expected = {
        {"my-blank", ""},        {"my-", "Bare"},         {id40, "Forty"},
        {"my-empty", "My pet"},  {"my-fifo", "My pet"},   {"my-folder", "My pet"},
        {"my-latin1", "My pet"}, {"my-noname", "My pet"}, {"my-newer", "Newer"},
        {"my-other", "Other"},
    };
    EXPECT_EQ(petfiles::list_user_pets(fake.app), expected);
}

// Names compare as bytes with no case folding or locale, so upper-case sorts before lower-case and
// the two-byte é after every ASCII name; equal names fall back to the id, putting my-a before
// my-b.
TEST_F(Library, SortsByNameThenIdAsBytes) {
    store("my-b.nubblypet", named("Cat"));
    store("my-a.nubblypet", named("Cat"));
    store("my-z.nubblypet", named("ant"));
    store("my-y.nubblypet", named("Zed"));
    store("my-x.nubblypet", named("\xC3\xA9t\xC3\xA9"));
    store("my-w.nubblypet", named("Cats"));
    std::vector<UserPet> expected = {{"my-a", "Cat"},  {"my-b", "Cat"},
                                     {"my-w", "Cats"}, {"my-y", "Zed"},
                                     {"my-z", "ant"},  {"my-x", "\xC3\xA9t\xC3\xA9"}};
    EXPECT_EQ(petfiles::list_user_pets(fake.app), expected);
}

// ---- the index: a listing reads only files that are new or changed

struct IndexStep {
    std::string why;
    // Applied to the pets folder just before this step's listing.
    std::function<void()> change;
    std::vector<UserPet> expected;
    std::size_t known;  // files the index keeps afterwards
};

// All steps share one index and build on the files left by earlier ones, so they must run in this
// order.
TEST_F(Library, TheIndexReadsOnlyNewOrChangedFilesAndForgetsThoseGone) {
    petfiles::PetLibraryIndex index;
    // Back-dating files by an hour keeps them out of the just-now window in which a file is read
    // again on every listing.
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    auto stamped = [&](const std::string& file_name, const std::string& text,
                       std::filesystem::file_time_type at) {
        store(file_name, text);
        std::filesystem::last_write_time(pets + "/" + file_name, at);
    };
    // Cutting full in half leaves an unfinished document, which the listing shows as "My pet"
    // until the whole text is written.
    const std::string full = named("Emu");
    // "Cow" has the size of "Cat", so the second step changes only content: still seeing "Cat"
    // proves the file was not reread, and a one-second change of time in the third step brings
    // "Cow" in. "Ant" and "Asp" likewise share a size, so only rereading shows the change.
    const std::vector<IndexStep> steps{
        {"new files are read",
         [&] {
             stamped("my-a.nubblypet", named("Cat"), hour_ago);
             stamped("my-b.nubblypet", named("Dog"), hour_ago);
         },
         {{"my-a", "Cat"}, {"my-b", "Dog"}},
         2},
        // The same size and time: the index answers, the file is not read.
        {"an unchanged file is not read again",
         [&] { stamped("my-a.nubblypet", named("Cow"), hour_ago); },
         {{"my-a", "Cat"}, {"my-b", "Dog"}},
         2},
        {"a changed modification time",
         [&] {
             std::filesystem::last_write_time(pets + "/my-a.nubblypet",
                                              hour_ago - std::chrono::seconds(1));
         },
         {{"my-a", "Cow"}, {"my-b", "Dog"}},
         2},
        {"a changed size",
         [&] { stamped("my-b.nubblypet", named("Dingo"), hour_ago); },
         {{"my-a", "Cow"}, {"my-b", "Dingo"}},
         2},
        {"a half-written file",
         [&] { stamped("my-c.nubblypet", full.substr(0, full.size() / 2), hour_ago); },
         {{"my-a", "Cow"}, {"my-b", "Dingo"}, {"my-c", "My pet"}},
         3},
        {"then complete",
         [&] { stamped("my-c.nubblypet", full, hour_ago); },
         {{"my-a", "Cow"}, {"my-b", "Dingo"}, {"my-c", "Emu"}},
         3},
        {"gone",
         [&] { std::filesystem::remove(pets + "/my-a.nubblypet"); },
         {{"my-b", "Dingo"}, {"my-c", "Emu"}},
         2},
        // It may change again within the same tick of the file system's clock.
        {"a file changed just now is read again next time",
         [&] { store("my-d.nubblypet", named("Ant")); },
         {{"my-d", "Ant"}, {"my-b", "Dingo"}, {"my-c", "Emu"}},
         2},
        {"and still is",
         [&] { store("my-d.nubblypet", named("Asp")); },
         {{"my-d", "Asp"}, {"my-b", "Dingo"}, {"my-c", "Emu"}},
         2},
    };
    for (const IndexStep& step : steps) {
        step.change();
        EXPECT_EQ(petfiles::list_user_pets(fake.app, index), step.expected) << step.why;
        // known counts the entries the index keeps: a removed file is forgotten, and a file
        // written just now is listed but not kept, so the count stays at 2.
        EXPECT_EQ(index.size(), step.known) << step.why;
    }
}

// Four threads list the same six back-dated files through one shared index at the same time; every
// listing must match.
TEST_F(Library, ListingsFromManyThreadsAtOnceAgree) {
    petfiles::PetLibraryIndex index;
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::vector<UserPet> expected;
    for (int i = 0; i < 6; ++i) {
        const std::string id = "my-" + std::to_string(i);
        store(id + ".nubblypet", named("Pet " + std::to_string(i)));
        std::filesystem::last_write_time(pets + "/" + id + ".nubblypet", hour_ago);
        expected.push_back({id, "Pet " + std::to_string(i)});
    }
    std::vector<std::thread> listers;
    for (int t = 0; t < 4; ++t) {
        listers.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(petfiles::list_user_pets(fake.app, index), expected);
        });
    }
    for (std::thread& lister : listers)
        lister.join();
    // Concurrent listings leave exactly one entry per file, with no duplicates.
    EXPECT_EQ(index.size(), expected.size());
}

// A valid id is lower-case "my-" followed by up to 37 characters, 40 in all; "my-Cat-2" shows
// upper-case letters, digits and hyphens are allowed after the prefix, while '_', '.' and
// non-ASCII bytes are not.
TEST(UserPetIdRule, Cases) {
    struct Case {
        std::string id;
        bool valid;
    };
    const Case cases[] = {
        {"my-", true},
        {"my-0123456789abcdef", true},
        {"my-Cat-2", true},
        {"my-" + std::string(37, 'x'), true},
        {"my-" + std::string(38, 'x'), false},
        {"my", false},
        {"MY-abc", false},
        {"my-a_b", false},
        {"my-a.b", false},
        {"my-\xC3\xA9", false},
        {"nubbly", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(petfiles::is_user_pet_id(c.id), c.valid) << c.id;
}

TEST(BuiltinPetIds, OnlyTheThree) {
    // An exact, case-sensitive match against three names, with no trimming; a user id such as
    // "my-" is not built in.
    for (const char* id : {"nubbly", "mint", "mochi"})
        EXPECT_TRUE(petfiles::is_builtin_pet_id(id));
    for (const char* id : {"Nubbly", "my-", "", "mint "})
        EXPECT_FALSE(petfiles::is_builtin_pet_id(id));
}

}  // namespace
