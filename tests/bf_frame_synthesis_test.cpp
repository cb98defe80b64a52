// Window, analysis/synthesis round trip and the output conversion, driven on
// the stages directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <limits>
#include <vector>

#include "bf/bf_stages.h"
#include "support/bf_fixture.h"

namespace {

using bf::BfState;

constexpr double kPi = 3.14159265358979323846;

// Deterministic test signal: a few sines plus a pseudo-random part, within
// +-amplitude.
std::vector<int16_t> test_signal(int samples, int amplitude, uint32_t seed) {
    std::vector<int16_t> x(samples);
    uint32_t r = seed;
    for (int n = 0; n < samples; n++) {
        r = r * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(r >> 8) / 16777216.0) * 2.0 - 1.0;
        const double v = 0.5 * std::sin(0.071 * n) + 0.3 * std::sin(0.93 * n + 1.0) + 0.2 * noise;
        x[n] = static_cast<int16_t>(std::lround(v * amplitude));
    }
    return x;
}

// Interleaves frame f of four channels; microphone m gets channel[m].
std::vector<int16_t> interleave(const std::vector<int16_t> *channel[4], int frame) {
    std::vector<int16_t> out(4 * bf::kFrame);
    for (int i = 0; i < bf::kFrame; i++) {
        for (int m = 0; m < 4; m++) out[4 * i + m] = (*channel[m])[frame * bf::kFrame + i];
    }
    return out;
}

TEST(BfWindow, IsTheSineWindowWithItsMirroredHalf) {
    std::vector<float> w(256, 1.0f);
    bf::Bf_ApplyWindow(w.data());
    for (int n = 0; n <= 128; n++) {
        EXPECT_EQ(w[n], static_cast<float>(std::sin(kPi * n / 256.0))) << n;
    }
    for (int i = 1; i < 128; i++) EXPECT_EQ(w[128 + i], w[128 - i]) << i;
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[64], 0.70710677f);
    EXPECT_EQ(w[128], 1.0f);
    EXPECT_EQ(w[255], 0.012271538f);
    for (int n = 0; n < 128; n++) {
        EXPECT_NEAR(w[n] * w[n] + w[n + 128] * w[n + 128], 1.0f, 1e-6f) << n;
    }
}

TEST(BfStageInput, DeinterleavesAndAppendsScaledSamples) {
    testsupport::BfHandle h;
    BfState *s = bf::state_of(h.handle);
    std::vector<int16_t> in(512);
    for (int i = 0; i < 512; i++) in[i] = static_cast<int16_t>(i * 64 - 16384);
    in[0] = -32768;
    in[5] = 32767;
    bf::Bf_StageInput(s, in.data());
    std::vector<int16_t> second(512, 7);
    bf::Bf_StageInput(s, second.data());
    for (int m = 0; m < 4; m++) {
        for (int i = 0; i < 128; i++) {
            EXPECT_EQ(s->input_frames[m][i], 7);
            EXPECT_EQ(s->history[m][i], static_cast<float>(in[4 * i + m]) / 32768.0f);
            EXPECT_EQ(s->history[m][128 + i], 7.0f / 32768.0f);
        }
    }
    EXPECT_EQ(s->history[0][0], -1.0f);
    EXPECT_EQ(s->history[1][1], 32767.0f / 32768.0f);
}

// Stages bypassed: the output spectrum is channel spectrum 0.
TEST(BfReconstruction, OutputIsMicrophoneZeroDelayedByOneFrame) {
    testsupport::BfHandle h;
    BfState *s = bf::state_of(h.handle);
    ASSERT_EQ(s->output_gain, 0.7f);
    constexpr int kFrames = 8;
    const auto mic0 = test_signal(kFrames * 128, 30000, 1);
    const auto other = test_signal(kFrames * 128, 12000, 2);
    const std::vector<int16_t> *channels[4] = {&mic0, &other, &other, &other};
    std::vector<int16_t> out(128);
    for (int f = 0; f < kFrames; f++) {
        const auto in = interleave(channels, f);
        bf::Bf_StageInput(s, in.data());
        bf::Bf_Analyze(s);
        std::memcpy(s->out_spec, s->spectra[0], sizeof s->out_spec);
        bf::Bf_Synthesize(s, s->out_spec, s->synthesis_out);
        bf::Bf_OutputPcm(s, out.data());
        for (int i = 0; i < 128; i++) {
            const int expected = f == 0 ? 0 : mic0[(f - 1) * 128 + i];
            EXPECT_NEAR(out[i], expected, 1) << "frame " << f << " sample " << i;
        }
    }
}

TEST(BfOutputPcm, OverlapAddsAndShiftsTheAccumulator) {
    testsupport::BfHandle h;
    BfState *s = bf::state_of(h.handle);
    for (int n = 0; n < 256; n++) {
        s->ola[n] = (n < 128) ? 1000.25f : 0.0f;
        s->synthesis_out[n] = static_cast<float>(n) + 0.5f;
    }
    std::vector<int16_t> out(128);
    bf::Bf_OutputPcm(s, out.data());
    for (int i = 0; i < 128; i++) {
        EXPECT_EQ(out[i], 1000 + i) << i;
        EXPECT_EQ(s->ola[i], static_cast<float>(128 + i) + 0.5f);
        EXPECT_EQ(s->ola[128 + i], 0.0f);
    }
}

struct ConversionCase {
    const char *what;
    float gain;
    float accumulator;
    int16_t expected;
};

void PrintTo(const ConversionCase &c, std::ostream *os) { *os << c.what; }

class BfOutputConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(BfOutputConversion, TruncatesSaturatesAndKeepsTheLow16Bits) {
    const ConversionCase &c = GetParam();
    testsupport::BfHandle h;
    BfState *s = bf::state_of(h.handle);
    s->output_gain = c.gain;
    s->ola[5] = c.accumulator;
    std::vector<int16_t> out(128, 99);
    bf::Bf_OutputPcm(s, out.data());
    EXPECT_EQ(out[5], c.expected) << c.what;
    EXPECT_EQ(out[4], 0);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, BfOutputConversion,
    ::testing::Values(
        ConversionCase{"unity gain truncates toward zero", 0.7f, -3.7f, -3},
        ConversionCase{"positive fraction truncates down", 0.7f, 3.7f, 3},
        ConversionCase{"gain 1.4 doubles", 1.4f, 1000.25f, 2000},
        ConversionCase{"gain 1.4 wraps near full scale", 1.4f, 20000.25f, -25536},
        ConversionCase{"32768 wraps to -32768", 0.7f, 32768.5f, -32768},
        ConversionCase{"-32769 wraps to 32767", 0.7f, -32769.5f, 32767},
        ConversionCase{"beyond 16 bits keeps the low bits", 0.7f, 70000.5f, 4464},
        ConversionCase{"NaN gives 0", 0.7f, kNaN, 0},
        ConversionCase{"huge saturates at INT32_MAX, low bits 0xFFFF", 0.7f, 5.0e9f, -1},
        ConversionCase{"huge negative saturates at INT32_MIN, low bits 0", 0.7f, -5.0e9f, 0},
        ConversionCase{"infinity saturates", 0.7f, kInf, -1},
        ConversionCase{"minus infinity saturates", 0.7f, -kInf, 0}));

} // namespace
