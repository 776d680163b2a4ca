// Stands in for the application context until its module is part of the build: an empty,
// transparent page, a plain icon and the grant of the page's shell commands.
#include <string>

#include "context/app_context.h"

namespace context {

namespace {
constexpr std::string_view FALLBACK_PAGE =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Nubbly Pet</title>"
    "<style>html,body{background:transparent;margin:0}</style></head><body></body></html>";
}

AppContext make_generated_context() {
    AppContext built;
    built.config = {"Nubbly Pet", "0.1.0", APP_IDENTIFIER};
    shell::RgbaImage icon;
    icon.width = icon.height = 32;
    for (int i = 0; i < 32 * 32; ++i)
        icon.rgba.insert(icon.rgba.end(), {200, 160, 240, 255});
    built.application_icon = icon;
    for (const char* key : {"shell:event|listen", "shell:event|unlisten", "shell:menu|new",
                            "shell:menu|popup", "shell:window|start_dragging"}) {
        built.command_grant[key] = {{"pet-*"}};
    }
    return built;
}

std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) {
    if (path != "/index.html")
        return std::nullopt;
    return std::vector<std::uint8_t>(FALLBACK_PAGE.begin(), FALLBACK_PAGE.end());
}

std::vector<std::pair<std::string_view, std::string_view>> list_assets() {
    return {};
}
std::vector<std::string> asset_script_hashes(std::string_view) {
    return {};
}

}  // namespace context
