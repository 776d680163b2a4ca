#include "desktop/association/registry_value.h"

#include <algorithm>

#include "desktop/association/utf16.h"

namespace desktop::registry {

std::expected<std::string, long> decode_registry_value(std::uint32_t type,
                                                       std::span<const std::uint8_t> data) {
    if (type > TYPE_QWORD)
        return std::unexpected(BAD_FILE_TYPE);
    if (type != TYPE_SZ && type != TYPE_EXPAND_SZ && type != TYPE_MULTI_SZ) {
        return std::unexpected(BAD_FILE_TYPE);
    }
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    // NUL is one byte in UTF-8 and never part of a longer sequence, so it can be handled here.
    std::string text = utf16_to_utf8(units);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (type == TYPE_MULTI_SZ)
        std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

}  // namespace desktop::registry
