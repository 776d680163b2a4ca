/*
 * Splits paths into names, extensions and stems with plain byte searches on '/' and '.', and
 * compares ASCII text without regard to case. file_name_of picks a path's last meaningful
 * component, and extension_of and stem_of then split such a name at its last dot. Every result is
 * a view into the caller's string, so it must not outlive that string.
 */
#include "petfiles/file_names.h"

namespace petfiles {

std::optional<std::string_view> file_name_of(std::string_view path) {
    // Empty components and "." are no names: "a/b.x/" and "a/b.x/." both end in "b.x".
    std::optional<std::string_view> last;
    std::size_t start = 0;
    // Using <= gives the text after a final slash its own pass, as an empty part. So an empty path
    // or "/" has only empty components and yields none.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            last = part;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (last && *last == "..")
        return std::nullopt;
    return last;
}

std::optional<std::string_view> extension_of(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    // A dot at position 0 marks a hidden name such as ".profile", which has no extension. For
    // "a.b.x" the last dot gives "x".
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return file_name.substr(dot + 1);
}

std::string_view stem_of(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return file_name;
    return file_name.substr(0, dot);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace petfiles
