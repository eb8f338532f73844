// libFuzzer target: any bytes as a laboratory's results file (see LoteDriver.h).
// A sanitizer report or a broken promise of the reader ends the run as a crash.

#include "LoteDriver.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = lotefuzz::run(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "reader inconsistency: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
