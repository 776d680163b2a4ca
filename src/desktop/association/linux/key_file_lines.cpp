/*
 * Splits a key file into one record per line, each a view into the caller's buffer, which must
 * outlive the result; joining every text gives the file back byte for byte. A header sets the
 * group for itself and the lines after it, while comments, blank lines and lines without "=" keep
 * an empty key.
 */
#include "desktop/association/linux/key_file_lines.h"

namespace desktop {

namespace {

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<KeyFileLine> split_key_file_lines(std::string_view file) {
    std::vector<KeyFileLine> lines;
    std::string_view group;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        // A last line without a break takes the rest of the file, so each pass consumes at least
        // one byte.
        const std::size_t length = end == std::string_view::npos ? file.size() : end + 1;
        KeyFileLine line;
        line.text = file.substr(0, length);
        file.remove_prefix(length);

        std::string_view content = line.text;
        if (content.ends_with('\n'))
            content.remove_suffix(1);
        if (content.ends_with('\r'))
            content.remove_suffix(1);
        if (content.starts_with('[') && content.ends_with(']')) {
            group = content.substr(1, content.size() - 2);
            line.is_header = true;
        } else if (!content.starts_with('#')) {
            // The first "=" splits, so "Exec=a=b" gives key "Exec" and value "a=b"; trailing
            // spaces stay in the value.
            if (const std::size_t eq = content.find('='); eq != std::string_view::npos) {
                line.key = trim_spaces(content.substr(0, eq));
                std::string_view value = content.substr(eq + 1);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                    value.remove_prefix(1);
                }
                line.value = value;
            }
        }
        line.group = group;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace desktop
