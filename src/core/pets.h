// The one shared state record: the places and the hit masks of the pet windows, each map
// behind a lock of its own. A lock is held for one lookup, update, removal or copy only, never
// across a window operation, an event, a dialog or a file read or write, never both at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/place.h"
#include "shell/ordered_worker.h"
#include "shell/shell.h"

namespace core {

// The opaque cells of one pet window as its page last sent them.
struct HitMask {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t cell = 0;
    std::vector<std::uint8_t> bits;
    // The window that sent it: a label outlives its window and may get a new one.
    std::uint64_t window_id = 0;
};

struct Pets {
    std::mutex places_lock;
    PlaceMap places;
    // Numbers every copy of `places` taken for a save (guarded by places_lock), so that an
    // older copy never replaces a newer one in the file.
    std::uint64_t places_copies = 0;

    std::mutex hit_masks_lock;
    std::unordered_map<std::string, HitMask> hit_masks;

    // One writer of the places file at a time. Never taken while another lock here is held.
    std::mutex save_lock;
    std::uint64_t last_saved_copy = 0;  // guarded by save_lock

    // Counting the pet windows and choosing to destroy one happen under this lock, so that two
    // quick removals can never take away the last pet window. Never held while waiting for the
    // main thread; the places and hit-mask locks are not taken under it.
    std::mutex removal_lock;
    // Ids of windows whose destroy has been requested but which may still be listed.
    std::set<std::uint64_t> windows_being_destroyed;  // guarded by removal_lock

    // Background pet-file imports run here one after another, so a drop of thousands of files
    // never starts thousands of threads nor holds thousands of files in memory at once.
    shell::OrderedWorker background_imports;
};

inline Pets& pets_of(const shell::App& app) {
    return app.lookup_state<Pets>();
}

inline constexpr const char* PET_LABEL_PREFIX = "pet-";
inline constexpr const char* DEFAULT_PET_LABEL = "pet-1";
inline constexpr std::int32_t SPAWN_OFFSET_X = 140;

}  // namespace core
