// The adaptive beamformer: covariance snapshots, their normalisation and
// averaging, the MVDR weights, and what mode 0 does to simulated plane waves.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/beam_response.h"
#include "support/bf_fixture.h"
#include "support/capture.h"
#include "support/plane_wave.h"

using testsupport::BfHandle;
using testsupport::capture_stdout;
using Complex = std::complex<double>;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMics = bf::kMics;
constexpr int kBins = bf::kBins;

// A 4x4 complex matrix in double precision.
struct Mat {
    // Row i, column j; the indices are microphone numbers, so e[i][j] relates microphone i to the
    // conjugate of microphone j.
    Complex e[4][4];
};

// Reads bin k's matrix out of the state. It is stored row by row with real and imaginary parts
// side by side, so element (2, 1) is at floats 18 and 19 of the 32. Widening to double keeps the
// comparison itself from adding single-precision error.
Mat covariance(const bf::BfState *s, int k) {
    Mat r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.e[i][j] = Complex(s->covariance[k].element[2 * (4 * i + j)], s->covariance[k].element[2 * (4 * i + j) + 1]);
    return r;
}

// Takes the magnitude of the complex difference, so one bound covers the real and the imaginary
// error of the worst element.
double max_difference(const Mat &a, const Mat &b) {
    double d = 0.0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) d = std::max(d, std::abs(a.e[i][j] - b.e[i][j]));
    return d;
}

// Builds the expected running averages, such as 0.1 times the new snapshot plus 0.9 times the old
// one. The weights need not sum to 1: a second weight of 0 turns it into plain scaling.
Mat blend(const Mat &a, double wa, const Mat &b, double wb) {
    Mat r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.e[i][j] = wa * a.e[i][j] + wb * b.e[i][j];
    return r;
}

// One frame of random spectra and noise gains.
struct Frame {
    // Bin k of a microphone is at floats 2k (real) and 2k + 1 (imaginary).
    float spectra[kMics][bf::kSpecFloats];
    float gain[kMics][kBins];
};

// Advances the caller's generator, so the order of calls decides which frame comes out. The gains
// stay below about 0.9, which leaves at least a tenth of each amplitude after the factor 1 - gain;
// the snapshots thus keep enough power to be normalised.
Frame random_frame(std::mt19937 &rng) {
    std::normal_distribution<float> gauss(0.0f, 0.01f);
    std::uniform_real_distribution<float> gain(0.0f, 0.9f);
    Frame f;
    for (int m = 0; m < kMics; m++) {
        for (int i = 0; i < bf::kSpecFloats; i++) f.spectra[m][i] = gauss(rng);
        for (int k = 0; k < kBins; k++) f.gain[m][k] = gain(rng);
    }
    return f;
}

// Replaces the spectra and gains in the state as whole arrays, so both sides must have the same
// layout. The data stays there until the next load, and some tests use this to feed one frame to
// several updates.
void load(bf::BfState *s, const Frame &f) {
    std::memcpy(s->spectra, f.spectra, sizeof f.spectra);
    std::memcpy(s->noise_gain, f.gain, sizeof f.gain);
}

// The normalised outer product of bin k in double precision, from the
// snapshot the stage forms (each part rounded to single precision).
Mat normalised_outer(const Frame &f, int k, bool calibrated) {
    Complex z[4];
    for (int m = 0; m < 4; m++) {
        // Without calibration each microphone is attenuated by its own gain before the product is
        // formed. With calibration the spectra enter whole and a gain is applied at the end.
        const double keep = calibrated ? 1.0 : 1.0 - double(f.gain[m][k]);
        // The factor 256 is common to the product and the trace and cancels in the division. The
        // casts to float are what matters: they give the reference the rounding of the stage's
        // snapshot.
        z[m] = Complex(float(double(f.spectra[m][2 * k]) * 256.0 * keep), float(double(f.spectra[m][2 * k + 1]) * 256.0 * keep));
    }
    // The sum of the four powers is the trace of the outer product, so dividing by it makes the
    // trace 1. Powers 1, 1, 2 and 0 give a trace of 4 and a diagonal of 0.25, 0.25, 0.5 and 0.
    double trace = 0.0;
    for (const Complex &v : z) trace += std::norm(v);
    Mat o;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            // A bin without power gives a zero matrix instead of a division by zero; in the
            // average it then only lets the older content decay.
            o.e[i][j] = trace > 0.0 ? z[i] * std::conj(z[j]) / trace : Complex(0.0, 0.0);
            // Applied after the division, the gain does not cancel: with a gain of 0.3 at
            // microphone 0 the trace becomes 0.7.
            if (calibrated) o.e[i][j] *= float(1.0f - f.gain[0][k]);
        }
    return o;
}

// A configured handle together with a direct view of its state, so that tests can fill the inputs
// and call single stages without going through whole frames.
struct Adaptive {
    BfHandle h;
    // Points into the state behind h, so it may be used only while this object lives.
    bf::BfState *s;
    explicit Adaptive(uint32_t noise_estimation = 0, int32_t diagonal_loading = 10) : h(16000, 4.0f) {
        BfConfig cfg = testsupport::default_config();
        cfg.Noise_estimation = noise_estimation;
        cfg.diagonal_loading = diagonal_loading;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the enclosing
        // function in a way a constructor does not allow.
        EXPECT_TRUE(h.make_ready(cfg, 0));
        s = bf::state_of(h.handle);
    }
};

using testsupport::response;
using testsupport::steer;

// Sums the magnitudes of the four weights of a bin. The response is a weighted sum over the
// microphones, so its rounding error grows with this value and the unit-gain test widens its
// tolerance accordingly: a norm of 4 allows 2e-5 * 5 = 1e-4.
double weight_norm(const bf::BfState *s, int k) {
    double n = 0.0;
    for (int m = 0; m < kMics; m++) n += std::abs(Complex(s->weights[m][2 * k], s->weights[m][2 * k + 1]));
    return n;
}

// Converts the caller's angle, where 0 is broadside, to the state's angle, where broadside is 90;
// -140 becomes -50. The steering update has to run before the weights, which are solved for the
// phase slopes held in the state.
void adapt_toward(bf::BfState *s, double caller_deg) {
    s->look_angle = static_cast<float>(caller_deg + 90.0);
    bf::Bf_UpdateSteering(s);
    bf::Bf_AdaptWeights(s);
}

} // namespace

// Each update mixes the old matrix and a unit-trace snapshot with weights that sum to 1, so the
// trace has to stay 1 under both rules. Thirty frames carry rule 1 past its change of weights
// after frame 25.
TEST(BfCovariance, UnitTraceAndHermitianAfterEveryUpdate) {
    for (uint32_t rule : {0u, 1u}) {
        Adaptive a(rule);
        std::mt19937 rng(11 + rule);
        for (int frame = 0; frame < 30; frame++) {
            load(a.s, random_frame(rng));
            bf::Bf_UpdateCovariance(a.s);
            for (int k = 0; k < kBins; k++) {
                const Mat r = covariance(a.s, k);
                Complex trace(0.0, 0.0);
                for (int i = 0; i < 4; i++) trace += r.e[i][i];
                // The trace is kept complex, so a stray imaginary part on the diagonal fails here
                // too.
                ASSERT_NEAR(std::abs(trace - 1.0), 0.0, 1e-5) << "rule " << rule << " frame " << frame << " bin " << k;
                for (int i = 0; i < 4; i++)
                    for (int j = 0; j < 4; j++)
                        ASSERT_NEAR(std::abs(r.e[i][j] - std::conj(r.e[j][i])), 0.0, 1e-6)
                            << "rule " << rule << " frame " << frame << " bin " << k;
            }
        }
    }
}

// Under rule 0 the first snapshot is taken whole, as there is nothing to average with, and later
// ones enter with weight 0.1. An element that was 0.25 and meets 0.45 becomes 0.27.
TEST(BfCovariance, FixedWeightAveraging) {
    Adaptive a(0);
    std::mt19937 rng(5);
    const Frame first = random_frame(rng);
    const Frame second = random_frame(rng);
    load(a.s, first);
    bf::Bf_UpdateCovariance(a.s);
    EXPECT_EQ(a.s->covariance_count, 1);
    for (int k = 0; k < kBins; k++) {
        ASSERT_LT(max_difference(covariance(a.s, k), normalised_outer(first, k, false)), 2e-6) << "bin " << k;
    }
    load(a.s, second);
    bf::Bf_UpdateCovariance(a.s);
    for (int k = 0; k < kBins; k++) {
        const Mat expected = blend(normalised_outer(second, k, false), 0.1, normalised_outer(first, k, false), 0.9);
        ASSERT_LT(max_difference(covariance(a.s, k), expected), 2e-6) << "bin " << k;
    }
    // The second frame is still loaded and is averaged in again and again. The count stays at 1,
    // so under this rule it only tells whether a first snapshot has been taken.
    for (int frame = 0; frame < 20; frame++) bf::Bf_UpdateCovariance(a.s);
    EXPECT_EQ(a.s->covariance_count, 1);
}

TEST(BfCovariance, EqualWeightsForTwentyFiveFramesThenOneTwentyFourth) {
    Adaptive a(1);
    std::mt19937 rng(8);
    std::vector<Frame> frames;
    for (int i = 0; i < 26; i++) frames.push_back(random_frame(rng));
    for (int i = 0; i < 25; i++) {
        load(a.s, frames[i]);
        bf::Bf_UpdateCovariance(a.s);
        EXPECT_EQ(a.s->covariance_count, i + 1);
    }
    std::vector<Mat> mean(kBins);
    for (int k = 0; k < kBins; k++) {
        Mat sum{};
        // The reference adds all 25 snapshots with equal weight, while the stage reaches the same
        // mean one frame at a time in the state's own precision. The accumulated rounding is why
        // the bound is 1e-5 here and not 2e-6.
        for (int i = 0; i < 25; i++) sum = blend(sum, 1.0, normalised_outer(frames[i], k, false), 1.0 / 25.0);
        mean[k] = sum;
        ASSERT_LT(max_difference(covariance(a.s, k), sum), 1e-5) << "bin " << k;
    }
    load(a.s, frames[25]);
    bf::Bf_UpdateCovariance(a.s);
    // The count stops at 25, and from then on the weights no longer depend on how many frames have
    // passed.
    EXPECT_EQ(a.s->covariance_count, 25);
    for (int k = 0; k < kBins; k++) {
        // From the 26th frame the new snapshot weighs 1/24 and the old average 23/24. A mean of
        // 0.24 that meets 0.48 becomes 0.23 + 0.02 = 0.25.
        const Mat expected = blend(normalised_outer(frames[25], k, false), 1.0 / 24.0, mean[k], 23.0 / 24.0);
        ASSERT_LT(max_difference(covariance(a.s, k), expected), 1e-5) << "bin " << k;
    }
}

TEST(BfCovariance, SwitchingTheRuleContinuesFromTheCount) {
    // Rule 0 leaves the count at 1, from where rule 1 goes on counting.
    Adaptive a(0);
    std::mt19937 rng(21);
    for (int i = 0; i < 3; i++) {
        load(a.s, random_frame(rng));
        bf::Bf_UpdateCovariance(a.s);
    }
    EXPECT_EQ(a.s->covariance_count, 1);
    // Taken before the switch, as the next update overwrites the matrix in the state.
    const Mat before = covariance(a.s, 40);
    a.s->Noise_estimation = 1;
    const Frame next = random_frame(rng);
    load(a.s, next);
    bf::Bf_UpdateCovariance(a.s);
    EXPECT_EQ(a.s->covariance_count, 2);
    // The count going from 1 to 2 gives the new snapshot the weight 1/2, although the old matrix
    // already holds three frames.
    EXPECT_LT(max_difference(covariance(a.s, 40), blend(before, 0.5, normalised_outer(next, 40, false), 0.5)), 2e-6);
}

TEST(BfCovariance, ACommonFactorCancelsAndASingleMicrophoneDoesNot) {
    std::mt19937 rng(3);
    const Frame base = random_frame(rng);
    // Its squared magnitude is 1.7 * 1.7 + 0.6 * 0.6 = 3.25. Applied to all four microphones, it
    // multiplies every product and the trace by 3.25 and cancels.
    const Complex common(-1.7, 0.6);
    struct Case {
        const char *name;
        bool all_microphones;
        bool same;
    };
    const Case cases[] = {{"all four scaled", true, true}, {"microphone 2 scaled", false, false}};
    Adaptive reference(0);
    load(reference.s, base);
    bf::Bf_UpdateCovariance(reference.s);
    for (const Case &c : cases) {
        // Starts as a full copy so that the noise gains stay equal and the comparison sees only
        // the change in the spectra.
        Frame scaled = base;
        for (int m = 0; m < kMics; m++) {
            if (!c.all_microphones && m != 2) continue;
            for (int k = 0; k < kBins; k++) {
                const Complex v = Complex(base.spectra[m][2 * k], base.spectra[m][2 * k + 1]) * common;
                scaled.spectra[m][2 * k] = float(v.real());
                scaled.spectra[m][2 * k + 1] = float(v.imag());
            }
        }
        Adaptive a(0);
        load(a.s, scaled);
        bf::Bf_UpdateCovariance(a.s);
        for (int k = 0; k < kBins; k++) {
            const double d = max_difference(covariance(a.s, k), covariance(reference.s, k));
            if (c.same) {
                ASSERT_LT(d, 2e-6) << c.name << " bin " << k;
            } else {
                // Scaling one microphone changes both its share of the power and its phase against
                // the others, so each bin has to move by far more than rounding.
                ASSERT_GT(d, 1e-3) << c.name << " bin " << k;
            }
        }
    }
}

TEST(BfCovariance, CalibrationAppliesMicrophoneZerosGainAfterTheNormalisation) {
    Adaptive a(0);
    // Has to be set before the update, which reads it while forming the snapshot. As this is the
    // first update, the covariance is that snapshot itself, with no average mixed in.
    a.s->calibtation_flag = 1;
    std::mt19937 rng(17);
    const Frame f = random_frame(rng);
    load(a.s, f);
    bf::Bf_UpdateCovariance(a.s);
    for (int k = 0; k < kBins; k++) {
        const Mat r = covariance(a.s, k);
        ASSERT_LT(max_difference(r, normalised_outer(f, k, true)), 2e-6) << "bin " << k;
        Complex trace(0.0, 0.0);
        for (int i = 0; i < 4; i++) trace += r.e[i][i];
        // The trace shows the order of the two steps: a gain applied before the normalisation
        // would have cancelled and left 1.
        ASSERT_NEAR(trace.real(), 1.0 - f.gain[0][k], 1e-5) << "bin " << k;
    }
}

TEST(BfCovariance, ASilentBinDecaysAndStaysSolvable) {
    Adaptive a(0);
    std::mt19937 rng(2);
    load(a.s, random_frame(rng));
    bf::Bf_UpdateCovariance(a.s);
    const Mat first = covariance(a.s, 30);
    // Bin 30 falls silent; in bin 31 every noise gain is exactly 1; in bin 32
    // the gains are 1 but for microphone 1's, just below 1 on a tiny
    // spectrum, so the snapshot's power is a subnormal float (seen on real
    // material at the highest bin).
    Frame quiet = random_frame(rng);
    for (int m = 0; m < kMics; m++) {
        // Floats 60 and 61 are the real and imaginary parts of bin 30; 64 and 65 further down are
        // those of bin 32.
        quiet.spectra[m][60] = quiet.spectra[m][61] = 0.0f;
        // A gain of exactly 1 makes the factor 1 - gain zero, so this bin has no power although
        // its spectrum is not zero.
        quiet.gain[m][31] = 1.0f;
        quiet.gain[m][32] = 1.0f;
        quiet.spectra[m][65] = 0.0f;
    }
    quiet.spectra[1][64] = -2.68220901e-07f;
    quiet.gain[1][32] = 0.999999642f;
    load(a.s, quiet);
    for (int frame = 1; frame <= 5; frame++) {
        bf::Bf_UpdateCovariance(a.s);
        // With an empty snapshot only the factor 0.9 acts on the old matrix in each frame; after
        // five frames 0.9^5, about 0.59, of it is left.
        EXPECT_LT(max_difference(covariance(a.s, 30), blend(first, std::pow(0.9, frame), first, 0.0)), 2e-6);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                // The magnitude is not finite as soon as either part is infinite or NaN. Such a
                // value would not leave the running average again, so it is looked for after each
                // update.
                ASSERT_TRUE(std::isfinite(std::abs(covariance(a.s, 31).e[i][j])));
                ASSERT_TRUE(std::isfinite(std::abs(covariance(a.s, 32).e[i][j]))) << "frame " << frame;
            }
    }
    adapt_toward(a.s, 0.0);
    for (int k : {30, 31, 32}) {
        // A failed solve would leave NaN in the weights, and EXPECT_NEAR fails on NaN, so this
        // also shows that the three bins could be solved.
        EXPECT_NEAR(std::abs(response(a.s, k, 0.0) - 1.0), 0.0, 1e-4) << "bin " << k;
    }
}

// The unit-gain constraint holds for any covariance and any loading, so random noise and three
// loadings may change only the rounding error. The looks run one after another on the same state,
// each solve starting from the same covariance.
TEST(BfAdaptWeights, UnitGainTowardTheLookAngleInEveryBin) {
    for (int32_t loading : {1, 10, 100}) {
        Adaptive a(1, loading);
        std::mt19937 rng(31);
        for (int frame = 0; frame < 8; frame++) {
            load(a.s, random_frame(rng));
            bf::Bf_UpdateCovariance(a.s);
        }
        // Copies from the first float of bin 0 to one past the last float of the last bin, 32
        // floats per bin.
        std::vector<float> covariance_before(&a.s->covariance[0].element[0], &a.s->covariance[kBins - 1].element[32]);
        for (double look : {0.0, 65.0, -140.0}) {
            adapt_toward(a.s, look);
            for (int k = 0; k < kBins; k++) {
                EXPECT_NEAR(std::abs(response(a.s, k, look) - 1.0), 0.0, 2e-5 * (1.0 + weight_norm(a.s, k)))
                    << "loading " << loading << " look " << look << " bin " << k;
            }
        }
        // The loading goes into a copy.
        EXPECT_EQ(0, std::memcmp(covariance_before.data(), a.s->covariance, covariance_before.size() * sizeof(float)));
    }
}

TEST(BfAdaptWeights, MatchesTheMvdrSolutionOfTheLoadedCovariance) {
    // Full-rank noise and a loading of 0.01: a well-conditioned solve that a
    // double-precision reference reproduces closely.
    Adaptive a(1, 100);
    std::mt19937 rng(41);
    for (int frame = 0; frame < 12; frame++) {
        load(a.s, random_frame(rng));
        bf::Bf_UpdateCovariance(a.s);
    }
    adapt_toward(a.s, 25.0);
    for (int k = 0; k < kBins; k++) {
        // Gauss-Jordan solve of (R + mu I) x = d.
        Complex m[4][5];
        const Mat r = covariance(a.s, k);
        for (int i = 0; i < 4; i++) {
            // The loading is added only on the diagonal, and here rather than in covariance(),
            // because the state holds the matrix without it.
            for (int j = 0; j < 4; j++) m[i][j] = r.e[i][j] + (i == j ? double(a.s->bin_loading[k]) : 0.0);
            // The right-hand side is the steering vector, of unit magnitude for each microphone.
            // The phase product is formed in the type of the state's fields and widened
            // afterwards.
            m[i][4] = Complex(std::cos(double(a.s->bin_freq[k] * a.s->phase_slope[i])),
                              std::sin(double(a.s->bin_freq[k] * a.s->phase_slope[i])));
        }
        // Kept aside because the elimination turns column 4 into the solution x, while the
        // normalisation below still needs d.
        Complex d[4];
        for (int i = 0; i < 4; i++) d[i] = m[i][4];
        // No row exchange is needed: the loaded matrix is Hermitian and positive definite, so the
        // pivots stay away from zero. Both inner loops start at c + 1, which leaves the pivot and
        // the multipliers in column c intact while they are in use.
        for (int c = 0; c < 4; c++) {
            for (int j = c + 1; j < 5; j++) m[c][j] /= m[c][c];
            for (int i = 0; i < 4; i++) {
                if (i == c) continue;
                for (int j = c + 1; j < 5; j++) m[i][j] -= m[i][c] * m[c][j];
            }
        }
        // This is d^H x; dividing x by it gives the response 1 toward the look direction.
        Complex norm(0.0, 0.0);
        for (int i = 0; i < 4; i++) norm += std::conj(d[i]) * m[i][4];
        for (int i = 0; i < 4; i++) {
            // The state holds the conjugated weights, so the output is a plain sum of weight times
            // spectrum.
            const Complex expected = std::conj(m[i][4] / norm);
            const Complex got(a.s->weights[i][2 * k], a.s->weights[i][2 * k + 1]);
            // The relative part covers weights of ordinary size; the small absolute part keeps
            // weights near zero from demanding an impossible accuracy.
            EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-3 * std::abs(expected) + 1e-5) << "bin " << k << " mic " << i;
        }
    }
}

TEST(BfAdaptWeights, NullsNoiseFromOneDirection) {
    // Snapshots proportional to the steering vector of the noise direction,
    // with a random complex amplitude per frame and bin.
    const double noise_dir = 90.0;
    const double look_dir = 0.0;
    Adaptive a(0, 100);
    std::mt19937 rng(9);
    std::normal_distribution<double> gauss(0.0, 0.01);
    for (int frame = 0; frame < 40; frame++) {
        for (int k = 0; k < kBins; k++) {
            // The amplitude is common to the four microphones and cancels in the normalisation, as
            // does the equal gain of 0.24. Apart from rounding, each frame gives the same rank-one
            // matrix, and only the diagonal loading makes it invertible.
            const Complex amplitude(gauss(rng), gauss(rng));
            for (int m = 0; m < kMics; m++) {
                const Complex v = amplitude * steer(a.s, m, k, noise_dir);
                a.s->spectra[m][2 * k] = float(v.real());
                a.s->spectra[m][2 * k + 1] = float(v.imag());
                a.s->noise_gain[m][k] = 0.24f;
            }
        }
        bf::Bf_UpdateCovariance(a.s);
    }
    adapt_toward(a.s, look_dir);
    int resolvable = 0;
    for (int k = 1; k < kBins; k++) {
        EXPECT_NEAR(std::abs(response(a.s, k, look_dir) - 1.0), 0.0, 1e-4) << "bin " << k;
        // How alike the two directions look to the array in this bin.
        Complex overlap(0.0, 0.0);
        for (int m = 0; m < kMics; m++) overlap += std::conj(steer(a.s, m, k, look_dir)) * steer(a.s, m, k, noise_dir);
        // The overlap divided by 4 is 1 when both vectors are alike. Above 0.9 a null toward the
        // noise would conflict with unit gain toward the look direction, so no depth is demanded
        // there.
        if (std::abs(overlap) / 4.0 > 0.9) continue;
        resolvable++;
        EXPECT_LT(20.0 * std::log10(std::abs(response(a.s, k, noise_dir))), -20.0) << "bin " << k;
    }
    // Keeps the test from passing merely because the condition above skipped most bins.
    EXPECT_GT(resolvable, 110);
}

// ---------------------------------------------------------------------------
// Mode 0 on simulated plane waves: 4 cm line at 16 kHz, noise from the end of
// the line (caller angle 90), talker at broadside (caller angle 0).
// ---------------------------------------------------------------------------

namespace {

using testsupport::PlaneWave;

constexpr double kNoiseDir = 90.0;
constexpr double kLookDir = 0.0;
// Ten frames of 128 samples left out of the level measurement, so that the start of a run does not
// count.
constexpr std::size_t kSettle = 10 * 128;

// The speed 331.0 is the one the configuration derives for temperature 0. Waves simulated with
// another speed would not match the steering vectors, and the nulls would miss them.
testsupport::Scene line_scene() { return testsupport::Scene{testsupport::line_layout(0.04), 16000.0, 331.0}; }

// Output level minus the level at microphone 0; the output lags one frame.
double gain_db(const testsupport::RunOutput &out, const std::vector<int16_t> &input) {
    // Shifting the output range by 128 and ending the input 128 samples early compares the same
    // stretch of signal. For 40 frames n is 5120, so output samples from 1408 are set against
    // input samples from 1280, 3712 of each.
    const std::size_t n = out.samples.size();
    return testsupport::level_db(testsupport::as_double(out.samples), kSettle + 128, n) -
           testsupport::level_db(testsupport::channel(input, 0), kSettle, n - 128);
}

// The bins in which the two directions differ enough for the array to tell
// them apart: the normalised overlap of their steering vectors is at most 0.85.
// For endfire against broadside on the 4 cm line that is about 690 Hz..7.6 kHz;
// below, the 12 cm aperture is too small; above, the 4 cm spacing aliases.
std::vector<int> resolvable_bins(const bf::BfState *s) {
    std::vector<int> bins;
    for (int k = 1; k < kBins; k++) {
        Complex overlap(0.0, 0.0);
        for (int m = 0; m < kMics; m++) overlap += std::conj(steer(s, m, k, kLookDir)) * steer(s, m, k, kNoiseDir);
        if (std::abs(overlap) / 4.0 <= 0.85) bins.push_back(k);
    }
    return bins;
}

} // namespace

TEST(BfAdaptivePlaneWaves, NullsTheNoiseDirectionAndKeepsTheTalker) {
    for (uint32_t rule : {0u, 1u}) {
        // A new handle for each rule, because the covariance, its count and the weights persist
        // from frame to frame.
        BfHandle h(16000, 4.0f);
        BfConfig cfg = testsupport::default_config();
        cfg.Noise_estimation = rule;
        ASSERT_TRUE(h.make_ready(cfg, 0));
        uint32_t code = 1;
        capture_stdout([&] { code = OvnBf_SetMode(h.handle, 0, 0.0f); });
        ASSERT_EQ(code, OVNBF_OK);
        const bf::BfState *s = bf::state_of(h.handle);
        const std::vector<int> bins = resolvable_bins(s);
        ASSERT_GT(bins.size(), 100u);
        // The simulated waves are limited to the band between these bins, so the levels measured
        // later hold no energy from bins where no null is possible.
        const double f_low = s->bin_freq[bins.front()];
        const double f_high = s->bin_freq[bins.back()];

        // Noise at -34 dBFS (below the -20 dB threshold): every frame adapts.
        const auto noise = testsupport::render(line_scene(), {PlaneWave{kNoiseDir, 0.02, f_low, f_high, 3, false}}, 120);
        ASSERT_EQ(testsupport::run_frames(h.handle, noise, float(kLookDir)).first_error, OVNBF_OK);

        // Per bin: unit gain toward the talker; toward the noise, the power
        // averaged over the resolvable bins at least 20 dB down, and the median bin 30 dB.
        std::vector<double> null_db;
        double power = 0.0;
        for (int k : bins) {
            EXPECT_NEAR(std::abs(response(s, k, kLookDir) - 1.0), 0.0, 1e-4) << "bin " << k;
            const double r = std::abs(response(s, k, kNoiseDir));
            // The mean power is ruled by the worst bins and the median by the typical one.
            // Checking both catches a few leaking bins as well as a null that is shallow
            // throughout.
            power += r * r;
            null_db.push_back(20.0 * std::log10(r));
        }
        std::sort(null_db.begin(), null_db.end());
        EXPECT_LT(10.0 * std::log10(power / bins.size()), -20.0) << "rule " << rule;
        EXPECT_LT(null_db[null_db.size() / 2], -30.0) << "rule " << rule;

        // End to end with the weights frozen: loud frames (-14 dBFS) are not
        // noise frames. The noise direction is at least 20 dB down, the talker
        // passes at 0 dB; the plain average would pass the noise at about -10 dB.
        const auto loud_noise = testsupport::render(line_scene(), {PlaneWave{kNoiseDir, 0.2, f_low, f_high, 4, false}}, 40);
        const auto talker = testsupport::render(line_scene(), {PlaneWave{kLookDir, 0.2, f_low, f_high, 5, false}}, 40);
        // Both runs use the handle adapted above, one after the other. What the first leaves
        // behind affects only the start of the second, which gain_db skips.
        const auto noise_out = testsupport::run_frames(h.handle, loud_noise, float(kLookDir));
        const auto talker_out = testsupport::run_frames(h.handle, talker, float(kLookDir));
        EXPECT_LT(gain_db(noise_out, loud_noise), -20.0) << "rule " << rule;
        EXPECT_NEAR(gain_db(talker_out, talker), 0.0, 0.1) << "rule " << rule;
        // After 120 adapting frames rule 1 has reached its limit of 25, while rule 0 remains at 1.
        EXPECT_EQ(s->covariance_count, rule == 0 ? 1 : 25);
    }
}

// Shows on a fresh handle that frames above the noise threshold update neither the covariance nor
// the weights.
TEST(BfAdaptivePlaneWaves, LoudFramesLeaveTheWeightsAlone) {
    BfHandle h(16000, 4.0f);
    ASSERT_TRUE(h.make_ready(0));
    const bf::BfState *s = bf::state_of(h.handle);
    const auto loud = testsupport::render(line_scene(), {PlaneWave{kNoiseDir, 0.2, 0.0, 8000.0, 6, false}}, 20);
    ASSERT_EQ(testsupport::run_frames(h.handle, loud, float(kLookDir)).first_error, OVNBF_OK);
    EXPECT_EQ(s->covariance_count, 0);
    for (int k = 0; k < kBins; k++) {
        for (int m = 0; m < kMics; m++) {
            // A real weight of 0.25 for each of the four microphones is the plain average, the
            // state before any adaptation.
            ASSERT_EQ(s->weights[m][2 * k], 0.25f);
            ASSERT_EQ(s->weights[m][2 * k + 1], 0.0f);
        }
    }
    // The phase slopes follow the look angle of every frame all the same.
    EXPECT_EQ(s->look_angle, float(kLookDir + 90.0));
    // A broadside wave reaches the microphones at the same time, so the last one needs no phase
    // shift; the tolerance covers the rounding of the angle.
    EXPECT_NEAR(s->phase_slope[3], 0.0f, 1e-9f);
}
