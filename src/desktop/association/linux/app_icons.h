// The program's icon as PNG files, embedded at build time from icons/ (none when absent).
#pragma once

#include <string_view>
#include <vector>

namespace desktop {

std::vector<std::string_view> embedded_app_icon_pngs();

}  // namespace desktop
