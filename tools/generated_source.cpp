/*
 * Turns packed assets, a script hash and icon pixels into the text of one C++ source file.
 * cpp_bytes_literal encodes any byte sequence as adjacent string literals, and generated_source
 * uses it for each asset path, each stored stream and the icon bytes, then emits functions
 * returning the table, the hash and the icon with its size. Entries are written in the order
 * given, so the caller must sort them first.
 */
#include "generated_source.h"

#include <string>

namespace packer {

std::string cpp_bytes_literal(std::span<const std::uint8_t> bytes) {
    std::string out = "\"";
    std::size_t line = 0;
    for (std::uint8_t byte : bytes) {
        // Starts a new literal once a line reaches 96 counted characters; the compiler joins
        // adjacent literals, so the bytes are unchanged.
        if (line >= 96) {
            out += "\"\n    \"";
            line = 0;
        }
        // Printable ASCII as it is; everything else as a three-digit octal escape, which
        // cannot swallow a following digit the way a hex escape would.
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
            out += static_cast<char>(byte);
            line += 1;
        } else {
            out += '\\';
            // Three octal digits from the top 2, middle 3 and low 3 bits: 0xFF gives \377 and a
            // newline gives \012.
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
            line += 4;
        }
    }
    out += "\"";
    return out;
}

std::string generated_source(const std::vector<PackedAsset>& assets, std::string_view script_hash,
                             const RgbaPixels& icon) {
    std::string out =
        "// Written by the asset packer at build time.\n"
        "#include <array>\n"
        "#include <string_view>\n\n"
        "#include \"context/asset_table.h\"\n\n"
        "namespace context {\n\n"
        "namespace {\n\n"
        "using namespace std::string_view_literals;\n\n";
    out += "constexpr std::array<AssetEntry, " + std::to_string(assets.size()) + "> ASSETS = {{\n";
    for (const PackedAsset& asset : assets) {
        std::span<const std::uint8_t> path(reinterpret_cast<const std::uint8_t*>(asset.path.data()),
                                           asset.path.size());
        // The sv suffix makes each view cover the whole literal, so zero bytes inside a path,
        // stream or the pixels are kept.
        out += "    {" + cpp_bytes_literal(path) + "sv,\n    " + cpp_bytes_literal(asset.stored) +
               "sv},\n";
    }
    out += "}};\n\n";
    out +=
        "constexpr std::string_view ICON_RGBA =\n    " + cpp_bytes_literal(icon.rgba) + "sv;\n\n";
    out += "}  // namespace\n\n";
    out += "std::span<const AssetEntry> embedded_asset_table() { return ASSETS; }\n\n";
    // The hash goes in without escaping, so it must hold no double quote or backslash.
    out += "std::string_view embedded_script_hash() { return \"" + std::string(script_hash) +
           "\"; }\n\n";
    out += "EmbeddedIcon embedded_icon() { return {ICON_RGBA, " + std::to_string(icon.width) +
           ", " + std::to_string(icon.height) + "}; }\n\n";
    out += "}  // namespace context\n";
    return out;
}

}  // namespace packer
