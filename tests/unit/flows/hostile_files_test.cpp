// What another program can leave where the program reads: FIFOs, devices, sparse giants,
// folders and unreadable files, put in the place of the places file, a stored pet and a file
// to import, and numbers too big for a double in members that are passed over. One table over
// all the readers: none may block, exhaust memory or refuse more than the file deserves.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core_fixture.h"
#include "flows/commands.h"
#include "flows/window_events.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_library.h"

namespace {

using core_test::CoreTest;
using shell::Json;

const std::string kNotAPet = "This isn't a Nubbly Pet file.";
const std::string kTooBig = "This file is too big to be a Nubbly Pet file.";

void make_fifo(const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}
void link_to_zero(const std::string& path) {
    ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
}
// Holes only: it costs no disk, and a reader that trusts its size asks for all of it.
void sparse(const std::string& path, std::uint64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}
void make_folder(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
}

struct HostileFile {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string check_message;   // importing it
    std::string pet_file_error;  // the page asking for it as a stored pet
};

const HostileFile kHostileFiles[] = {
    {"a FIFO without a writer", make_fifo, kNotAPet, "the stored pet file is not a regular file"},
    {"a link to /dev/zero", link_to_zero, kNotAPet, "the stored pet file is not a regular file"},
    {"a sparse 1 TiB file", [](const std::string& p) { sparse(p, 1ull << 40); }, kTooBig,
     "the stored pet file is too big"},
    {"a sparse 8 GiB file", [](const std::string& p) { sparse(p, 8ull << 30); }, kTooBig,
     "the stored pet file is too big"},
    {"a file one byte over the pet-file limit",
     [](const std::string& p) { sparse(p, petfiles::MAX_PET_FILE_BYTES + 1); }, kTooBig,
     "the stored pet file is too big"},
    {"a folder", make_folder, kNotAPet, shell::os_error_text(EISDIR)},
};

class HostileFiles : public CoreTest {
  protected:
    std::string pets_folder() { return *petfiles::pets_dir(app); }
    shell::Result<Json> send(const std::string& name, Json arguments) {
        auto captured = std::make_shared<fake::Captured>();
        flows::dispatch_command(app,
                                fake::make_command(name, std::move(arguments), caller, captured));
        std::lock_guard lock(captured->mutex);
        return captured->answer.value_or(shell::fail("<unanswered>"));
    }
    shell::Window caller = backend.add_window("pet-1", {100, 50});
};

TEST_F(HostileFiles, EveryReaderRefusesWhatIsNoFittingRegularFile) {
    for (const HostileFile& file : kHostileFiles) {
        SCOPED_TRACE(file.what);
        // As the places file: no entries, so the default window opens, as for a missing one.
        std::filesystem::remove_all(places_path());
        file.make(places_path());
        EXPECT_FALSE(core::read_places(app).has_value());

        // As a stored pet: listed under the default name, and refused to the page.
        const std::string stored = pets_folder() + "/my-hostile.nubblypet";
        std::filesystem::remove_all(stored);
        file.make(stored);
        EXPECT_EQ(send("list_pets", Json::object()),
                  Json::parse(R"([{"id":"my-hostile","name":"My pet"}])"));
        auto answer = send("pet_file", Json{{"id", "my-hostile"}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), file.pet_file_error);

        // As a file to import.
        const std::string arriving = *app.config_folder() + "/arriving.nubblypet";
        std::filesystem::remove_all(arriving);
        file.make(arriving);
        auto checked = petfiles::check_pet_file(arriving);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), file.check_message);
    }
}

TEST_F(HostileFiles, APlacesFileFarBeyondAnyRealOneIsNotRead) {
    std::string text = R"({"pet-2":{"x":1,"y":2,"pad":")";
    text += std::string(core::MAX_PLACES_FILE_BYTES, ' ') + "\"}}";
    write_file(text);
    EXPECT_FALSE(core::read_places(app).has_value());
    write_file(R"({"pet-2":{"x":1,"y":2,"pad":")" +
               std::string(core::MAX_PLACES_FILE_BYTES - 40, ' ') + "\"}}");
    EXPECT_TRUE(core::read_places(app).has_value());
}

// An unreadable regular file is judged by its size and kind, as the readable one would be. As
// root every file is readable, so this runs as an unprivileged user in a child process.
TEST_F(HostileFiles, AnUnreadablePetFileGivesTheMessageOfItsKind) {
    const std::string config = places_path().substr(0, places_path().rfind('/'));
    const std::string folder = config + "/unreadable";
    make_folder(folder);
    ::chmod(config.c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    auto locked = [&](const std::string& name, std::uint64_t size) {
        std::string path = folder + "/" + name;
        sparse(path, size);
        ::chmod(path.c_str(), 0);
        return path;
    };
    const std::string closed_folder = folder + "/closed";
    make_folder(closed_folder);
    ::chmod(closed_folder.c_str(), 0);
    const std::pair<std::string, std::string> cases[] = {
        {locked("small.nubblypet", 10), kNotAPet},
        {locked("big.nubblypet", petfiles::MAX_PET_FILE_BYTES + 1), kTooBig},
        {folder + "/missing.nubblypet", shell::os_error_text(ENOENT)},
        {closed_folder + "/inside.nubblypet", shell::os_error_text(EACCES)},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_ends[0]);
            if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            auto checked = petfiles::check_pet_file(path);
            std::string got = checked ? "(accepted)" : checked.error();
            (void)!::write(pipe_ends[1], got.data(), got.size());
            ::_exit(0);
        }
        ::close(pipe_ends[1]);
        std::string got;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_ends[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not drop privileges";
        EXPECT_EQ(got, message);
    }
}

// Both strict readers take any valid JSON in a member they pass over, and refuse the same
// broken texts: a number is checked, never converted, so no size of it can fail.
TEST(IgnoredMembers, ThePlacesReaderAndThePetFileReaderAgree) {
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const std::pair<std::string, bool> values[] = {
        {"1e400", true},
        {"-1e400", true},
        {"1E+400", true},
        {"1e-400", true},
        {"1e300", true},
        {"123456789012345678901234567890123456789012345678901234567890", true},
        {"-0", true},
        {"0.5e-99999999999999999999", true},
        {"[1e400,{\"a\":-1e400}]", true},
        {deep, true},
        {"\"\\ud83d\\ude00\"", true},
        {"null", true},
        {"1e", false},
        {"-", false},
        {"01", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"Infinity", false},
        {"NaN", false},
        {"0x10", false},
        {"[1,]", false},
        {"{\"a\"}", false},
        {"\"\\ud800\"", false},
    };
    for (const auto& [value, valid] : values) {
        SCOPED_TRACE(value.substr(0, 60));
        auto places = core::parse_places_text(R"({"pet-2":{"x":100,"y":100,"pet":"mint","size":)" +
                                              value + "}}");
        EXPECT_EQ(places.has_value(), valid);
        if (places) {
            EXPECT_EQ(*places, (core::PlaceMap{{"pet-2", {100, 100, "mint"}}}));
        }
        auto pet = petfiles::deserialize_pet_file(
            R"({"format":"nubblypet","version":1,"layers":{},"size":)" + value + "}");
        EXPECT_EQ(pet.has_value(), valid);
    }
}

}  // namespace
