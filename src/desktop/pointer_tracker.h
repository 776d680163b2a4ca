// One pass of the pointer loop over the pet windows, with the memory that decides what goes
// out: the point last sent, per label. Where a window takes clicks is its hit mask's business
// (input_shape.h), not the pass's: a click must not wait for a pass to have seen the pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/shell.h"

namespace desktop {

struct LogicalPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const LogicalPoint&) const = default;
};

// {"x":…,"y":…}: the doubles dump in shortest round-trip form with ".0" for whole numbers.
shell::Json pointer_payload(LogicalPoint point);

class PointerTracker {
  public:
    explicit PointerTracker(shell::App app) : app_(std::move(app)) {}

    // Reads the cursor once and runs the window step for every visible pet window, in list
    // order; with no visible window it reads nothing. Whether any pet window was visible.
    bool run_pass();

  private:
    // What was last handed out for the window that holds a label now. A label whose window
    // went away, or got a new window, starts from nothing: a new window must not get a
    // "pet-pointer-out" for a point its page was never told of.
    struct Memory {
        std::uint64_t window_id = 0;
        std::optional<LogicalPoint> sent_point;
    };

    void forget_replaced_windows(const std::vector<shell::Window>& windows);
    void window_step(const shell::Window& window, shell::CursorPosition cursor);
    bool point_over_pet(const std::string& label, LogicalPoint point) const;

    shell::App app_;
    std::unordered_map<std::string, Memory> memories_;
};

}  // namespace desktop
