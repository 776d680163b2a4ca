/*
 * Tests how the .nubblypet file type is registered on XDG desktops. An XdgAssociationStore over a
 * per-test temporary data and config root writes a desktop entry, a shared-mime-info package, the
 * default in mimeapps.list and square hicolor icons. Through a runner it hands on the
 * update-database commands, which most tests record instead of running. The tests cover a first
 * run, a second run that changes nothing, rewrites decided by the entry's Exec line, keeping the
 * user's mimeapps.list content and symlink, and folder lookup from HOME and the XDG variables.
 * When gio and update-mime-database are installed, they also check the results with those tools.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/association/file_association.h"
#include "desktop/association/linux/desktop_entry.h"
#include "desktop/association/linux/xdg_association_store.h"
#include "fake_backend.h"
#include "shell/process.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file opens as a failed stream and yields an empty
// string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, so tests can seed files into folders that do not exist yet; an
// existing file is overwritten.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The start of a PNG: enough for its size.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    // The length is passed explicitly because the literal contains NUL bytes, which would end a
    // plain C-string constructor early.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Each dimension is appended as four bytes, most significant first; 256 becomes 0, 0, 1, 0.
    for (std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((v >> shift) & 0xFF);
    }
    // The length is given explicitly because of the embedded NULs.
    png += std::string("\x08\x06\0\0\0", 5);
    return png;
}

// Everything under `root`, file by file, with its modification time.
std::map<std::string, fs::file_time_type> tree(const fs::path& root) {
    // Maps each path, directories included, to its modification time, so comparing two snapshots
    // catches added, removed or rewritten entries.
    std::map<std::string, fs::file_time_type> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        files[entry.path().string()] = fs::last_write_time(entry.path());
    }
    return files;
}

// A failure to run sh at all is treated like a missing program, through value_or(1).
bool have_program(const char* name) {
    return shell::run_program({"sh", "-c", std::string("command -v ") + name}).value_or(1) == 0;
}

// Single quotes for sh, so that test paths with any byte reach the program unchanged.
std::string sh_quote(std::string_view text) {
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Collects standard output through the shell; if popen fails the result is empty. Callers append
// 2>&1 where they want error text too.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

class XdgAssociationTest : public ::testing::Test {
  protected:
    ~XdgAssociationTest() override { fake::remove_tree(root); }

    // The runner appends each command's argv to runs instead of executing it, so the tests can
    // check which announcements were made.
    desktop::XdgAssociationStore store(std::vector<std::string_view> icons = {}) {
        return desktop::XdgAssociationStore(
            folders, std::move(icons),
            [this](const std::vector<std::string>& argv) { runs.push_back(argv); });
    }
    std::string data(const std::string& rest) const { return folders.data_home + "/" + rest; }

    std::string root = fake::make_temp_dir();
    desktop::XdgFolders folders{root + "/data", root + "/config"};
    std::vector<std::vector<std::string>> runs;
};

constexpr const char* EXE = "/opt/Nubbly Pet/bin/nubbly-pet";
const std::string DESKTOP = "applications/app.nubblypet.NubblyPet.desktop";

TEST_F(XdgAssociationTest, FirstRunWritesEveryEntryAndAnnounces) {
    const std::string icon48 = png_header(48, 48);
    const std::string icon256 = png_header(256, 256);
    const std::string wide = png_header(64, 32);
    // The two square pictures must land in 48x48 and 256x256 folders, while the 64x32 picture must
    // create no 64x64 folder.
    auto s = store({icon48, icon256, wide, "not a png"});
    desktop::register_file_association_in(s, EXE);

    EXPECT_EQ(read_file(data(DESKTOP)),
              desktop::desktop_entry_text(EXE, "app.nubblypet.NubblyPet"));
    EXPECT_EQ(read_file(data("mime/packages/app.nubblypet.NubblyPet.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-nubblypet\">\n"
              "    <comment>Nubbly Pet</comment>\n"
              "    <icon name=\"app.nubblypet.NubblyPet\"/>\n"
              "    <glob pattern=\"*.nubblypet\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    EXPECT_EQ(read_file(folders.config_home + "/mimeapps.list"),
              "[Default Applications]\n"
              "application/x-nubblypet=app.nubblypet.NubblyPet.desktop;\n");
    EXPECT_EQ(read_file(data("icons/hicolor/48x48/apps/app.nubblypet.NubblyPet.png")), icon48);
    EXPECT_EQ(read_file(data("icons/hicolor/256x256/apps/app.nubblypet.NubblyPet.png")), icon256);
    EXPECT_FALSE(fs::exists(data("icons/hicolor/64x64"))) << "only square pictures";
    // Both database updates are expected in this order, mime first and then applications.
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{
                        {"update-mime-database", data("mime")},
                        {"update-desktop-database", data("applications")}}));
}

TEST_F(XdgAssociationTest, SecondRunWritesNothing) {
    const std::string icon = png_header(32, 32);
    auto first = store({icon});
    desktop::register_file_association_in(first, EXE);
    // Back-date everything, so that any rewrite shows whatever the clock's resolution.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        fs::last_write_time(entry.path(), past);
    }
    const auto before = tree(root);
    // Clearing runs ensures only the second registration's announcements are counted.
    runs.clear();

    auto second = store({icon});
    desktop::register_file_association_in(second, EXE);
    // Identical paths and times mean the second run neither rewrote nor added anything.
    EXPECT_EQ(tree(root), before);
    EXPECT_TRUE(runs.empty());
}

TEST_F(XdgAssociationTest, AnotherExecutableRewritesAndAnnounces) {
    auto s = store();
    desktop::register_file_association_in(s, "/old/place/nubbly-pet");
    runs.clear();
    desktop::register_file_association_in(s, EXE);
    EXPECT_EQ(desktop::find_exec_value(read_file(data(DESKTOP))), desktop::desktop_exec_value(EXE));
    EXPECT_EQ(runs.size(), 2u);
    // A store built without icon pictures must not create an icons folder.
    EXPECT_FALSE(fs::exists(data("icons"))) << "no icon pictures, no icon written";
}

// Only Exec decides: an entry that opens pet files with this executable is left as the user
// (or an older version) has it, and so is their default application; any other Exec, or no
// readable one, means every file is written again and the default is ours.
TEST_F(XdgAssociationTest, OnlyTheEntrysExecDecidesWhetherAnythingIsWritten) {
    // The exact Exec line this executable produces; any other form of the same path counts as
    // different.
    const std::string ours = "Exec=" + desktop::desktop_exec_value(EXE) + "\n";
    const std::string users_list =
        "[Default Applications]\n"
        "application/x-nubblypet=someone-else.desktop;\n";
    struct Case {
        const char* name;
        std::string entry;  // the desktop entry before the start
        bool kept;
    };
    // An entry is kept only when its Desktop Entry group holds exactly our Exec, whatever its
    // other keys. A quoted path with %U, an Exec in another group, or no Exec at all forces every
    // file to be rewritten.
    const Case cases[] = {
        {"hidden from the menu by the user",
         "[Desktop Entry]\nType=Application\nName=Nubbly Pet\n" + ours +
             "MimeType=application/x-nubblypet;\nNoDisplay=true\n",
         true},
        {"an older version's entry, nothing but Exec", "[Desktop Entry]\n" + ours, true},
        {"another program's path",
         "[Desktop Entry]\nType=Application\nExec=/usr/bin/other-pet %f\nNoDisplay=true\n", false},
        {"our path in another form", "[Desktop Entry]\nExec=\"" + std::string(EXE) + "\" %U\n",
         false},
        {"Exec in another group only", "[Desktop Action x]\n" + ours, false},
        {"no Exec", "[Desktop Entry]\nType=Application\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root, so a missing mime folder shows that this run wrote
        // nothing.
        fake::remove_tree(root);
        runs.clear();
        write_file(data(DESKTOP), c.entry);
        write_file(folders.config_home + "/mimeapps.list", users_list);

        auto s = store();
        desktop::register_file_association_in(s, EXE);
        if (c.kept) {
            EXPECT_EQ(read_file(data(DESKTOP)), c.entry);
            EXPECT_EQ(read_file(folders.config_home + "/mimeapps.list"), users_list);
            EXPECT_FALSE(fs::exists(data("mime"))) << "nothing else written";
            EXPECT_TRUE(runs.empty()) << "nothing announced";
        } else {
            EXPECT_EQ(read_file(data(DESKTOP)),
                      desktop::desktop_entry_text(EXE, "app.nubblypet.NubblyPet"));
            EXPECT_EQ(read_file(folders.config_home + "/mimeapps.list"),
                      "[Default Applications]\n"
                      "application/x-nubblypet=app.nubblypet.NubblyPet.desktop;\n");
            EXPECT_EQ(runs.size(), 2u) << "announced";
        }
    }
}

TEST_F(XdgAssociationTest, KeepsTheRestOfAnExistingMimeappsList) {
    const std::string mine =
        "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
        "[Default Applications]\ntext/plain=gedit.desktop;\n"
        "application/x-nubblypet=someone-else.desktop;\n";
    write_file(folders.config_home + "/mimeapps.list", mine);
    auto s = store();
    desktop::register_file_association_in(s, EXE);
    // Other groups and keys survive. Our key replaces the other application's value and comes
    // first in Default Applications, ahead of text/plain.
    EXPECT_EQ(read_file(folders.config_home + "/mimeapps.list"),
              "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
              "[Default Applications]\n"
              "application/x-nubblypet=app.nubblypet.NubblyPet.desktop;\n"
              "text/plain=gedit.desktop;\n");
}

// The link must still be a link afterwards, and the new default must be in its target file.
TEST_F(XdgAssociationTest, LinkedMimeappsListStaysALink) {
    write_file(root + "/dotfiles/mimeapps.list", "[Added Associations]\n");
    fs::create_directories(folders.config_home);
    fs::create_symlink(root + "/dotfiles/mimeapps.list", folders.config_home + "/mimeapps.list");
    auto s = store();
    desktop::register_file_association_in(s, EXE);
    EXPECT_TRUE(fs::is_symlink(folders.config_home + "/mimeapps.list"));
    EXPECT_NE(read_file(root + "/dotfiles/mimeapps.list").find("x-nubblypet=app.nubblypet"),
              std::string::npos);
}

TEST_F(XdgAssociationTest, FoldersFromTheEnvironment) {
    struct Case {
        const char* home;
        const char* data;
        const char* config;
        std::optional<desktop::XdgFolders> folders;
    };
    // Relative or empty XDG values fall back to the HOME defaults. Without HOME both XDG variables
    // are needed, so a missing config folder gives no result.
    const Case cases[] = {
        {"/home/u", nullptr, nullptr,
         desktop::XdgFolders{"/home/u/.local/share", "/home/u/.config"}},
        {"/home/u", "/x/data", "/x/config", desktop::XdgFolders{"/x/data", "/x/config"}},
        {"/home/u", "relative", "", desktop::XdgFolders{"/home/u/.local/share", "/home/u/.config"}},
        {nullptr, "/x/data", "/x/config", desktop::XdgFolders{"/x/data", "/x/config"}},
        {nullptr, "/x/data", nullptr, std::nullopt},
    };
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    // Saves the three variables before the cases change them, and restores them afterwards.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i) {
        if (const char* v = std::getenv(names[i]))
            saved[i] = v;
    }
    for (const Case& c : cases) {
        const char* values[] = {c.home, c.data, c.config};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) {
                ::setenv(names[i], values[i], 1);
            } else {
                ::unsetenv(names[i]);
            }
        }
        auto got = desktop::xdg_folders_from_environment();
        ASSERT_EQ(got.has_value(), c.folders.has_value()) << (c.home ? c.home : "no home");
        if (got) {
            EXPECT_EQ(got->data_home, c.folders->data_home);
            EXPECT_EQ(got->config_home, c.folders->config_home);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) {
            ::setenv(names[i], saved[i]->c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }
}

// ---- with the system's own tools --------------------------------------------------------------

TEST_F(XdgAssociationTest, AnOddPathRoundTripsThroughGio) {
    if (!have_program("gio"))
        GTEST_SKIP() << "gio is not installed";
    // Spaces, both quotes, $, a backtick and a backslash in the folder name. (Not %: GLib
    // looks for the program before it expands the field codes, so "%%" is never found.)
    const fs::path folder = fs::path(root) / "odd \"dir\" it's $HOME `id` \\ x";
    const fs::path program = folder / "run me.sh";
    const fs::path out = fs::path(root) / "argv.txt";
    // The script writes its $0 and $1 on separate lines to argv.txt, whose path is shell-quoted
    // because root may contain any byte.
    write_file(program,
               "#!/bin/sh\nprintf '%s\\n%s\\n' \"$0\" \"$1\" > " + sh_quote(out.string()) + "\n");
    // Owner read, write and execute, so the launcher can run the script.
    fs::permissions(program, fs::perms::owner_all);
    const fs::path pet = fs::path(root) / "my pet's \"best\" $1.nubblypet";
    write_file(pet, "{}");

    auto s = store();
    desktop::register_file_association_in(s, program.string());
    // Points XDG_DATA_HOME at the test data so gio finds the desktop entry just written, and
    // merges stderr so a failure shows gio's message.
    const std::string command = "env XDG_DATA_HOME=" + sh_quote(folders.data_home) +
                                " gio launch " + sh_quote(data(DESKTOP)) + " " +
                                sh_quote(pet.string()) + " 2>&1";
    const std::string launched = output_of(command);
    // gio launch may return before the script has run. This polls up to 5 seconds (100 times 50
    // ms) for the file, then up to 1 second more for its text.
    for (int i = 0; i < 100 && !fs::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int i = 0; i < 20 && read_file(out).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // $0 must be the registered program path and $1 the pet path, byte for byte.
    EXPECT_EQ(read_file(out), program.string() + "\n" + pet.string() + "\n") << launched;
}

TEST_F(XdgAssociationTest, TheSystemKnowsTheTypeAndItsDefault) {
    if (!have_program("update-mime-database") || !have_program("gio")) {
        GTEST_SKIP() << "shared-mime-info or gio is not installed";
    }
    // GLib takes only desktop entries whose program exists.
    const fs::path program = fs::path(root) / "Nubbly Pet" / "nubbly-pet";
    write_file(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    // This runner really runs the commands, so update-mime-database builds mime.cache under the
    // test data folder.
    desktop::XdgAssociationStore s(
        folders, {}, [](const std::vector<std::string>& argv) { (void)shell::run_program(argv); });
    desktop::register_file_association_in(s, program.string());
    EXPECT_TRUE(fs::exists(data("mime/mime.cache"))) << "update-mime-database ran";

    // The upper-case extension checks that the *.nubblypet glob still identifies the file.
    const fs::path pet = fs::path(root) / "Some Pet.NUBBLYPET";
    // The content's format string is not nubblypet, so the type is expected to come from the file
    // name.
    write_file(pet, "{\"format\":\"nubbly-pet\"}");
    const std::string env = "env XDG_DATA_HOME=" + sh_quote(folders.data_home) +
                            " XDG_CONFIG_HOME=" + sh_quote(folders.config_home) + " ";
    EXPECT_NE(output_of(env + "gio info -a standard::content-type " + sh_quote(pet.string()))
                  .find("standard::content-type: application/x-nubblypet"),
              std::string::npos);
    const std::string mime = output_of(env + "gio mime application/x-nubblypet");
    const auto default_line = mime.find("Default application");
    ASSERT_NE(default_line, std::string::npos) << mime;
    // 32 is the length of the desktop file name plus its newline: 31 characters and one.
    EXPECT_EQ(mime.substr(mime.find(": ", default_line) + 2, 32),
              "app.nubblypet.NubblyPet.desktop\n")
        << mime;
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    // Records the earlier value, or its absence, before overwriting. The destructor restores in
    // reverse, so a name set twice ends at its first saved value.
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first, it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first);
            }
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// With no arguments, registration takes its folders from the environment and the running
// executable's absolute path.
TEST_F(XdgAssociationTest, TheThreadBodyRegistersTheRunningExecutable) {
    ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", folders.data_home);
    environment.set("XDG_CONFIG_HOME", folders.config_home);
    desktop::register_file_association();
    const auto self = shell::current_executable_path();
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(fs::path(*self).is_absolute());
    EXPECT_EQ(desktop::find_exec_value(read_file(data(DESKTOP))),
              desktop::desktop_exec_value(*self));
    EXPECT_NE(read_file(folders.config_home + "/mimeapps.list")
                  .find("application/x-nubblypet=app.nubblypet.NubblyPet.desktop;"),
              std::string::npos);

    const auto before = tree(root);
    desktop::register_file_association();
    // Only the entry count is compared, so this checks that the second start adds no files.
    EXPECT_EQ(tree(root).size(), before.size()) << "the second start adds nothing";
}

}  // namespace
