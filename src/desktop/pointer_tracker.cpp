// The window step of the pointer loop: at most one event per window and pass, and only when
// something changed.
#include "desktop/pointer_tracker.h"

#include <unordered_map>

#include "core/pet_windows.h"
#include "core/pets.h"
#include "desktop/hit_test.h"

namespace desktop {

shell::Json pointer_payload(LogicalPoint point) {
    shell::Json payload = shell::Json::object();
    payload["x"] = point.x;
    payload["y"] = point.y;
    return payload;
}

bool PointerTracker::run_pass() {
    const std::vector<shell::Window> windows = core::pet_windows(app_);
    // A pass touches only visible windows; with none, the cursor (a round trip to the display
    // server) is not needed at all.
    std::vector<const shell::Window*> visible;
    for (const shell::Window& window : windows) {
        auto shown = app_.query_window_visible(window);
        if (shown && *shown)
            visible.push_back(&window);
    }
    if (visible.empty())
        return false;
    auto cursor = app_.query_cursor_position();
    if (!cursor)
        return true;
    forget_replaced_windows(windows);
    for (const shell::Window* window : visible)
        window_step(*window, *cursor);
    return true;
}

void PointerTracker::forget_replaced_windows(const std::vector<shell::Window>& windows) {
    std::unordered_map<std::string, std::uint64_t> current;
    for (const shell::Window& window : windows)
        current.emplace(window.label(), window.id());
    std::erase_if(memories_, [&](const auto& entry) {
        auto it = current.find(entry.first);
        return it == current.end() || it->second != entry.second.window_id;
    });
}

bool PointerTracker::point_over_pet(const std::string& label, LogicalPoint point) const {
    // One lookup and one cell test; no copy, no wait for the main thread under the lock.
    return core::pets_of(app_).test_hit_mask(
        label, [&](const core::HitMask* mask) { return is_over_pet(mask, point.x, point.y); });
}

void PointerTracker::window_step(const shell::Window& window, shell::CursorPosition cursor) {
    auto position = app_.query_window_position(window);
    auto scale = app_.query_window_scale(window);
    if (!position || !scale)
        return;

    const LogicalPoint point{(cursor.x - static_cast<double>(position->x)) / *scale,
                             (cursor.y - static_cast<double>(position->y)) / *scale};
    const std::string& label = window.label();
    const bool over = point_over_pet(label, point);

    auto [it, added] = memories_.try_emplace(label);
    Memory& memory = it->second;
    if (added)
        memory.window_id = window.id();

    if (over) {
        if (memory.sent_point != point) {
            (void)app_.send_event_to_window(label, "pet-pointer", pointer_payload(point));
            memory.sent_point = point;
        }
    } else if (memory.sent_point) {
        memory.sent_point.reset();
        (void)app_.send_event_to_window(label, "pet-pointer-out", nullptr);
    }
}

}  // namespace desktop
