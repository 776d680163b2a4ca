/*
 * Parses text such as "1.2.3" into three ints, cutting it at dots and checking each part with
 * read_number; any bad part turns the whole result into an error message.
 */
#include "context/semantic_version.h"

#include <charconv>
#include <limits>

namespace context {

namespace {

// One numeric identifier: digits only, no leading zero unless it is "0".
std::expected<int, std::string> read_number(std::string_view part) {
    // Rejects "" and leading zeros such as "01".
    if (part.empty() || (part.size() > 1 && part[0] == '0')) {
        return std::unexpected("bad version number \"" + std::string(part) + "\"");
    }
    int value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars must consume the whole part, so "1a" fails, as does an out-of-range value; a
    // leading minus would parse as a negative number and is refused here.
    if (error != std::errc{} || end != part.data() + part.size() || part[0] == '-' ||
        part[0] == '+') {
        return std::unexpected("bad version number \"" + std::string(part) + "\"");
    }
    return value;
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    int numbers[3] = {};
    std::string_view rest = text;
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = i < 2 ? rest.find('.') : rest.size();
        if (dot == std::string_view::npos)
            return std::unexpected("not a version: " + std::string(text));
        auto number = read_number(rest.substr(0, dot));
        if (!number)
            return std::unexpected(number.error());
        numbers[i] = *number;
        rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
    }
    return SemanticVersion{numbers[0], numbers[1], numbers[2]};
}

}  // namespace context
