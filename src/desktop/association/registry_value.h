// Turning a registry value into text, as the association check reads it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace desktop::registry {

// The codes and numbers of the Windows registry that the association uses. Named apart from
// the Windows headers' macros so that both can be seen in one file.
inline constexpr long SUCCESS = 0;
inline constexpr long BAD_FILE_TYPE = 222;
inline constexpr long MORE_DATA = 234;
inline constexpr std::uint32_t TYPE_SZ = 1;
inline constexpr std::uint32_t TYPE_EXPAND_SZ = 2;
inline constexpr std::uint32_t TYPE_MULTI_SZ = 7;
inline constexpr std::uint32_t TYPE_QWORD = 11;

// UTF-16LE text (an odd last byte dropped, unpaired surrogates as U+FFFD) as UTF-8, without its
// trailing NULs; inner NULs of a multi-string become line feeds. Only the three string types
// are text: every other type fails with BAD_FILE_TYPE.
std::expected<std::string, long> decode_registry_value(std::uint32_t type,
                                                       std::span<const std::uint8_t> data);

}  // namespace desktop::registry
