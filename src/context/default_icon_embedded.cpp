// Platforms without executable resources: the icon the packer embedded as raw pixels.
#include "context/asset_table.h"
#include "context/default_icon.h"
#include "context/icon_pixels.h"

namespace context {

std::optional<shell::RgbaImage> load_default_window_icon() {
    EmbeddedIcon icon = embedded_icon();
    auto bytes = icon_byte_count(icon.width, icon.height);
    if (!bytes || *bytes != icon.rgba.size() || icon.width == 0)
        return std::nullopt;
    shell::RgbaImage image;
    image.rgba.assign(icon.rgba.begin(), icon.rgba.end());
    image.width = icon.width;
    image.height = icon.height;
    return image;
}

}  // namespace context
