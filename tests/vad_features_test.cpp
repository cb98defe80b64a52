// Front half of the detector: decimator, all-pass sections and band splits,
// the lowest band's high-pass, log energies and the feature extraction.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vad/vad_core.h"
#include "vad_test_signal.h"

namespace {

using namespace vad;

VadCore fresh_core() {
    VadCore core;
    std::memset(&core, 0x5A, sizeof(core));
    EXPECT_EQ(Vad_InitCore(&core), 0);
    return core;
}

std::vector<int16_t> white_noise(int n, int32_t sigma, uint32_t seed) {
    vadtest::Lcg lcg{seed};
    std::vector<int16_t> v(n);
    for (int16_t &s : v) {
        s = static_cast<int16_t>(std::min(32767, std::max(-32768, lcg.gaussian(sigma))));
    }
    return v;
}

const int16_t kOffsets[kBands] = {368, 368, 272, 176, 176, 176};

TEST(VadFeatures, AllZeroFrameGivesTheOffsetsAndNoEnergy) {
    for (int n : {64, 128, 40}) {
        VadCore core = fresh_core();
        const std::vector<int16_t> zeros(n, 0);
        int16_t features[kBands];
        EXPECT_EQ(Vad_ExtractFeatures(&core, zeros.data(), n, features), 0) << n;
        for (int b = 0; b < kBands; ++b) {
            EXPECT_EQ(features[b], kOffsets[b]) << "n " << n << " band " << b;
        }
    }
}

TEST(VadFeatures, ShortFramesLeaveTheLowestBandsAtTheirOffsets) {
    // 15 >> 4 = 0: bands 0 and 1 get empty signals, the upper bands do not.
    VadCore core = fresh_core();
    const std::vector<int16_t> loud = white_noise(15, 8000, 7);
    int16_t features[kBands];
    Vad_ExtractFeatures(&core, loud.data(), 15, features);
    EXPECT_EQ(features[0], 368);
    EXPECT_EQ(features[1], 368);
    EXPECT_GT(features[5], 176);
    EXPECT_GT(features[3], 176);
}

TEST(VadFeatures, TotalEnergyStopsOnceAboveTen) {
    // Band 5 is computed first; its energy alone lifts T to 11, and the
    // remaining bands then leave it there.
    struct Case {
        const char *name;
        std::vector<int16_t> frame;
    };
    std::vector<int16_t> nyquist(64);
    for (int i = 0; i < 64; ++i) {
        nyquist[i] = static_cast<int16_t>(i % 2 == 0 ? 12000 : -12000);
    }
    const Case cases[] = {{"white noise", white_noise(64, 6000, 3)}, {"4 kHz tone", nyquist}};
    for (const Case &c : cases) {
        VadCore core = fresh_core();
        int16_t features[kBands];
        EXPECT_EQ(Vad_ExtractFeatures(&core, c.frame.data(), 64, features), 11) << c.name;
    }
}

// Log energy fixtures, worked out from the steps:
//  {1000, -1000, 1000, -1000}: bits(4) = 3, m^2 = 10^6 has norm 11 > 3, so
//    scale 0; E = 4000000 (22 bits, 10 leading zeros), r = 7, En = 31250,
//    t = 7; log2e = 14336 + (1953 & 1023) = 15265;
//    e = (24660*7 >> 9) + (24660*15265 >> 19) = 337 + 717 = 1054, F = 1230.
//  8 x 32767: bits(8) = 4, norm(32767^2) = 1, scale 3; E = 8 * (1073676289 >> 3)
//    = 1073676288, r = 15, En = 32766, t = 18; log2e = 14336 + 1023;
//    e = 866 + 722 = 1588, F = 1764.
//  {1, 0, 0, 0}: E = 1, r = -14, En = 16384, t = -14; log2e = 14336;
//    e = floor(-345240 / 512) + 674 = -675 + 674 = -1 < 0, so F = offset;
//    T grows by En >> 14 = 1.
//  4 x -32768: the magnitude -32768 never raises m = -1, scale 0, and
//    E = 4 * 2^30 wraps to 0: F = offset, T unchanged.
//  2 x -32768: E = 2^31 read as unsigned, r = 17, En = 16384, t = 17;
//    e = (24660*17 >> 9) + 674 = 818 + 674 = 1492, F = 1668.
TEST(VadFeatures, LogEnergyByHand) {
    struct Case {
        std::vector<int16_t> v;
        int16_t feature;
        int16_t total; // starting from 0
    };
    const Case cases[] = {
        {{1000, -1000, 1000, -1000}, 1230, 11},
        {std::vector<int16_t>(8, 32767), 1764, 11},
        {{1, 0, 0, 0}, 176, 1},
        {std::vector<int16_t>(4, -32768), 176, 0},
        {std::vector<int16_t>(2, -32768), 1668, 11},
        {{}, 176, 0},
    };
    for (const Case &c : cases) {
        int16_t total = 0;
        int16_t feature = -1;
        Vad_LogEnergy(c.v.data(), static_cast<int>(c.v.size()), 176, &total, &feature);
        EXPECT_EQ(feature, c.feature)
            << "length " << c.v.size() << " first " << (c.v.empty() ? 0 : c.v[0]);
        EXPECT_EQ(total, c.total) << "length " << c.v.size();
    }
}

TEST(VadFeatures, LogEnergyRaisesTheIndicatorOnlyUpToTen) {
    const int16_t v[4] = {1000, -1000, 1000, -1000};
    struct Case {
        int16_t before;
        int16_t after;
    };
    for (const Case &c : {Case{10, 21}, Case{11, 11}, Case{-5, 6}}) {
        int16_t total = c.before;
        int16_t feature = 0;
        Vad_LogEnergy(v, 4, 272, &total, &feature);
        EXPECT_EQ(total, c.after) << c.before;
        EXPECT_EQ(feature, 272 + 1054);
    }
}

TEST(VadFeatures, AllPassByHand) {
    // g = 20972, state 0, input {16384, 0}:
    //   o0 = (20972 * 16384) >> 16 = 5243;
    //   acc = (16384 * 16384 - 20972 * 5243) * 2 = 316958920;
    //   o1 = 316958920 >> 16 = 4836; acc = -20972 * 4836 * 2 = -202841184;
    //   state = floor(-202841184 / 65536) = -3096.
    const int16_t in[2] = {16384, 0};
    int16_t out[2];
    int16_t state = 0;
    Vad_AllPass(in, 1, 2, 20972, &state, out);
    EXPECT_EQ(out[0], 5243);
    EXPECT_EQ(out[1], 4836);
    EXPECT_EQ(state, -3096);
}

TEST(VadFeatures, AllPassWrapsInThirtyTwoBits) {
    // State 32767: acc = 32767 * 65536 = 2147418112, and acc + 20972 * 32767
    // passes 2^31; the sum wraps and the output keeps bits 16..31.
    const int16_t in[3] = {32767, 32767, 32767};
    int16_t out[3];
    int16_t state = 32767;
    Vad_AllPass(in, 1, 3, 20972, &state, out);
    EXPECT_EQ(out[0], -22284);
    EXPECT_EQ(out[1], -24405);
    EXPECT_EQ(out[2], -23048);
    EXPECT_EQ(state, 31134);
}

TEST(VadFeatures, SplitSumsAndDifferencesTheBranches) {
    // Even samples {16384, 0} through the upper section (see AllPassByHand),
    // odd samples all zero through the lower one: both halves equal the upper
    // branch.
    const int16_t x[5] = {16384, 0, 0, 0, 999}; // the odd last sample is not used
    int16_t hp[2];
    int16_t lp[2];
    int16_t upper = 0;
    int16_t lower = 0;
    Vad_SplitBand(x, 5, &upper, &lower, hp, lp);
    EXPECT_EQ(hp[0], 5243);
    EXPECT_EQ(hp[1], 4836);
    EXPECT_EQ(lp[0], 5243);
    EXPECT_EQ(lp[1], 4836);
    EXPECT_EQ(upper, -3096);
    EXPECT_EQ(lower, 0);

    // A pair with only an odd sample: a = 0, c = (5571 * 8192) >> 16 = 696.
    const int16_t odd[2] = {0, 8192};
    upper = 0;
    lower = 0;
    Vad_SplitBand(odd, 2, &upper, &lower, hp, lp);
    EXPECT_EQ(hp[0], -696);
    EXPECT_EQ(lp[0], 696);
}

// The split (which may run pairs of steps in vector registers) against its
// two all-pass sections run one by one: every length, full-scale inputs and
// states anywhere in their range, where the sums and differences wrap.
TEST(VadFeatures, SplitEqualsItsTwoAllPassSections) {
    vadtest::Lcg lcg{31};
    const auto any16 = [&lcg] { return static_cast<int16_t>(lcg.next() >> 16); };
    for (int round = 0; round < 40; ++round) {
        for (int len = 0; len <= 40; ++len) {
            int16_t x[40];
            for (int i = 0; i < len; ++i) {
                const int16_t full = (i + round) % 3 == 0 ? INT16_MIN : INT16_MAX;
                x[i] = round % 2 == 0 ? full : any16();
            }
            int16_t upper = round % 4 == 0 ? INT16_MAX : any16();
            int16_t lower = round % 4 == 1 ? INT16_MIN : any16();
            int16_t upper_ref = upper;
            int16_t lower_ref = lower;
            int16_t hp[20] = {};
            int16_t lp[20] = {};
            Vad_SplitBand(x, len, &upper, &lower, hp, lp);
            const int half = len / 2;
            int16_t a[20];
            int16_t c[20];
            Vad_AllPass(x, 2, half, 20972, &upper_ref, a);
            Vad_AllPass(x + 1, 2, half, 5571, &lower_ref, c);
            for (int i = 0; i < half; ++i) {
                ASSERT_EQ(hp[i], static_cast<int16_t>(a[i] - c[i])) << round << " " << len << " " << i;
                ASSERT_EQ(lp[i], static_cast<int16_t>(c[i] + a[i])) << round << " " << len << " " << i;
            }
            ASSERT_EQ(upper, upper_ref) << round << " " << len;
            ASSERT_EQ(lower, lower_ref) << round << " " << len;
        }
    }
}

TEST(VadFeatures, HighPassByHand) {
    // y0 = 6631 * 1000 >> 14 = 404;
    // y1 = (-13262 * 1000 + 7756 * 404) >> 14 = floor(-10128576 / 16384) = -619;
    // y2 = (6631 * 1000 + 7756 * -619 - 5620 * 404) >> 14 = floor(-440444 / 16384) = -27.
    VadCore core = fresh_core();
    const int16_t x[3] = {1000, 0, 0};
    int16_t y[3];
    Vad_HighPass(&core, x, 3, y);
    EXPECT_EQ(y[0], 404);
    EXPECT_EQ(y[1], -619);
    EXPECT_EQ(y[2], -27);
    const int16_t state[4] = {0, 0, -27, -619};
    EXPECT_EQ(0, std::memcmp(core.highpass_state, state, sizeof(state)));
}

TEST(VadFeatures, DecimatorByHand) {
    // Pair (1000, 2000): a = 5243000 >> 14 = 320, b = 2784000 >> 14 = 169,
    //   y = 489; s0 = 1000 - (5243 * 320 >> 12) = 591, s1 = 2000 - 57 = 1943.
    // Pair (-1000, 0): a = 295 + floor(-5243000 / 16384) = 295 - 321 = -26,
    //   b = 971, y = 945; s0 = -1000 - floor(-136318 / 4096) = -966,
    //   s1 = -(1392 * 971 >> 12) = -329.
    VadCore core = fresh_core();
    const int16_t in[5] = {1000, 2000, -1000, 0, 12345};
    int16_t out[3] = {7, 7, 7};
    Vad_Decimate(&core, in, 5, out);
    EXPECT_EQ(out[0], 489);
    EXPECT_EQ(out[1], 945);
    EXPECT_EQ(out[2], 7); // 5 >> 1 = 2 outputs
    EXPECT_EQ(core.decimator_state[0], -966);
    EXPECT_EQ(core.decimator_state[1], -329);
}

TEST(VadFeatures, DecimatorOfOneSampleWritesNothing) {
    VadCore core = fresh_core();
    core.decimator_state[0] = 1234;
    core.decimator_state[1] = -567;
    const int16_t in[1] = {30000};
    int16_t out[1] = {7};
    Vad_Decimate(&core, in, 1, out);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(core.decimator_state[0], 1234);
    EXPECT_EQ(core.decimator_state[1], -567);
}

TEST(VadFeatures, FilterStatesCarryAcrossFrames) {
    // The split states persist between calls: the second half of a signal
    // analysed after the first ends in other states than the same half
    // analysed by a fresh core.
    const std::vector<int16_t> noise = white_noise(128, 3000, 11);
    VadCore a = fresh_core();
    int16_t features_a[kBands];
    Vad_ExtractFeatures(&a, noise.data(), 64, features_a);
    Vad_ExtractFeatures(&a, noise.data() + 64, 64, features_a);

    VadCore b = fresh_core();
    int16_t features_b[kBands];
    Vad_ExtractFeatures(&b, noise.data() + 64, 64, features_b);
    EXPECT_NE(0,
              std::memcmp(a.split_state_upper, b.split_state_upper, sizeof(a.split_state_upper)));
}

// One frame of n samples through the wideband path on fused and through the
// decimator then the 8000 Hz analysis on reference: the same totals, bands,
// decimated samples and whole cores.
void expect_wideband_equals_two_steps(VadCore &fused, VadCore &reference, const int16_t *in, int n) {
    int16_t work_fused[kMaxFrameLength] = {};
    int16_t work_reference[kMaxFrameLength] = {};
    int16_t features_fused[kBands];
    int16_t features_reference[kBands];
    const int16_t total_fused = Vad_ExtractWidebandFeatures(&fused, in, n, work_fused, features_fused);
    Vad_Decimate(&reference, in, n, work_reference);
    const int16_t total_reference = Vad_ExtractFeatures(&reference, work_reference, n / 2, features_reference);
    ASSERT_EQ(total_fused, total_reference) << n;
    ASSERT_EQ(0, std::memcmp(features_fused, features_reference, sizeof(features_fused))) << n;
    ASSERT_EQ(0, std::memcmp(work_fused, work_reference, sizeof(work_fused))) << n;
    ASSERT_EQ(0, std::memcmp(&fused, &reference, sizeof(fused))) << n;
}

// The wideband path decimates while it splits: every n (odd ones leave a
// decimated sample unpaired), over frames that carry the states on, must give
// what the decimator followed by the 8000 Hz analysis gives, and the same
// decimated samples.
TEST(VadFeatures, WidebandFeaturesEqualDecimationThenAnalysis) {
    const std::vector<int16_t> noise = white_noise(128 * 12, 20000, 5);
    for (int n = 0; n <= kMaxFrameLength; ++n) {
        VadCore fused = fresh_core();
        VadCore reference = fresh_core();
        for (int frame = 0; frame < 12; ++frame) {
            const int16_t *in = noise.data() + 128 * frame;
            ASSERT_NO_FATAL_FAILURE(expect_wideband_equals_two_steps(fused, reference, in, n));
        }
    }
}

// The same at the edges of the ranges, where the vector front must wrap and
// narrow exactly like the scalar steps: full-scale inputs, and decimator and
// split states anywhere in their ranges (a damaged buffer may hold any).
TEST(VadFeatures, WidebandFeaturesEqualDecimationThenAnalysisAtTheEdges) {
    vadtest::Lcg lcg{77};
    const auto any16 = [&lcg] { return static_cast<int16_t>(lcg.next() >> 16); };
    const int32_t kStates[] = {0, 1, -1, INT32_MAX, INT32_MIN, 0x7FFF0000, -0x7FFF0000, 123456789};
    for (int round = 0; round < 64; ++round) {
        VadCore fused = fresh_core();
        fused.decimator_state[0] = kStates[round % 8];
        fused.decimator_state[1] = kStates[(round / 8) % 8];
        for (int s = 0; s < kSplitStages; ++s) {
            fused.split_state_upper[s] = round % 3 == 0 ? INT16_MIN : any16();
            fused.split_state_lower[s] = round % 5 == 0 ? INT16_MAX : any16();
        }
        VadCore reference = fused;
        for (int n : {128, 127, 126, 120, 9, 8, 7}) {
            int16_t in[kMaxFrameLength];
            for (int i = 0; i < n; ++i) {
                switch (round % 4) {
                case 0: in[i] = i % 2 == 0 ? INT16_MAX : INT16_MIN; break;
                case 1: in[i] = INT16_MIN; break;
                case 2: in[i] = (i / 3) % 2 == 0 ? INT16_MIN : INT16_MAX; break;
                default: in[i] = any16(); break;
                }
            }
            SCOPED_TRACE(round);
            ASSERT_NO_FATAL_FAILURE(expect_wideband_equals_two_steps(fused, reference, in, n));
        }
    }
}

} // namespace
