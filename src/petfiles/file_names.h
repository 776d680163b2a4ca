// File names and extensions as the pet files use them: the name is a path's last component
// (none when the path ends in ".."), the extension the text after the name's last dot (none
// without a dot, or when the only dot is the first character).
#pragma once

#include <optional>
#include <string_view>

namespace petfiles {

std::optional<std::string_view> file_name_of(std::string_view path);
std::optional<std::string_view> extension_of(std::string_view file_name);
// The file name without its last dot and extension; the whole name when it has no extension.
std::string_view stem_of(std::string_view file_name);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace petfiles
