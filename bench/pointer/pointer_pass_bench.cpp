// The pointer tracking's own cost per pass with 10 pet windows, against the backend queries a
// pass cannot do without (the cursor, the window list, and visible/position/scale per window),
// made on the same fake backend. Prints each pass's time as a ratio against those queries.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/pet_windows.h"
#include "core/pets.h"
#include "desktop/pointer_tracker.h"
#include "fake_backend.h"
#include "ratio_reporter.h"

namespace {

constexpr int PETS = 10;

// Ten pets five to a row, each with the mask a drawn pet sends: its lower middle opaque.
struct TenPets {
    fake::FakeApp fake;
    std::shared_ptr<core::Pets> pets = std::make_shared<core::Pets>();

    TenPets() {
        fake.app.register_state(pets);
        core::HitMask mask{320, 360, 4, std::vector<std::uint8_t>(80 * 90, 0)};
        for (int row = 25; row < 90; ++row) {
            for (int col = 8; col < 72; ++col)
                mask.bits[row * 80 + col] = 1;
        }
        for (int i = 0; i < PETS; ++i) {
            const std::string label = "pet-" + std::to_string(i + 1);
            fake.backend->add_window(label, {20 + (i % 5) * 340, 20 + (i / 5) * 380});
            pets->set_hit_mask(label, mask);
        }
    }
};

// The fake logs every call; the log is emptied outside the timed part now and then.
void trim_log(benchmark::State& state, fake::FakeBackend& backend, std::int64_t& passes) {
    if (++passes % 512 == 0) {
        state.PauseTiming();
        backend.clear_log();
        state.ResumeTiming();
    }
}

// Reference: just the queries of one pass.
void BM_QueriesOnly(benchmark::State& state) {
    TenPets world;
    world.fake.backend->cursor = {5, 5};  // over no pet
    std::int64_t passes = 0;
    for (auto _ : state) {
        auto cursor = world.fake.app.query_cursor_position();
        for (const shell::Window& window : core::pet_windows(world.fake.app)) {
            benchmark::DoNotOptimize(world.fake.app.query_window_visible(window));
            benchmark::DoNotOptimize(world.fake.app.query_window_position(window));
            benchmark::DoNotOptimize(world.fake.app.query_window_scale(window));
        }
        benchmark::DoNotOptimize(cursor);
        trim_log(state, *world.fake.backend, passes);
    }
}
BENCHMARK(BM_QueriesOnly);

// The usual case: the pointer rests away from every pet; nothing is sent.
void BM_PassPointerAway(benchmark::State& state) {
    TenPets world;
    world.fake.backend->cursor = {5, 5};
    desktop::PointerTracker tracker(world.fake.app);
    std::int64_t passes = 0;
    for (auto _ : state) {
        tracker.run_pass();
        trim_log(state, *world.fake.backend, passes);
    }
}
BENCHMARK(BM_PassPointerAway);

// Stroking: the pointer moves over one pet every pass, so one "pet-pointer" event goes out.
void BM_PassStroking(benchmark::State& state) {
    TenPets world;
    desktop::PointerTracker tracker(world.fake.app);
    std::int64_t passes = 0;
    for (auto _ : state) {
        world.fake.backend->cursor = {180.0 + static_cast<double>(passes % 40), 250.0};
        tracker.run_pass();
        trim_log(state, *world.fake.backend, passes);
    }
}
BENCHMARK(BM_PassStroking);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, "BM_QueriesOnly");
}
