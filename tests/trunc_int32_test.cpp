// The build's double-to-int32 conversion against the spelled-out rules
// (truncation toward zero, saturation, NaN to 0) at every boundary and over
// random doubles of every magnitude.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "dsp/trunc_int32.h"

namespace {

double from_bits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST(TruncInt32, BoundariesAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0, -0.0, 0.5, -0.5, 0.9999999999999999, -0.9999999999999999, 1.0, -1.0, 1.5, -1.5,
                            32767.9, 32768.0, -32768.7, 65535.5, 2147483646.5, 2147483647.0, 2147483647.5,
                            2147483648.0, 2147483648.5, -2147483647.5, -2147483648.0, -2147483648.5,
                            -2147483649.0, 4294967296.0, -4294967296.0, 1e300, -1e300, DBL_MAX, -DBL_MAX,
                            DBL_MIN, -DBL_MIN, 4.9e-324, -4.9e-324, inf, -inf,
                            std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::signaling_NaN(), from_bits(0x7FF0000000000001ull),
                            from_bits(0xFFF8000000000123ull)};
    for (double v : cases) EXPECT_EQ(trunc_int32_saturating(v), trunc_int32_saturating_plain(v)) << v;
    EXPECT_EQ(trunc_int32_saturating(2147483648.0), INT32_MAX);
    EXPECT_EQ(trunc_int32_saturating(-2147483649.0), INT32_MIN);
    EXPECT_EQ(trunc_int32_saturating(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(trunc_int32_saturating(-2.75), -2);
}

TEST(TruncInt32, RandomDoublesOfEveryMagnitude) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; i++) {
        // Random bit patterns cover every exponent; the scaled ones cover the
        // range the beamformer's samples live in.
        const double any = from_bits(rng());
        const double near = std::ldexp(static_cast<double>(static_cast<int64_t>(rng())), -static_cast<int>(rng() % 64));
        EXPECT_EQ(trunc_int32_saturating(any), trunc_int32_saturating_plain(any)) << any;
        EXPECT_EQ(trunc_int32_saturating(near), trunc_int32_saturating_plain(near)) << near;
    }
}

} // namespace
