// OvnBf_Run end to end: the checks in their order, the silence gate, the
// noise-frame test, the detector's decision and the mode dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bf/bf_stages.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"

namespace {

using bf::BfState;
using testsupport::BfHandle;
using testsupport::capture_stdout;

constexpr double kPi = 3.14159265358979323846;

// One interleaved frame; sample(m, i) gives microphone m's sample i.
template <class F>
std::vector<int16_t> make_frame(F sample) {
    std::vector<int16_t> x(4 * bf::kFrame);
    for (int i = 0; i < bf::kFrame; i++) {
        for (int m = 0; m < 4; m++) x[4 * i + m] = sample(m, i);
    }
    return x;
}

std::vector<int16_t> constant_frame(int16_t m0, int16_t others) {
    return make_frame([&](int m, int) { return m == 0 ? m0 : others; });
}

// A sine of the given RMS (fraction of full scale) on all four microphones,
// 16 samples per period so that every frame holds whole periods.
std::vector<int16_t> sine_frame(double rms, int frame) {
    return make_frame([&](int, int i) {
        const int n = frame * bf::kFrame + i;
        return static_cast<int16_t>(std::lround(rms * std::sqrt(2.0) * 32768.0 *
                                                std::sin(2.0 * kPi * n / 16.0 + 0.3)));
    });
}

// Speech-like test material: a loud chirp-and-noise mixture, the same on all
// microphones.
std::vector<int16_t> loud_frame(int frame) {
    return make_frame([&](int, int i) {
        const int n = frame * bf::kFrame + i;
        const double v = 0.45 * std::sin(0.0007 * n * n / 64.0 + 0.05 * n) + 0.35 * std::sin(1.3 * n) +
                         0.1 * std::sin(2.9 * n + 0.4);
        return static_cast<int16_t>(std::lround(v * 30000.0));
    });
}

uint32_t run(void *handle, const std::vector<int16_t> &in, int16_t *out, float angle = 0.0f) {
    uint32_t code = 0;
    capture_stdout([&] { code = OvnBf_Run(handle, in.data(), out, &angle); });
    return code;
}

std::vector<uint8_t> bytes_of(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

// ---------------------------------------------------------------------------
// Checks, in order, with their exact lines.

enum class Target { Ready, NullHandle, Zeroed, Freed, NoConfig, FailedConfig, NoShape, FailedShape };

struct CheckCase {
    const char *what;
    Target target;
    bool null_input;
    bool null_angle;
    uint32_t code;
    const char *text;
};

void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.what; }

void *prepare(Target t, BfHandle &h, std::vector<uint64_t> &zeroed) {
    BfConfig cfg = testsupport::default_config();
    switch (t) {
    case Target::Ready: EXPECT_TRUE(h.make_ready()); return h.handle;
    case Target::NullHandle: return nullptr;
    case Target::Zeroed: return zeroed.data();
    case Target::Freed:
        EXPECT_TRUE(h.make_ready());
        capture_stdout([&] { OvnBf_Free(h.handle); });
        return h.handle;
    case Target::NoConfig: return h.handle;
    case Target::FailedConfig:
        cfg.vad_enable = 2;
        capture_stdout([&] { OvnBf_SetConfig(h.handle, &cfg); });
        return h.handle;
    case Target::NoShape:
        capture_stdout([&] { OvnBf_SetConfig(h.handle, &cfg); });
        return h.handle;
    case Target::FailedShape:
        capture_stdout([&] {
            OvnBf_SetConfig(h.handle, &cfg);
            OvnBf_SetShape(h.handle, 2);
        });
        return h.handle;
    }
    return nullptr;
}

class BfRunChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(BfRunChecks, FailWithTheirCodeAndLineAndChangeNothing) {
    const CheckCase &c = GetParam();
    BfHandle h;
    std::vector<uint64_t> zeroed(h.buffer.size(), 0);
    void *handle = prepare(c.target, h, zeroed);
    const auto in = loud_frame(0);
    std::vector<int16_t> out(128, 0x1234);
    const float angle = 10.0f;
    const auto before = handle ? bytes_of(handle, OvnBf_GetBufferSize()) : std::vector<uint8_t>();
    uint32_t code = 0;
    const std::string text = capture_stdout([&] {
        code = OvnBf_Run(handle, c.null_input ? nullptr : in.data(), out.data(),
                         c.null_angle ? nullptr : &angle);
    });
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    if (c.code != OVNBF_OK) {
        EXPECT_EQ(out, std::vector<int16_t>(128, 0x1234)) << c.what;
        if (handle) {
            EXPECT_EQ(bytes_of(handle, OvnBf_GetBufferSize()), before) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    InOrder, BfRunChecks,
    ::testing::Values(
        CheckCase{"null input", Target::Ready, true, false, OVNBF_ERR_RUN_NULL,
                  "[ALGO_MSG_ERR]  [BF] [Run] Fail! The input pointer is NULL\t\n"},
        CheckCase{"null look direction", Target::Ready, false, true, OVNBF_ERR_RUN_NULL,
                  "[ALGO_MSG_ERR]  [BF] [Run] Fail! The input pointer is NULL\t\n"},
        CheckCase{"null pointers before the handle", Target::NullHandle, true, true, OVNBF_ERR_RUN_NULL,
                  "[ALGO_MSG_ERR]  [BF] [Run] Fail! The input pointer is NULL\t\n"},
        CheckCase{"null handle", Target::NullHandle, false, false, OVNBF_ERR_INVALID_HANDLE,
                  "[ALGO_MSG_ERR] [BF] [Run] Fail! The handle is NULL!!\r\n"},
        CheckCase{"zeroed buffer", Target::Zeroed, false, false, OVNBF_ERR_INVALID_HANDLE,
                  "[ALGO_MSG_ERR]  [BF] [Run] Fail! The handle pointer seems invalid in OvnBf_Run \t\n"},
        CheckCase{"freed handle", Target::Freed, false, false, OVNBF_ERR_NOT_INITIALISED,
                  "[ALGO_MSG_ERR] [BF] [Run] Fail! Please call OvnBf_Init first!\t\n"},
        CheckCase{"no configuration", Target::NoConfig, false, false, OVNBF_ERR_NOT_CALLED,
                  "[ALGO_MSG_ERR]  [BF] [Run] Fail! Config must called before Run.\t\n"},
        CheckCase{"failed configuration", Target::FailedConfig, false, false, OVNBF_ERR_IN_PROGRESS,
                  "[ALGO_MSG_ERR]  [BF] [Run] Fail! Config is being called.\t\n"},
        CheckCase{"no geometry", Target::NoShape, false, false, OVNBF_ERR_NOT_CALLED,
                  "[ALGO_MSG_ERR]  [BF] [Run] Fail! Shape must called before Run.\t\n"},
        CheckCase{"failed geometry", Target::FailedShape, false, false, OVNBF_ERR_IN_PROGRESS,
                  "[ALGO_MSG_ERR]  [BF] [Run] Fail! Shape is being called.\t\n"},
        CheckCase{"ready, no mode set", Target::Ready, false, false, OVNBF_OK, ""}));

// ---------------------------------------------------------------------------
// A ready handle.

class BfRun : public ::testing::Test {
protected:
    BfHandle h;
    BfState *s = nullptr;
    std::vector<int16_t> out = std::vector<int16_t>(128, 0x1234);

    void SetUp() override {
        ASSERT_TRUE(h.make_ready());
        s = bf::state_of(h.handle);
    }

    // Switches the embedded detector to a mode it does not carry: every call
    // of it then prints one line, which shows whether a frame reached it.
    void make_detector_audible() {
        capture_stdout([&] { ASSERT_EQ(OvnVad_SetMode(s->vad, 2), 0); });
    }
    std::string run_printing(const std::vector<int16_t> &in, float angle = 45.0f) {
        uint32_t code = 1;
        const std::string text = capture_stdout([&] { code = OvnBf_Run(h.handle, in.data(), out.data(), &angle); });
        EXPECT_EQ(code, OVNBF_OK);
        return text;
    }
};

const char kDetectorLine[] = "[ALGO_MSG_ERR] [VAD] This lib does not include mode 2\t\n";

// Four identical loud channels in mode 0 with the initial weights: the output
// is microphone 0 one frame late. The threshold keeps every frame out of the
// noise statistics, so the weights stay 0.25.
TEST_F(BfRun, ReconstructsTheInputOneFrameLateInModeZero) {
    BfConfig cfg = testsupport::default_config();
    cfg.noise_threshold_db = -80;
    ASSERT_TRUE(h.make_ready(cfg, 0));
    std::vector<int16_t> previous;
    for (int f = 0; f < 6; f++) {
        const auto in = loud_frame(f);
        ASSERT_EQ(run(h.handle, in, out.data()), OVNBF_OK);
        EXPECT_EQ(s->mode, 0);
        for (int i = 0; i < 128; i++) {
            const int expected = f == 0 ? 0 : previous[4 * i];
            ASSERT_NEAR(out[i], expected, 1) << "frame " << f << " sample " << i;
        }
        previous = in;
    }
}

TEST_F(BfRun, AllZeroFrameIsSilentAndTouchesNothingButThePfGain) {
    for (int n = 0; n < 256; n++) s->ola[n] = static_cast<float>(n + 1);
    for (int k = 0; k < bf::kBins; k++) s->pf_gain[k] = 0.5f;
    make_detector_audible();
    EXPECT_EQ(run_printing(constant_frame(0, 0)), "");
    EXPECT_EQ(out, std::vector<int16_t>(128, 0));
    for (int k = 0; k < bf::kBins; k++) EXPECT_EQ(s->pf_gain[k], 1.0f);
    for (int n = 0; n < 256; n++) EXPECT_EQ(s->ola[n], static_cast<float>(n + 1)) << n;
    EXPECT_EQ(s->noise_frame_count, 0);
    EXPECT_EQ(s->look_angle, 90.0f);

    // The pending half comes out with the next frame that is processed.
    EXPECT_EQ(run_printing(constant_frame(1, 0)), kDetectorLine);
    for (int i = 0; i < 128; i++) EXPECT_NEAR(out[i], i + 1, 1) << i;
}

TEST_F(BfRun, OneUnitOnMicrophoneZeroIsProcessed) {
    make_detector_audible();
    EXPECT_EQ(run_printing(constant_frame(1, 0)), kDetectorLine);
    EXPECT_EQ(s->noise_frame_count, 1);
    EXPECT_EQ(s->look_angle, 135.0f);
    EXPECT_EQ(run_printing(constant_frame(1, 0)), kDetectorLine);
    EXPECT_FLOAT_EQ(s->frame_rms, 1.0f / 32768.0f); // about 3.05e-5
    EXPECT_EQ(s->noise_frame_count, 2);
}

TEST_F(BfRun, LoudOtherMicrophonesWithSilentMicrophoneZeroIsSilent) {
    make_detector_audible();
    for (int f = 0; f < 2; f++) {
        EXPECT_EQ(run_printing(constant_frame(0, 20000)), "");
        EXPECT_EQ(out, std::vector<int16_t>(128, 0));
    }
    EXPECT_EQ(s->noise_frame_count, 0);
    // The histories still follow the input.
    EXPECT_EQ(s->history[1][255], 20000.0f / 32768.0f);
}

TEST_F(BfRun, NullOutputPointerStillProcessesTheFrame) {
    const auto in = loud_frame(0);
    float angle = 30.0f;
    uint32_t code = 1;
    const std::string text = capture_stdout([&] { code = OvnBf_Run(h.handle, in.data(), nullptr, &angle); });
    EXPECT_EQ(code, OVNBF_OK);
    EXPECT_EQ(text, "");
    EXPECT_EQ(s->noise_frame_count, 1);
    EXPECT_EQ(s->look_angle, 120.0f);
    EXPECT_EQ(s->input_frames[0][5], in[20]);
}

// Without an output pointer the dump still receives the frame's output.
TEST(BfRunDump, NullOutputPointerStillFeedsTheOutputDump) {
    char dir_template[] = "/tmp/bf_frame_dump_XXXXXX";
    const char *dir = mkdtemp(dir_template);
    ASSERT_NE(dir, nullptr);
    setenv("AUDIO_DUMP_PATH", dir, 1);
    setenv("AUDIO_BF_DUMP", "1", 1);
    const std::string output_file = std::string(dir) + "/Audio_BF_output_data.pcm";
    std::vector<int16_t> first;
    {
        BfHandle h;
        BfConfig cfg = testsupport::default_config();
        cfg.noise_threshold_db = -80;
        ASSERT_TRUE(h.make_ready(cfg, 0));
        for (int f = 0; f < 2; f++) {
            const auto in = loud_frame(f);
            if (f == 0) first = in;
            ASSERT_EQ(run(h.handle, in, nullptr), OVNBF_OK);
        }
    }
    unsetenv("AUDIO_BF_DUMP");
    unsetenv("AUDIO_DUMP_PATH");
    std::vector<int16_t> dumped(256, 0x1234);
    FILE *f = std::fopen(output_file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const size_t count = std::fread(dumped.data(), sizeof(int16_t), dumped.size(), f);
    std::fclose(f);
    for (int m = 0; m < 4; m++) {
        std::remove((std::string(dir) + "/Audio_BF_input_data" + std::to_string(m) + ".pcm").c_str());
    }
    std::remove(output_file.c_str());
    rmdir(dir);
    ASSERT_EQ(count, 256u);
    for (int i = 0; i < 128; i++) {
        EXPECT_EQ(dumped[i], 0) << i;
        EXPECT_NEAR(dumped[128 + i], first[4 * i], 1) << i;
    }
}

// ---------------------------------------------------------------------------
// Noise-frame test.

struct NoiseFrameCase {
    const char *what;
    uint32_t vad_enable;
    int32_t decision;
    float rms;
    bool noise;
};

void PrintTo(const NoiseFrameCase &c, std::ostream *os) { *os << c.what; }

class BfNoiseFrame : public ::testing::TestWithParam<NoiseFrameCase> {};

TEST_P(BfNoiseFrame, FollowsTheDetectorOrTheLevel) {
    const NoiseFrameCase &c = GetParam();
    BfHandle h;
    BfState *s = bf::state_of(h.handle);
    ASSERT_EQ(s->noise_threshold_linear, 3276);
    s->vad_enable = c.vad_enable;
    s->vad_decision = c.decision;
    s->frame_rms = c.rms;
    EXPECT_EQ(bf::Bf_IsNoiseFrame(s), c.noise) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BfNoiseFrame,
    ::testing::Values(NoiseFrameCase{"level 0.09 is noise", 0, 1, 0.09f, true},
                      NoiseFrameCase{"level 0.1 is not", 0, 0, 0.1f, false},
                      NoiseFrameCase{"exactly at the threshold is not", 0, 0, 3276.0f / 32768.0f, false},
                      NoiseFrameCase{"just below the threshold is", 0, 1, 3275.9f / 32768.0f, true},
                      NoiseFrameCase{"detector: no speech, loud", 1, 0, 0.9f, true},
                      NoiseFrameCase{"detector: speech, quiet", 1, 1, 0.001f, false},
                      NoiseFrameCase{"detector: failure is not noise", 1, -1, 0.001f, false}));

struct LevelCase {
    double rms;
    bool noise;
};

void PrintTo(const LevelCase &c, std::ostream *os) { *os << "rms " << c.rms; }

class BfRunLevel : public BfRun, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(BfRunLevel, FrameRmsDecidesAtMinus20Db) {
    const LevelCase c = GetParam();
    for (int f = 0; f < 2; f++) ASSERT_EQ(run(h.handle, sine_frame(c.rms, f), out.data()), OVNBF_OK);
    EXPECT_NEAR(s->frame_rms, c.rms, c.rms * 1e-3);
    EXPECT_EQ(bf::Bf_IsNoiseFrame(s), c.noise);
}

INSTANTIATE_TEST_SUITE_P(Levels, BfRunLevel, ::testing::Values(LevelCase{0.09, true}, LevelCase{0.1, false}));

// The detector sees microphone 0's frame as it arrived; with vad_enable 1
// its decision alone selects the noise frames.
TEST_F(BfRun, DetectorDecisionComesFromMicrophoneZero) {
    BfConfig cfg = testsupport::default_config();
    cfg.vad_enable = 1;
    ASSERT_TRUE(h.make_ready(cfg, 0));
    std::vector<uint64_t> twin_buffer((OvnVad_GetBufferSize() + 7) / 8, 0);
    void *twin = nullptr;
    capture_stdout([&] {
        const VadInit init = {128, 1, 16000};
        const VadConfig config = {100, 0};
        twin = OvnVad_Init(twin_buffer.data(), &init);
        OvnVad_Config(twin, &config);
        OvnVad_SetMode(twin, 1);
    });
    ASSERT_NE(twin, nullptr);
    for (int f = 0; f < 40; f++) {
        // Quiet frames first, then loud ones on microphone 0 only.
        const auto loud = loud_frame(f);
        const auto in = make_frame([&](int m, int i) {
            if (m != 0) return static_cast<int16_t>(f < 20 ? 9000 : 0);
            return f < 20 ? static_cast<int16_t>((i * 7 + f) % 5 - 2) : loud[4 * i];
        });
        ASSERT_EQ(run(h.handle, in, out.data()), OVNBF_OK);
        std::vector<int16_t> mic0(128);
        for (int i = 0; i < 128; i++) mic0[i] = in[4 * i];
        const int32_t expected = OvnVad_Run(twin, mic0.data());
        EXPECT_EQ(s->vad_decision, expected) << f;
        EXPECT_EQ(bf::Bf_IsNoiseFrame(s), expected == 0) << f;
    }
}

// ---------------------------------------------------------------------------
// Mode dispatch on the stored mode.

struct ModeCase {
    int32_t mode;
    bool noise_estimator;
    bool cross_spectra_and_band_weights; // mode 3 only; the stored mode 4 skips them
};

void PrintTo(const ModeCase &c, std::ostream *os) { *os << "mode " << c.mode; }

class BfRunMode : public BfRun, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(BfRunMode, SelectsTheStagesByTheStoredMode) {
    const ModeCase c = GetParam();
    s->mode = c.mode;
    for (int k = 0; k < bf::kBins; k++) {
        s->spectral_gain[k] = 5.0f;
        s->pf_gain[k] = 0.5f;
        s->ref_psd[k] = 7.0f;
    }
    for (int m = 0; m < 3; m++)
        for (int k = 0; k < bf::kSpecFloats; k++) s->cross_psd[m][k] = -3.0f;
    ASSERT_EQ(run(h.handle, loud_frame(0), out.data(), -20.0f), OVNBF_OK);
    EXPECT_EQ(s->look_angle, 70.0f);
    EXPECT_EQ(s->noise_frame_count, c.noise_estimator ? 1 : 0);
    const bool floor_vector = c.mode == 3 || c.mode == 4;
    for (int k = 0; k < bf::kBins; k++) {
        EXPECT_EQ(s->pf_gain[k], 1.0f) << k;
        if (floor_vector) {
            EXPECT_LE(s->spectral_gain[k], 1.0f) << k;
        } else {
            EXPECT_EQ(s->spectral_gain[k], 5.0f) << k;
        }
    }
    // The cross-spectra and the band weights run in mode 3 alone.
    int kept_psd = 0, kept_cross = 0;
    for (int k = 0; k < bf::kBins; k++) kept_psd += s->ref_psd[k] == 7.0f;
    for (int m = 0; m < 3; m++)
        for (int k = 0; k < bf::kSpecFloats; k++) kept_cross += s->cross_psd[m][k] == -3.0f;
    if (c.cross_spectra_and_band_weights) {
        EXPECT_EQ(kept_psd, 0);
        EXPECT_EQ(kept_cross, 0);
        EXPECT_GT(s->band_weight_low, 0.0f);
        EXPECT_GT(s->band_weight_mid, 0.0f);
        EXPECT_GT(s->band_weight_high, 0.0f);
    } else {
        EXPECT_EQ(kept_psd, bf::kBins);
        EXPECT_EQ(kept_cross, 3 * bf::kSpecFloats);
        EXPECT_EQ(s->band_weight_low, 0.0f);
        EXPECT_EQ(s->band_weight_mid, 0.0f);
        EXPECT_EQ(s->band_weight_high, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BfRunMode,
                         ::testing::Values(ModeCase{0, true, false}, ModeCase{1, false, false},
                                           ModeCase{2, false, false}, ModeCase{3, true, true},
                                           ModeCase{4, true, false}));

// With pf_flow 0 the post-filter gain is computed but the output spectrum is
// left as the filter-and-sum made it: the samples equal mode 0's.
TEST_F(BfRun, PostFilterFlowZeroLeavesTheOutputAlone) {
    BfConfig cfg = testsupport::default_config();
    cfg.noise_threshold_db = -80;
    ASSERT_TRUE(h.make_ready(cfg, 0));
    BfHandle reference;
    ASSERT_TRUE(reference.make_ready(cfg, 0));
    s->mode = 3;
    s->pf_flow = 0;
    std::vector<int16_t> expected(128);
    for (int f = 0; f < 4; f++) {
        const auto in = loud_frame(f);
        ASSERT_EQ(run(h.handle, in, out.data()), OVNBF_OK);
        ASSERT_EQ(run(reference.handle, in, expected.data()), OVNBF_OK);
        EXPECT_EQ(out, expected) << f;
    }
}

} // namespace
