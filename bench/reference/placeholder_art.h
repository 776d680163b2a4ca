// Placeholder pet pictures for the reference page: 520 x 520 RGBA PNG files drawn at start.
#pragma once

#include <string>
#include <string_view>

namespace reference {

// "body", "head1" … "head4"; an unknown name gives an empty string.
std::string placeholder_png(std::string_view layer);

}  // namespace reference
