// Menu labels are plain text: an underscore must not turn into a mnemonic.
#pragma once

#include <string>
#include <string_view>

namespace shell::gtk {

inline std::string escape_mnemonic(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '_')
            out.push_back('_');
    }
    return out;
}

}  // namespace shell::gtk
