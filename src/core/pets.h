// The one shared state record: the places and the hit masks of the pet windows, each map
// behind a lock of its own. A lock is held for one lookup, update, removal or copy only, never
// across a window operation, an event, a dialog or a file read or write, never both at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/shell.h"

namespace core {

// One pet window's place: outer position in physical pixels and the pet it shows.
struct Place {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string pet;
    bool operator==(const Place&) const = default;
};

// The opaque cells of one pet window as its page last sent them.
struct HitMask {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t cell = 0;
    std::vector<std::uint8_t> bits;
};

// Ordered by label bytes: pet-1 < pet-10 < pet-2.
using PlaceMap = std::map<std::string, Place>;

struct Pets {
    std::mutex places_lock;
    PlaceMap places;
    std::mutex hit_masks_lock;
    std::unordered_map<std::string, HitMask> hit_masks;
};

inline Pets& pets_of(const shell::App& app) { return app.lookup_state<Pets>(); }

inline constexpr const char* TRAY_ID = "main";
inline constexpr const char* PRODUCT_NAME = "Nubbly Pet";
inline constexpr const char* PET_LABEL_PREFIX = "pet-";
inline constexpr const char* DEFAULT_PET_LABEL = "pet-1";
inline constexpr const char* DEFAULT_PET_ID = "nubbly";
inline constexpr std::int32_t SPAWN_OFFSET_X = 140;
inline constexpr double STAGE_WIDTH = 320.0;
inline constexpr double STAGE_HEIGHT = 360.0;

}  // namespace core
