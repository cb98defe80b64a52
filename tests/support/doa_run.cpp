// Driving a direction finder over a scene and scoring its track: the
// implementation of doa_run.h.
#include "support/doa_run.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace testsupport {

DoaHandle::DoaHandle() : buffer((OvnDoa_GetBufferSize() + 7) / 8) {}

std::vector<DoaResult> run_finder(DoaHandle &h, const std::vector<int16_t> &interleaved, int rate,
                                  uint32_t geometry, float spacing_cm) {
    const BfInit init = {128, rate, spacing_cm, 4};
    const uint32_t code = OvnDoa_Init(h.handle(), &init, geometry, nullptr, 20);
    EXPECT_EQ(code, OVNDOA_OK);
    std::vector<DoaResult> out;
    // EXPECT_EQ records a failure without leaving the function, so a failed setup has to return
    // here, before any frame is run.
    if (code != OVNDOA_OK) return out;
    // A trailing partial frame is dropped: 1100 samples give 2 frames of 512.
    const size_t frames = interleaved.size() / (4 * 128);
    out.resize(frames);
    for (size_t f = 0; f < frames; f++) {
        EXPECT_EQ(OvnDoa_Run(h.handle(), interleaved.data() + f * 4 * 128, &out[f]), OVNDOA_OK);
    }
    return out;
}

// Wraps into (-180, 180], then mirrors the rear half onto the front: 270 wraps to -90 and stays,
// 120 becomes 60, -135 becomes -45.
double fold_to_half_plane(double a) {
    while (a > 180.0) a -= 360.0;
    while (a <= -180.0) a += 360.0;
    if (a > 90.0) return 180.0 - a;
    if (a < -90.0) return -180.0 - a;
    return a;
}

double angle_error(double estimate, double truth, bool folded) {
    // Only the truth is folded, so the estimate has to lie in -90..90 already.
    if (folded) return std::fabs(estimate - fold_to_half_plane(truth));
    double d = estimate - truth;
    while (d > 180.0) d -= 360.0;
    while (d <= -180.0) d += 360.0;
    return std::fabs(d);
}

double median(std::vector<double> v) {
    // An empty track gives a huge value, so a test for a small error fails on it.
    if (v.empty()) return 1e9;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace testsupport
