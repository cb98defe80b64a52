// The detector's integer lanes (the build's backend: SSE2, NEON or plain)
// against the scalar rules of vad_fixed.h, lane by lane, over values at the
// edges of the 16- and 32-bit ranges; and the second-level split in lanes
// against two scalar splits.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "vad/vad_core.h"
#include "vad/vad_fixed.h"
#include "vad/vad_lanes.h"

namespace {

using namespace vad;

// The entries crowd around the points where a 16- or 32-bit value changes sign or wraps. Some have
// a low half that disagrees with the whole: 65536 has a low half of 0, and 32768 has one of
// -32768.
const int32_t kValues[] = {
    0,          1,           -1,      2,        -2,        32767,         -32768,        32768,
    -32769,     65535,       65536,   -65536,   20972,     5571,          0x12348765,    -0x12348765,
    0x7FFF0000, -0x7FFF0001, 1 << 29, 40000,    INT32_MAX, INT32_MIN,     INT32_MAX - 1, INT32_MIN + 1,
};

// Copies the lanes out in the argument order of vad_lanes_set, so that one comparison covers all
// four and a failure prints them together.
std::vector<int32_t> lanes_of(VadLanes a) {
    int32_t v[4];
    vad_lanes_get(a, v);
    return {v[0], v[1], v[2], v[3]};
}

// Every value in every lane position, four at a time.
template <class F> void for_each_quad(F f) {
    const int n = static_cast<int>(sizeof(kValues) / sizeof(kValues[0]));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // i and j run over all pairs for the first two lanes. The other two indices are mixed
            // from both, so the lanes seldom agree: i = 1, j = 2 picks entries 1, 2, 3 and 14.
            f(kValues[i], kValues[j], kValues[(i + j) % n], kValues[(i * 7 + j * 3 + 1) % n]);
        }
    }
}

TEST(VadLanes, ArithmeticWrapsLikeTheScalarRules) {
    for_each_quad([](int32_t a, int32_t b, int32_t c, int32_t d) {
        const VadLanes x = vad_lanes_set(a, b, c, d);
        // y holds the same four values in another order, so each lane combines a different pair
        // and a result landing in the wrong lane shows up.
        const VadLanes y = vad_lanes_set(d, c, a, b);
        EXPECT_EQ(lanes_of(x), (std::vector<int32_t>{a, b, c, d}));
        EXPECT_EQ(lanes_of(vad_lanes_add(x, y)),
                  (std::vector<int32_t>{add32(a, d), add32(b, c), add32(c, a), add32(d, b)}));
        EXPECT_EQ(lanes_of(vad_lanes_sub(x, y)),
                  (std::vector<int32_t>{sub32(a, d), sub32(b, c), sub32(c, a), sub32(d, b)}));
        // The shift count is a template argument, so each count under test needs its own
        // instantiation.
        EXPECT_EQ(lanes_of(vad_lanes_sar<16>(x)),
                  (std::vector<int32_t>{sar32(a, 16), sar32(b, 16), sar32(c, 16), sar32(d, 16)}));
        EXPECT_EQ(lanes_of(vad_lanes_sar<1>(x)),
                  (std::vector<int32_t>{sar32(a, 1), sar32(b, 1), sar32(c, 1), sar32(d, 1)}));
        EXPECT_EQ(lanes_of(vad_lanes_shl<14>(x)),
                  (std::vector<int32_t>{shl32(a, 14), shl32(b, 14), shl32(c, 14), shl32(d, 14)}));
        EXPECT_EQ(lanes_of(vad_lanes_shl<1>(x)),
                  (std::vector<int32_t>{shl32(a, 1), shl32(b, 1), shl32(c, 1), shl32(d, 1)}));
        // Works within the pairs (a, b) and (c, d): the even lane gets the difference, the odd
        // lane the sum. Lanes 5, 3, 10, 4 become 2, 8, 6, 14.
        EXPECT_EQ(lanes_of(vad_lanes_butterfly(x)),
                  (std::vector<int32_t>{sub32(a, b), add32(b, a), sub32(c, d), add32(d, c)}));
    });
}

TEST(VadLanes, ProductOfTheLow16BitsIsExact) {
    // -32768 is the extreme factor: squared it gives 2^30, so no product of two 16-bit values
    // overflows the plain int multiplication used for the expected lanes.
    const int16_t k[] = {20972, 5571, -1, -32768};
    const VadLanes coeff = vad_lanes_coeff16(k[0], k[1], k[2], k[3]);
    for_each_quad([&](int32_t a, int32_t b, int32_t c, int32_t d) {
        // The lanes go in with their high halves still set, and these must not reach the product:
        // 40000 counts as -25536, and 65536 as 0.
        const VadLanes p = vad_lanes_mul16(vad_lanes_set(a, b, c, d), coeff);
        EXPECT_EQ(lanes_of(p), (std::vector<int32_t>{wrap16(a) * k[0], wrap16(b) * k[1], wrap16(c) * k[2],
                                                     wrap16(d) * k[3]}))
            << a << " " << b << " " << c << " " << d;
    });
}

TEST(VadLanes, FullProductsMasksAndWrapsLikeTheScalarRules) {
    for_each_quad([](int32_t a, int32_t b, int32_t c, int32_t d) {
        const VadLanes x = vad_lanes_set(a, b, c, d);
        const VadLanes y = vad_lanes_set(c, d, b, a);
        // mul16x reads only the low half of each operand, while mul32 keeps the low 32 bits of the
        // whole product. For 65536 and 2 the first gives 0 and the second 131072.
        EXPECT_EQ(lanes_of(vad_lanes_mul16x(x, y)),
                  (std::vector<int32_t>{wrap16(a) * wrap16(c), wrap16(b) * wrap16(d), wrap16(c) * wrap16(b),
                                        wrap16(d) * wrap16(a)}));
        EXPECT_EQ(lanes_of(vad_lanes_mul32(x, y)),
                  (std::vector<int32_t>{mul32(a, c), mul32(b, d), mul32(c, b), mul32(d, a)}));
        EXPECT_EQ(lanes_of(vad_lanes_wrap16(x)), (std::vector<int32_t>{wrap16(a), wrap16(b), wrap16(c), wrap16(d)}));
        const auto bits = [](int32_t v) { return static_cast<uint32_t>(v); };
        EXPECT_EQ(lanes_of(vad_lanes_and(x, y)),
                  (std::vector<int32_t>{wrap32(bits(a) & bits(c)), wrap32(bits(b) & bits(d)),
                                        wrap32(bits(c) & bits(b)), wrap32(bits(d) & bits(a))}));
        EXPECT_EQ(lanes_of(vad_lanes_or(x, y)),
                  (std::vector<int32_t>{wrap32(bits(a) | bits(c)), wrap32(bits(b) | bits(d)),
                                        wrap32(bits(c) | bits(b)), wrap32(bits(d) | bits(a))}));
        // The minimum and maximum are defined on 16-bit values.
        const int32_t a16 = wrap16(a), b16 = wrap16(b), c16 = wrap16(c), d16 = wrap16(d);
        // Both operands are wrapped first, so every lane holds a sign-extended 16-bit value; 40000
        // enters as -25536 and is ordered as such.
        const VadLanes x16 = vad_lanes_set(a16, b16, c16, d16);
        const VadLanes y16 = vad_lanes_set(c16, d16, b16, a16);
        EXPECT_EQ(lanes_of(vad_lanes_min16(x16, y16)), (std::vector<int32_t>{std::min(a16, c16), std::min(b16, d16),
                                                                             std::min(c16, b16), std::min(d16, a16)}));
        EXPECT_EQ(lanes_of(vad_lanes_max16(x16, y16)), (std::vector<int32_t>{std::max(a16, c16), std::max(b16, d16),
                                                                             std::max(c16, b16), std::max(d16, a16)}));
        // The comparison is strict and signed: equal lanes keep the 9. Lane 0 meets that case
        // whenever j is 0, because a and c are then the same entry.
        EXPECT_EQ(lanes_of(vad_lanes_zero_where_greater(x, y, vad_lanes_dup(9))),
                  (std::vector<int32_t>{a > c ? 0 : 9, b > d ? 0 : 9, c > b ? 0 : 9, d > a ? 0 : 9}));
    });
}

// Every count from well below 0 to well above 31, on values up to 2^24 - 1.
TEST(VadLanes, VariableRightShiftGivesZeroOutsideTheRegisterWidth) {
    const int32_t values[] = {0, 1, 1023, 1024, 2047, 0x5A5A5A, (1 << 24) - 1};
    for (int32_t v : values) {
        // The range runs past 256 on both sides, so a count cut to its low byte would be caught: n
        // = 256 would shift by 0 and return v instead of 0.
        for (int n = -300; n <= 300; ++n) {
            // Each lane has its own count, so one register mixes valid and invalid ones: n = 31
            // gives counts 31, 32, 31 and -31.
            const VadLanes r = vad_lanes_shr_or_zero(vad_lanes_set(v, v, 2047, v), vad_lanes_set(n, n + 1, n, -n));
            const int32_t expected[4] = {
                static_cast<int32_t>(shr_or_zero(static_cast<uint32_t>(v), n)),
                static_cast<int32_t>(shr_or_zero(static_cast<uint32_t>(v), n + 1)),
                static_cast<int32_t>(shr_or_zero(2047u, n)),
                static_cast<int32_t>(shr_or_zero(static_cast<uint32_t>(v), -n)),
            };
            ASSERT_EQ(lanes_of(r), std::vector<int32_t>(expected, expected + 4)) << v << " " << n;
        }
    }
}

// The scores of a model in lanes against the scalar Gaussian score, over
// random means, features and deviations of the whole 16-bit range (zero and
// negative ones included, which the adaptation never leaves but a damaged
// state could hold).
TEST(VadLanes, ModelScoresMatchTheScalarGaussianScore) {
    // The samples come from the upper half of the state, since the low bits of a generator modulo
    // 2^32 repeat after short periods.
    uint32_t lcg = 99;
    const auto next = [&lcg] {
        lcg = lcg * 1664525u + 1013904223u;
        return static_cast<int16_t>(lcg >> 16);
    };
    // Counts the non-zero expected scores, so the test cannot pass on a sweep where nearly every
    // score is 0.
    int nonzero = 0;
    for (int round = 0; round < 20000; ++round) {
        int16_t x12[kModelSize], mean[kModelSize], std[kModelSize];
        for (int g = 0; g < kModelSize; ++g) {
            // Small features, means and deviations near the features give
            // non-zero scores; the rest sweeps the range.
            const bool near = round % 2 == 0;
            // In the near rounds x12 is 0..1023 and the mean lies within 512 of x12 * 8, the
            // feature at the mean's scale. The deviation is 384..2431, so the distance stays small
            // against it.
            x12[g] = near ? static_cast<int16_t>(next() & 0x3FF) : next();
            mean[g] = near ? static_cast<int16_t>(x12[g] * 8 + (next() >> 6)) : next();
            std[g] = near ? static_cast<int16_t>(384 + (next() & 0x7FF)) : next();
        }
        // Overwrites one deviation in every round, near ones included, at an index that moves with
        // the round. Zero and negative divisors therefore sit beside ordinary ones in the same
        // model.
        std[round % kModelSize] = static_cast<int16_t>(round % 5 - 2); // -2..2
        int16_t delta[kModelSize];
        int32_t score[kModelSize];
        Vad_ModelScores(x12, mean, std, delta, score);
        for (int g = 0; g < kModelSize; ++g) {
            int16_t expected_delta = 0;
            const int32_t expected = Vad_GaussianScore(x12[g], mean[g], std[g], &expected_delta);
            ASSERT_EQ(score[g], expected) << x12[g] << " " << mean[g] << " " << std[g];
            // The delta is an output of its own and must match even where the score is 0.
            ASSERT_EQ(delta[g], expected_delta) << x12[g] << " " << mean[g] << " " << std[g];
            nonzero += expected != 0;
        }
    }
    EXPECT_GT(nonzero, 50000); // the sweep reaches the exponential's range
}

TEST(VadLanes, LoadsWidenAndStoresKeepTheLow16Bits) {
    for_each_quad([](int32_t a, int32_t b, int32_t c, int32_t d) {
        const int16_t in[4] = {wrap16(a), wrap16(b), wrap16(c), wrap16(d)};
        EXPECT_EQ(lanes_of(vad_lanes_load16(in)), (std::vector<int32_t>{in[0], in[1], in[2], in[3]}));
        // The 7s on both sides are guards: the store must write four values and no more. Starting
        // at out + 1 also gives it an address with only 16-bit alignment to count on.
        int16_t out[6] = {7, 7, 7, 7, 7, 7};
        vad_lanes_store16(out + 1, vad_lanes_set(a, b, c, d));
        EXPECT_EQ(std::vector<int16_t>(out, out + 6),
                  (std::vector<int16_t>{7, in[0], in[1], in[2], in[3], 7}));
        int16_t s[4] = {};
        // The destinations are given in lane order but are shuffled in memory: lanes 10, 20, 30,
        // 40 leave s as 20, 40, 10, 30.
        vad_lanes_scatter16(&s[2], &s[0], &s[3], &s[1], vad_lanes_set(a, b, c, d));
        EXPECT_EQ(std::vector<int16_t>(s, s + 4), (std::vector<int16_t>{in[1], in[3], in[0], in[2]}));
    });
}

// The tree's second level runs its two splits side by side; the features
// must be those of the splits run one after the other.
TEST(VadLanes, FeaturesMatchTheSplitsRunOneByOne) {
    // The short and odd lengths make the halving drop samples and leave some nodes empty: n = 17
    // gives node lengths 8, 4, 2 and 1, while n = 3 gives 1 and then 0.
    for (int n : {128, 80, 64, 17, 5, 3, 0}) {
        VadCore core = {};
        ASSERT_EQ(Vad_InitCore(&core), 0);
        // Both cores start from the same state and carry it through all 40 frames, so the filters
        // are compared with history behind them and not just from a fresh start.
        VadCore reference = core;
        uint32_t lcg = 7u + static_cast<uint32_t>(n);
        for (int frame = 0; frame < 40; ++frame) {
            int16_t x[kMaxAnalysisLength];
            for (int i = 0; i < n; ++i) {
                // Three frames in four use the top 12 bits less 2048, which is -2048..2047; the
                // others use the top 16 bits as a full-range sample.
                lcg = lcg * 1664525u + 1013904223u;
                // Full-scale frames every fourth frame drive the wrapping paths.
                x[i] = frame % 4 == 3 ? static_cast<int16_t>(lcg >> 16)
                                      : static_cast<int16_t>(static_cast<int32_t>(lcg >> 20) - 2048);
            }
            int16_t features[kBands];
            const int16_t total = Vad_ExtractFeatures(&core, x, n, features);

            // The same tree with Vad_SplitBand at every node.
            int16_t h1[64], l1[64], b5[32], b4[32], b3[32], l3[32], b2[16], l4[16], b1[8], l5[8], b0[8];
            // These point into the reference core, so the splits below update its state in place.
            // Each node must use its own index, 0 to 4, or histories of different nodes would mix.
            int16_t *u = reference.split_state_upper;
            int16_t *l = reference.split_state_lower;
            int16_t expected[kBands];
            // Starts at 0 in each frame and is passed to all six Vad_LogEnergy calls, from band 5
            // down to band 0.
            int16_t expected_total = 0;
            Vad_SplitBand(x, n, &u[0], &l[0], h1, l1);
            Vad_SplitBand(h1, n >> 1, &u[1], &l[1], b5, b4);
            Vad_LogEnergy(b5, n >> 2, kBandOffset[5], &expected_total, &expected[5]);
            Vad_LogEnergy(b4, n >> 2, kBandOffset[4], &expected_total, &expected[4]);
            Vad_SplitBand(l1, n >> 1, &u[2], &l[2], b3, l3);
            Vad_LogEnergy(b3, n >> 2, kBandOffset[3], &expected_total, &expected[3]);
            Vad_SplitBand(l3, n >> 2, &u[3], &l[3], b2, l4);
            Vad_LogEnergy(b2, n >> 3, kBandOffset[2], &expected_total, &expected[2]);
            Vad_SplitBand(l4, n >> 3, &u[4], &l[4], b1, l5);
            Vad_LogEnergy(b1, n >> 4, kBandOffset[1], &expected_total, &expected[1]);
            // This step takes the whole core instead of a pair of split states. What it carries
            // over is not compared directly below; it is checked through band 0's feature and the
            // total.
            Vad_HighPass(&reference, l5, n >> 4, b0);
            Vad_LogEnergy(b0, n >> 4, kBandOffset[0], &expected_total, &expected[0]);

            ASSERT_EQ(total, expected_total) << "n " << n << " frame " << frame;
            for (int b = 0; b < kBands; ++b) {
                ASSERT_EQ(features[b], expected[b]) << "n " << n << " frame " << frame << " band " << b;
            }
            // Comparing the states after each frame reports a divergence in the frame where it
            // arises, even if the features still agree.
            for (int s = 0; s < kSplitStages; ++s) {
                ASSERT_EQ(core.split_state_upper[s], reference.split_state_upper[s]);
                ASSERT_EQ(core.split_state_lower[s], reference.split_state_lower[s]);
            }
        }
    }
}

} // namespace
