// Calibration, the noise estimator and filter-and-sum, driven on the stages of
// an initialised handle with spectra written straight into the state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "bf/bf_stages.h"
#include "support/bf_fixture.h"

namespace {

using bf::BfState;
using bf::kBins;
using bf::kMics;

// Holds the stages to values recomputed here in plain scalar arithmetic. A test writes spectra,
// and where needed flags, noise power or weights, into the BfState behind the fixture's handle,
// calls a stage directly and reads the results back from that same state. Since the state carries
// over from call to call, order matters: the first Bf_EstimateNoise call seeds the noise power
// from the current frame, and later calls smooth and track it. The inputs come from a fixed-seed
// generator, so a failure repeats exactly.
constexpr float kInitialGain = 0.98f / 1.98f;

struct Lcg {
    uint32_t r;
    // Uniform in [-1, 1).
    float next() {
        // Unsigned overflow wraps modulo 2^32, which is the modulus this generator relies on.
        r = r * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, so the quotient lies in [0, 2) and the result is a
        // multiple of 2^-23 that a float holds exactly. The largest value is 1 - 2^-23, so 1.0
        // never appears.
        return static_cast<float>(static_cast<double>(r >> 8) / 8388608.0 - 1.0);
    }
};

// Random spectra for all four microphones, each bin scaled by `scale`.
void random_spectra(BfState *s, Lcg &g, float scale) {
    for (int m = 0; m < kMics; m++) {
        for (int i = 0; i < 2 * kBins; i++) s->spectra[m][i] = g.next() * scale;
    }
}

// Spectra are interleaved, real part at 2k and imaginary part at 2k + 1. The factor 65536 is 256
// squared and matches the scale of noise_power: a bin of (1, 0) has power 65536.
float power(const float *spectrum, int k) {
    const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
    return (re * re + im * im) * 65536.0f;
}

// GoogleTest builds a new fixture for each test and each parameter, so state and random sequence
// start afresh. h must stay declared before s, because s is initialised from h.handle.
class BfNoise : public ::testing::Test {
protected:
    testsupport::BfHandle h;
    BfState *s = bf::state_of(h.handle);
    Lcg g{12345};
};

TEST_F(BfNoise, FirstCallSeedsTheNoisePowerAndGivesTheInitialGain) {
    random_spectra(s, g, 2.0f);
    bf::Bf_EstimateNoise(s);
    for (int m = 0; m < kMics; m++) {
        for (int k = 0; k < kBins; k++) {
            EXPECT_FLOAT_EQ(s->noise_power[m][k], power(s->spectra[m], k)) << m << "," << k;
            // The gain has the form xi / (1 + xi). With xi = 0.98 that is 0.98 / 1.98, about
            // 0.4949, the same in every bin however strong its input.
            EXPECT_NEAR(s->noise_gain[m][k], kInitialGain, 1e-6f) << m << "," << k;
            EXPECT_EQ(s->dd_state[m][k], 0.0f);
        }
    }
    EXPECT_EQ(s->noise_frame_count, 1);
    bf::Bf_EstimateNoise(s);
    EXPECT_EQ(s->noise_frame_count, 2);
    // The counter saturates at 2: five calls in all still leave it there.
    for (int i = 0; i < 3; i++) bf::Bf_EstimateNoise(s);
    EXPECT_EQ(s->noise_frame_count, 2);
}

TEST_F(BfNoise, GainsStayAboveTheFloorAndBelowOne) {
    for (float xi_min : {0.316227f, 0.1f}) {
        // The second pass continues on the state left by the first, so only the very first frame
        // of the first pass seeds the noise power.
        s->adapt_floor = xi_min;
        // The gain is smallest when xi sits at its floor: 0.316227 gives about 0.2403, and 0.1
        // gives about 0.0909.
        const float lowest = xi_min / (1.0f + xi_min);
        for (int f = 0; f < 40; f++) {
            // Levels jump from frame to frame; some bins go silent.
            const float scale = (f % 5 == 0) ? 3.0f : (f % 3 == 0 ? 0.3f : 1.0f);
            random_spectra(s, g, scale);
            // (Not on the first call: a noise power seeded with 0 makes the next
            // SNR so large that G rounds to 1.0f.)
            if (f > 0) {
                // One microphone per frame, in rotation, loses bins 0, 7, 14 and so on, so zero
                // power meets a noise estimate built from earlier frames.
                for (int k = 0; k < kBins; k += 7) s->spectra[f % 4][2 * k] = s->spectra[f % 4][2 * k + 1] = 0.0f;
            }
            bf::Bf_EstimateNoise(s);
            for (int m = 0; m < kMics; m++) {
                for (int k = 0; k < kBins; k++) {
                    EXPECT_GE(s->noise_gain[m][k], lowest * (1.0f - 1e-6f)) << f << "," << m << "," << k;
                    EXPECT_LT(s->noise_gain[m][k], 1.0f) << f << "," << m << "," << k;
                }
            }
        }
    }
}

TEST_F(BfNoise, SilentBinFallsToTheLowestGain) {
    // Uses the floor the handle was initialised with, unlike the previous test, which sets its
    // own.
    const float lowest = s->adapt_floor / (1.0f + s->adapt_floor);
    for (int f = 0; f < 4; f++) {
        random_spectra(s, g, 1.0f);
        // Bin 9 (a vector lane) and bin 128 (the scalar remainder) silent from frame 1 on.
        if (f >= 1) {
            for (int m = 0; m < kMics; m++) {
                // Bin k occupies floats 2k and 2k + 1, so 18 and 19 are bin 9, and 256 and 257 are
                // bin 128. Frame 0 leaves them filled so that the noise power is seeded above
                // zero.
                s->spectra[m][18] = s->spectra[m][19] = s->spectra[m][256] = s->spectra[m][257] = 0.0f;
            }
        }
        bf::Bf_EstimateNoise(s);
    }
    for (int m = 0; m < kMics; m++) {
        EXPECT_NEAR(s->noise_gain[m][9], lowest, 1e-6f);
        EXPECT_NEAR(s->noise_gain[m][128], lowest, 1e-6f);
    }
}

struct GuardCase {
    float old_presence;
    bool capped;
};

// GoogleTest finds this overload through the namespace of GuardCase and uses it to name the
// parameter in failure output.
void PrintTo(const GuardCase &c, std::ostream *os) { *os << "presence " << c.old_presence; }

class BfNoiseGuard : public BfNoise, public ::testing::WithParamInterface<GuardCase> {};

// A bin with overwhelming power (gamma = 65536, p = 1): the cap to 0.9 lets
// 10 % of the current power into the noise estimate where speech has been
// present for long; otherwise the estimate holds at kappa * N.
TEST_P(BfNoiseGuard, CapsPresenceWhereSpeechHasPersisted) {
    const GuardCase c = GetParam();
    // Puts the counter past the seeding stage. Otherwise the call would replace the noise power
    // written below with the current power.
    s->noise_frame_count = 2;
    for (int m = 0; m < kMics; m++) {
        for (int k = 0; k < kBins; k++) {
            s->noise_power[m][k] = 1.0f;
            s->presence[m][k] = c.old_presence;
            s->spectra[m][2 * k] = 1.0f;
            s->spectra[m][2 * k + 1] = 0.0f;
        }
    }
    bf::Bf_EstimateNoise(s);
    const float kappa = s->adapt_scale;
    const float p = c.capped ? 0.9f : 1.0f;
    // One tracker step with N = 1: the old estimate keeps weight 0.8, and the new value, p * kappa
    // * N + (1 - p) * power, gets 0.2. At p = 0.9 the power term alone adds 0.2 * 6553.6 =
    // 1310.72; at p = 1 it vanishes and 0.2 * kappa + 0.8 remains.
    const float expected = 0.2f * (p * kappa + (1.0f - p) * 65536.0f) + 0.8f;
    for (int m = 0; m < kMics; m++) {
        for (int k = 0; k < kBins; k++) {
            // The long-term presence is smoothed with the uncapped p = 1. From 0.95 it goes to
            // 0.955; smoothing with the capped 0.9 would give 0.945 and fail here.
            EXPECT_NEAR(s->presence[m][k], 0.1f + 0.9f * c.old_presence, 1e-6f);
            EXPECT_NEAR(s->noise_power[m][k], expected, expected * 1e-3f + 0.01f) << m << "," << k;
        }
    }
    // The presence of the last microphone is still in its scratch array.
    const float *last_presence = s->scratch.v2;
    for (int k = 0; k < kBins; k++) {
        if (c.capped) {
            EXPECT_LE(last_presence[k], 0.9f) << k;
        } else {
            EXPECT_GT(last_presence[k], 0.99f) << k;
        }
    }
}

// The two cases lie on either side of the cap's threshold without pinning its exact value:
// smoothed presence is 0.955 in the first and 0.55 in the second.
INSTANTIATE_TEST_SUITE_P(Cases, BfNoiseGuard,
                         ::testing::Values(GuardCase{0.95f, true}, GuardCase{0.5f, false}));

// The parameter is the power of the seeding frame relative to the steady input: 4 starts the
// estimate too high, 0.1 too low.
class BfNoiseSteady : public BfNoise, public ::testing::WithParamInterface<float> {};

// With kappa = 1 a steady input's power is the fixed point of the tracker,
// reached from above and (through the stagnation guard) from below.
TEST_P(BfNoiseSteady, ConvergesToTheInputPower) {
    // With N equal to the input power P, a step gives 0.2 * (p * kappa * P + (1 - p) * P) + 0.8 *
    // P. Only kappa = 1 makes that P for every p; another kappa would shift the resting point.
    s->adapt_scale = 1.0f;
    random_spectra(s, g, 1.0f);
    std::vector<float> steady(&s->spectra[0][0], &s->spectra[0][0] + kMics * 2 * kBins);
    // Power grows with the square of amplitude, so a power ratio of 4 needs spectra scaled by 2.
    const float start = std::sqrt(GetParam());
    for (int m = 0; m < kMics; m++) {
        for (int i = 0; i < 2 * kBins; i++) s->spectra[m][i] = steady[m * 2 * kBins + i] * start;
    }
    bf::Bf_EstimateNoise(s);
    std::memcpy(&s->spectra[0][0], steady.data(), steady.size() * sizeof(float));
    // The spectra are not refilled, so each call sees the same input. At p = 0 an excess of 3P
    // shrinks by 0.8 per call and is below 0.001P after 36 calls; 300 leaves room for larger p and
    // for the slower climb from below.
    for (int f = 0; f < 300; f++) bf::Bf_EstimateNoise(s);
    for (int m = 0; m < kMics; m++) {
        for (int k = 0; k < kBins; k++) {
            const float pi = power(s->spectra[m], k);
            EXPECT_NEAR(s->noise_power[m][k], pi, pi * 1e-3f) << m << "," << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StartingPower, BfNoiseSteady, ::testing::Values(4.0f, 0.1f));

TEST_F(BfNoise, CalibrationEqualisesMagnitudesAndKeepsTheRawCopy) {
    random_spectra(s, g, 1.0f);
    const float factor[4] = {1.0f, 2.0f, 0.5f, -3.0f};
    for (int m = 1; m < kMics; m++) {
        for (int i = 0; i < 2 * kBins; i++) s->spectra[m][i] = s->spectra[0][i] * factor[m];
    }
    // Covers microphones 1 to 3 only. raw_spec has no row for the reference microphone, so its row
    // 0 belongs to microphone 1.
    std::vector<float> raw(&s->spectra[1][0], &s->spectra[1][0] + 3 * 2 * kBins);

    // With the flag off the spectra must stay bit-identical, yet the raw copy is still made.
    s->calibtation_flag = 0;
    bf::Bf_CalibrateSpectra(s);
    EXPECT_EQ(0, std::memcmp(&s->spectra[1][0], raw.data(), raw.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(&s->raw_spec[0][0], raw.data(), raw.size() * sizeof(float)));

    // Clears the copy from the first call, so the next comparison can pass only if the second call
    // writes it again, and does so before scaling the spectra.
    std::memset(s->raw_spec, 0, sizeof s->raw_spec);
    s->calibtation_flag = 1;
    bf::Bf_CalibrateSpectra(s);
    EXPECT_EQ(0, std::memcmp(&s->raw_spec[0][0], raw.data(), raw.size() * sizeof(float)));
    for (int m = 1; m < kMics; m++) {
        // Magnitudes equal microphone 0; the phase of a negative factor stays.
        const float sign = factor[m] < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 2 * kBins; i++) {
            const float x0 = s->spectra[0][i];
            // With factor -3 the magnitude is 3|x0|; equalising divides it by 3 and keeps the
            // sign, leaving -x0. The small absolute term covers values near zero.
            EXPECT_NEAR(s->spectra[m][i], sign * x0, 1e-4f * std::fabs(x0) + 1e-9f) << m << "," << i;
        }
    }
}

TEST_F(BfNoise, WithCalibrationOnlyMicrophoneZeroEvolves) {
    s->calibtation_flag = 1;
    for (int m = 1; m < kMics; m++) {
        // 7 is a marker: it must survive in microphones 1 to 3, which shows that their trackers do
        // not run while calibration is on.
        for (int k = 0; k < kBins; k++) s->noise_power[m][k] = s->presence[m][k] = 7.0f;
    }
    for (int f = 0; f < 4; f++) {
        random_spectra(s, g, 1.0f + f);
        bf::Bf_EstimateNoise(s);
    }
    for (int m = 1; m < kMics; m++) {
        // These microphones take over the gains of microphone 0 byte for byte.
        EXPECT_EQ(0, std::memcmp(s->noise_gain[m], s->noise_gain[0], sizeof s->noise_gain[0]));
        for (int k = 0; k < kBins; k++) {
            EXPECT_EQ(s->noise_power[m][k], 7.0f);
            EXPECT_EQ(s->presence[m][k], 7.0f);
            EXPECT_EQ(s->dd_state[m][k], 1.0f);
        }
    }
    // Guards against a trivial pass: the rows would also be equal if no gain had ever moved from
    // its initial value.
    EXPECT_NE(s->noise_gain[0][3], kInitialGain);
}

struct FloorCase {
    int32_t level;
    float floor;
};

void PrintTo(const FloorCase &c, std::ostream *os) { *os << "level " << c.level; }

class BfNoiseFloorVector : public BfNoise, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(BfNoiseFloorVector, LiesBetweenTheLevelFloorAndOne) {
    const FloorCase c = GetParam();
    // Mode 3 makes the estimator fill spectral_gain, which is derived from microphone 0 alone.
    s->mode = 3;
    s->adaptive_intensity = c.level;
    int above = 0, below = 0;
    for (int f = 0; f < 12; f++) {
        // Every fourth frame is 20 times larger, 400 times in power, to lift speech power above
        // the noise estimate. The first frame covers the other branch: noise equals input power,
        // so speech is 0.4949 squared, about 0.245 of it, and the ratio is about 0.121.
        random_spectra(s, g, (f % 4 == 3) ? 20.0f : 1.0f);
        bf::Bf_EstimateNoise(s);
        const float *gain = s->noise_gain[0];
        const float *noise = s->noise_power[0];
        for (int k = 0; k < kBins; k++) {
            const float h_k = s->spectral_gain[k];
            EXPECT_GE(h_k, c.floor) << f << "," << k;
            EXPECT_LE(h_k, 1.0f) << f << "," << k;
            const float speech = gain[k] * gain[k] * power(s->spectra[0], k);
            // Within 0.1 % of equality, rounding could make this recomputation and the estimator
            // choose different branches, so such bins get only the range check. Above the band the
            // gain passes through unchanged, which allows an exact comparison.
            if (speech > 1.001f * noise[k]) {
                EXPECT_EQ(h_k, std::fmax(gain[k], c.floor)) << f << "," << k;
                above++;
            } else if (speech < 0.999f * noise[k]) {
                const float ratio = gain[k] * (speech / noise[k]);
                EXPECT_NEAR(h_k, std::fmax(ratio, c.floor), 1e-5f * ratio) << f << "," << k;
                below++;
            }
        }
    }
    // Both branches must have been reached, or the checks inside them would prove nothing.
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, BfNoiseFloorVector,
                         ::testing::Values(FloorCase{0, 0.01f}, FloorCase{1, 0.01f},
                                           FloorCase{2, 0.005f}, FloorCase{3, 0.005f},
                                           FloorCase{4, 0.001f}));

TEST_F(BfNoise, FloorVectorOfABinWithoutPowerIsTheFloor) {
    // Microphone 0 exactly zero in some bins from the first frame on: noise
    // and speech power stay 0 there, and the floor vector must not turn NaN.
    s->mode = 3;
    for (int f = 0; f < 4; f++) {
        random_spectra(s, g, 1.0f);
        // Zero from frame 0 on means the noise power is seeded with 0 as well, so speech / noise
        // would be 0 / 0. The bins include both ends and 127, the last one before the scalar
        // remainder.
        for (int k : {0, 5, 127, 128}) s->spectra[0][2 * k] = s->spectra[0][2 * k + 1] = 0.0f;
        bf::Bf_EstimateNoise(s);
        for (int k : {0, 5, 127, 128}) {
            ASSERT_EQ(s->noise_power[0][k], 0.0f) << f << "," << k;
            // 0.01 is the floor of levels 0 and 1; the test keeps the level set at initialisation.
            EXPECT_EQ(s->spectral_gain[k], 0.01f) << f << "," << k;
        }
        for (int k = 0; k < kBins; k++) ASSERT_FALSE(std::isnan(s->spectral_gain[k])) << f << "," << k;
    }
}

TEST_F(BfNoise, FloorVectorIsLeftAloneInModeZero) {
    // 5 lies outside the vector's range of at most 1, so any write would show. The two calls cover
    // both the seeding call and a later one.
    for (int k = 0; k < kBins; k++) s->spectral_gain[k] = 5.0f;
    random_spectra(s, g, 1.0f);
    bf::Bf_EstimateNoise(s);
    bf::Bf_EstimateNoise(s);
    for (int k = 0; k < kBins; k++) EXPECT_EQ(s->spectral_gain[k], 5.0f);
}

TEST_F(BfNoise, ApplyWeightsWithInitialWeightsAveragesTheSpectra) {
    random_spectra(s, g, 3.0f);
    bf::Bf_ApplyWeights(s);
    for (int i = 0; i < 2 * kBins; i++) {
        // The mean results only if every initial weight is 1/4 with no imaginary part.
        const float mean = (s->spectra[0][i] + s->spectra[1][i] + s->spectra[2][i] + s->spectra[3][i]) / 4.0f;
        EXPECT_NEAR(s->out_spec[i], mean, 1e-6f) << i;
    }
}

TEST_F(BfNoise, ApplyWeightsSumsThePlainComplexProducts) {
    random_spectra(s, g, 3.0f);
    for (int m = 0; m < kMics; m++) {
        for (int i = 0; i < 2 * kBins; i++) s->weights[m][i] = g.next();
    }
    bf::Bf_ApplyWeights(s);
    for (int k = 0; k < kBins; k++) {
        double re = 0.0, im = 0.0;
        for (int m = 0; m < kMics; m++) {
            const double wr = s->weights[m][2 * k], wi = s->weights[m][2 * k + 1];
            const double xr = s->spectra[m][2 * k], xi = s->spectra[m][2 * k + 1];
            // The weights are not conjugated: w = j and x = j must give -1, where a conjugated
            // weight would give +1. Summing in double keeps the reference's own rounding far below
            // the tolerance.
            re += wr * xr - wi * xi;
            im += wi * xr + wr * xi;
        }
        EXPECT_NEAR(s->out_spec[2 * k], re, 1e-5) << k;
        EXPECT_NEAR(s->out_spec[2 * k + 1], im, 1e-5) << k;
    }
}

} // namespace
