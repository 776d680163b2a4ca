// Importing a 30 MiB pet file (check, store, open its window on the fake backend) against
// reading the same file, and against reading and storing it, the least an import must do.
// Each case runs at least half a second whatever --benchmark_min_time says: a single cold
// iteration of a 30 MiB read says nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/pets.h"
#include "fake_backend.h"
#include "flows/arrival.h"
#include "flows/import.h"
#include "petfiles/pet_file.h"
#include "ratio_reporter.h"
#include "shell/files.h"

namespace {

// A valid pet file just under the 30 MiB limit: three big PNG layers and a few lines.
std::string big_pet_text() {
    const std::size_t layer_bytes = (31457280 - 4096) / 3;
    const std::string prefix = "data:image/png;base64,";
    std::string payload(layer_bytes - prefix.size(), 'A');
    for (std::size_t i = 0; i < payload.size(); i += 61)
        payload[i] = "QUJDRA+/"[i % 8];
    std::string text = R"({"format":"nubblypet","version":1,"name":"Big","id":"bench.big",)";
    text += R"("lines":["one","two"],"layers":{)";
    const char* names[] = {"body", "head1", "head2"};
    for (int i = 0; i < 3; ++i) {
        text += std::string(i ? "," : "") + "\"" + names[i] + "\":\"" + prefix + payload + "\"";
    }
    return text + "}}\n";
}

struct BigFile {
    std::string folder = fake::make_temp_dir();
    std::string path = shell::join_path(folder, "big.nubblypet");
    BigFile() {
        if (!shell::write_file_atomically(path, big_pet_text()))
            std::abort();
    }
    ~BigFile() { fake::remove_tree(folder); }
};

BigFile& big_file() {
    static BigFile file;
    return file;
}

void BM_ReadFile(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(shell::read_whole_file(big_file().path));
    state.SetBytesProcessed(state.iterations() * 31457280);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_ReadAndStore(benchmark::State& state) {
    const std::string copy = shell::join_path(big_file().folder, "copy.nubblypet");
    for (auto _ : state) {
        auto text = shell::read_whole_file(big_file().path);
        benchmark::DoNotOptimize(shell::write_file_atomically(copy, *text));
    }
}
BENCHMARK(BM_ReadAndStore)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_CheckPetFile(benchmark::State& state) {
    for (auto _ : state) {
        auto checked = petfiles::check_pet_file(big_file().path);
        if (!checked)
            state.SkipWithError(checked.error().c_str());
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_CheckPetFile)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The whole import on the fake backend: the first stores and opens a window, later ones replace
// the stored edition and reload that window.
void BM_ImportPetFile(benchmark::State& state) {
    fake::FakeApp fake;
    fake.app.register_state(std::make_shared<core::Pets>());
    for (auto _ : state) {
        flows::import_pet_file(fake.app, big_file().path, shell::PhysicalPosition{100, 100});
        state.PauseTiming();
        if (!fake.backend->dialogs().empty())
            state.SkipWithError("the import showed a dialog");
        fake.backend->clear_log();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportPetFile)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    big_file();  // written before any clock runs
    return bench::run_with_ratios(argc, argv, "BM_ReadFile");
}
