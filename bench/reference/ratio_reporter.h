// A console reporter that also prints, at the end, every case's time as a ratio against the
// reference case measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(std::string reference) : reference_(std::move(reference)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_.emplace_back(run.run_name.function_name, run.GetAdjustedRealTime());
            }
        }
    }

    void PrintRatios() const {
        double base = 0;
        for (const auto& [name, time] : times_) {
            if (name == reference_)
                base = time;
        }
        if (base <= 0)
            return;
        for (const auto& [name, time] : times_) {
            if (name != reference_) {
                std::printf("ratio %s / %s: %.2f\n", name.c_str(), reference_.c_str(), time / base);
            }
        }
    }

  private:
    std::string reference_;
    std::vector<std::pair<std::string, double>> times_;
};

// The body of a benchmark program's main with a reference case.
inline int run_with_ratios(int argc, char** argv, const char* reference) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(reference);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
