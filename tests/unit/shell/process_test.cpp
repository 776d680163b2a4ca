/*
 * Checks that run_program starts a program from an argument vector without a shell and discards
 * its output. It gives back the exit status, or 128 plus the signal number, or an error text. Also
 * checks current_executable_path.
 */
#include "shell/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_backend.h"

namespace {

TEST(RunProgram, PassesTheArgumentsExactlyAndGivesTheExitStatus) {
    const std::string dir = fake::make_temp_dir();
    const std::string out = dir + "/args";
    // Arguments that a shell would split, expand or glob arrive as they are.
    const std::vector<std::string> args = {"a b", "$HOME", "*", "it's \"x\"", ""};
    // sh -c takes the word after the script as $0, so out names the output file and the args
    // become $@, each printed followed by |.
    std::vector<std::string> argv = {"sh", "-c", "printf '%s|' \"$@\" > \"$0\"; exit 7", out};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(shell::run_program(argv), 7);
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a b|$HOME|*|it's \"x\"||");
    fake::remove_tree(dir);
}

TEST(RunProgram, FailuresAreValues) {
    EXPECT_EQ(shell::run_program({"true"}), 0);
    EXPECT_EQ(shell::run_program({"false"}), 1);
    // A process killed by signal 9 gives 128 + 9, a status rather than an error.
    EXPECT_EQ(shell::run_program({"sh", "-c", "kill -9 $$"}), 128 + 9);
    auto missing = shell::run_program({"no-such-program-of-nubbly"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
    // An empty argument vector is an error.
    EXPECT_FALSE(shell::run_program({}).has_value());
}

TEST(RunProgram, OutputGoesNowhere) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(shell::run_program({"sh", "-c", "echo out; echo err >&2"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CurrentExecutable, IsThisTestProgram) {
    auto path = shell::current_executable_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_TRUE(std::filesystem::path(*path).is_absolute());
    EXPECT_EQ(std::filesystem::path(*path).filename(), "unit_shell");
    EXPECT_TRUE(std::filesystem::equivalent(*path, "/proc/self/exe"));
}

}  // namespace
