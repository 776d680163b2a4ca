/*
 * Decides whether a window may run a command. The grant maps each command name to entries of
 * window-label glob patterns, where '*' matches any run of characters and every other character
 * must match exactly. The first entry whose pattern matches the label grants the command, and an
 * unknown command is refused.
 */
#include "shell/builder.h"

namespace shell {

bool label_matches_pattern(std::string_view pattern, std::string_view label) {
    // Iterative glob with backtracking to the last star: linear enough for short labels.
    std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
    while (l < label.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            // On a mismatch after a star, the star takes one more label character and matching
            // resumes just past it: "a*c" on "abxc" lets the star take "b", then "bx", before the
            // final c matches.
            p = star + 1;
            l = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool command_granted(const CommandGrant& grant, std::string_view command, std::string_view label) {
    auto it = grant.find(std::string(command));
    if (it == grant.end())
        return false;
    for (const GrantEntry& entry : it->second) {
        if (label_matches_pattern(entry.window_label_pattern, label))
            return true;
    }
    return false;
}

}  // namespace shell
