#pragma once

// The summary every benchmark program prints after its runs: each benchmark's
// median (or mean) CPU and real time, and whether each target is met.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Prints as usual and keeps each benchmark's CPU and real time per iteration
// (the medians when repetitions are asked for) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_None) {}

    struct Times {
        double cpu = 0, real = 0; // ns
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name;
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
            const Times t{r.GetAdjustedCPUTime() / unit * 1e9,
                          r.GetAdjustedRealTime() / unit * 1e9};
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") medians_[name] = t;
            } else {
                sum_[name].cpu += t.cpu;
                sum_[name].real += t.real;
                ++count_[name];
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<Times> times(const std::string& name) const {
        if (auto it = medians_.find(name); it != medians_.end()) return it->second;
        if (auto it = sum_.find(name); it != sum_.end()) {
            const int n = count_.at(name);
            return Times{it->second.cpu / n, it->second.real / n};
        }
        return std::nullopt;
    }

private:
    std::map<std::string, Times> medians_;
    std::map<std::string, Times> sum_;
    std::map<std::string, int> count_;
};

inline void target(const std::string& what, bool met, const char* goal) {
    std::printf("  target: %-44s %-7s (%s)\n", what.c_str(), met ? "met" : "MISSED", goal);
}
