// Values that are not finite numbers, and values beyond any array: a NaN or
// infinite look direction is not used (the frame keeps the last finite one),
// the adaptive state recovers from a NaN that got into it, and spacings,
// coordinates and gains that no array can have are refused with the lines of
// their range errors.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"
#include "support/plane_wave.h"

namespace {

using testsupport::BfHandle;
using testsupport::capture_stdout;

constexpr int kGroup = 512;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLook = 20.0f;

// A talker from the look direction and a quieter noise from elsewhere.
const std::vector<int16_t> &scene_frames() {
    static const std::vector<int16_t> frames = [] {
        const testsupport::Scene scene{testsupport::line_layout(0.04), 16000.0, 331.0};
        return testsupport::render(scene,
                                   {testsupport::PlaneWave{kLook, 0.05, 100.0, 7000.0, 3u, false},
                                    testsupport::PlaneWave{kLook + 70.0, 0.01, 100.0, 7000.0, 4u, false}},
                                   600);
    }();
    return frames;
}

const int16_t *frame_at(int f) { return &scene_frames()[static_cast<size_t>(f % 600) * kGroup]; }

// A handle ready to run in `mode`.
struct Ready {
    BfHandle h;
    explicit Ready(uint32_t mode) {
        EXPECT_TRUE(h.make_ready(0));
        uint32_t code = 1;
        capture_stdout([&] { code = OvnBf_SetMode(h.handle, mode, kLook); });
        EXPECT_EQ(code, OVNBF_OK);
    }
    // Runs frames [first, first + count) of the scene with look angle `look`
    // (frame `odd_at` gets `odd` instead) and returns the output.
    std::vector<int16_t> run(int first, int count, float look, int odd_at = -1, float odd = 0.0f) {
        std::vector<int16_t> out(static_cast<size_t>(count) * 128);
        capture_stdout([&] {
            for (int f = 0; f < count; f++) {
                const float angle = f == odd_at ? odd : look;
                EXPECT_EQ(OvnBf_Run(h.handle, frame_at(first + f), &out[static_cast<size_t>(f) * 128], &angle),
                          OVNBF_OK);
            }
        });
        return out;
    }
};

double level_of_frames(const std::vector<int16_t> &out, int first, int last) {
    return testsupport::level_db(testsupport::as_double(out), static_cast<size_t>(first) * 128,
                                 static_cast<size_t>(last) * 128);
}

struct ModeAngle {
    uint32_t mode;
    float angle;
};

std::string name_of(const ModeAngle &c) {
    return "mode " + std::to_string(c.mode) + ", angle " + std::to_string(c.angle);
}

const ModeAngle kNonFinite[] = {{0, kNaN}, {1, -kInf}, {3, kNaN}, {3, kInf}, {3, -kInf}};

// The reproducer: one non-finite look angle, then 500 good frames.
// Mode 3 used to stay silent (about -194 dB) for thousands of frames.
TEST(NonFiniteLookAngle, FiveHundredGoodFramesLaterTheLevelIsAFreshHandles) {
    for (const ModeAngle &c : kNonFinite) {
        SCOPED_TRACE(name_of(c));
        Ready abused(c.mode);
        abused.run(0, 40, kLook, 20, c.angle);
        const std::vector<int16_t> after = abused.run(40, 500, kLook);
        Ready fresh(c.mode);
        const std::vector<int16_t> reference = fresh.run(40, 500, kLook);
        const double fresh_level = level_of_frames(reference, 400, 500);
        EXPECT_GT(fresh_level, -60.0);
        EXPECT_NEAR(level_of_frames(after, 400, 500), fresh_level, 1.0);
    }
}

// The choice made: the frame with the non-finite angle is processed with the
// last finite one, so the output is exactly that of a caller who repeated it.
TEST(NonFiniteLookAngle, TheFrameKeepsTheLastFiniteAngle) {
    for (const ModeAngle &c : kNonFinite) {
        SCOPED_TRACE(name_of(c));
        Ready abused(c.mode);
        Ready steady(c.mode);
        EXPECT_TRUE(abused.run(0, 60, kLook, 30, c.angle) == steady.run(0, 60, kLook));
    }
}

// On a fresh handle there is no earlier angle: the stored start value, 0
// degrees, is used.
TEST(NonFiniteLookAngle, AFreshHandlesFirstFrameUsesZeroDegrees) {
    for (const ModeAngle &c : kNonFinite) {
        SCOPED_TRACE(name_of(c));
        Ready abused(c.mode);
        Ready zero(c.mode);
        const std::vector<int16_t> a = abused.run(0, 30, kLook, 0, c.angle);
        const std::vector<int16_t> b = zero.run(0, 30, kLook, 0, 0.0f);
        EXPECT_TRUE(a == b);
        EXPECT_EQ(static_cast<bf::BfState *>(abused.h.handle)->look_angle, kLook + 90.0f);
    }
}

// However a NaN got into the adaptive state (here it is written there
// directly), the frame that shows it in its output spectrum restarts the
// state: good input then brings the output back within a few frames, and to
// a fresh handle's level.
TEST(AdaptiveStateGuard, RecoversFromANaNInAnyRecursion) {
    struct Poison {
        const char *name;
        float *(*where)(bf::BfState *s);
    };
    const Poison kPoisons[] = {
        {"direction match", [](bf::BfState *s) { return &s->dir_match[40]; }},
        {"cross spectra", [](bf::BfState *s) { return &s->cross_psd[1][17]; }},
        {"covariance", [](bf::BfState *s) { return &s->covariance[30].element[3]; }},
        {"weights", [](bf::BfState *s) { return &s->weights[2][60]; }},
        {"noise statistics", [](bf::BfState *s) { return &s->dd_state[1][50]; }},
    };
    for (uint32_t mode : {0u, 3u}) {
        Ready fresh(mode);
        const std::vector<int16_t> reference = fresh.run(100, 300, kLook);
        const double fresh_level = level_of_frames(reference, 200, 300);
        for (const Poison &p : kPoisons) {
            SCOPED_TRACE(std::string(p.name) + " in mode " + std::to_string(mode));
            Ready abused(mode);
            abused.run(0, 60, kLook);
            *p.where(static_cast<bf::BfState *>(abused.h.handle)) = kNaN;
            const std::vector<int16_t> after = abused.run(100, 300, kLook);
            // Within ten frames the output carries the signal again.
            EXPECT_GT(level_of_frames(after, 5, 10), -60.0);
            EXPECT_NEAR(level_of_frames(after, 200, 300), fresh_level, 1.0);
        }
    }
}

// Finite frames never trip the guard: a handle run for a while holds exactly
// the state it would hold without it (here: its recursions are not at their
// start values).
TEST(AdaptiveStateGuard, LeavesFiniteStateAlone) {
    Ready h(3);
    h.run(0, 50, kLook);
    const auto *s = static_cast<const bf::BfState *>(h.h.handle);
    EXPECT_NE(s->dir_match[40], 0.0f);
    EXPECT_NE(s->covariance[30].element[0], 1.0f);
}

struct Refusal {
    const char *what;
    float value;
};

const Refusal kBadSpacings[] = {{"NaN", kNaN}, {"+Inf", kInf}, {"-Inf", -kInf},
                                {"1e30", 1e30f}, {"FLT_MAX", FLT_MAX}, {"just beyond 1e6", 1.001e6f}};

// The guard's test of the output spectrum: any infinity or NaN, at any place,
// is found; the largest, the smallest and the signed-zero finite values are not.
TEST(AdaptiveStateGuard, SpectrumTestFindsEveryNonFiniteValueAndNoFiniteOne) {
    const float finite[] = {0.0f, -0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, 1e-45f, -1e-45f, 1.0f};
    const float not_finite[] = {kInf, -kInf, kNaN, -kNaN, std::numeric_limits<float>::signaling_NaN()};
    float spectrum[bf::kSpecFloats];
    for (float value : finite) {
        for (float &x : spectrum) x = value;
        EXPECT_TRUE(bf::Bf_SpectrumFinite(spectrum)) << value;
    }
    for (float value : not_finite) {
        for (int at : {0, 1, 127, 256, bf::kSpecFloats - 1}) {
            for (int i = 0; i < bf::kSpecFloats; i++) spectrum[i] = finite[i % 9];
            spectrum[at] = value;
            EXPECT_FALSE(bf::Bf_SpectrumFinite(spectrum)) << value << " at " << at;
        }
    }
}

TEST(SpacingLimits, NonFiniteAndAbsurdSpacingsGetTheDistanceLine) {
    for (const char *call : {"Init", "Reset"}) {
        for (const Refusal &r : kBadSpacings) {
            SCOPED_TRACE(std::string(call) + " with " + r.what);
            std::vector<uint64_t> buffer(OvnBf_GetBufferSize() / 8 + 1);
            const BfInit init{128, 16000, r.value, 4};
            void *h = &buffer;
            const std::string out = capture_stdout([&] {
                h = std::string(call) == "Init" ? OvnBf_Init(buffer.data(), &init) : OvnBf_Reset(buffer.data(), &init);
            });
            EXPECT_EQ(h, nullptr);
            EXPECT_NE(out.find(std::string("[ALGO_MSG_ERR] [BF] [") + call +
                               "] Fail! The microphone_distance must be positive!\t\n"),
                      std::string::npos)
                << out;
        }
    }
    // The limit itself is a usable spacing.
    BfHandle widest(16000, 1.0e6f);
    EXPECT_NE(widest.handle, nullptr);
    EXPECT_TRUE(widest.make_ready(1));
}

TEST(CoordinateLimits, NonFiniteAndAbsurdCoordinatesGetTheGeometryLineAndChangeNothing) {
    const Refusal kBad[] = {{"NaN", kNaN},     {"+Inf", kInf},        {"-Inf", -kInf},
                            {"FLT_MAX", FLT_MAX}, {"-FLT_MAX", -FLT_MAX}, {"1e30", 1e30f},
                            {"just beyond 1e6", 1.001e6f}};
    BfHandle h;
    ASSERT_TRUE(h.make_ready(0));
    BfArrayPosition before{};
    capture_stdout([&] { ASSERT_EQ(OvnBf_GetArrayPosition(h.handle, &before), OVNBF_OK); });
    for (int field = 0; field < 8; field++) {
        for (const Refusal &r : kBad) {
            SCOPED_TRACE(std::string(r.what) + " in coordinate " + std::to_string(field));
            BfArbitraryShape shape{-6, 0, -2, 0, 2, 0, 6, 0};
            (&shape.x0)[field] = r.value;
            uint32_t code = 0;
            const std::string out = capture_stdout([&] { code = OvnBf_SetArbitraryShape(h.handle, &shape); });
            EXPECT_EQ(code, OVNBF_ERR_ARRAY_GEOMETRY);
            EXPECT_EQ(out, "[ALGO_MSG_ERR] [BF] [SetShape] Fail! The array_geometry setting is not allow, it "
                           "should be 0 or 1 !!\r\n");
            BfArrayPosition after{};
            capture_stdout([&] { ASSERT_EQ(OvnBf_GetArrayPosition(h.handle, &after), OVNBF_OK); });
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        }
    }
    // Coordinates at the limit in any frame of reference are accepted.
    const BfArbitraryShape far_away{1.0e6f, -1.0e6f, 1.0e6f - 4, -1.0e6f, 1.0e6f - 8, -1.0e6f, 1.0e6f - 12, -1.0e6f};
    uint32_t code = 1;
    capture_stdout([&] { code = OvnBf_SetArbitraryShape(h.handle, &far_away); });
    EXPECT_EQ(code, OVNBF_OK);
}

TEST(OutputGainLimits, NonFiniteGainsAreRefusedLikeNegativeOnes) {
    for (float gain : {kNaN, -kNaN, kInf, -kInf, -0.1f}) {
        SCOPED_TRACE(gain);
        BfHandle h;
        ASSERT_TRUE(h.make_ready(0));
        BfConfig cfg = testsupport::default_config();
        cfg.output_gain = gain;
        uint32_t code = 0;
        const std::string out = capture_stdout([&] { code = OvnBf_SetConfig(h.handle, &cfg); });
        EXPECT_EQ(code, OVNBF_ERR_OUTPUT_GAIN);
        EXPECT_EQ(out, "[ALGO_MSG_ERR] [BF] [SetConfig] Fail! The output_gain setting is not allowed, it should be "
                       "positive value!!\r\n");
        BfConfig stored{};
        capture_stdout([&] { OvnBf_GetConfig(h.handle, &stored); });
        EXPECT_EQ(stored.output_gain, 0.7f);
    }
}

} // namespace
