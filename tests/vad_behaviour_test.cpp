// The detector on speech-like material: voiced syllables with a moving pitch
// and formant envelopes, pauses, and white noise, at 8000 and 16000 Hz, mono
// and two-channel. Frames inside the pauses must come out mostly as noise,
// frames inside the voiced parts mostly as speech.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/capture.h"
#include "vad/vad_handle.h"
#include "vad_test_signal.h"

namespace {

struct Tally {
    int pause_frames = 0;
    int pause_speech = 0;
    int voiced_frames = 0;
    int voiced_speech = 0;
};

struct Detector {
    alignas(8) unsigned char buffer[1592];
    void *handle = nullptr;

    Detector(int32_t points, int32_t channels, int32_t rate, uint32_t sensitivity) {
        const VadInit in{points, channels, rate};
        const VadConfig config{0, sensitivity};
        testsupport::capture_stdout([&] {
            handle = OvnVad_Init(buffer, &in);
            OvnVad_Config(handle, &config);
            OvnVad_SetMode(handle, 1);
        });
    }
    const vad::VadCore &core() const { return *static_cast<vad::VadHandle *>(handle)->core; }
};

Tally run_scene(const vadtest::Scene &scene, int points, int channels, uint32_t sensitivity) {
    Detector d(points, channels, scene.rate, sensitivity);
    EXPECT_NE(d.handle, nullptr);
    Tally t;
    std::vector<int16_t> frame(2 * points);
    for (std::size_t pos = 0; pos + points <= scene.left.size(); pos += points) {
        for (int i = 0; i < points; ++i) {
            if (channels == 1) {
                frame[i] = scene.left[pos + i];
            } else {
                frame[2 * i] = scene.left[pos + i];
                frame[2 * i + 1] = scene.right[pos + i];
            }
        }
        const int r = OvnVad_Run(d.handle, frame.data());
        uint8_t label = scene.label[pos];
        for (int i = 1; i < points; ++i) {
            if (scene.label[pos + i] != label) {
                label = vadtest::kTransition;
            }
        }
        if (label == vadtest::kPause) {
            ++t.pause_frames;
            t.pause_speech += r;
        } else if (label == vadtest::kVoiced) {
            ++t.voiced_frames;
            t.voiced_speech += r;
        }
    }
    return t;
}

TEST(VadBehaviour, PausesAreNoiseAndVoicedPartsAreSpeech) {
    // Higher sensitivity accepts more noise frames as speech: the limit on
    // pause frames called speech grows with it.
    struct Case {
        int rate;
        int channels;
        int points;
        uint32_t sensitivity;
        int max_pause_percent;
    };
    const Case cases[] = {
        {8000, 1, 128, 0, 5},   {8000, 2, 128, 0, 5},  {16000, 1, 128, 0, 5},
        {16000, 2, 128, 0, 5},  {8000, 1, 32, 0, 5},   {8000, 1, 80, 1, 10},
        {16000, 2, 128, 1, 10}, {8000, 2, 128, 2, 15}, {16000, 1, 128, 2, 15},
    };
    for (const Case &c : cases) {
        const vadtest::Scene scene = vadtest::make_scene(c.rate, 20240 + c.rate, 12, 300);
        const Tally t = run_scene(scene, c.points, c.channels, c.sensitivity);
        const std::string name = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) +
                                 " ch, " + std::to_string(c.points) + " points, sensitivity " +
                                 std::to_string(c.sensitivity);
        ASSERT_GT(t.pause_frames, 100) << name;
        ASSERT_GT(t.voiced_frames, 100) << name;
        EXPECT_LE(t.pause_speech * 100, t.pause_frames * c.max_pause_percent)
            << name << ": " << t.pause_speech << " of " << t.pause_frames << " pause frames speech";
        EXPECT_GE(t.voiced_speech * 10, t.voiced_frames * 9)
            << name << ": " << t.voiced_speech << " of " << t.voiced_frames
            << " voiced frames speech";
    }
}

TEST(VadBehaviour, DeviationsStayAtOrAboveTheMinimum) {
    const vadtest::Scene scene = vadtest::make_scene(16000, 77, 6, 300);
    Detector d(128, 1, 16000, 0);
    for (std::size_t pos = 0; pos + 128 <= scene.left.size(); pos += 128) {
        OvnVad_Run(d.handle, &scene.left[pos]);
    }
    for (int g = 0; g < vad::kModelSize; ++g) {
        EXPECT_GE(d.core().noise_std[g], 384) << g;
        EXPECT_GE(d.core().speech_std[g], 384) << g;
    }
}

TEST(VadBehaviour, EveryInputSampleReachesTheAnalysis) {
    // Frames whose first half is silent and whose second half is loud: the
    // detector must see the energy at both rates (at 8000 Hz the whole frame
    // is analysed, at 16000 Hz the whole decimated frame).
    vadtest::Lcg lcg{5};
    for (int rate : {8000, 16000}) {
        Detector d(128, 1, rate, 0);
        std::vector<int16_t> frame(128, 0);
        for (int k = 0; k < 10; ++k) {
            for (int i = 64; i < 128; ++i) {
                frame[i] = static_cast<int16_t>(lcg.gaussian(4000));
            }
            OvnVad_Run(d.handle, frame.data());
        }
        EXPECT_EQ(d.core().frame_count, 10) << rate;
    }
}

TEST(VadBehaviour, ExtremeInputsGiveDefinedResults) {
    // Full-scale noise, square waves between the rails, the negative rail
    // held, and bursts switching between them: every result is 0 or 1 and
    // the deviations keep their minimum. Sanitizer builds check that no step
    // overflows or shifts out of range on the way.
    struct Case {
        int rate;
        int channels;
        int points;
        uint32_t sensitivity;
    };
    const Case cases[] = {
        {16000, 1, 128, 0}, {8000, 2, 128, 2}, {8000, 1, 17, 1}, {16000, 2, 3, 2}};
    for (const Case &c : cases) {
        Detector d(c.points, c.channels, c.rate, c.sensitivity);
        vadtest::Lcg lcg{static_cast<uint32_t>(c.points)};
        std::vector<int16_t> frame(2 * c.points);
        for (int k = 0; k < 600; ++k) {
            const int kind = (k / 37 + lcg.uniform(0, 1)) % 4;
            for (std::size_t i = 0; i < frame.size(); ++i) {
                switch (kind) {
                case 0:
                    frame[i] = static_cast<int16_t>(lcg.uniform(-32768, 32767));
                    break;
                case 1:
                    frame[i] = (i / 2) % 2 == 0 ? INT16_MIN : INT16_MAX;
                    break;
                case 2:
                    frame[i] = INT16_MIN;
                    break;
                default:
                    frame[i] = static_cast<int16_t>(i % 2 == 0 ? lcg.uniform(-32768, -32000) : 0);
                    break;
                }
            }
            const int32_t r = OvnVad_Run(d.handle, frame.data());
            ASSERT_TRUE(r == 0 || r == 1) << r;
        }
        for (int g = 0; g < vad::kModelSize; ++g) {
            EXPECT_GE(d.core().speech_std[g], 384) << g;
        }
        EXPECT_LE(d.core().speech_run, 6);
    }
}

} // namespace
