/*
 * Rewrites a mimeapps.list so that one MIME type's default is our desktop entry, passing every
 * other line through unchanged from the key-file splitter.
 */
#include "desktop/association/linux/mimeapps_list.h"

#include "desktop/association/linux/key_file_lines.h"

namespace desktop {

namespace {
constexpr std::string_view DEFAULTS_GROUP = "Default Applications";
}

std::string with_default_application(std::string_view existing, std::string_view mime_type,
                                     std::string_view desktop_id) {
    const std::string entry = std::string(mime_type) + "=" + std::string(desktop_id) + ";\n";
    std::string out;
    bool written = false;
    for (const KeyFileLine& line : split_key_file_lines(existing)) {
        // Ours goes right after the group's first header; an older entry for the type is dropped.
        if (!line.is_header && line.group == DEFAULTS_GROUP && line.key == mime_type)
            continue;
        out += line.text;
        // A last line without a break gets one, so anything added after it starts on a line of its
        // own.
        if (!line.text.ends_with('\n'))
            out += '\n';
        if (line.is_header && line.group == DEFAULTS_GROUP && !written) {
            out += entry;
            written = true;
        }
    }
    if (!written) {
        // A blank line goes before the new group, unless the file is empty or already ends in one.
        if (!out.empty() && !out.ends_with("\n\n"))
            out += '\n';
        out += "[" + std::string(DEFAULTS_GROUP) + "]\n" + entry;
    }
    return out;
}

}  // namespace desktop
