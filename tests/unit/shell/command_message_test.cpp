/*
 * Checks the argument readers and answer rules of a CommandMessage built by fake::make_command,
 * whose Captured record receives whatever answer the message sends. A reader gives a value or an
 * error text naming the key and the command. A message answers once and the first reply wins. One
 * that is destroyed without a reply still answers, with an error. Window label validity is checked
 * on its own.
 */
#include <gtest/gtest.h>

#include "fake_backend.h"

namespace {

using shell::Json;

// Every test message names command set_hit_mask and window pet-1, and the error texts below are
// matched against those names.
shell::CommandMessage command(const char* args, std::shared_ptr<fake::Captured> captured) {
    return fake::make_command("set_hit_mask", Json::parse(args), shell::Window("pet-1", 1),
                              std::move(captured));
}

TEST(ArgumentReaders, U32AcceptsOnlyWholeNumbersInRange) {
    struct Case {
        const char* args;
        bool accepted;
        std::uint32_t value;
    };
    // Only a plain integer from 0 through 4294967295 is taken: 4294967296 overflows, -1 is
    // negative, and 320.0 and 1e2 are refused even though their values are whole.
    const Case cases[] = {
        {R"({"w":320})", true, 320},
        {R"({"w":0})", true, 0},
        {R"({"w":4294967295})", true, 4294967295u},
        {R"({"w":4294967296})", false, 0},
        {R"({"w":-1})", false, 0},
        {R"({"w":320.5})", false, 0},
        {R"({"w":320.0})", false, 0},
        {R"({"w":1e2})", false, 0},
        {R"({"w":"320"})", false, 0},
        {R"({"w":null})", false, 0},
        {R"({"h":1})", false, 0},
    };
    for (const Case& c : cases) {
        auto captured = std::make_shared<fake::Captured>();
        auto message = command(c.args, captured);
        auto read = shell::take_u32_argument(message, "w");
        EXPECT_EQ(read.has_value(), c.accepted) << c.args;
        if (read && c.accepted) {
            EXPECT_EQ(*read, c.value) << c.args;
        }
        if (!read) {
            EXPECT_NE(read.error().find("`w`"), std::string::npos) << read.error();
            EXPECT_NE(read.error().find("set_hit_mask"), std::string::npos) << read.error();
        }
        // Answers each message so it is not destroyed unanswered at the end of the iteration.
        shell::reply_with_nothing(message);
    }
}

TEST(ArgumentReaders, ByteListTextAndMissingKeys) {
    auto captured = std::make_shared<fake::Captured>();
    auto message = command(R"({"bits":[0,1,255],"bad":[1,256],"neg":[-1],"frac":[0.5],)"
                           R"("obj":{"0":1},"pet":"mint","num":5})",
                           captured);
    EXPECT_EQ(shell::take_byte_list_argument(message, "bits").value(),
              (std::vector<std::uint8_t>{0, 1, 255}));
    // An element of 256, -1 or 0.5 refuses the whole list, as do an object, a string and a missing
    // key.
    for (const char* key : {"bad", "neg", "frac", "obj", "missing", "pet"}) {
        EXPECT_FALSE(shell::take_byte_list_argument(message, key)) << key;
    }
    EXPECT_EQ(shell::take_text_argument(message, "pet").value(), "mint");
    EXPECT_FALSE(shell::take_text_argument(message, "num"));
    auto missing = shell::take_text_argument(message, "nope");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing required key nope"), std::string::npos);
    shell::reply_with_nothing(message);
}

TEST(CommandMessage, FirstAnswerWinsAndDroppedMessagesAnswerAnError) {
    auto captured = std::make_shared<fake::Captured>();
    {
        auto message = command("{}", captured);
        shell::reply_with_text(message, "first");
        // The second reply is ignored and captured keeps the first.
        shell::reply_with_text(message, "second");
    }
    EXPECT_EQ(captured->answer->value(), Json("first"));

    auto dropped = std::make_shared<fake::Captured>();
    { auto message = command("{}", dropped); }
    ASSERT_TRUE(dropped->answer.has_value());
    EXPECT_FALSE(dropped->answer->has_value());

    auto declined = std::make_shared<fake::Captured>();
    {
        auto message = command("{}", declined);
        shell::decline_command(message);
    }
    EXPECT_EQ(declined->answer->error(), "command set_hit_mask not found");
}

TEST(WindowLabels, ShellAcceptsLettersDigitsAndFourMarks) {
    EXPECT_TRUE(shell::is_valid_window_label("pet-1"));
    EXPECT_TRUE(shell::is_valid_window_label("pet-"));
    EXPECT_TRUE(shell::is_valid_window_label("a/b:c_d"));
    EXPECT_FALSE(shell::is_valid_window_label(""));
    EXPECT_FALSE(shell::is_valid_window_label("pet 1"));
    EXPECT_FALSE(shell::is_valid_window_label("pet-\xc3\xa9"));
}

}  // namespace
