// Feeds arbitrary bytes to the places-file reader. Besides crashes and sanitizer reports, an
// accepted text must survive the writer: what is written reads back as the same map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/places_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto places = core::parse_places_text(text);
    if (!places)
        return 0;
    const std::string written = core::write_places_text(*places);
    auto again = core::parse_places_text(written);
    if (!again || *again != *places)
        std::abort();
    if (core::write_places_text(*again) != written)
        std::abort();
    return 0;
}
