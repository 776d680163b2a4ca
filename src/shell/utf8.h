// UTF-8 encoding shared by the readers that decode escapes and other encodings.
#pragma once

#include <string>

namespace shell {

// Appends the UTF-8 bytes of code point `c` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t c);

}  // namespace shell
