// Decodes one stored asset stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace context {

// The decoded bytes in a new buffer whose first capacity is the stored size; none when the
// stream is broken, truncated or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::string_view stored);

}  // namespace context
