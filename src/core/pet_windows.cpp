// The pet windows: the one road by which a pet window comes into being (reserve its place,
// create, place, record, show), choosing a free label and where a new pet stands.
#include "core/pet_windows.h"

#include "context/product.h"
#include "core/places_file.h"
#include "core/screen_places.h"

namespace core {

namespace {

shell::WindowDescription pet_window_description(const std::string& label) {
    shell::WindowDescription d = shell::default_window_description(label);
    d.page = "index.html";
    d.title = context::PRODUCT_NAME;
    d.inner_width = context::STAGE_WIDTH;
    d.inner_height = context::STAGE_HEIGHT;
    d.resizable = false;
    d.visible = false;  // shown once its real position is recorded
    d.transparent = true;
    d.decorations = false;  // so the outer and inner top-left corners coincide
    d.always_on_top = true;
    d.focused = false;
    d.visible_on_all_workspaces = true;
    d.skip_taskbar = true;
    d.shadow = false;
    d.centered = true;
    d.accept_first_mouse = true;
    return d;
}

// Where a new window goes: the free place from `start`, where it wants to stand, handed out
// under the places lock so that no window opening at the same time gets it too. Every query is
// made before that lock is taken.
shell::PhysicalPosition hand_out_free_place(const shell::App& app, const shell::Window& window,
                                            shell::PhysicalPosition start) {
    auto monitors = app.query_monitors();
    const double scale = app.query_window_scale(window).value_or(1.0);
    std::vector<std::pair<std::string, shell::PhysicalPosition>> seen;
    for (const shell::Window& other : pet_windows(app)) {
        if (other.label() == window.label())
            continue;
        if (auto at = app.query_window_position(other))
            seen.emplace_back(other.label(), *at);
    }
    const std::vector<shell::Monitor> none;
    const std::vector<shell::Monitor>& known = monitors ? *monitors : none;
    return pets_of(app).hand_out_place(window.label(), seen,
                                       [&](const std::vector<shell::PhysicalPosition>& taken,
                                           std::optional<shell::PhysicalPosition> last) {
                                           return free_place(start, scale, known, taken, last);
                                       });
}

// How a window comes to its place: a new one takes a free place, a restored one its saved place
// (brought within reach).
enum class Arrival { new_window, restored };

// Creating, placing, recording and showing; the first shell error ends it.
shell::Status create_place_and_show(const shell::App& app, const std::string& label,
                                    std::optional<shell::PhysicalPosition> position,
                                    Arrival arrival) {
    auto window = app.create_page_window(pet_window_description(label));
    if (!window)
        return shell::fail(window.error());
    // No click reaches it until its page has sent the pet's mask.
    if (auto shaped = app.set_window_input_shape(*window, {}); !shaped)
        return shaped;
    // One that comes with no position starts where the shell centred it, and stays there when
    // that place is free.
    std::optional<shell::PhysicalPosition> centred;
    if (arrival == Arrival::new_window) {
        if (!position) {
            auto at = app.query_window_position(*window);
            if (!at)
                return shell::fail(at.error());
            centred = *at;
        }
        const shell::PhysicalPosition place =
            hand_out_free_place(app, *window, position ? *position : *centred);
        if (position || place != *centred)
            position = place;
    }
    shell::Result<shell::PhysicalPosition> actual = centred ? *centred : shell::PhysicalPosition{};
    if (position) {
        if (auto moved = app.move_window_to(*window, *position); !moved)
            return moved;
    }
    if (position || !centred) {
        // Requests are carried out in order, so this is the position after the move (or the
        // centred one), as the system may have adjusted it.
        actual = app.query_window_position(*window);
        if (!actual)
            return shell::fail(actual.error());
    }
    if (arrival == Arrival::restored) {
        // Moved before it is shown, so that no window manager places it on its own first.
        auto monitors = app.query_monitors();
        auto scale = app.query_window_scale(*window);
        auto reachable =
            monitors && scale ? reachable_position(*actual, *scale, *monitors) : std::nullopt;
        if (reachable) {
            if (auto moved = app.move_window_to(*window, *reachable); !moved)
                return moved;
            actual = app.query_window_position(*window);
            if (!actual)
                return shell::fail(actual.error());
        }
        pets_of(app).record_position(label, *actual);
    } else {
        pets_of(app).record_placed_position(label, *actual);
    }
    save_places(app);
    return app.show_window(*window);
}

}  // namespace

bool is_pet_label(std::string_view label) {
    return label.starts_with(PET_LABEL_PREFIX);
}

std::vector<shell::Window> pet_windows(const shell::App& app) {
    std::vector<shell::Window> windows;
    for (auto& [label, window] : app.list_page_windows()) {
        // A page counts only as its own window's page, and only under a pet label.
        if (label == window.label() && is_pet_label(label))
            windows.push_back(window);
    }
    return windows;
}

std::string pet_for_label(const shell::App& app, const std::string& label) {
    return pets_of(app).pet_at(label).value_or(DEFAULT_PET_ID);
}

std::string next_pet_label(const shell::App& app, const std::string& pet) {
    // The window lookup reads the shell's registry only and never waits for the main thread.
    return pets_of(app).reserve_next_label(PET_LABEL_PREFIX, pet, [&](const std::string& label) {
        auto window = app.find_page_window(label);
        return window && window->label() == label;
    });
}

namespace {

shell::Status open_window(const shell::App& app, const std::string& label,
                          std::optional<shell::PhysicalPosition> position, const std::string& pet,
                          Arrival arrival) {
    Pets& pets = pets_of(app);
    const Place reservation{0, 0, pet};
    // Recorded first, so that the window's own move events always find its place.
    if (arrival == Arrival::new_window)
        pets.begin_placing(label, reservation);
    else
        pets.set_place(label, reservation);
    auto opened = create_place_and_show(app, label, position, arrival);
    if (!opened) {
        pets.end_placing(label);
        // A reservation left behind would reopen as a ghost pet at (0, 0) at the next start.
        if (pets.drop_reservation(label, reservation))
            save_places(app);
        return opened;
    }
    pets.notify_changed(app);
    return shell::ok();
}

}  // namespace

shell::Status open_pet_window(const shell::App& app, const std::string& label,
                              std::optional<shell::PhysicalPosition> position,
                              const std::string& pet) {
    return open_window(app, label, position, pet, Arrival::new_window);
}

shell::Status open_restored_pet_window(const shell::App& app, const std::string& label,
                                       shell::PhysicalPosition position, const std::string& pet) {
    return open_window(app, label, position, pet, Arrival::restored);
}

void bring_pets_within_reach(const shell::App& app) {
    auto monitors = app.query_monitors();
    if (!monitors || monitors->empty())
        return;
    bool moved_any = false;
    for (const shell::Window& window : pet_windows(app)) {
        auto position = app.query_window_position(window);
        auto scale = app.query_window_scale(window);
        if (!position || !scale)
            continue;
        auto reachable = reachable_position(*position, *scale, *monitors);
        if (!reachable || !app.move_window_to(window, *reachable))
            continue;
        // Saved now: a hidden window reports no move, and a window manager may take its time.
        if (pets_of(app).record_position(window.label(), *reachable))
            moved_any = true;
    }
    if (moved_any)
        save_places(app);
}

shell::Status emit_pet_reload(const shell::App& app, const std::string& label) {
    constexpr const char* event = "pet-reload";
    if (auto checked = app.check_event_name(event); !checked)
        return checked;
    return app.send_event_to_window(label, event, shell::Json(nullptr));
}

std::optional<shell::PhysicalPosition> spawn_position(const shell::App& app) {
    for (const shell::Window& window : pet_windows(app)) {
        auto visible = app.query_window_visible(window);
        if (!visible || !*visible)
            continue;
        auto position = app.query_window_position(window);
        if (!position)
            return std::nullopt;
        return place_beside(app, window, *position);
    }
    return std::nullopt;
}

shell::PhysicalPosition place_beside(const shell::App& app, const shell::Window& anchor,
                                     shell::PhysicalPosition position) {
    auto monitors = app.query_monitors();
    if (!monitors || monitors->empty())
        return beside(position);
    auto scale = app.query_window_scale(anchor);
    std::vector<shell::PhysicalPosition> others;
    for (const shell::Window& window : pet_windows(app)) {
        if (auto at = app.query_window_position(window))
            others.push_back(*at);
    }
    return free_place_beside(position, scale ? *scale : 1.0, *monitors, others);
}

shell::PhysicalPosition beside(shell::PhysicalPosition position) {
    auto x = static_cast<std::uint32_t>(position.x) + static_cast<std::uint32_t>(SPAWN_OFFSET_X);
    return {static_cast<std::int32_t>(x), position.y};
}

}  // namespace core
