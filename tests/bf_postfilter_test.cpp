// The directional post-filter stages, driven directly on a handle's state with
// hand-made inputs: cross-spectra, direction match, logistic gain, band
// weights, frequency smoothing and the in-place application.
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_smooth_gain.h"
#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "dsp/vec_kernels.h"
#include "support/bf_fixture.h"

using bf::BfState;
using bf::kBins;
using bf::kSpecFloats;
using testsupport::BfHandle;

namespace {

using cd = std::complex<double>;

// About e^-3, so bias * exp(x) reaches 1 at x = 3. The gain cases leave the state's bias at its
// start value, so this constant has to match that value.
constexpr double kInitialBias = 0.049787;

// A spectrum is stored interleaved: bin k has its real part at float 2k and its imaginary part at
// 2k + 1.
cd bin_of(const float *spectrum, int k) { return {spectrum[2 * k], spectrum[2 * k + 1]}; }

// Narrows to float, so an expected value that must match closely has to be computed from the
// narrowed number.
void set_bin(float *spectrum, int k, cd v) {
    spectrum[2 * k] = static_cast<float>(v.real());
    spectrum[2 * k + 1] = static_cast<float>(v.imag());
}

// The logistic map of the match, in double precision.
double logistic(double match, double slope, double bias = kInitialBias, double prior = 1.0) {
    // The slope is negative, so the exponential grows as the match falls. Match 1 gives 1 /
    // 1.049787 = 0.95257 at any slope; match 0 with slope -6 gives 1 / (1 + 0.049787 * 403.4),
    // about 0.0474.
    return prior / (prior + bias * std::exp(slope * (match - 1.0)));
}

// Gives each test a newly initialised handle and calls the stages on its state without running
// audio frames. Fields a test does not write keep their start values, and several expectations
// depend on those: slope -6, prior 1, band weights 0 and zeroed spectra.
class PostFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so s is not used while it is still
        // null.
        ASSERT_NE(h.handle, nullptr);
        s = bf::state_of(h.handle);
        // Written straight into the state instead of through OvnBf_SetMode. Bf_SmoothGain reads
        // it: mode 3 rebuilds gain_input, mode 4 takes it as it stands.
        s->mode = 3;
    }

    BfHandle h;
    // Points into the state that h holds, so it is valid only while h lives.
    BfState *s = nullptr;
    // The fixed seed and the new fixture per test give a test the same inputs on each run,
    // whatever ran before it.
    std::mt19937 rng{12345};

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
};

// ---------------------------------------------------------------------------
// Bf_DirectionalGain
// ---------------------------------------------------------------------------

struct GainCase {
    float slope;
    float match;
    double expected;  // the documented value
    // Follows the rounding of the expected value: 0.0474 has few digits and needs 1e-4, while
    // 0.95257 fits within 1e-5.
    double tolerance;
};

class DirectionalGainCases : public PostFilter, public ::testing::WithParamInterface<GainCase> {};

TEST_P(DirectionalGainCases, LogisticOfTheMatchInEveryBin) {
    const GainCase c = GetParam();
    // The same gain is expected in both post-filter modes, so the mode must not change this
    // stage's result.
    for (int mode : {3, 4}) {
        s->mode = mode;
        s->dir_slope = c.slope;
        for (int k = 0; k < kBins; k++) s->dir_match[k] = c.match;
        bf::Bf_DirectionalGain(s);
        for (int k = 0; k < kBins; k++) {
            EXPECT_NEAR(s->dir_gain[k], c.expected, c.tolerance) << "mode " << mode << " bin " << k;
            // Compares with the formula as well as the rounded table value, which allows a tighter
            // bound. The default bias and prior in logistic() stand for the handle's start values.
            EXPECT_NEAR(s->dir_gain[k], logistic(c.match, c.slope), 2e-6) << "mode " << mode << " bin " << k;
        }
    }
}

// The half-gain cases solve slope * (match - 1) = 3: for slope -8 and match 0.625, -8 * -0.375 =
// 3, the exponential term is 1 and the gain 1/2. Match -1 is the lowest a mean cosine can reach
// and gives about 1.2e-4.
INSTANTIATE_TEST_SUITE_P(
    PostFilter, DirectionalGainCases,
    ::testing::Values(GainCase{-6.0f, 1.0f, 0.95257, 1e-5},   // perfect match
                      GainCase{-6.0f, 0.5f, 0.5, 1e-5},       // half-gain point 1 + 3/slope
                      GainCase{-5.0f, 0.4f, 0.5, 1e-5},
                      GainCase{-8.0f, 0.625f, 0.5, 1e-5},
                      GainCase{-9.0f, 2.0f / 3.0f, 0.5, 1e-5},
                      GainCase{-10.0f, 0.7f, 0.5, 1e-5},
                      GainCase{-6.0f, 0.0f, 0.0474, 1e-4},    // no match
                      GainCase{-6.0f, -1.0f, 1.0 / (1.0 + kInitialBias * std::exp(12.0)), 1e-6}));

TEST_F(PostFilter, DirectionalGainUsesThePriorAndTheBias) {
    s->dir_bias = 0.2f;
    for (int k = 0; k < kBins; k++) {
        // Sweeps the whole range of a cosine: bin 0 gets -1, bin 64 gets 0 and bin 128 gets 1.
        s->dir_match[k] = -1.0f + 2.0f * static_cast<float>(k) / 128.0f;
        // Priors cycle through 0.5, 1.5 and 2.5, so neighbouring bins differ and a prior taken
        // from the wrong bin shows. Bin 128 has match 1 and prior 2.5, hence 2.5 / 2.7 = 0.926.
        s->prior_gain[k] = 0.5f + static_cast<float>(k % 3);
    }
    bf::Bf_DirectionalGain(s);
    for (int k = 0; k < kBins; k++) {
        const double expected = logistic(s->dir_match[k], -6.0, 0.2, s->prior_gain[k]);
        // The tolerance is mostly relative because the gains span decades: bin 0 expects about
        // 1.5e-5, where a fixed 2e-6 would hide an error of more than ten percent.
        EXPECT_NEAR(s->dir_gain[k], expected, 2e-6 * expected + 1e-7) << "bin " << k;
    }
}

// ---------------------------------------------------------------------------
// Bf_UpdateCrossSpectra
// ---------------------------------------------------------------------------

TEST_F(PostFilter, CrossSpectraSmoothPowerAndCrossPowerOfTheRawSpectra) {
    // y is microphone 0 and z[m] is microphone m + 1. The same index shift separates raw_spec[m]
    // from spectra[m + 1] below.
    std::vector<cd> y(kBins), z[3];
    for (int k = 0; k < kBins; k++) {
        y[k] = cd(uniform(-1e-3f, 1e-3f), uniform(-1e-3f, 1e-3f));
        set_bin(s->spectra[0], k, y[k]);
    }
    for (int m = 0; m < 3; m++) {
        z[m].resize(kBins);
        for (int k = 0; k < kBins; k++) {
            z[m][k] = cd(uniform(-1e-3f, 1e-3f), uniform(-1e-3f, 1e-3f));
            set_bin(s->raw_spec[m], k, z[m][k]);
            // The calibrated spectra must not be used.
            set_bin(s->spectra[m + 1], k, cd(5.0, -5.0));
        }
    }
    // Two frames of the same spectra: 0.95 of the new, then 0.95 + 0.05 * 0.95.
    for (double share : {0.95, 0.95 + 0.05 * 0.95}) {
        bf::Bf_UpdateCrossSpectra(s);
        for (int k = 0; k < kBins; k++) {
            // The stage's powers carry the square of this factor of 256. The casts repeat the
            // narrowing done by set_bin.
            const cd ys = 256.0 * cd(static_cast<float>(y[k].real()), static_cast<float>(y[k].imag()));
            const double p = share * std::norm(ys);
            EXPECT_NEAR(s->ref_psd[k], p, 1e-5 * p + 1e-12) << "bin " << k;
            for (int m = 0; m < 3; m++) {
                const cd zs = 256.0 * cd(static_cast<float>(z[m][k].real()), static_cast<float>(z[m][k].imag()));
                // Conjugating microphone 0 leaves the partner's phase minus microphone 0's, which
                // is the sense in which the look phasors are compared later.
                const cd expected = share * zs * std::conj(ys);
                // Scaled by the magnitudes and not by the component, because a real or imaginary
                // part can be close to zero through cancellation while its rounding error is not.
                const double tol = 1e-5 * std::abs(zs) * std::abs(ys) + 1e-12;
                const cd got = bin_of(s->cross_psd[m], k);
                EXPECT_NEAR(got.real(), expected.real(), tol) << "mic " << m + 1 << " bin " << k;
                EXPECT_NEAR(got.imag(), expected.imag(), tol) << "mic " << m + 1 << " bin " << k;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Bf_UpdateDirectionMatch
// ---------------------------------------------------------------------------

struct MatchCase {
    // In radians; one entry for each of microphones 1 to 3.
    double offset[3];  // measured phase minus expected phase, per microphone
    float power;       // level of microphone 0
};

class DirectionMatchCases : public PostFilter, public ::testing::WithParamInterface<MatchCase> {};

// The match is the mean cosine of the phase errors, whatever the level and
// the expected phases; 0.99 of it joins 0.01 of the old match.
TEST_P(DirectionMatchCases, MeanCosineOfThePhaseError) {
    const MatchCase c = GetParam();
    for (int k = 0; k < kBins; k++) {
        // The level rises by a factor of 2.28 from bin 0 to bin 128, so the match has to be
        // normalised bin by bin.
        s->ref_psd[k] = c.power * (1.0f + 0.01f * static_cast<float>(k));
        s->dir_match[k] = 0.2f;
        for (int m = 0; m < 3; m++) {
            // Differs for each bin and microphone, and must cancel out: only the offset added to
            // the cross-spectrum may influence the match.
            const double expected_phase = 0.05 * k * (m + 1) - 1.0;
            set_bin(s->look_phasor[m], k, std::polar(1.0, expected_phase));
            // A cross-spectrum with the level of a partner as loud as microphone 0.
            set_bin(s->cross_psd[m], k, std::polar(static_cast<double>(s->ref_psd[k]), expected_phase + c.offset[m]));
        }
    }
    bf::Bf_UpdateDirectionMatch(s);
    // For offsets pi/3, pi/2 and 0 the mean is (0.5 + 0 + 1) / 3 = 0.5, and the stored match
    // becomes 0.99 * 0.5 + 0.01 * 0.2 = 0.497.
    const double mean_cos = (std::cos(c.offset[0]) + std::cos(c.offset[1]) + std::cos(c.offset[2])) / 3.0;
    for (int k = 0; k < kBins; k++) {
        EXPECT_NEAR(s->dir_match[k], 0.99 * mean_cos + 0.01 * 0.2, 2e-5) << "bin " << k;
    }
}

// The first two cases differ only in level and must give the same match. Three offsets of pi give
// a mean of -1, so the sign has to survive as well.
INSTANTIATE_TEST_SUITE_P(PostFilter, DirectionMatchCases,
                         ::testing::Values(MatchCase{{0.0, 0.0, 0.0}, 1.0f},
                                           MatchCase{{0.0, 0.0, 0.0}, 1e4f},
                                           MatchCase{{M_PI, M_PI, M_PI}, 1.0f},
                                           MatchCase{{M_PI / 3, M_PI / 2, 0.0}, 0.5f},
                                           MatchCase{{-M_PI / 4, 2.0, M_PI}, 30.0f}));

TEST_F(PostFilter, SilentBinsContributeNoMatch) {
    // With zero power the normalisation must yield 0 and not 0/0: a NaN would stay in dir_match,
    // since 0.01 of it enters the next frame. Here only the old share remains, 0.01 * 0.5 = 0.005.
    for (int k = 0; k < kBins; k++) {
        s->ref_psd[k] = 0.0f;
        s->dir_match[k] = 0.5f;
        for (int m = 0; m < 3; m++) {
            set_bin(s->cross_psd[m], k, cd(0.0, 0.0));
            set_bin(s->look_phasor[m], k, cd(1.0, 0.0));
        }
    }
    bf::Bf_UpdateDirectionMatch(s);
    for (int k = 0; k < kBins; k++) EXPECT_NEAR(s->dir_match[k], 0.005f, 1e-8f) << "bin " << k;
}

// Cross-spectra and match together: microphones whose spectra are microphone
// 0's turned by the expected phase agree fully; turned the other way they
// agree as cos(2 * phase).
TEST_F(PostFilter, CrossSpectraAndMatchAgreeOnTheSenseOfThePhase) {
    const double phase[3] = {0.4, 0.9, -0.7};
    for (int sense : {1, -1}) {
        // Both senses run on one handle, so the recursions are set back to zero; otherwise the
        // second sense would start from the first one's match.
        for (int k = 0; k < kBins; k++) {
            s->dir_match[k] = 0.0f;
            s->ref_psd[k] = 0.0f;
            for (int m = 0; m < 3; m++) {
                set_bin(s->look_phasor[m], k, std::polar(1.0, phase[m]));
                for (int i = 0; i < 2; i++) s->cross_psd[m][2 * k + i] = 0.0f;
            }
        }
        // The source spectrum changes every frame but the phase between microphones does not, so
        // smoothing alters the level of the cross-spectra and leaves their phase.
        for (int frame = 0; frame < 6; frame++) {
            for (int k = 0; k < kBins; k++) {
                const cd y(uniform(-0.01f, 0.01f), uniform(-0.01f, 0.01f));
                set_bin(s->spectra[0], k, y);
                for (int m = 0; m < 3; m++) set_bin(s->raw_spec[m], k, y * std::polar(1.0, sense * phase[m]));
            }
            // The order matters: the match is computed from the ref_psd and cross_psd that this
            // call has just updated.
            bf::Bf_UpdateCrossSpectra(s);
            bf::Bf_UpdateDirectionMatch(s);
        }
        // With the phases reversed, the error is twice the expected phase, so the mean is (0.697 -
        // 0.227 + 0.170) / 3, about 0.213. A swapped conjugate would exchange the results of the
        // two senses.
        const double per_frame = sense == 1 ? 1.0 : (std::cos(0.8) + std::cos(1.8) + std::cos(1.4)) / 3.0;
        // Starting from 0 with 0.01 of the old value kept, n frames reach 1 - 0.01^n of the steady
        // value.
        const double settled = per_frame * (1.0 - std::pow(0.01, 6));
        for (int k = 0; k < kBins; k++) EXPECT_NEAR(s->dir_match[k], settled, 1e-4) << "sense " << sense << " bin " << k;
    }
}

// ---------------------------------------------------------------------------
// Bf_WeightDirectionalGain
// ---------------------------------------------------------------------------

// Bins 16..31 form the low mean, bins 16..87 the overall mean; bins outside
// them do not count. Each weight approaches its logistic target by 0.2 of the
// remaining distance per frame; the mid weight follows the geometric mean.
TEST_F(PostFilter, BandWeightsApproachTheirTargetsGeometrically) {
    const float low_match = 0.9f, rest_match = 0.6f;
    // A strongly negative match outside the averaged bins would pull a mean down visibly if one of
    // them were read.
    for (int k = 0; k < kBins; k++) s->dir_match[k] = -0.8f;
    for (int k = 16; k < 32; k++) s->dir_match[k] = low_match;
    for (int k = 32; k < 88; k++) s->dir_match[k] = rest_match;
    // (16 * 0.9 + 56 * 0.6) / 72 = 0.667. The targets are then about 0.917 for the low weight and
    // 0.731 for the high weight.
    const double all_match = (16.0 * low_match + 56.0 * rest_match) / 72.0;
    const double low_target = logistic(low_match, -6.0);
    const double high_target = logistic(all_match, -6.0);

    // 1 - 0.8^n for n = 1, 2, 3, since the weights start at 0 and keep 0.8 of their distance to
    // the target each frame.
    const double share[3] = {0.2, 0.36, 0.488};
    double mid = 0.0;
    for (int frame = 0; frame < 3; frame++) {
        // The stage multiplies dir_gain in place, so refilling it with 1 makes each bin read back
        // as its band's weight.
        for (int k = 0; k < kBins; k++) s->dir_gain[k] = 1.0f;
        bf::Bf_WeightDirectionalGain(s);
        const double low = share[frame] * low_target, high = share[frame] * high_target;
        // Uses the low and high weights already updated in this frame and then smooths again, so
        // mid lags behind both: the first frame gives 0.2 * sqrt(0.1834 * 0.1462), about 0.033.
        mid = 0.8 * mid + 0.2 * std::sqrt(low * high);
        EXPECT_NEAR(s->band_weight_low, low, 1e-6) << "frame " << frame;
        EXPECT_NEAR(s->band_weight_high, high, 1e-6) << "frame " << frame;
        EXPECT_NEAR(s->band_weight_mid, mid, 1e-6) << "frame " << frame;
        for (int k = 0; k < kBins; k++) {
            // The bins being scaled are not the bins being averaged: low scales 0..7, mid 8..31
            // and high 32..128.
            const float weight = k < 8 ? s->band_weight_low : k < 32 ? s->band_weight_mid : s->band_weight_high;
            ASSERT_EQ(s->dir_gain[k], weight) << "frame " << frame << " bin " << k;
        }
    }
    EXPECT_GT(low_target, high_target + 0.05);  // the three bands really differ
}

TEST_F(PostFilter, BandWeightsScaleTheGainPerBand) {
    for (int k = 0; k < kBins; k++) {
        // A full match everywhere gives low and high weights of 0.2 * 0.95257 = 0.1905 after one
        // frame, and a mid weight of 0.2 * 0.1905 = 0.0381.
        s->dir_match[k] = 1.0f;
        s->dir_gain[k] = 0.5f + 0.003f * static_cast<float>(k);
    }
    std::vector<float> before(s->dir_gain, s->dir_gain + kBins);
    bf::Bf_WeightDirectionalGain(s);
    for (int k = 0; k < kBins; k++) {
        const float weight = k < 8 ? s->band_weight_low : k < 32 ? s->band_weight_mid : s->band_weight_high;
        // Exact equality holds because the expected value is the same single float product that
        // the stage forms.
        EXPECT_EQ(s->dir_gain[k], before[k] * weight) << "bin " << k;
    }
}

// The bands keep their frequencies at every rate: the 16 kHz edges times
// 16000 / rate, to the nearest bin; 8 kHz keeps the 16 kHz bins.
struct RangeCase {
    int32_t rate;
    bf::BandRanges expected;
};

TEST(BandRanges, EdgesScaledToTheNearestBin) {
    // At 48 kHz the edges are divided by 3: 16 becomes 5.33, so 5; 32 becomes 10.67, so 11; 88
    // becomes 29.33, so 29. The counts are differences of rounded edges, 11 - 5 = 6 and 29 - 5 =
    // 24, and each scale is the reciprocal of its count.
    const RangeCase cases[] = {
        {8000, {16, 16, 0.0625f, 16, 72, 0.013888889f, 8, 32}},
        {16000, {16, 16, 0.0625f, 16, 72, 0.013888889f, 8, 32}},
        {32000, {8, 8, 0.125f, 8, 36, 1.0f / 36.0f, 4, 16}},
        {48000, {5, 6, 1.0f / 6.0f, 5, 24, 1.0f / 24.0f, 3, 11}},
    };
    for (const RangeCase &c : cases) {
        const bf::BandRanges r = bf::band_ranges_for_rate(c.rate);
        EXPECT_EQ(r.low_mean_first, c.expected.low_mean_first) << c.rate;
        EXPECT_EQ(r.low_mean_count, c.expected.low_mean_count) << c.rate;
        EXPECT_EQ(r.low_mean_scale, c.expected.low_mean_scale) << c.rate;
        EXPECT_EQ(r.all_mean_first, c.expected.all_mean_first) << c.rate;
        EXPECT_EQ(r.all_mean_count, c.expected.all_mean_count) << c.rate;
        EXPECT_EQ(r.all_mean_scale, c.expected.all_mean_scale) << c.rate;
        EXPECT_EQ(r.mid_first, c.expected.mid_first) << c.rate;
        EXPECT_EQ(r.high_first, c.expected.high_first) << c.rate;
        // Each edge lies within half a bin of its 16 kHz frequency.
        const double bin_hz = c.rate / 256.0;
        // Same order as edges[] below: start and end of the low mean, end of the overall mean,
        // start of the mid band, start of the high band. At 48 kHz bin 29 lies at 5437.5 Hz, 62.5
        // Hz from its edge with 93.75 Hz allowed.
        const double edges_hz[] = {1000.0, 2000.0, 5500.0, 500.0, 2000.0};
        const int edges[] = {r.low_mean_first, r.low_mean_first + r.low_mean_count,
                             r.all_mean_first + r.all_mean_count, r.mid_first, r.high_first};
        // 8 kHz keeps the 16 kHz bin numbers, so its edges lie at half these frequencies (bin 16
        // is 500 Hz, not 1000) and the bound does not apply.
        if (c.rate < 16000) continue;
        for (int e = 0; e < 5; e++) EXPECT_LE(std::fabs(edges[e] * bin_hz - edges_hz[e]), bin_hz / 2) << c.rate;
    }
}

// At 48 kHz the low mean reads bins 5..10 (six: one group of four and a tail
// of two), the overall mean 5..28, and the weights scale 0..2, 3..10, 11..128.
TEST(BandRanges, WeightsAt48kHzReadAndScaleTheScaledBins) {
    BfHandle h(48000, 4.0f);
    ASSERT_NE(h.handle, nullptr);
    BfState *s = bf::state_of(h.handle);
    for (int k = 0; k < kBins; k++) s->dir_match[k] = -0.8f;
    // Six different values, so a bin skipped or read twice in the tail shifts the mean, which
    // should be 4.95 / 6 = 0.825.
    const float low[6] = {0.95f, 0.9f, 0.85f, 0.8f, 0.75f, 0.7f};
    for (int k = 5; k < 11; k++) s->dir_match[k] = low[k - 5];
    for (int k = 11; k < 29; k++) s->dir_match[k] = 0.5f;
    double low_sum = 0.0;
    for (float v : low) low_sum += v;
    const double low_target = 0.2 * logistic(low_sum / 6.0, -6.0);
    // The overall mean includes the six low bins: (4.95 + 9) / 24 = 0.58125. The factor 0.2 is the
    // first frame's step from a weight of 0.
    const double high_target = 0.2 * logistic((low_sum + 18 * 0.5) / 24.0, -6.0);

    for (int k = 0; k < kBins; k++) s->dir_gain[k] = 1.0f;
    bf::Bf_WeightDirectionalGain(s);
    EXPECT_NEAR(s->band_weight_low, low_target, 1e-6);
    EXPECT_NEAR(s->band_weight_high, high_target, 1e-6);
    EXPECT_NEAR(s->band_weight_mid, 0.2 * std::sqrt(low_target * high_target), 1e-6);
    for (int k = 0; k < kBins; k++) {
        const float weight = k < 3 ? s->band_weight_low : k < 11 ? s->band_weight_mid : s->band_weight_high;
        ASSERT_EQ(s->dir_gain[k], weight) << "bin " << k;
    }
}

// ---------------------------------------------------------------------------
// Bf_SmoothGain
// ---------------------------------------------------------------------------

class SmoothConstant : public PostFilter, public ::testing::WithParamInterface<float> {};

// The edge factors make the smoothing of a constant the constant itself, the
// two ends included.
TEST_P(SmoothConstant, ConstantGainSmoothsToItself) {
    const float g = GetParam();
    for (int k = 0; k < kBins; k++) {
        s->dir_gain[k] = g;
        s->spectral_gain[k] = 1.0f;
    }
    bf::Bf_SmoothGain(s);
    // The tolerance is relative because the constants run from 1e-6 to 2.5.
    for (int k = 0; k < kBins; k++) EXPECT_NEAR(s->pf_gain[k], g, 2e-6 * g) << "bin " << k;
}

// 1e-6 equals the floor applied to gain_input, so it must pass through unchanged.
INSTANTIATE_TEST_SUITE_P(PostFilter, SmoothConstant, ::testing::Values(1.0f, 0.37f, 0.95257f, 1e-6f, 2.5f));

TEST_F(PostFilter, SmoothGainInputFollowsTheFlowInMode3) {
    for (int k = 0; k < kBins; k++) {
        s->dir_gain[k] = 0.5f + 0.002f * static_cast<float>(k);
        s->spectral_gain[k] = 0.25f + 0.001f * static_cast<float>(k);
    }
    s->pf_flow = 1;
    bf::Bf_SmoothGain(s);
    // The smallest product is 0.5 * 0.25 = 0.125, far above the floor, so the input can be
    // compared exactly.
    for (int k = 0; k < kBins; k++) ASSERT_EQ(s->gain_input[k], s->dir_gain[k] * s->spectral_gain[k]) << k;
    s->pf_flow = 0;
    // The second call has to rebuild gain_input from dir_gain alone; reusing the earlier product
    // would leave spectral_gain in it.
    bf::Bf_SmoothGain(s);
    for (int k = 0; k < kBins; k++) ASSERT_EQ(s->gain_input[k], s->dir_gain[k]) << k;
}

TEST_F(PostFilter, Mode4SmoothsWhatGainInputHolds) {
    s->mode = 4;
    for (int k = 0; k < kBins; k++) {
        // Both gains are set away from 0.25, so if mode 4 used either of them, gain_input or the
        // smoothed result would move.
        s->dir_gain[k] = 0.9f;
        s->spectral_gain[k] = 0.9f;
        s->gain_input[k] = 0.25f;
    }
    bf::Bf_SmoothGain(s);
    for (int k = 0; k < kBins; k++) {
        EXPECT_EQ(s->gain_input[k], 0.25f);
        EXPECT_NEAR(s->pf_gain[k], 0.25f, 1e-6f) << "bin " << k;
    }
}

// Zero, negative and tiny entries become 1e-6 before smoothing; 1e-6 and
// larger stay. Bins 0, 127 and 128 cover both kernel paths.
TEST_F(PostFilter, GainInputIsFlooredAtOneMillionth) {
    s->mode = 4;
    const float values[] = {0.0f, -0.5f, -0.0f, 1e-7f, 9.99e-7f, 1e-6f, 2e-6f, 0.3f,
                            -std::numeric_limits<float>::infinity(), 1e-40f};
    const int n = sizeof values / sizeof values[0];
    // The ten values repeat out of step with groups of four, so a value meets different positions
    // within a group.
    for (int k = 0; k < kBins; k++) s->gain_input[k] = values[k % n];
    s->gain_input[127] = -1.0f;
    s->gain_input[128] = 0.0f;
    bf::Bf_SmoothGain(s);
    for (int k = 0; k < kBins; k++) {
        const float v = k == 127 ? -1.0f : k == 128 ? 0.0f : values[k % n];
        const float expected = v >= 1e-6f ? v : 1e-6f;
        EXPECT_EQ(s->gain_input[k], expected) << "bin " << k;
        // Smoothing averages inputs of at least 1e-6 with weights that sum to 1, so the result
        // cannot fall below the floor except by rounding, which the 0.999 allows for.
        EXPECT_GE(s->pf_gain[k], 1e-6f * 0.999f) << "bin " << k;
    }
}

// An impulse on a floor of 1e-6 spreads over 21 bins as the Hann taps, centred.
TEST_F(PostFilter, ImpulseSpreadsAsTheWindowCentred) {
    const double taps[11] = {0.0910, 0.0891, 0.0837, 0.0752, 0.0643, 0.0519,
                             0.0390, 0.0266, 0.0157, 0.0072, 0.0018};
    s->mode = 4;
    for (int k = 0; k < kBins; k++) s->gain_input[k] = 0.0f;
    // Bin 64 is more than ten bins from either end, so no edge factor applies to its spread.
    s->gain_input[64] = 1.0f;
    bf::Bf_SmoothGain(s);
    for (int d = -12; d <= 12; d++) {
        // The other bins are floored to 1e-6 and add about that much. The impulse bin itself is
        // not at the floor, which lowers the sum by at most 1e-7, within the tolerance.
        const double expected = (std::abs(d) <= 10 ? taps[std::abs(d)] : 0.0) + 1e-6;
        EXPECT_NEAR(s->pf_gain[64 + d], expected, 3e-7) << "offset " << d;
    }
}

// At the ends only the taps inside the spectrum count; the edge factor of
// each distance restores their sum to 1.
TEST_F(PostFilter, EdgeBinsAreRenormalised) {
    // Indexed by distance from the end. At distance 0 the centre and one side remain, 0.0910 +
    // 0.4545 = 0.5455, and 1 / 0.5455 = 1.83318.
    const double factors[10] = {1.8331807, 1.5757958, 1.392176, 1.2602395, 1.1657729,
                                1.0992635, 1.0540739, 1.0253255, 1.0090817, 1.0018033};
    double window[22];
    for (int j = 0; j < 22; j++) window[j] = bf::gain_smoothing_window[j];
    for (int edge : {0, 128}) {
        s->mode = 4;
        for (int k = 0; k < kBins; k++) s->gain_input[k] = 0.0f;
        s->gain_input[edge] = 1.0f;
        bf::Bf_SmoothGain(s);
        for (int d = 0; d <= 11; d++) {
            const int k = edge == 0 ? d : 128 - d;
            const double base = (d <= 10 ? window[10 + d] : 0.0);
            // From distance 10 on all 21 taps lie inside the spectrum, so the factor is 1.
            const double expected = base * (d < 10 ? factors[d] : 1.0);
            EXPECT_NEAR(s->pf_gain[k], expected, 2e-6) << "edge " << edge << " distance " << d;
        }
    }
    // The factors are the window's sum over the sum of the taps inside.
    double all = 0.0;
    for (int j = 0; j < 21; j++) all += window[j];
    EXPECT_NEAR(all, 1.0, 1e-6);
    for (int d = 0; d < 10; d++) {
        double inside = 0.0;
        // At distance d the first 10 - d taps reach past the end of the spectrum and drop out of
        // the sum.
        for (int j = 10 - d; j < 21; j++) inside += window[j];
        EXPECT_NEAR(factors[d], all / inside, 1e-6) << "distance " << d;
    }
    // The table has 22 entries but the last is zero, which leaves 21 effective taps centred on
    // index 10.
    EXPECT_EQ(window[21], 0.0);
}

// gain_pad, gain_conv and gain_input lie back to back: the correlation must
// read the 171 padded values only and write exactly 150 results.
TEST_F(PostFilter, CorrelationStaysInsideItsArrays) {
    // 171 is 129 bins with 21 zeros on each side, and 150 is 171 - 22 + 1, the positions where the
    // whole window fits. With the arrays adjacent, an overrun would change the neighbour without a
    // fault.
    EXPECT_EQ(offsetof(BfState, gain_conv), offsetof(BfState, gain_pad) + 171 * sizeof(float));
    EXPECT_EQ(offsetof(BfState, gain_input), offsetof(BfState, gain_conv) + 150 * sizeof(float));

    s->mode = 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A result the correlation fails to write stays NaN and is caught below.
    for (int i = 0; i < 150; i++) s->gain_conv[i] = nan;
    for (int k = 0; k < kBins; k++) s->gain_input[k] = 0.5f;
    bf::Bf_SmoothGain(s);
    for (int i = 0; i < 21; i++) {
        EXPECT_EQ(s->gain_pad[i], 0.0f);
        EXPECT_EQ(s->gain_pad[150 + i], 0.0f);
    }
    for (int k = 0; k < kBins; k++) {
        EXPECT_EQ(s->gain_pad[21 + k], 0.5f);
        // gain_input follows gain_conv directly, so an unchanged value here also shows that no
        // result was written past the 150th.
        EXPECT_EQ(s->gain_input[k], 0.5f) << "bin " << k;
        EXPECT_NEAR(s->pf_gain[k], 0.5f, 1e-6f) << "bin " << k;
    }
    for (int i = 0; i < 150; i++) EXPECT_FALSE(std::isnan(s->gain_conv[i])) << i;

    // The kernel itself, with the stage's sizes, on 171 values followed by NaN.
    std::vector<float> padded(171 + 8, nan), out(150 + 4, nan);
    for (int i = 0; i < 171; i++) padded[i] = 0.25f;
    // 129 + 22 - 1 = 150 results. Reading a 172nd input would turn a result into NaN, and writing
    // a 151st would replace one of the NaNs after the output.
    vec_correlate(padded.data(), bf::gain_smoothing_window, 129, 22, out.data());
    for (int i = 0; i < 150; i++) EXPECT_NEAR(out[i], 0.25f, 1e-6f) << i;
    for (int i = 150; i < 154; i++) EXPECT_TRUE(std::isnan(out[i])) << i;
}

// ---------------------------------------------------------------------------
// Bf_ApplyGainInPlace
// ---------------------------------------------------------------------------

TEST_F(PostFilter, GainMixZeroAppliesTheGainExactly) {
    s->gain_mix = 0.0f;
    std::vector<float> x(kSpecFloats);
    for (int i = 0; i < kSpecFloats; i++) x[i] = s->out_spec[i] = uniform(-2.0f, 2.0f);
    for (int k = 0; k < kBins; k++) s->pf_gain[k] = uniform(0.0f, 1.0f);
    bf::Bf_ApplyGainInPlace(s);
    // i / 2 maps the real and the imaginary float of a bin to the one gain they share.
    for (int i = 0; i < kSpecFloats; i++) ASSERT_EQ(s->out_spec[i], s->pf_gain[i / 2] * x[i]) << "float " << i;
}

TEST_F(PostFilter, GainMixKeepsItsShareOfTheUnfilteredSpectrum) {
    ASSERT_EQ(s->gain_mix, 0.001f);  // value after OvnBf_Init
    std::vector<float> x(kSpecFloats);
    for (int i = 0; i < kSpecFloats; i++) x[i] = s->out_spec[i] = uniform(-2.0f, 2.0f);
    // Gain 0 leaves just the unfiltered share, 0.001 of the input; gain 0.6 leaves 0.001 + 0.999 *
    // 0.6 = 0.6004.
    for (int k = 0; k < kBins; k++) s->pf_gain[k] = k % 2 == 0 ? 0.0f : 0.6f;
    bf::Bf_ApplyGainInPlace(s);
    for (int i = 0; i < kSpecFloats; i++) {
        const double g = s->pf_gain[i / 2];
        const double expected = 0.001 * x[i] + 0.999 * g * x[i];
        EXPECT_NEAR(s->out_spec[i], expected, 1e-6 * std::abs(x[i])) << "float " << i;
    }
}

} // namespace
