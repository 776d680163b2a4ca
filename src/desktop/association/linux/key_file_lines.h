// Reading desktop-entry style files (desktop entries, mimeapps.list) line by line, keeping every
// byte so that a file can be written back with one line changed.
#pragma once

#include <string_view>
#include <vector>

namespace desktop {

struct KeyFileLine {
    std::string_view text;   // the whole line with its line break
    std::string_view group;  // the group it lies in ("" before the first header)
    bool is_header = false;
    std::string_view key;    // empty for headers, comments, blank and other lines
    std::string_view value;  // after "=", leading spaces removed, without the line break
};

std::vector<KeyFileLine> split_key_file_lines(std::string_view file);

}  // namespace desktop
