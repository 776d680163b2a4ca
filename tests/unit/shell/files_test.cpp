#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fake_backend.h"
#include "shell/files.h"

namespace {

class Files : public ::testing::Test {
protected:
    std::string dir = fake::make_temp_dir();
    ~Files() override { fake::remove_tree(dir); }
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
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);

    auto refused = shell::write_file_atomically(dir + "/no/such/folder/x", "a");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("(os error 2)"), std::string::npos);
}

TEST_F(Files, FolderTreeAndUtf8) {
    ASSERT_TRUE(shell::create_folder_tree(dir + "/a/b/c"));
    ASSERT_TRUE(shell::create_folder_tree(dir + "/a/b/c"));
    write("plain", "x");
    EXPECT_FALSE(shell::create_folder_tree(dir + "/plain/sub"));

    EXPECT_TRUE(shell::is_valid_utf8("caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x90\xb1"));
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x80", "\xff"}) {
        EXPECT_FALSE(shell::is_valid_utf8(bad)) << bad;
    }
}

}  // namespace
