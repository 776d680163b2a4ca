// The desktop entry that opens pet files with the running executable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

inline constexpr const char* PET_FILE_MIME_TYPE = "application/x-nubblypet";

// The Exec value as written in the file: the path, quoted (", `, $ and \ escaped) only when it
// holds a character the format reserves, % doubled, then " %f", then the string escapes of a
// desktop-entry value (\\, \n, \t, \r).
std::string desktop_exec_value(std::string_view executable);

// The WM_CLASS class GDK gives the windows of `executable`: its file name, first letter upper-case
// ("Nubbly-pet").
std::string window_class_of(std::string_view executable);

// The whole desktop entry for `executable`; `icon_name` is a name in the icon theme.
std::string desktop_entry_text(std::string_view executable, std::string_view icon_name);

// The raw value of Exec in the [Desktop Entry] group, as the file spells it; none without one.
std::optional<std::string> find_exec_value(std::string_view desktop_file);

}  // namespace desktop
