// The directional post-filter through OvnBf_Run: pf_gain outside the
// post-filter modes, mode 4's frozen input, and simulated plane waves where
// mode 3 keeps a talker from the look direction and removes one from the side.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"
#include "support/plane_wave.h"

using testsupport::BfHandle;
using testsupport::capture_stdout;

namespace {

constexpr int kFrame = 128;
constexpr int kGroup = 4 * kFrame;  // interleaved samples of one frame

// A speech-like plane wave: bursts of kLoud frames in every kPeriod, with the
// pauses 30 dB lower (the talker's room never falls silent), plus a few LSB of
// independent sensor noise on every microphone. The noise tracker follows the
// pauses, the direction match sees the talker throughout.
constexpr int kPeriod = 16;
constexpr int kLoud = 6;
constexpr double kPauseScale = 0.03;

bool loud_frame(int f) { return f % kPeriod < kLoud; }

std::vector<int16_t> talker(double angle_deg, int frames, int rate = 16000) {
    testsupport::Scene scene{testsupport::line_layout(0.04), static_cast<double>(rate), 331.0};
    std::vector<int16_t> in =
        testsupport::render(scene, {testsupport::PlaneWave{angle_deg, 0.01, 300.0, 6000.0, 5}}, frames);
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> sensor(-4, 4);
    for (int f = 0; f < frames; f++) {
        const double scale = loud_frame(f) ? 1.0 : kPauseScale;
        for (int i = 0; i < kGroup; i++) {
            int16_t &v = in[static_cast<std::size_t>(f * kGroup + i)];
            v = static_cast<int16_t>(std::lround(v * scale) + sensor(rng));
        }
    }
    return in;
}

// Level in dB of the loud frames of microphone 0 of `in`, and of `out` one
// frame later (the synthesis delays by one frame), counting frames from `from`.
double loud_level_db(const std::vector<double> &x, int from, int frames, int delay) {
    double sum = 0.0;
    long n = 0;
    for (int f = from; f + delay < frames; f++) {
        if (!loud_frame(f)) continue;
        for (int i = 0; i < kFrame; i++) {
            const double v = x[static_cast<std::size_t>((f + delay) * kFrame + i)] / 32768.0;
            sum += v * v;
            n++;
        }
    }
    return sum > 0.0 ? 10.0 * std::log10(sum / static_cast<double>(n)) : -200.0;
}

struct Outcome {
    double in_db;
    double out_db;
};

constexpr int kFrames = 160;
constexpr int kSettled = 48;  // three bursts for the noise tracker and the band weights

Outcome run_talker(int mode, double angle_deg, double look_deg = 0.0, int rate = 16000) {
    BfHandle h(rate, 4.0f);
    EXPECT_TRUE(h.make_ready(0));
    capture_stdout([&] { OvnBf_SetMode(h.handle, static_cast<uint32_t>(mode), static_cast<float>(look_deg)); });
    const std::vector<int16_t> in = talker(angle_deg, kFrames, rate);
    const testsupport::RunOutput r = testsupport::run_frames(h.handle, in, static_cast<float>(look_deg));
    EXPECT_EQ(r.first_error, 0u);
    return {loud_level_db(testsupport::channel(in, 0), kSettled, kFrames, 0),
            loud_level_db(testsupport::as_double(r.samples), kSettled, kFrames, 1)};
}

TEST(PostFilterRun, TalkerFromTheLookDirectionPasses) {
    const Outcome adaptive = run_talker(0, 0.0);
    const Outcome filtered = run_talker(3, 0.0);
    EXPECT_NEAR(adaptive.out_db, adaptive.in_db, 0.5);
    EXPECT_GT(filtered.out_db, filtered.in_db - 2.5) << "mode 3 loss " << filtered.in_db - filtered.out_db << " dB";
    EXPECT_LT(filtered.out_db, filtered.in_db + 0.5);
}

// The band weights follow the same frequencies at every rate: a talker in the
// look direction loses at most 2 dB more at 32 and 48 kHz than at 16 kHz
// (with the 16 kHz bins at 48 kHz the loss was up to 18 dB more).
TEST(PostFilterRun, TalkerFromTheLookDirectionPassesAtEveryRate) {
    for (double angle : {0.0, 30.0}) {
        const Outcome base = run_talker(3, angle, angle, 16000);
        const double base_loss = base.in_db - base.out_db;
        for (int rate : {32000, 48000}) {
            const Outcome o = run_talker(3, angle, angle, rate);
            const double loss = o.in_db - o.out_db;
            EXPECT_LE(loss, base_loss + 2.0) << rate << " Hz, " << angle << " degrees: loss " << loss
                                             << " dB, at 16 kHz " << base_loss << " dB";
            EXPECT_GT(o.out_db, o.in_db - 6.0) << rate << " Hz, " << angle << " degrees";
        }
    }
}

TEST(PostFilterRun, TalkerFromTheSideIsRemovedFarMoreThanByTheBeam) {
    const Outcome adaptive = run_talker(0, 90.0);
    const Outcome filtered = run_talker(3, 90.0);
    EXPECT_LT(adaptive.out_db, adaptive.in_db - 6.0);  // the beam alone attenuates
    EXPECT_LT(filtered.out_db, adaptive.out_db - 15.0)
        << "mode 0 " << adaptive.out_db - adaptive.in_db << " dB, mode 3 " << filtered.out_db - filtered.in_db << " dB";
}

// ---------------------------------------------------------------------------
// pf_gain around the frames
// ---------------------------------------------------------------------------

class PfGainAfterFrames : public ::testing::TestWithParam<int> {};

// Outside the post-filter, and in mode 3 after the gain has been applied in
// place, pf_gain reads 1 after every frame, whatever it held before.
TEST_P(PfGainAfterFrames, IsOneAfterEveryFrame) {
    const int mode = GetParam();
    BfHandle h(16000, 4.0f);
    ASSERT_TRUE(h.make_ready(0));
    capture_stdout([&] { OvnBf_SetMode(h.handle, static_cast<uint32_t>(mode), 30.0f); });
    bf::BfState *s = bf::state_of(h.handle);
    ASSERT_EQ(s->mode, mode);
    ASSERT_EQ(s->pf_flow, 1);
    std::vector<int16_t> in = talker(45.0, 12);
    // Two silent frames in the middle.
    for (int i = 4 * kGroup; i < 6 * kGroup; i++) in[static_cast<std::size_t>(i)] = 0;
    const float look = 0.0f;
    for (int f = 0; f < 12; f++) {
        for (float &g : s->pf_gain) g = 0.25f;
        int16_t out[kFrame];
        ASSERT_EQ(OvnBf_Run(h.handle, in.data() + f * kGroup, out, &look), OVNBF_OK);
        for (int k = 0; k < bf::kBins; k++) ASSERT_EQ(s->pf_gain[k], 1.0f) << "mode " << mode << " frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(PostFilterRun, PfGainAfterFrames, ::testing::Values(0, 1, 2, 3));

// Mode 4 (stored although refused) runs the post-filter without cross-spectra
// and band weights: gain_input keeps its zeros, floored to 1e-6, and only the
// 0.1 % share of gain_mix reaches the output.
TEST(PostFilterRun, Mode4SmoothsTheUntouchedGainInput) {
    const std::vector<int16_t> in = talker(0.0, 24);
    std::vector<float> spectra[2];
    for (int mode : {0, 4}) {
        BfHandle h(16000, 4.0f);
        ASSERT_TRUE(h.make_ready(0));
        uint32_t code = 0;
        capture_stdout([&] { code = OvnBf_SetMode(h.handle, static_cast<uint32_t>(mode), 0.0f); });
        const bf::BfState *s = bf::state_of(h.handle);
        ASSERT_EQ(s->mode, mode);
        EXPECT_EQ(code, mode == 4 ? OVNBF_ERR_MODE : OVNBF_OK);
        const testsupport::RunOutput r = testsupport::run_frames(h.handle, in, 0.0f);
        ASSERT_EQ(r.first_error, 0u);
        spectra[mode == 4].assign(s->out_spec, s->out_spec + bf::kSpecFloats);
        if (mode != 4) continue;
        EXPECT_EQ(s->band_weight_low, 0.0f);
        EXPECT_EQ(s->band_weight_mid, 0.0f);
        EXPECT_EQ(s->band_weight_high, 0.0f);
        for (int k = 0; k < bf::kBins; k++) {
            ASSERT_EQ(s->ref_psd[k], 0.0f);
            ASSERT_EQ(s->gain_input[k], 1e-6f);
        }
    }
    // Both modes adapt the same beam on the same input; mode 4 keeps
    // gain_mix + (1 - gain_mix) * 1e-6 of its output spectrum.
    const double share = 0.001 + 0.999 * 1e-6;
    for (int i = 0; i < bf::kSpecFloats; i++) {
        EXPECT_NEAR(spectra[1][i], share * spectra[0][i], 1e-3 * share * std::abs(spectra[0][i]) + 1e-12) << i;
    }
}

} // namespace
