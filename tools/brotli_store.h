// How the packer stores one file: a Brotli stream with a 22-bit window, or, when compression
// does not shrink the file, the file itself wrapped in uncompressed meta-blocks.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace packer {

inline constexpr int STORE_QUALITY = 11;
inline constexpr int STORE_WINDOW_BITS = 22;

// The stream to embed for a file's bytes.
std::expected<std::vector<std::uint8_t>, std::string> store_stream(
    std::span<const std::uint8_t> file);

// The file as a valid Brotli stream without compression: the window header, one uncompressed
// meta-block per 16 MiB, then an empty last meta-block.
std::vector<std::uint8_t> uncompressed_stream(std::span<const std::uint8_t> file,
                                              int window_bits = STORE_WINDOW_BITS);

}  // namespace packer
