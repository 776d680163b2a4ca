// The one shared state record: the places and the hit masks of the pet windows, each map
// behind a lock of its own. Every operation here takes the one lock it needs, for one lookup,
// update, removal or copy only, never across a window operation, an event, a dialog or a file
// read or write, and never two at once; the locks are nobody else's business.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/place.h"
#include "petfiles/pet_library.h"
#include "shell/ordered_worker.h"
#include "shell/shell.h"

namespace core {

// The opaque cells of one pet window as its page last sent them, and that window's id.
struct HitMask {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t cell = 0;
    std::vector<std::uint8_t> bits;
    std::uint64_t window_id = 0;
};

// What a removal does with the calling window.
enum class Removal { hide, destroy, already_going };

// A copy of the places, numbered so that an older copy never replaces a newer one in the file.
struct PlacesCopy {
    PlaceMap places;
    std::uint64_t number = 0;
};

class Pets {
  public:
    // Called after pet windows came or went, from any thread; the program points it at the tray.
    using ChangedHook = std::function<void(const shell::App&)>;

    explicit Pets(ChangedHook on_changed = {}) : on_changed_(std::move(on_changed)) {}

    void notify_changed(const shell::App& app) const {
        if (on_changed_)
            on_changed_(app);
    }

    // ---- places

    std::optional<std::string> pet_at(const std::string& label) const {
        std::lock_guard lock(places_lock_);
        auto it = places_.find(label);
        if (it == places_.end())
            return std::nullopt;
        return it->second.pet;
    }
    // Records a position for a label that has a place; whether it had one.
    bool record_position(const std::string& label, shell::PhysicalPosition at) {
        std::lock_guard lock(places_lock_);
        return move_place_locked(label, at);
    }
    // Changes the pet of a label that has a place; none: nothing changes.
    void set_pet(const std::string& label, const std::string& pet) {
        std::lock_guard lock(places_lock_);
        if (auto it = places_.find(label); it != places_.end())
            it->second.pet = pet;
    }
    void set_place(const std::string& label, Place place) {
        std::lock_guard lock(places_lock_);
        places_[label] = std::move(place);
    }
    // Every entry under one hold, so that a copy sees all of them or none.
    void set_places(const std::vector<std::pair<std::string, Place>>& entries) {
        std::lock_guard lock(places_lock_);
        for (const auto& [label, place] : entries)
            places_[label] = place;
    }
    // Adds the place unless the label has one.
    void keep_place(const std::string& label, const Place& place) {
        std::lock_guard lock(places_lock_);
        places_.try_emplace(label, place);
    }
    void replace_places(PlaceMap places) {
        std::lock_guard lock(places_lock_);
        places_ = std::move(places);
    }
    // The smallest free `prefix`N, reserved for `pet`: choosing and reserving under one hold,
    // so no two creators get the same label. `taken` must not wait for the main thread.
    std::string reserve_next_label(const std::string& prefix, const std::string& pet,
                                   const std::function<bool(const std::string&)>& taken) {
        std::lock_guard lock(places_lock_);
        for (unsigned long long n = 1;; ++n) {
            std::string label = prefix + std::to_string(n);
            if (places_.contains(label) || taken(label))
                continue;
            places_[label] = Place{0, 0, pet};
            placing_[label] = std::nullopt;
            return label;
        }
    }
    // Erases the label's place while it is still `reservation`; whether it did.
    bool drop_reservation(const std::string& label, const Place& reservation) {
        std::lock_guard lock(places_lock_);
        auto it = places_.find(label);
        if (it == places_.end() || it->second != reservation)
            return false;
        places_.erase(it);
        return true;
    }

    // ---- places of new windows: one that is handed out counts as taken until its window
    // stands there, so that windows opening at the same moment never share a place.

    // A new window's place is recorded; until it is handed a place, its (0, 0) is no pet's.
    void begin_placing(const std::string& label, Place place) {
        std::lock_guard lock(places_lock_);
        places_[label] = std::move(place);
        placing_[label] = std::nullopt;
    }
    // Hands `label` the place that `choose(taken, last)` picks and remembers it, under one hold.
    // `taken` is where every other pet stands or is about to: the places handed out and not yet
    // stood in, and for the rest their recorded places and the positions in `seen` (what the
    // shell reported, by label); `last` is the place handed out last, if any. `choose` must be
    // quick and wait for nothing.
    template <class Choose>
    shell::PhysicalPosition hand_out_place(
        const std::string& label,
        const std::vector<std::pair<std::string, shell::PhysicalPosition>>& seen, Choose&& choose) {
        std::lock_guard lock(places_lock_);
        std::vector<shell::PhysicalPosition> taken;
        for (const auto& [other, place] : placing_) {
            if (other != label && place)
                taken.push_back(*place);
        }
        auto settled = [&](const std::string& other) {
            return other != label && !placing_.contains(other);
        };
        for (const auto& [other, place] : places_) {
            if (settled(other))
                taken.push_back(shell::PhysicalPosition{place.x, place.y});
        }
        for (const auto& [other, at] : seen) {
            if (settled(other))
                taken.push_back(at);
        }
        const shell::PhysicalPosition chosen =
            std::forward<Choose>(choose)(std::as_const(taken), std::as_const(last_handed_out_));
        placing_[label] = chosen;
        last_handed_out_ = chosen;
        return chosen;
    }
    // The new window stands at `at` now: recorded (when the label still has a place), and its
    // handed-out place is no longer held for it. Whether it had a place.
    bool record_placed_position(const std::string& label, shell::PhysicalPosition at) {
        std::lock_guard lock(places_lock_);
        placing_.erase(label);
        return move_place_locked(label, at);
    }
    // The new window will not stand anywhere (its opening failed).
    void end_placing(const std::string& label) {
        std::lock_guard lock(places_lock_);
        placing_.erase(label);
    }

    PlaceMap places() const {
        std::lock_guard lock(places_lock_);
        return places_;
    }
    PlacesCopy snapshot_for_save() {
        std::lock_guard lock(places_lock_);
        return PlacesCopy{places_, ++places_copies_};
    }

    // ---- the places file's one writer

    // Runs `write` unless a copy numbered after `number` was written already. One writer at a
    // time; never called while another lock here is held. `write` is handed the bytes of a
    // places file that was not accepted while they wait to be set aside (null when none), and
    // says whether it set them aside.
    template <class Write>
    void write_if_newest(std::uint64_t number, Write&& write) {
        std::lock_guard writing(save_lock_);
        // A save that copied the map later has already written the file.
        if (number <= last_saved_copy_)
            return;
        last_saved_copy_ = number;
        const std::string* rejected = rejected_places_ ? &*rejected_places_ : nullptr;
        if (std::forward<Write>(write)(rejected))
            rejected_places_.reset();
    }
    // The bytes of the places file read at start-up when it was not accepted, for the first
    // save to set aside before it replaces them. Once a save has run, the file holds our own
    // text and nothing more is kept.
    void keep_rejected_places(std::string bytes) {
        std::lock_guard writing(save_lock_);
        if (last_saved_copy_ == 0)
            rejected_places_ = std::move(bytes);
    }

    // ---- hit masks

    void set_hit_mask(const std::string& label, HitMask mask) {
        std::lock_guard lock(hit_masks_lock_);
        hit_masks_[label] = std::move(mask);
    }
    std::optional<HitMask> hit_mask_of(const std::string& label) const {
        std::lock_guard lock(hit_masks_lock_);
        auto it = hit_masks_.find(label);
        if (it == hit_masks_.end())
            return std::nullopt;
        return it->second;
    }
    std::size_t hit_mask_count() const {
        std::lock_guard lock(hit_masks_lock_);
        return hit_masks_.size();
    }
    // `test` sees the label's mask (null: none) under the lock, without a copy.
    template <class Test>
    bool test_hit_mask(const std::string& label, Test&& test) const {
        std::lock_guard lock(hit_masks_lock_);
        auto it = hit_masks_.find(label);
        return std::forward<Test>(test)(it == hit_masks_.end() ? nullptr : &it->second);
    }
    // Erases the label's mask when this very window sent it (a newer window's mask stays).
    void forget_hit_mask(const shell::Window& window) {
        std::lock_guard lock(hit_masks_lock_);
        auto it = hit_masks_.find(window.label());
        if (it != hit_masks_.end() && it->second.window_id == window.id())
            hit_masks_.erase(it);
    }

    // A label's window is destroyed on purpose: its place and its mask go, one after the other.
    void forget(const std::string& label) {
        {
            std::lock_guard lock(places_lock_);
            places_.erase(label);
            placing_.erase(label);
        }
        std::lock_guard lock(hit_masks_lock_);
        hit_masks_.erase(label);
    }

    // ---- removals

    // Counts the windows `list` gives that are not on their way out and records the choice,
    // under one hold of the removal lock: two quick removals then see each other and never both
    // destroy. `list` must not wait for the main thread nor take another lock here.
    template <class List>
    Removal choose_removal(const shell::Window& caller, List&& list) {
        std::lock_guard lock(removal_lock_);
        const std::vector<shell::Window> windows = std::forward<List>(list)();
        auto listed = [&](std::uint64_t id) {
            return std::any_of(windows.begin(), windows.end(),
                               [id](const shell::Window& w) { return w.id() == id; });
        };
        // Windows that are really gone no longer need remembering.
        std::erase_if(windows_being_destroyed_, [&](std::uint64_t id) { return !listed(id); });
        if (windows_being_destroyed_.contains(caller.id()))
            return Removal::already_going;
        auto remaining = std::count_if(windows.begin(), windows.end(), [&](const shell::Window& w) {
            return !windows_being_destroyed_.contains(w.id());
        });
        if (remaining <= 1)
            return Removal::hide;
        windows_being_destroyed_.insert(caller.id());
        return Removal::destroy;
    }
    // Whether a removal has asked for this window's destruction.
    bool is_being_destroyed(const shell::Window& window) const {
        std::lock_guard lock(removal_lock_);
        return windows_being_destroyed_.contains(window.id());
    }
    // Not on its way out after all, or gone for good: either way no longer marked.
    void unmark_destroyed(const shell::Window& window) {
        std::lock_guard lock(removal_lock_);
        windows_being_destroyed_.erase(window.id());
    }
    std::size_t windows_being_destroyed() const {
        std::lock_guard lock(removal_lock_);
        return windows_being_destroyed_.size();
    }

    // Background pet-file imports run here one after another, so a drop of thousands of files
    // never starts thousands of threads nor holds thousands of files in memory at once.
    shell::OrderedWorker background_imports;

    // The places file is written here, never on the thread that changed a place: a write and
    // its fsync on the main loop would stall a drag. A save waiting to start serves every save
    // asked for after it, since it copies the places only when it runs.
    shell::OrderedWorker place_saves;

    // What the listings of the user's pets learnt of the stored files, so that the tray menu
    // and the page's menu read only the files that are new or changed.
    petfiles::PetLibraryIndex user_pets;

  private:
    // With the places lock held: the label's place, when it has one, now stands at `at`.
    bool move_place_locked(const std::string& label, shell::PhysicalPosition at) {
        auto it = places_.find(label);
        if (it == places_.end())
            return false;
        it->second.x = at.x;
        it->second.y = at.y;
        return true;
    }
    const ChangedHook on_changed_;

    mutable std::mutex places_lock_;
    PlaceMap places_;
    std::uint64_t places_copies_ = 0;  // guarded by places_lock_
    // Labels of new windows not yet standing where they were placed, with the place handed out
    // to each (none yet: not placed); guarded by places_lock_, like the last place handed out.
    std::map<std::string, std::optional<shell::PhysicalPosition>> placing_;
    std::optional<shell::PhysicalPosition> last_handed_out_;

    mutable std::mutex hit_masks_lock_;
    std::unordered_map<std::string, HitMask> hit_masks_;

    // Never taken while another lock here is held.
    std::mutex save_lock_;
    std::uint64_t last_saved_copy_ = 0;           // guarded by save_lock_
    std::optional<std::string> rejected_places_;  // guarded by save_lock_

    // The places and hit-mask locks are not taken under it.
    mutable std::mutex removal_lock_;
    std::set<std::uint64_t> windows_being_destroyed_;  // guarded by removal_lock_
};

inline Pets& pets_of(const shell::App& app) {
    return app.lookup_state<Pets>();
}

inline constexpr const char* PET_LABEL_PREFIX = "pet-";
inline constexpr const char* DEFAULT_PET_LABEL = "pet-1";
inline constexpr std::int32_t SPAWN_OFFSET_X = 140;

}  // namespace core
