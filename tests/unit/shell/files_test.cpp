/*
 * Checks shell's file helpers in a fresh temporary folder per test, which the fixture removes
 * afterwards. It covers the size-limited read of regular files and the atomic write, which
 * replaces a file whole and respects its write bits. It also covers the sweep of temporaries left
 * by ended writers, folder creation and UTF-8 checking. Failures come back as values carrying the
 * OS error text and number.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ended_process.h"
#include "fake_backend.h"
#include "shell/files.h"

namespace {

class Files : public ::testing::Test {
  protected:
    std::string dir = fake::make_temp_dir();
    ~Files() override { fake::remove_tree(dir); }
    // Writes bytes to that name in the test folder, truncating any existing file, and returns the
    // path.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(Files, LimitedReadRefusesBigAndOddFilesWithoutReading) {
    auto small = shell::read_regular_file_limited(write("a", "12345"), 5);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->bytes, "12345");
    EXPECT_FALSE(small->too_big);

    // Six bytes against a limit of 5 is too big, and exactly 5 passed above. The read still
    // succeeds, but it flags too_big and returns no bytes.
    auto big = shell::read_regular_file_limited(write("b", "123456"), 5);
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->too_big);
    EXPECT_TRUE(big->bytes.empty());

    auto folder = shell::read_regular_file_limited(dir, 5);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().failure, shell::ReadFailure::not_regular);

    std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pipe = shell::read_regular_file_limited(fifo, 5);
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().failure, shell::ReadFailure::not_regular);

    // A missing path fails at the size query, before any read, with the errno text and number.
    auto missing = shell::read_regular_file_limited(dir + "/none", 5);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().failure, shell::ReadFailure::size_query);
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
}

TEST_F(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
    std::string path = dir + "/pets.json";
    ASSERT_TRUE(shell::write_file_atomically(path, "old"));
    ASSERT_TRUE(shell::write_file_atomically(path, "new text"));
    EXPECT_EQ(shell::read_whole_file(path).value(), "new text");
    // Only pets.json may remain, so each write's temporary is gone after the write.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 1);

    auto refused = shell::write_file_atomically(dir + "/no/such/folder/x", "a");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("(os error 2)"), std::string::npos);
}

// A file that may not be written keeps what it holds and its mode, also for root, for whom a
// file without any write bit counts as read-only.
TEST_F(Files, AtomicWriteLeavesAFileThatMayNotBeWritten) {
    // Each mode is paired with whether the file must be replaced. 0200 has no read bit and is
    // still replaced, so only the write bits decide.
    const std::pair<mode_t, bool> cases[] = {
        {0400, false}, {0444, false}, {0500, false}, {0000, false},
        {0600, true},  {0200, true},  {0640, true},
    };
    for (const auto& [mode, replaced] : cases) {
        SCOPED_TRACE(mode);
        std::string path = write("pets.json", "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        auto written = shell::write_file_atomically(path, "new");
        EXPECT_EQ(written.has_value(), replaced);
        if (!written) {
            EXPECT_EQ(written.error(), shell::os_error_text(EACCES));
        }
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(shell::read_whole_file(path).value(), replaced ? "new" : "old");
        std::filesystem::remove(path);
    }
}

// Only this program's own temporaries, for the targets named, of writers no longer running.
TEST_F(Files, AbandonedTemporariesOfEndedWritersAreRemoved) {
    const pid_t ended = fake::ended_process_id();
    ASSERT_GT(ended, 0);
    const std::string dead = std::to_string(ended);
    const std::string self = std::to_string(::getpid());
    const std::string running = std::to_string(::getppid());
    // Names paired with whether the sweep removes them. Only pets.json.tmp-<pid>-<number> goes,
    // whose pid is not running or is this process. A running pid, another target, a non-numeric
    // pid, or a missing or empty counter stays.
    const std::pair<std::string, bool> cases[] = {
        {"pets.json.tmp-" + dead + "-0", true},
        {"pets.json.tmp-" + dead + "-17", true},
        {"pets.json.tmp-" + self + "-3", true},  // an earlier process under this pid
        {"pets.json.tmp-" + running + "-0", false},
        {"pets.json", false},
        {"other.json.tmp-" + dead + "-0", false},
        {"pets.json.tmp-x-0", false},
        {"pets.json.tmp-" + dead, false},
        {"pets.json.tmp-" + dead + "-", false},
        {".tmp-" + dead + "-0", false},
    };
    for (const auto& [name, removed] : cases)
        write(name, "x");
    // A folder with a matching name must survive the sweep.
    std::filesystem::create_directory(dir + "/pets.json.tmp-" + dead + "-9");  // no file of ours

    shell::remove_abandoned_temporaries(
        dir, [](std::string_view target) { return target == "pets.json"; });
    for (const auto& [name, removed] : cases)
        EXPECT_EQ(std::filesystem::exists(dir + "/" + name), !removed) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/pets.json.tmp-" + dead + "-9"));
}

TEST_F(Files, FolderTreeAndUtf8) {
    ASSERT_TRUE(shell::create_folder_tree(dir + "/a/b/c"));
    ASSERT_TRUE(shell::create_folder_tree(dir + "/a/b/c"));
    write("plain", "x");
    // Fails when part of the path is a plain file.
    EXPECT_FALSE(shell::create_folder_tree(dir + "/plain/sub"));

    EXPECT_TRUE(shell::is_valid_utf8("caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x90\xb1"));
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x80", "\xff"}) {
        EXPECT_FALSE(shell::is_valid_utf8(bad)) << bad;
    }
}

}  // namespace
