/*
 * Tests ReloadPacing, which answers each reported death with how long to wait before the next
 * reload. waits_for replays a list of death times, reporting each death and then a reload at the
 * death time plus the wait it was given. The cases show that a lone death waits nothing, that
 * waits start at FIRST_WAIT and double up to LONGEST_WAIT while deaths keep following one another,
 * and that a replacement outliving CALM starts the run afresh.
 */
#include "shell/gtk/reload_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::gtk::ReloadPacing;
using namespace std::chrono_literals;

struct Step {
    std::chrono::milliseconds death_at;  // since the start
    std::chrono::milliseconds expected_wait;
};

// Each death is followed by its reload once the wait is over, as the backend does.
std::vector<std::chrono::milliseconds> waits_for(const std::vector<Step>& steps) {
    ReloadPacing pacing;
    // Times count from an hour past the clock's zero, not from a default-constructed time point.
    const auto start = ReloadPacing::Clock::time_point{} + 1h;
    std::vector<std::chrono::milliseconds> waits;
    for (const Step& step : steps) {
        const auto wait = pacing.death(start + step.death_at);
        waits.push_back(wait);
        pacing.reloaded(start + step.death_at + wait);
    }
    return waits;
}

TEST(ReloadPacing, WaitsGrowWhileDeathsFollowOneAnother) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // In the doubling case each death comes shortly after the reload before it: 250, 500, 1000 up
    // to 8000 ms, then 8000 again. In the last case the reload falls at 1250 ms, and the third
    // death comes a full CALM after that, so it waits 0 ms; the fourth, at 20 s, starts over at
    // 250 ms.
    const Case cases[] = {
        {"one death is met at once", {{0ms, 0ms}}},
        {"deaths far apart are each met at once", {{0ms, 0ms}, {60s, 0ms}, {120s, 0ms}}},
        {"a second death 2 s later waits a little", {{0ms, 0ms}, {2s, ReloadPacing::FIRST_WAIT}}},
        {"a replacement killed as it starts, again and again: the waits double",
         {{0ms, 0ms},
          {50ms, 250ms},
          {400ms, 500ms},
          {1s, 1000ms},
          {2100ms, 2000ms},
          {4200ms, 4000ms},
          {8300ms, 8000ms},
          {16400ms, 8000ms},
          {24500ms, 8000ms}}},
        {"a replacement that lived long enough ends the run",
         {{0ms, 0ms}, {1s, 250ms}, {1250ms + ReloadPacing::CALM, 0ms}, {20s, 250ms}}},
    };
    for (const Case& c : cases) {
        std::vector<std::chrono::milliseconds> expected;
        for (const Step& step : c.steps)
            expected.push_back(step.expected_wait);
        EXPECT_EQ(waits_for(c.steps), expected) << c.what;
    }
}

TEST(ReloadPacing, NeverWaitsLongerThanTheCeiling) {
    ReloadPacing pacing;
    auto now = ReloadPacing::Clock::time_point{} + 1h;
    // A thousand deaths, each 1 ms after the previous reload: only the first is met at once, and
    // no wait may pass LONGEST_WAIT.
    for (int i = 0; i < 1000; ++i) {
        const auto wait = pacing.death(now);
        EXPECT_LE(wait, ReloadPacing::LONGEST_WAIT);
        EXPECT_EQ(wait == 0ms, i == 0) << i;
        now += wait;
        pacing.reloaded(now);
        now += 1ms;
    }
}

}  // namespace
