// Determinism of the detector across targets.
//
// The same long synthetic input (integer-generated, so bit-identical on every
// target) runs through several configurations; an FNV-1a digest over every
// frame's decision and the final models and floors is compared with one
// checked-in constant. The constant does not say the decisions are right (the
// other detector tests do that); it says that the host and the 32-bit ARM
// build compute the same integer results, and it catches any change to the
// arithmetic. Update it only for an intended change of the core.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "frozen/fnv.h"
#include "ovnaudio.h"
#include "support/capture.h"
#include "vad/vad_handle.h"
#include "vad_test_signal.h"

namespace {

constexpr uint64_t kExpectedDigest = 0x238b30db23f3e7f7ull;

using frozen::Fnv1a;

struct Config {
    int32_t rate;
    int32_t channels;
    int32_t points;
    int32_t sensitivity; // -1: not configured (aggressiveness 0)
    uint32_t seed;
    int32_t noise_sigma;
};

void run_config(const Config &c, Fnv1a *digest) {
    const vadtest::Scene scene = vadtest::make_scene(c.rate, c.seed, 20, c.noise_sigma);
    alignas(8) unsigned char buffer[1592];
    void *h = nullptr;
    testsupport::capture_stdout([&] {
        const VadInit in{c.points, c.channels, c.rate};
        h = OvnVad_Init(buffer, &in);
        if (c.sensitivity >= 0) {
            const VadConfig config{0, static_cast<uint32_t>(c.sensitivity)};
            OvnVad_Config(h, &config);
        }
        OvnVad_SetMode(h, 1);
    });
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> frame(2 * c.points);
    for (std::size_t pos = 0; pos + c.points <= scene.left.size(); pos += c.points) {
        for (int i = 0; i < c.points; ++i) {
            if (c.channels == 1) {
                frame[i] = scene.left[pos + i];
            } else {
                frame[2 * i] = scene.left[pos + i];
                frame[2 * i + 1] = scene.right[pos + i];
            }
        }
        digest->byte(static_cast<uint8_t>(OvnVad_Run(h, frame.data())));
    }
    const vad::VadCore &core = *static_cast<vad::VadHandle *>(h)->core;
    digest->samples_as_i32(core.noise_mean, vad::kModelSize);
    digest->samples_as_i32(core.speech_mean, vad::kModelSize);
    digest->samples_as_i32(core.noise_std, vad::kModelSize);
    digest->samples_as_i32(core.speech_std, vad::kModelSize);
    digest->samples_as_i32(core.floor_mean, vad::kBands);
    digest->samples_as_i32(&core.floor_value[0][0], vad::kBands * vad::kFloorEntries);
    digest->i32(core.frame_count);
}

TEST(VadDigest, SameDecisionsOnEveryTarget) {
    const Config configs[] = {
        {16000, 1, 128, 0, 1, 300},  // the beamformer's configuration
        {16000, 2, 128, 2, 2, 1200}, // noisy, high sensitivity
        {8000, 1, 80, 1, 3, 300},    // length class 0
        {8000, 2, 128, -1, 4, 60},   // aggressiveness 0, quiet noise
        {16000, 1, 33, 1, 5, 500},   // odd length: the decimator drops a sample
    };
    Fnv1a digest;
    for (const Config &c : configs) {
        run_config(c, &digest);
    }
    EXPECT_EQ(digest.h, kExpectedDigest) << std::hex << "0x" << digest.h;
}

} // namespace
