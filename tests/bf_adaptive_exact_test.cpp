// The adaptive stages' shortcuts against the plain recipes they stand for,
// bit for bit: the covariance update (four bins at a time, the real-trace
// normalisation) against the one-bin recipe over edge values, and the
// steering vectors kept between noise frames against vectors computed afresh
// after every kind of change that moves them.
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "bf/bf_weight_solve.h"
#include "dsp/cmat4.h"
#include "dsp/cmat4_batch.h"
#include "dsp/vec_kernels.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"

using testsupport::BfHandle;
using testsupport::capture_stdout;

namespace {

constexpr int kMics = bf::kMics;
constexpr int kBins = bf::kBins;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The covariance of bin k after one update, one bin at a time: snapshot,
// outer product, trace, the lane reciprocal, the full complex scaling and the
// averaging kernels on the bin's 32 numbers. `s` is the state before the update.
void reference_bin(const bf::BfState &s, int k, float out[32]) {
    const bool calibrated = s.calibtation_flag == 1;
    float z[8];
    for (int m = 0; m < kMics; m++) {
        const float re = s.spectra[m][2 * k];
        const float im = s.spectra[m][2 * k + 1];
        if (calibrated) {
            z[2 * m] = re * 256.0f;
            z[2 * m + 1] = im * 256.0f;
        } else {
            const double keep = 1.0 - static_cast<double>(s.noise_gain[m][k]);
            z[2 * m] = static_cast<float>(static_cast<double>(re) * 256.0 * keep);
            z[2 * m + 1] = static_cast<float>(static_cast<double>(im) * 256.0 * keep);
        }
    }
    CMat4 o;
    cmat_outer(z, &o);
    float t_re = 0.0f;
    float t_im = 0.0f;
    for (int i = 0; i < kMics; i++) {
        t_re += o.element[re_at(i, i)];
        t_im += o.element[re_at(i, i) + 1];
    }
    float a = t_im * t_im;
    a += t_re * t_re;
    if (a < std::numeric_limits<float>::min()) a = 0.000001f;
    const float r = lane_recip_refined(a);
    float v[32];
    for (int e = 0; e < 16; e++) {
        const float o_re = o.element[2 * e];
        const float o_im = o.element[2 * e + 1];
        v[2 * e] = (o_re * t_re + o_im * t_im) * r;
        v[2 * e + 1] = (o_im * t_re - o_re * t_im) * r;
    }
    if (calibrated) cvec_scale(v, v, 32, 1.0f - s.noise_gain[0][k]);
    std::memcpy(out, s.covariance[k].element, sizeof(float) * 32);
    const uint16_t n = s.covariance_count;
    if (s.Noise_estimation == 1) {
        if (n < 25) {
            cvec_scale(out, out, 32, static_cast<float>(n));
            cvec_add(out, v, out, 32);
            cvec_scale(out, out, 32, 1.0f / static_cast<float>(n + 1));
        } else {
            cvec_blend(v, out, out, 32, 0.041666668f);
        }
    } else if (n == 0) {
        std::memcpy(out, v, sizeof v);
    } else {
        cvec_blend(v, out, out, 32, 0.1f);
    }
}

// Spectrum parts that reach every branch: zeros of both signs, subnormals,
// the smallest normals, snapshots whose trace lands at or near 1 and 2^60,
// overflow, infinities and NaN.
const float kEdgeParts[] = {0.0f,        -0.0f,         1e-45f,        -3e-39f, 1.1754944e-38f, -1.7e-38f,
                            1.0f / 256,  -1.0f / 256,   0.0039f,       3e-3f,   -0.7f,          1.0f,
                            4.2e6f,      -4.2e6f,       4.0e6f,        1e9f,    3e38f,          kInf,
                            -kInf,       kNaN,          1e-20f,        -2.5e-19f};
const float kEdgeGains[] = {0.0f, 0.25f, 1.0f, 1e-40f, 0.999f, 0.5f};

// One frame: per bin, each part an edge value or a normal value of a random
// magnitude between 1e-7 and 1e4.
void fill_frame(bf::BfState *s, std::mt19937 &rng) {
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<size_t> edge(0, std::size(kEdgeParts) - 1);
    std::uniform_int_distribution<size_t> edge_gain(0, std::size(kEdgeGains) - 1);
    std::uniform_real_distribution<float> exponent(-7.0f, 4.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> gain(0.0f, 1.0f);
    // Most bins stay finite, so that later frames still average numbers.
    for (int k = 0; k < kBins; k++) {
        const bool edgy = k % 3 == 0;
        for (int m = 0; m < kMics; m++) {
            for (int part = 0; part < 2; part++) {
                float v = unit(rng) * std::pow(10.0f, exponent(rng));
                if (edgy && pick(rng) < 5) v = kEdgeParts[edge(rng)];
                s->spectra[m][2 * k + part] = v;
            }
            s->noise_gain[m][k] = edgy && pick(rng) < 3 ? kEdgeGains[edge_gain(rng)] : gain(rng);
        }
    }
}

// Bins built for the edges of the real-trace normalisation, as snapshots z
// (the spectra are z / 256 with gains of 0): a product of an element with the
// trace that rounds to -0 (2^-126 times 2^-24), one that just does not, a
// trace of exactly 1, one just below it, traces at 2^60 and above, and
// normalised elements that come out subnormal (2^-108 over a trace of 2^20),
// and snapshots of zeros of both signs (and subnormals), whose trace must
// come out +0 as a sum that starts at +0 gives it.
struct DesignedBin {
    int bin;
    float z[2 * kMics];
};
const DesignedBin kDesignedBins[] = {
    {1, {0x1p-12f, 0.0f, -0x1p-114f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {2, {0x1p-12f, 0.0f, -0x1p-113f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {4, {1.0f, 0.0f, -0x1p-126f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {5, {0.99999994f, 0.0f, 0.0f, -0x1p-100f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {7, {0x1p30f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {8, {0x1p30f, 0.0f, -0x1p31f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {10, {0x1p10f, 0.0f, 0x1p-118f, 0.0f, 0.0f, -0x1p-117f, 0.0f, 0.0f}},
    {11, {0.0f, 0x1p12f, 0.0f, 0.0f, -0x1p-119f, 0x1p-116f, 0.0f, 0.0f}},
    {13, {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f}},
    {14, {-0.0f, 0.0f, 0.0f, -0.0f, -0x1p-140f, 0x1p-149f, -0.0f, 0.0f}},
};

void fill_designed(bf::BfState *s) {
    for (const DesignedBin &d : kDesignedBins) {
        for (int m = 0; m < kMics; m++) {
            s->spectra[m][2 * d.bin] = d.z[2 * m] / 256.0f;
            s->spectra[m][2 * d.bin + 1] = d.z[2 * m + 1] / 256.0f;
            s->noise_gain[m][d.bin] = 0.0f;
        }
    }
}

// Equal bits, or NaN both: a NaN's sign and payload come from whichever
// operand the compiler puts first, which IEEE arithmetic leaves open (only
// the NaN spectra of this fixture make them; a frame of 16-bit samples cannot).
bool same_bits_or_nan(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Case {
    uint32_t noise_estimation;
    int32_t calibrated;
    int frames;
};

TEST(BfCovarianceExact, UpdateEqualsTheOneBinRecipeBitForBit) {
    const Case cases[] = {{0, 0, 4}, {0, 1, 4}, {1, 0, 28}, {1, 1, 3}};
    for (const Case &c : cases) {
        BfHandle h;
        ASSERT_TRUE(h.make_ready());
        bf::BfState *s = bf::state_of(h.handle);
        s->Noise_estimation = c.noise_estimation;
        s->calibtation_flag = c.calibrated;
        std::mt19937 rng(7 + c.noise_estimation * 2 + c.calibrated);
        auto before = std::make_unique<bf::BfState>();
        for (int frame = 0; frame < c.frames; frame++) {
            fill_frame(s, rng);
            fill_designed(s);
            std::memcpy(before.get(), s, sizeof *s);
            bf::Bf_UpdateCovariance(s);
            for (int k = 0; k < kBins; k++) {
                float expected[32];
                reference_bin(*before, k, expected);
                for (int i = 0; i < 32; i++) {
                    ASSERT_TRUE(same_bits_or_nan(expected[i], s->covariance[k].element[i]))
                        << "rule " << c.noise_estimation << " calibrated " << c.calibrated << " frame " << frame
                        << " bin " << k << " number " << i << ": " << expected[i] << " "
                        << s->covariance[k].element[i];
                }
            }
        }
    }
}

// Low-level noise, so that every frame counts as noise and adapts the weights.
std::vector<int16_t> noise_frame(std::mt19937 &rng) {
    std::uniform_int_distribution<int> sample(-300, 300);
    std::vector<int16_t> x(kMics * bf::kFrame);
    for (int16_t &v : x) v = static_cast<int16_t>(sample(rng));
    return x;
}

// After a noise frame, the weights that frame left equal those of
// Bf_AdaptWeights on a copy of the state whose steering table is marked
// stale, so that every steering vector is computed afresh.
void expect_fresh_steering(const bf::BfState *s, const char *step) {
    ASSERT_TRUE(bf::Bf_IsNoiseFrame(s)) << step;
    auto copy = std::make_unique<bf::BfState>();
    std::memcpy(copy.get(), s, sizeof *s);
    copy->work.steering.valid = 0;
    std::memset(copy->weights, 0, sizeof copy->weights);
    bf::Bf_AdaptWeights(copy.get());
    EXPECT_EQ(0, std::memcmp(copy->weights, s->weights, sizeof s->weights)) << step;
    for (int k = 0; k < kBins; k++) {
        float direct[2 * kMics];
        float cached[1][2 * kMics];
        bf::steering_vector(s->phase_slope, s->bin_freq[k], direct);
        bf::cached_steering_vectors(copy->work.steering, copy.get(), k, 1, cached);
        ASSERT_EQ(0, std::memcmp(direct, cached[0], sizeof direct)) << step << " bin " << k;
    }
}

TEST(BfSteeringCache, EveryChangeOfTheSlopesReachesTheWeights) {
    BfHandle h;
    ASSERT_TRUE(h.make_ready());
    void *handle = h.handle;
    bf::BfState *s = bf::state_of(handle);
    std::mt19937 rng(3);
    std::vector<int16_t> out(bf::kFrame);
    auto frame = [&](float angle) {
        const std::vector<int16_t> in = noise_frame(rng);
        uint32_t code = 1;
        capture_stdout([&] { code = OvnBf_Run(handle, in.data(), out.data(), &angle); });
        ASSERT_EQ(code, OVNBF_OK);
    };
    auto call = [&](auto f) {
        uint32_t code = 1;
        capture_stdout([&] { code = f(); });
        ASSERT_EQ(code, OVNBF_OK);
    };
    BfConfig warm = testsupport::default_config();
    warm.temperature = 35;
    const BfArbitraryShape shape = {0.0f, 0.0f, 3.0f, 1.0f, 5.0f, -2.0f, 1.0f, 4.0f};

    frame(30.0f);
    expect_fresh_steering(s, "first frame");
    frame(30.0f);
    expect_fresh_steering(s, "same angle");
    frame(-45.0f);
    expect_fresh_steering(s, "look angle");
    call([&] { return OvnBf_SetShape(handle, 1); });
    frame(-45.0f);
    expect_fresh_steering(s, "circle");
    call([&] { return OvnBf_SetArbitraryShape(handle, &shape); });
    frame(-45.0f);
    expect_fresh_steering(s, "given positions");
    call([&] { return OvnBf_SetConfig(handle, &warm); });
    frame(-45.0f);
    expect_fresh_steering(s, "speed of sound");
    // The fixed beam's design overwrites the slopes with the design angle's.
    call([&] { return OvnBf_SetMode(handle, 1, 10.0f); });
    frame(-45.0f);
    call([&] { return OvnBf_SetMode(handle, 0, 0.0f); });
    frame(-45.0f);
    expect_fresh_steering(s, "back from the fixed beam");
    call([&] { return OvnBf_SetMode(handle, 3, 0.0f); });
    frame(60.0f);
    expect_fresh_steering(s, "directional mode");
}

// OvnBf_Reset to another rate keeps geometry-free slopes identical (same
// spacing, angle and temperature) while every bin frequency moves: the
// handle must then run exactly as one made fresh at that rate.
TEST(BfSteeringCache, ResetToAnotherRateRunsAsAFreshHandle) {
    const BfInit init16 = {128, 16000, 4.0f, 4};
    const BfInit init48 = {128, 48000, 4.0f, 4};
    BfHandle reset(init16);
    ASSERT_TRUE(reset.make_ready());
    std::mt19937 rng(5);
    std::vector<int16_t> out(bf::kFrame);
    const float angle = 20.0f;
    for (int i = 0; i < 3; i++) {
        const std::vector<int16_t> in = noise_frame(rng);
        capture_stdout([&] { OvnBf_Run(reset.handle, in.data(), out.data(), &angle); });
    }
    void *again = nullptr;
    capture_stdout([&] { again = OvnBf_Reset(reset.handle, &init48); });
    ASSERT_EQ(again, reset.handle);
    ASSERT_TRUE(reset.make_ready());
    BfHandle fresh(init48);
    ASSERT_TRUE(fresh.make_ready());

    std::vector<int16_t> out_fresh(bf::kFrame);
    for (int i = 0; i < 4; i++) {
        const std::vector<int16_t> in = noise_frame(rng);
        capture_stdout([&] {
            OvnBf_Run(reset.handle, in.data(), out.data(), &angle);
            OvnBf_Run(fresh.handle, in.data(), out_fresh.data(), &angle);
        });
        ASSERT_EQ(out, out_fresh) << "frame " << i;
    }
    const bf::BfState *a = bf::state_of(reset.handle);
    const bf::BfState *b = bf::state_of(fresh.handle);
    EXPECT_EQ(0, std::memcmp(a->weights, b->weights, sizeof a->weights));
}

} // namespace
