// The lane check's reports: one line on standard error, then abort, so a
// test run under the check stops at the first call that differs.
#include "dsp/lane_check.h"

#include <cstdio>
#include <cstdlib>

namespace lane_check {

void fail_element(const char *kernel, int index, uint32_t portable, uint32_t active) {
    std::fprintf(stderr, "lane check: %s element %d: portable %08x, active %08x\n", kernel, index,
                 static_cast<unsigned>(portable), static_cast<unsigned>(active));
    std::abort();
}

void fail_result(const char *kernel) {
    std::fprintf(stderr, "lane check: %s returns another value than its portable twin\n", kernel);
    std::abort();
}

void fail_size(const char *kernel, int count) {
    std::fprintf(stderr, "lane check: %s writes %d floats, more than the check holds (%d)\n", kernel, count,
                 kMaxFloats);
    std::abort();
}

} // namespace lane_check
