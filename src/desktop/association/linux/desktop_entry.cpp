#include "desktop/association/linux/desktop_entry.h"

#include "desktop/association/linux/key_file_lines.h"

namespace desktop {

namespace {

// The characters that make the desktop-entry format ask for an argument to be quoted.
bool needs_quotes(std::string_view argument) {
    return argument.empty() ||
           argument.find_first_of(" \t\n\r\"'\\><~|&;$*?#`()") != std::string_view::npos;
}

// The string escapes of a desktop-entry value.
std::string escaped_value(std::string_view text) {
    std::string value;
    for (char c : text) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

}  // namespace

std::string desktop_exec_value(std::string_view executable) {
    // A plain path goes bare: xdg-open without a desktop environment takes the first word of
    // Exec as the program, quotes and all. Inside double quotes an argument escapes ", `, $
    // and \; % is the field-code character either way.
    const bool quoted = needs_quotes(executable);
    std::string argument = quoted ? "\"" : "";
    for (char c : executable) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            argument += '\\';
        if (c == '%')
            argument += '%';
        argument += c;
    }
    argument += quoted ? "\" %f" : " %f";
    // The value-level escapes are undone first when the file is read, so they go on last.
    return escaped_value(argument);
}

std::string window_class_of(std::string_view executable) {
    // GDK names the class after the program's name, the executable's, first letter in capitals.
    std::string name(executable.substr(executable.rfind('/') + 1));
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

std::string desktop_entry_text(std::string_view executable, std::string_view icon_name) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Nubbly Pet\n";
    text += "Comment=Little pets that live on your desktop\n";
    text += "Exec=" + desktop_exec_value(executable) + "\n";
    text += "Icon=" + std::string(icon_name) + "\n";
    text += "MimeType=" + std::string(PET_FILE_MIME_TYPE) + ";\n";
    // Shown in the application menu, so a user who quit has a way to start it again.
    text += "Categories=Game;Amusement;\n";
    text += "Terminal=false\n";
    // So that docks and overviews take the pet windows for this application's.
    text += "StartupWMClass=" + escaped_value(window_class_of(executable)) + "\n";
    return text;
}

std::optional<std::string> find_exec_value(std::string_view desktop_file) {
    for (const KeyFileLine& line : split_key_file_lines(desktop_file)) {
        if (line.group == "Desktop Entry" && line.key == "Exec")
            return std::string(line.value);
    }
    return std::nullopt;
}

}  // namespace desktop
