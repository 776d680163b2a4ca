// UTF-16 to UTF-8 and back, for the registry's wide strings.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// Each unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);
// Bytes that are not UTF-8 become U+FFFD, one per byte.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace desktop
