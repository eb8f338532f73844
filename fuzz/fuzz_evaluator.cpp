// libFuzzer target: any bytes as an expression text (see EvaluatorDriver.h for
// the settings byte). An exception that escapes the driver, a sanitizer report
// or a broken promise of the evaluator ends the run as a crash.

#include "EvaluatorDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One instance for the whole run, as the main window keeps one.
    static evaluatorfuzz::EvaluatorDriver driver;
    const std::string problem = driver.run(data, size, compareWithFresh(data, size));
    if (!problem.empty()) {
        std::fputs("evaluator inconsistency: ", stderr);
        std::fwrite(problem.data(), 1, problem.size(), stderr);
        std::fputc('\n', stderr);
        std::abort();
    }
    return 0;
}
