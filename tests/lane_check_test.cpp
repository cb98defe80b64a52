// The lane check's comparison (dsp/lane_check.h), on kernels made up for the
// purpose: an in-place pair that agrees must see the same inputs and leave
// the active result; any differing bit (a NaN's aside where the matrix layer
// allows it), result or oversize output stops the process with a line naming
// the kernel.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/lane_check.h"

namespace {

// x[i] = 2*x[i] in place, the way vec_scale works on its one array.
int double_in_place(float *x, int n) {
    for (int i = 0; i < n; ++i) {
        x[i] *= 2.0f;
    }
    return 0;
}

TEST(LaneCheck, InPlaceKernelsSeeTheSameInputsAndKeepTheActiveResult) {
    std::vector<float> x = {1.0f, -3.0f, 0.5f, 7.0f, -0.0f};
    int active_calls = 0;
    const int r = lane_check::run<int>(
        "double", x.data(), 5, [&] { return double_in_place(x.data(), 5); },
        [&] {
            ++active_calls;
            return double_in_place(x.data(), 5);
        });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(active_calls, 1);
    // Doubled once: the active kernel ran on the restored input.
    const std::vector<float> want = {2.0f, -6.0f, 1.0f, 14.0f, -0.0f};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(lane_check::bits_of(x[i]), lane_check::bits_of(want[i])) << i;
    }
}

TEST(LaneCheck, ResultsWithoutAnArrayAreCompared) {
    EXPECT_EQ(lane_check::run<float>("half", nullptr, 0, [] { return 0.5f; }, [] { return 0.5f; }), 0.5f);
    EXPECT_DEATH(lane_check::run<float>("sign", nullptr, 0, [] { return 0.0f; }, [] { return -0.0f; }),
                 "lane check: sign returns another value than its portable twin");
    // Equal bits pass even where the values compare unequal.
    const float nan = std::nanf("");
    EXPECT_TRUE(std::isnan(lane_check::run<float>("nan", nullptr, 0, [&] { return nan; }, [&] { return nan; })));
}

TEST(LaneCheck, TheFirstDifferingBitStopsTheRun) {
    std::vector<float> out(8, 0.0f);
    auto write = [&](float last) {
        for (int i = 0; i < 8; ++i) {
            out[i] = static_cast<float>(i);
        }
        out[3] = last;
        return 0;
    };
    EXPECT_DEATH(lane_check::run<int>("demo", out.data(), 8, [&] { return write(3.0f); },
                                      [&] { return write(std::nextafter(3.0f, 4.0f)); }),
                 "lane check: demo element 3: portable 40400000, active 40400001");
    // A zero of the other sign differs in one bit and is caught too.
    EXPECT_DEATH(lane_check::run<int>("zero", out.data(), 8, [&] { return write(0.0f); },
                                      [&] { return write(-0.0f); }),
                 "lane check: zero element 3: portable 00000000, active 80000000");
}

TEST(LaneCheck, TheMatrixLayerMayDifferInANansBitsOnly) {
    // The portable matrix layer passes an operand's NaN on; the vector unit
    // gives its default NaN. Under Nans::any_nan both are NaN and agree.
    float out[2] = {0.0f, 0.0f};
    auto write = [&](uint32_t first) {
        std::memcpy(&out[0], &first, sizeof first);
        out[1] = 1.0f;
        return 0;
    };
    lane_check::run<int>("nan sign", out, 2, [&] { return write(0xffc00000u); }, [&] { return write(0x7fc00000u); },
                         lane_check::Nans::any_nan);
    EXPECT_EQ(lane_check::bits_of(out[0]), 0x7fc00000u);
    EXPECT_DEATH(lane_check::run<int>("strict", out, 2, [&] { return write(0xffc00000u); },
                                      [&] { return write(0x7fc00000u); }),
                 "lane check: strict element 0: portable ffc00000, active 7fc00000");
    // A NaN where the twin has a number is a difference either way.
    EXPECT_DEATH(lane_check::run<int>("nan or not", out, 2, [&] { return write(0x3f800000u); },
                                      [&] { return write(0x7fc00000u); }, lane_check::Nans::any_nan),
                 "lane check: nan or not element 0: portable 3f800000, active 7fc00000");
}

TEST(LaneCheck, AnOutputLargerThanTheCopiesStopsTheRun) {
    std::vector<float> out(lane_check::kMaxFloats + 1, 0.0f);
    EXPECT_EQ(lane_check::run<int>("fits", out.data(), lane_check::kMaxFloats, [] { return 0; }, [] { return 0; }), 0);
    EXPECT_DEATH(lane_check::run<int>("big", out.data(), lane_check::kMaxFloats + 1, [] { return 0; }, [] { return 0; }),
                 "lane check: big writes 4097 floats, more than the check holds \\(4096\\)");
}

} // namespace
