// The pet-file check and the library listing, each against reading the same bytes from disk and
// validating them as UTF-8, measured in the same run. Prints the ratios; never fails on timing.
//
//   bench_pet_files [--quick] [Google Benchmark flags]   (NUBBLY_BENCH_QUICK=1 means --quick)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_library.h"
#include "shell/files.h"

namespace {

// Twenty pets of 1536 x 1024 = 1,572,864 bytes make 31,457,280 bytes per listing.
constexpr std::size_t kLibraryPets = 20;
constexpr std::size_t kLibraryPetBytes = 1536 * 1024;
// A large library: what each menu opening lists.
constexpr std::size_t kLargePets = 12;
// Twelve files of 20,000,000 bytes, 240 MB in all, read in full by the no-index listing.
constexpr std::size_t kLargePetBytes = 20 * 1000 * 1000;

// A pet file of exactly `bytes` bytes, its pictures filling nearly all of it, as made elsewhere.
std::string generated_pet_file(std::size_t bytes, const std::string& name, std::uint64_t seed) {
    // random() & 63 keeps the low six bits, so it always indexes one of these 64 characters.
    static constexpr char kBase64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Seeded, so the same seed always yields the same bytes; every caller passes a different seed
    // per file.
    std::mt19937_64 random(seed);
    std::string head = R"({"format":"nubblypet","version":2,"name":")" + name +
                       R"(","id":"bench.)" + name + R"(","icon":"star","sound":"pop","lines":[)";
    for (int i = 0; i < 100; ++i)
        head += (i ? ",\"" : "\"") + std::string("Hello there \\u266a") + "\"";
    head += R"(],"layers":{)";
    const char* layers[] = {"body", "head1", "head2", "head3", "head4"};
    std::string tail = "}}\n";
    // An estimate only: 30 per layer covers the quotes, colon, comma and 22-character data prefix
    // around each name, and the last layer absorbs the difference. bytes must exceed this total,
    // since the subtraction below is unsigned.
    std::size_t overhead = head.size() + tail.size();
    for (const char* layer : layers)
        overhead += std::strlen(layer) + 30;  // "x":"data:…",
    std::size_t each = (bytes - overhead) / 5;
    std::string text = head;
    for (std::size_t i = 0; i < 5; ++i) {
        if (i)
            text += ",";
        text += std::string("\"") + layers[i] + "\":\"data:image/png;base64,";
        // The last layer takes whatever is left so the file ends exactly at `bytes`, with the -1
        // leaving room for its closing quote. With text at 1,000 bytes here and bytes at 5,000,
        // size is 5,000 - 1,000 - 3 - 1 = 3,996, and 1,000 + 3,996 + 1 + 3 = 5,000.
        std::size_t size = i == 4 ? bytes - text.size() - tail.size() - 1 : each;
        for (std::size_t j = 0; j < size; ++j)
            text += kBase64[random() & 63];
        text += "\"";
    }
    text += tail;
    return text;
}

void write(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte; the temporary stream closes at the end of this
    // statement.
    std::ofstream(path, std::ios::binary) << text;
}

// Builds all the test data in one temporary folder. Three fake apps each get their own config
// folder: a 20-pet library, a 12-pet large library and an empty one, next to the big file. dir is
// declared first so that big_file, which is built from it, is set up after it.
struct Fixture {
    std::string dir = fake::make_temp_dir();
    std::string big_file = dir + "/big.nubblypet";
    fake::FakeApp library;
    std::vector<std::string> library_files;
    fake::FakeApp large;
    fake::FakeApp empty;
    // Kept for the whole run: main fills large_index before timing starts, so the warm case reuses
    // it.
    petfiles::PetLibraryIndex large_index;
    petfiles::PetLibraryIndex empty_index;

    Fixture() {
        // Each config folder is set before pets_dir is asked for, and nothing is written under the
        // empty one, so its listing must find 0 pets.
        empty.backend->config_dir = dir + "/empty";
        large.backend->config_dir = dir + "/large";
        // value() throws when no folder comes back, which stops the program before any benchmark
        // runs.
        std::string large_pets = petfiles::pets_dir(large.app).value();
        // An hour old, as yesterday's imports: settled, so the index keeps them.
        const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (std::size_t i = 0; i < kLargePets; ++i) {
            std::string path =
                shell::join_path(large_pets, "my-large-" + std::to_string(i) + ".nubblypet");
            write(path, generated_pet_file(kLargePetBytes, "Large" + std::to_string(i), i + 50));
            std::filesystem::last_write_time(path, hour_ago);
        }
        // Exactly MAX_PET_FILE_BYTES long, so BM_CheckBigFile's byte count is exact.
        write(big_file, generated_pet_file(petfiles::MAX_PET_FILE_BYTES, "Big", 1));
        library.backend->config_dir = dir + "/config";
        std::string pets = petfiles::pets_dir(library.app).value();
        for (std::size_t i = 0; i < kLibraryPets; ++i) {
            std::string text =
                generated_pet_file(kLibraryPetBytes, "Pet" + std::to_string(i), i + 2);
            // Parsed only to name the file after derive_user_pet_id; value() throws if the
            // generated text does not deserialize. These files keep their fresh write times,
            // unlike the large ones.
            auto file = petfiles::deserialize_pet_file(text);
            std::string path = shell::join_path(
                pets, petfiles::derive_user_pet_id(file.value(), text) + ".nubblypet");
            write(path, text);
            library_files.push_back(path);
        }
    }
    // Removes every file made here when the static fixture is destroyed after main returns.
    ~Fixture() { fake::remove_tree(dir); }
};

Fixture& fixture() {
    // Built on first call, which main makes before any clock runs.
    static Fixture made;
    return made;
}

void read_and_validate(benchmark::State& state, const std::vector<std::string>& paths) {
    // Summed over every iteration and file; a failed read adds no bytes but its time still counts.
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            auto read = shell::read_regular_file_limited(path, petfiles::MAX_PET_FILE_BYTES);
            // The && skips the UTF-8 check when the read failed, leaving valid false.
            bool valid = read && shell::is_valid_utf8(read->bytes);
            benchmark::DoNotOptimize(valid);
            bytes += read ? read->bytes.size() : 0;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ReadBigFile(benchmark::State& state) {
    read_and_validate(state, {fixture().big_file});
}

void BM_CheckBigFile(benchmark::State& state) {
    for (auto _ : state) {
        auto checked = petfiles::check_pet_file(fixture().big_file);
        if (!checked)
            state.SkipWithError(checked.error().c_str());
        benchmark::DoNotOptimize(checked);
    }
    // The big file is exactly this size, so iterations times the limit is the real byte count.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(petfiles::MAX_PET_FILE_BYTES));
}

void BM_ReadLibraryFiles(benchmark::State& state) {
    read_and_validate(state, fixture().library_files);
}

void BM_ListLibrary(benchmark::State& state) {
    for (auto _ : state) {
        auto pets = petfiles::list_user_pets(fixture().library.app);
        // A short list marks the run failed instead of letting it look fast.
        if (pets.size() != kLibraryPets)
            state.SkipWithError("the library lost pets");
        benchmark::DoNotOptimize(pets);
    }
    // 20 x 1,572,864 = 31,457,280 bytes per iteration.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kLibraryPets * kLibraryPetBytes));
}

// The listing behind every menu opening with 12 stored pets of 20 MB: read in full every time,
// and with the index warm; against the listing of an empty library.
void list_into(benchmark::State& state, const shell::App& app, petfiles::PetLibraryIndex* index,
               std::size_t count) {
    for (auto _ : state) {
        // A null index reads every file; a given index lets the listing reuse what earlier
        // listings stored in it.
        auto pets = index ? petfiles::list_user_pets(app, *index) : petfiles::list_user_pets(app);
        if (pets.size() != count)
            state.SkipWithError("the library lost pets");
        benchmark::DoNotOptimize(pets);
    }
}
void BM_ListLargeLibraryEveryFile(benchmark::State& state) {
    list_into(state, fixture().large.app, nullptr, kLargePets);
}
void BM_ListLargeLibraryWarm(benchmark::State& state) {
    list_into(state, fixture().large.app, &fixture().large_index, kLargePets);
}
void BM_ListEmptyLibrary(benchmark::State& state) {
    list_into(state, fixture().empty.app, &fixture().empty_index, 0);
}

// Fixed at two iterations because each one reads 240 MB, so min_time does not add more.
BENCHMARK(BM_ListLargeLibraryEveryFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_ListLargeLibraryWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListEmptyLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBigFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckBigFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLibraryFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time (the median when repeated) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // OO_Tabular without OO_Color.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // no colours in logs
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // A median aggregate always overwrites. A plain iteration run is kept only when no
            // time is stored yet, which covers --benchmark_repetitions=1, where no aggregates
            // exist.
            if (median || (run.run_type == Run::RT_Iteration && !times_.contains(name))) {
                // In each benchmark's own unit, milliseconds for every case here.
                times_[name] = run.GetAdjustedRealTime();
            }
        }
    }
    void print_time(const char* what, const char* measured) const {
        auto m = times_.find(measured);
        if (m == times_.end()) {
            std::printf("%-58s n/a\n", what);
            return;
        }
        std::printf("%-58s %.2f ms\n", what, m->second);  // the benchmarks report in ms
    }
    void print_ratio(const char* what, const char* measured, const char* reference) const {
        auto m = times_.find(measured), r = times_.find(reference);
        // n/a when either case was filtered out or failed, or the reference time is not positive;
        // otherwise 120 ms against 40 ms prints 3.00x.
        if (m == times_.end() || r == times_.end() || r->second <= 0) {
            std::printf("%-58s n/a\n", what);
            return;
        }
        std::printf("%-58s %.2fx\n", what, m->second / r->second);
    }

  private:
    // Keyed by function name, one entry per benchmark.
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // Quick mode for CI: --quick, or NUBBLY_BENCH_QUICK=1 as bench/run-quick.sh sets it.
    const char* quick_env = std::getenv("NUBBLY_BENCH_QUICK");
    // --quick is removed before Initialize, since ReportUnrecognizedArguments would reject it;
    // erase_if returns how many copies were removed.
    bool quick = std::erase_if(args, [](char* a) { return std::strcmp(a, "--quick") == 0; }) > 0 ||
                 (quick_env && std::strcmp(quick_env, "1") == 0);
    std::string min_time = quick ? "--benchmark_min_time=0.05" : "--benchmark_min_time=0.5";
    std::string repetitions = quick ? "--benchmark_repetitions=3" : "--benchmark_repetitions=5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // Before the caller's flags, so that those still win.
    args.insert(args.begin() + 1, {min_time.data(), repetitions.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    // A null argv[argc], as the convention requires; count leaves it out.
    args.push_back(nullptr);
    // Initialize removes the flags it knows and lowers count, leaving the rest.
    benchmark::Initialize(&count, args.data());
    // Anything left is an unknown flag: it is reported and the program exits with 1.
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    // Files made and read once before any clock runs, so neither side pays for a cold start.
    (void)petfiles::check_pet_file(fixture().big_file);
    (void)petfiles::list_user_pets(fixture().library.app);
    (void)petfiles::list_user_pets(fixture().large.app, fixture().large_index);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after every run, when the reporter holds all the times.
    std::printf("\nRatios (lower is better; the check aims at <= 4x):\n");
    reporter.print_ratio("check_pet_file, 30 MiB, vs read + UTF-8 check", "BM_CheckBigFile",
                         "BM_ReadBigFile");
    reporter.print_ratio("list_user_pets, 20 x 1.5 MiB, vs read + UTF-8 check", "BM_ListLibrary",
                         "BM_ReadLibraryFiles");
    reporter.print_time("list_user_pets, 12 x 20 MB, every file read",
                        "BM_ListLargeLibraryEveryFile");
    reporter.print_time("list_user_pets, 12 x 20 MB, index warm (aim < 20 ms)",
                        "BM_ListLargeLibraryWarm");
    reporter.print_time("list_user_pets, empty library", "BM_ListEmptyLibrary");
    reporter.print_ratio("warm 12 x 20 MB listing vs empty library listing",
                         "BM_ListLargeLibraryWarm", "BM_ListEmptyLibrary");
    benchmark::Shutdown();
    return 0;
}
