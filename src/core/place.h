// One pet window's place and the map of places by label. Free of the shell so that the places
// text reader can be built and fuzzed on its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace core {

// One pet window's place: outer position in physical pixels and the pet it shows.
struct Place {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string pet;
    bool operator==(const Place&) const = default;
};

// Ordered by label bytes: pet-1 < pet-10 < pet-2.
using PlaceMap = std::map<std::string, Place>;

inline constexpr const char* DEFAULT_PET_ID = "nubbly";

}  // namespace core
