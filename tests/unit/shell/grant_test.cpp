/*
 * Checks that * in a grant pattern matches any run of characters, including none, with
 * case-sensitive matching anchored at both ends. Also checks that a command is granted only if its
 * key is listed with a pattern matching the window label.
 */
#include <gtest/gtest.h>

#include "shell/builder.h"

namespace {

TEST(Grant, WildcardPatterns) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    const Case cases[] = {
        {"pet-*", "pet-1", true},  {"pet-*", "pet-", true},    {"pet-*", "main", false},
        {"pet-*", "Pet-1", false}, {"pet-*", "xpet-1", false}, {"*", "", true},
        {"a*b*c", "aXbYc", true},  {"a*b*c", "aXbY", false},   {"exact", "exact", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::label_matches_pattern(c.pattern, c.label), c.matches)
            << c.pattern << " " << c.label;
    }
}

TEST(Grant, CommandNeedsAKeyAndAMatchingEntry) {
    shell::CommandGrant grant{{"shell:event|listen", {{"main"}, {"pet-*"}}}};
    EXPECT_TRUE(shell::command_granted(grant, "shell:event|listen", "pet-3"));
    EXPECT_TRUE(shell::command_granted(grant, "shell:event|listen", "main"));
    EXPECT_FALSE(shell::command_granted(grant, "shell:event|listen", "other"));
    // A command key absent from the grant is refused for any label.
    EXPECT_FALSE(shell::command_granted(grant, "shell:menu|popup", "pet-3"));
}

}  // namespace
