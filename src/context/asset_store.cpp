// Lookups in the embedded asset table: exact paths, a fresh decode every time.
#include <algorithm>

#include "context/app_context.h"
#include "context/asset_table.h"
#include "context/brotli_decode.h"

namespace context {

std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) {
    std::span<const AssetEntry> table = embedded_asset_table();
    auto it = std::ranges::lower_bound(table, path, {}, &AssetEntry::path);
    if (it == table.end() || it->path != path)
        return std::nullopt;
    return decode_brotli_stream(it->stored);
}

std::vector<std::pair<std::string_view, std::string_view>> list_assets() {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    for (const AssetEntry& entry : embedded_asset_table())
        pairs.emplace_back(entry.path, entry.stored);
    return pairs;
}

std::vector<std::string> asset_script_hashes(std::string_view /*path*/) {
    // One global hash and no page of its own has any.
    return {std::string(embedded_script_hash())};
}

}  // namespace context
