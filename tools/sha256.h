// SHA-256 and Base64, for the page script hash the packer records.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace packer {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
std::string base64(std::span<const std::uint8_t> data);

// "'sha256-" + Base64 of the digest + "'", the form a content security policy takes.
std::string csp_script_hash(std::span<const std::uint8_t> data);

}  // namespace packer
