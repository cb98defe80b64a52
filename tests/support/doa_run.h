// Driving a direction finder over a whole scene, and the errors of its track.
#pragma once

#include <cstdint>
#include <vector>

#include "ovnaudio.h"

namespace testsupport {

// A working buffer for OvnDoa_* (8-byte aligned).
struct DoaHandle {
    std::vector<uint64_t> buffer;
    DoaHandle();
    void *handle() { return buffer.data(); }
};

// Sets up `h` (fails the current test on a non-zero code) and runs every
// frame of `interleaved`; one result per frame.
std::vector<DoaResult> run_finder(DoaHandle &h, const std::vector<int16_t> &interleaved, int rate,
                                  uint32_t geometry, float spacing_cm);

// |a - b| in degrees: the short way round, or for a line (folded) after
// folding b into -90..90.
double angle_error(double estimate, double truth, bool folded);
double fold_to_half_plane(double angle_deg);

double median(std::vector<double> v);

} // namespace testsupport
