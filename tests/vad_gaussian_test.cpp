// Gaussian score of one feature, worked out by hand from its steps.
#include <cstdint>

#include <gtest/gtest.h>

#include "vad/vad_core.h"

namespace {

using namespace vad;

// std 512 (4.0 in Q7): inv = (131072 + 256) / 512 = 256 (1/4 in Q10),
// inv2 = (64 * 64) >> 2 = 1024 (1/16 in Q14). Mean 6400 is 50.0.
//   x = 800 (50.0):  d = 0, delta = 0, ex = 0, u = 0, shift = (-1 >> 10) + 1 = 0,
//                    ev = 1024, score = 256 * 1024 = 262144 (1/4 in Q20).
//   x = 832 (52.0):  d = 256, delta = 1024 * 256 >> 10 = 256, ex = 256 * 256 >> 9 = 128,
//                    u = 5909 * 128 >> 12 = 184, shift = 1, -184 & 1023 = 840,
//                    ev = (1024 | 840) >> 1 = 932, score = 238592.
//   x = 768 (48.0):  d = -256, delta = -256, ex = 128: the same score as 52.0.
//   x = 864 (54.0):  d = 512, delta = 512, ex = 512, u = 738, shift = 1,
//                    -738 & 1023 = 286, ev = 1310 >> 1 = 655, score = 167680.
//   x = 880 (55.0):  d = 640, delta = 640, ex = 800, u = 1154, shift = 2,
//                    -1154 & 1023 = 894, ev = 1918 >> 2 = 479, score = 122624.
//   x = 1600 (100):  d = 6400, delta = 6400, ex = 80000 > 22004: score 0.
// std 378 (the smallest start value): inv = 131261 / 378 = 347,
// inv2 = (86 * 86) >> 2 = 1849.
//   x = 842, mean 6738: d = 6736 - 6738 = -2, delta = floor(-3698 / 1024) = -4,
//                    ex = 8 >> 9 = 0, score = 347 * 1024 = 355328.
TEST(VadGaussian, ScoresByHand) {
    struct Case {
        int16_t x;
        int16_t mean;
        int16_t std;
        int32_t score;
        int16_t delta;
    };
    const Case cases[] = {
        {800, 6400, 512, 262144, 0},    {832, 6400, 512, 238592, 256},
        {768, 6400, 512, 238592, -256}, {864, 6400, 512, 167680, 512},
        {880, 6400, 512, 122624, 640},  {1600, 6400, 512, 0, 6400},
        {842, 6738, 378, 355328, -4},
    };
    for (const Case &c : cases) {
        int16_t delta = 12345;
        EXPECT_EQ(Vad_GaussianScore(c.x, c.mean, c.std, &delta), c.score) << c.x << " " << c.mean;
        EXPECT_EQ(delta, c.delta) << c.x << " " << c.mean;
    }
}

TEST(VadGaussian, ScoreFallsWithDistanceAndNeverGoesNegative) {
    int32_t previous = INT32_MAX;
    for (int16_t x = 800; x <= 1300; x += 4) {
        int16_t delta = 0;
        const int32_t score = Vad_GaussianScore(x, 6400, 512, &delta);
        EXPECT_GE(score, 0) << x;
        EXPECT_LE(score, previous) << x;
        previous = score;
    }
    EXPECT_EQ(previous, 0);
}

TEST(VadGaussian, ExtremeInputsStayDefined) {
    // Wrapped distances and deltas: the score is still a plain value (UBSan
    // builds check that no step overflows or shifts out of range).
    const int16_t xs[] = {-32768, -1, 0, 4095, 32767};
    const int16_t means[] = {-32768, 0, 640, 13440, 32767};
    const int16_t stds[] = {378, 384, 1000, 32767};
    for (int16_t x : xs) {
        for (int16_t m : means) {
            for (int16_t s : stds) {
                int16_t delta = 0;
                const int32_t score = Vad_GaussianScore(x, m, s, &delta);
                EXPECT_GE(score, 0);
                EXPECT_LE(score, 347 * 2047);
            }
        }
    }
}

} // namespace
