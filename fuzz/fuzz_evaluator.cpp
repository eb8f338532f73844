// libFuzzer target: any bytes as an expression text (see EvaluatorDriver.h for
// the settings byte). An exception that escapes the driver, a sanitizer report
// or a broken promise of the evaluator ends the run as a crash.

#include "EvaluatorDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The comparison with a fresh instance costs a third evaluation, so only about
// one input in 8 gets it. The choice follows the bytes, not a counter, so that a
// failing input fails again when run alone. DICTAGRO_FUZZ_FRESH_ALL=1 compares
// every input (for -minimize_crash, whose shrunk inputs would otherwise mostly
// skip the comparison).
bool compareWithFresh(const uint8_t* data, size_t size) {
    static const bool all = [] {
        const char* v = std::getenv("DICTAGRO_FUZZ_FRESH_ALL");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    if (all) return true;
    uint32_t h = 2166136261u; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return (h & 7u) == 0;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Under the scaled budget every evaluation of an input (three or four of
// them) ends within a few milliseconds, sanitizers included, when the cost
// model charges what takes time; one that takes longer is time the model
// does not see, which the CLI would multiply by BudgetScale.
// DICTAGRO_FUZZ_MAX_MS changes the limit.
double maxMs() {
    static const double ms = [] {
        const char* v = std::getenv("DICTAGRO_FUZZ_MAX_MS");
        return v != nullptr ? std::atof(v) : 100.0;
    }();
    return ms;
}

[[noreturn]] void report(const std::string& what) {
    std::fputs("evaluator ", stderr);
    std::fwrite(what.data(), 1, what.size(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One instance for the whole run, as the main window keeps one.
    static evaluatorfuzz::EvaluatorDriver driver;
    const double start = threadCpuMs();
    const std::string problem = driver.run(data, size, compareWithFresh(data, size));
    const double spent = threadCpuMs() - start;
    if (!problem.empty()) report("inconsistency: " + problem);
    if (spent > maxMs())
        report("cost model: " + std::to_string(spent) +
               " ms of CPU for one input under a budget of " +
               std::to_string(evaluatorfuzz::InstructionBudget) + " units");
    return 0;
}
