#pragma once

// What the benchmark programs share: the typical analysis they time, the
// stop when a check before timing fails, and the summary printed after the
// runs (each benchmark's median or mean time, and whether each target is met).

#include "interpretation/Campos.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Inputs that differ from the defaults; the formula contents are percentages.
using InputSet = std::span<const std::pair<Entrada, double>>;

inline const std::pair<Entrada, double> kTypical[] = {
    {Entrada::Produccion_FaHa, 45}, {Entrada::RA_Acidez, 0.4},   {Entrada::RA_Calcio, 4.5},
    {Entrada::RA_Fosforo, 12},      {Entrada::RA_Potasio, 0.35}, {Entrada::RA_Magnesio, 1.2},
    {Entrada::FC_Nitrogeno, 18},    {Entrada::FC_P2O5, 5},       {Entrada::FC_K2O, 15},
    {Entrada::FC_MgO, 6},           {Entrada::FC_B2O3, 0.2},
};

// A check before timing failed: a broken build must not look fast.
[[noreturn]] inline void dieSetup(const char* programa, const std::string& why) {
    std::fprintf(stderr, "%s: setup failed: %s\n", programa, why.c_str());
    std::exit(2);
}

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
