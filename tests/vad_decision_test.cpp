// Back half of the detector: threshold sets, the energy gate, the hangover,
// the speech-run cap and the limits the model adaptation keeps.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vad/vad_core.h"
#include "vad_test_signal.h"

namespace {

using namespace vad;

// Features at the start means of component 0 of the speech model (speech
// mean / 8) and of the noise model: far apart, so each is decided clearly.
const int16_t kSpeechLike[kBands] = {1038, 1260, 1259, 1477, 1480, 788};
const int16_t kNoiseLike[kBands] = {842, 611, 883, 839, 846, 421};

constexpr int kBeamformerLength = 64; // 128-sample frames decimated from 16000 Hz

VadCore core_with(int aggressiveness) {
    VadCore core;
    EXPECT_EQ(Vad_InitCore(&core), 0);
    EXPECT_EQ(Vad_SetAggressiveness(&core, aggressiveness), 0);
    core.wideband_input = 1;
    core.frame_length = 128;
    return core;
}

int32_t weighted(const int16_t *mean, const int16_t *weight, int b) {
    return weight[b] * mean[b] + weight[b + 6] * mean[b + 6];
}

const int16_t kNoiseWeight[12] = {34, 62, 72, 66, 53, 25, 94, 66, 56, 62, 75, 103};
const int16_t kSpeechWeight[12] = {48, 82, 45, 87, 50, 47, 80, 46, 83, 41, 78, 81};

TEST(VadDecision, ThresholdSetsPerAggressivenessAndLengthClass) {
    struct Row {
        int16_t hangover_short[3];
        int16_t hangover_long[3];
        int16_t band_threshold[3];
        int16_t global_threshold[3];
    };
    const Row rows[4] = {
        {{8, 4, 3}, {14, 7, 5}, {24, 21, 24}, {57, 48, 57}},
        {{8, 4, 3}, {14, 7, 5}, {37, 32, 37}, {100, 80, 100}},
        {{6, 3, 2}, {9, 5, 3}, {82, 78, 82}, {285, 260, 285}},
        {{6, 3, 2}, {9, 5, 3}, {94, 94, 94}, {1100, 1050, 1100}},
    };
    VadCore core;
    ASSERT_EQ(Vad_InitCore(&core), 0);
    for (int a = 3; a >= 0; --a) { // from 3 down, so initialisation's set 0 is not simply kept
        ASSERT_EQ(Vad_SetAggressiveness(&core, a), 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(core.hangover_short[c], rows[a].hangover_short[c]) << a << "," << c;
            EXPECT_EQ(core.hangover_long[c], rows[a].hangover_long[c]) << a << "," << c;
            EXPECT_EQ(core.band_threshold[c], rows[a].band_threshold[c]) << a << "," << c;
            EXPECT_EQ(core.global_threshold[c], rows[a].global_threshold[c]) << a << "," << c;
        }
    }
    VadCore fresh;
    ASSERT_EQ(Vad_InitCore(&fresh), 0);
    EXPECT_EQ(0, std::memcmp(fresh.band_threshold, rows[0].band_threshold,
                             sizeof(rows[0].band_threshold)));
    EXPECT_EQ(0, std::memcmp(fresh.global_threshold, rows[0].global_threshold,
                             sizeof(rows[0].global_threshold)));
}

TEST(VadDecision, AggressivenessOutsideTheRangeKeepsTheThresholds) {
    VadCore core = core_with(2);
    VadCore before = core;
    for (int a : {4, -1, 100}) {
        EXPECT_EQ(Vad_SetAggressiveness(&core, a), -1) << a;
        EXPECT_EQ(0, std::memcmp(&core, &before, sizeof(core))) << a;
    }
    EXPECT_EQ(Vad_InitCore(nullptr), -1);
}

TEST(VadDecision, SettingAggressivenessTouchesOnlyTheThresholds) {
    VadCore core = core_with(0);
    for (int i = 0; i < 5; ++i) {
        Vad_Decide(&core, kSpeechLike, 11, kBeamformerLength);
    }
    VadCore before = core;
    ASSERT_EQ(Vad_SetAggressiveness(&core, 3), 0);
    EXPECT_EQ(0, std::memcmp(before.noise_mean, core.noise_mean, sizeof(core.noise_mean)));
    EXPECT_EQ(0, std::memcmp(before.speech_mean, core.speech_mean, sizeof(core.speech_mean)));
    EXPECT_EQ(0, std::memcmp(before.floor_value, core.floor_value, sizeof(core.floor_value)));
    EXPECT_EQ(before.hangover, core.hangover);
    EXPECT_EQ(before.speech_run, core.speech_run);
    EXPECT_EQ(before.frame_count, core.frame_count);
}

TEST(VadDecision, LengthClasses) {
    struct Case {
        int n;
        int c;
    };
    for (const Case &c : {Case{80, 0}, Case{160, 1}, Case{64, 2}, Case{128, 2}, Case{79, 2},
                          Case{0, 2}, Case{240, 2}}) {
        EXPECT_EQ(Vad_LengthClass(c.n), c.c) << c.n;
    }
}

TEST(VadDecision, QuietFrameRightAfterInitialisationChangesNothing) {
    VadCore core = core_with(3);
    const VadCore before = core;
    EXPECT_EQ(Vad_Decide(&core, kSpeechLike, 10, kBeamformerLength), 0); // T = 10 is gated
    EXPECT_EQ(0, std::memcmp(&core, &before, sizeof(core)));

    EXPECT_EQ(Vad_Decide(&core, kSpeechLike, 11, kBeamformerLength), 1);
    EXPECT_EQ(core.frame_count, 1);
    EXPECT_NE(0, std::memcmp(core.speech_mean, before.speech_mean, sizeof(core.speech_mean)));
    // On the first analysed frame the smoothed floors stay at 1600.
    for (int b = 0; b < kBands; ++b) {
        EXPECT_EQ(core.floor_mean[b], 1600) << b;
    }
}

// Runs `run` speech frames, then gated-out frames until the hangover is over,
// and returns the raw results of the frames after the run.
std::vector<int> after_run(VadCore *core, int run, int n) {
    for (int i = 0; i < run; ++i) {
        EXPECT_EQ(Vad_Decide(core, kSpeechLike, 11, n), 1) << "speech frame " << i;
    }
    std::vector<int> raw;
    do {
        raw.push_back(Vad_Decide(core, kSpeechLike, 0, n));
    } while (raw.back() != 0 && raw.size() < 20);
    return raw;
}

TEST(VadDecision, HangoverOfTheBeamformerConfiguration) {
    // Aggressiveness 3, analysis length 64: 2 hangover frames after a run of
    // up to 6 speech frames, 3 after a longer run.
    struct Case {
        int run;
        std::vector<int> raw;
    };
    const Case cases[] = {
        {1, {4, 3, 0}}, {3, {4, 3, 0}}, {6, {4, 3, 0}}, {7, {5, 4, 3, 0}}, {12, {5, 4, 3, 0}},
    };
    for (const Case &c : cases) {
        VadCore core = core_with(3);
        EXPECT_EQ(after_run(&core, c.run, kBeamformerLength), c.raw) << "run " << c.run;
        EXPECT_EQ(core.hangover, 0);
        EXPECT_EQ(core.speech_run, 0);
    }
}

TEST(VadDecision, HangoverLengthFollowsTheLengthClass) {
    // Aggressiveness 0, one speech frame: hangover_short is 8, 4, 3.
    struct Case {
        int n;
        std::vector<int> raw;
    };
    const Case cases[] = {
        {80, {10, 9, 8, 7, 6, 5, 4, 3, 0}},
        {160, {6, 5, 4, 3, 0}},
        {64, {5, 4, 3, 0}},
    };
    for (const Case &c : cases) {
        VadCore core = core_with(0);
        EXPECT_EQ(after_run(&core, 1, c.n), c.raw) << "n " << c.n;
    }
}

TEST(VadDecision, FrameEntryReportsHangoverFramesAsSpeech) {
    VadCore core = core_with(3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Vad_Decide(&core, kSpeechLike, 11, kBeamformerLength), 1);
    }
    const std::vector<int16_t> silence(128, 0);
    int16_t work[128];
    EXPECT_EQ(Vad_ProcessFrame(&core, silence.data(), work), 1); // raw 4
    EXPECT_EQ(Vad_ProcessFrame(&core, silence.data(), work), 1); // raw 3
    EXPECT_EQ(Vad_ProcessFrame(&core, silence.data(), work), 0);
}

TEST(VadDecision, SpeechRunIsCappedAtSix) {
    VadCore core = core_with(3);
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(Vad_Decide(&core, kSpeechLike, 11, kBeamformerLength), 1);
        EXPECT_EQ(core.speech_run, i < 6 ? i : 6) << i;
        EXPECT_EQ(core.hangover, i <= 6 ? 2 : 3) << i;
    }
    EXPECT_EQ(Vad_Decide(&core, kNoiseLike, 0, kBeamformerLength), 5);
    EXPECT_EQ(core.speech_run, 0);
}

TEST(VadDecision, NoiseDeviationIsRaisedToTheMinimum) {
    // Band 0 component 0 starts at 378. A noise frame at the noise mean moves
    // it by (int16(q + 32) >> 6) = 0, so only the minimum lifts it to 384.
    VadCore core = core_with(3);
    ASSERT_EQ(core.noise_std[0], 378);
    ASSERT_EQ(Vad_Decide(&core, kNoiseLike, 11, kBeamformerLength), 0);
    EXPECT_EQ(core.noise_std[0], 384);
}

TEST(VadDecision, SpeechDeviationsShrinkToTheMinimumAndStop) {
    // Speech frames at the speech means pull the speech deviations down by
    // about one step per frame; they end at 384, never below.
    VadCore core = core_with(3);
    int16_t lowest = INT16_MAX;
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(Vad_Decide(&core, kSpeechLike, 11, kBeamformerLength), 1);
        for (int g = 0; g < kModelSize; ++g) {
            ASSERT_GE(core.speech_std[g], 384) << "frame " << i << " g " << g;
            lowest = std::min(lowest, core.speech_std[g]);
        }
    }
    EXPECT_EQ(lowest, 384);
}

TEST(VadDecision, SeparationPushesCollapsedModelsApart) {
    // Speech means of band 5 equal to its noise means: the weighted means
    // differ only by the weights, far less than the minimum separation 576.
    VadCore core = core_with(3);
    core.speech_mean[5] = core.noise_mean[5];
    core.speech_mean[11] = core.noise_mean[11];
    const int before = (weighted(core.speech_mean, kSpeechWeight, 5) >> 9) -
                       (weighted(core.noise_mean, kNoiseWeight, 5) >> 9);
    ASSERT_LT(before, 100);
    Vad_Decide(&core, kNoiseLike, 11, kBeamformerLength);
    const int after = (weighted(core.speech_mean, kSpeechWeight, 5) >> 9) -
                      (weighted(core.noise_mean, kNoiseWeight, 5) >> 9);
    // Speech moves up by 13t/4 and noise down by 3t/4: the gap grows by t,
    // up to rounding.
    EXPECT_GE(after, 576 - 2);
    EXPECT_LE(after, 576 + 2);
}

TEST(VadDecision, AdaptationKeepsItsLimits) {
    // Random features over a wide range, speech and noise frames mixed: after
    // every frame the weighted means stay under their limits, every updated
    // deviation is at least 384 and speech_run is at most 6.
    const int16_t speech_limit[6] = {11392, 11392, 11520, 11520, 11520, 11520};
    const int16_t noise_limit[6] = {9216, 9088, 8960, 8832, 8704, 8576};
    VadCore core = core_with(1);
    vadtest::Lcg lcg{99};
    int speech_frames = 0;
    bool noise_updated = false; // noise_std[0] starts at 378
    for (int i = 0; i < 3000; ++i) {
        int16_t x[kBands];
        const int32_t level = lcg.uniform(200, 2400);
        for (int16_t &f : x) {
            f = static_cast<int16_t>(level + lcg.uniform(-150, 150));
        }
        const bool speech = Vad_Decide(&core, x, 11, kBeamformerLength) == 1;
        speech_frames += speech;
        noise_updated = noise_updated || !speech;
        for (int b = 0; b < kBands; ++b) {
            EXPECT_LE(static_cast<int16_t>(weighted(core.speech_mean, kSpeechWeight, b) >> 7),
                      speech_limit[b]);
            EXPECT_LE(static_cast<int16_t>(weighted(core.noise_mean, kNoiseWeight, b) >> 7),
                      noise_limit[b]);
        }
        for (int g = 0; g < kModelSize; ++g) {
            EXPECT_GE(core.speech_std[g], 384);
            if (g != 0 || noise_updated) {
                EXPECT_GE(core.noise_std[g], 384);
            }
        }
        EXPECT_LE(core.speech_run, 6);
        if (testing::Test::HasFailure()) {
            FAIL() << "frame " << i;
        }
    }
    // Both kinds of frame occurred, so both kinds of update ran.
    EXPECT_GT(speech_frames, 100);
    EXPECT_LT(speech_frames, 2900);
}

} // namespace
