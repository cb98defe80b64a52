// The 16-bit block operations against plain scalar arithmetic, bit for bit:
// every 16-bit value staged from interleaved blocks, and the window product of
// every 16-bit sample with weights from 0 to 1, the extreme ones included
// (in vector lanes and in the remainder).
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/pcm_block.h"

namespace {

uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

constexpr float kUnit = 0.000030517578125f; // 2^-15

TEST(PcmStage4, SplitsShiftsAndScalesEveryValueExactly) {
    // Every 16-bit value, in blocks of four interleaved channels, staged one
    // block after another into histories that start from known values.
    std::vector<int16_t> all(65536 + 4 * kPcmBlock);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 40503u));
    constexpr int kStride = 2 * kPcmBlock + 8;
    std::vector<int16_t> pcm_store(4 * kStride, 0x5555);
    std::vector<float> history_store(4 * kStride, -7.0f);
    for (size_t i = 0; i < history_store.size(); ++i) history_store[i] = static_cast<float>(i) * 0.25f;
    int16_t *const pcm[4] = {&pcm_store[0], &pcm_store[kStride], &pcm_store[2 * kStride], &pcm_store[3 * kStride]};
    float *const history[4] = {&history_store[0], &history_store[kStride], &history_store[2 * kStride],
                               &history_store[3 * kStride]};
    for (size_t start = 0; start < 65536; start += 4 * kPcmBlock) {
        const std::vector<float> before = history_store;
        pcm_stage4(all.data() + start, pcm, history);
        for (int m = 0; m < 4; ++m) {
            const float *old = &before[static_cast<size_t>(m) * kStride];
            for (int i = 0; i < kPcmBlock; ++i) {
                const int16_t v = all[start + 4 * i + m];
                ASSERT_EQ(pcm[m][i], v) << "block at " << start;
                ASSERT_EQ(bits(history[m][i]), bits(old[kPcmBlock + i]));
                ASSERT_EQ(bits(history[m][kPcmBlock + i]), bits(static_cast<float>(v) * kUnit));
            }
            // Nothing written past the block or the history.
            ASSERT_EQ(pcm[m][kPcmBlock], 0x5555);
            ASSERT_EQ(bits(history[m][2 * kPcmBlock]), bits(old[2 * kPcmBlock]));
        }
    }
}

TEST(PcmWindow, ProductsOfSamplesAndWeightsMatchPlainArithmetic) {
    std::vector<float> x(65536 + 3);
    for (int v = 0; v < 65536; ++v) x[v] = static_cast<float>(v - 32768) * kUnit;
    x[65536] = 0.0f;
    x[65537] = 1.0f;
    x[65538] = -1.0f;
    std::mt19937 rng(5);
    std::vector<float> weights = {0.0f, 0x1p-100f, 0.0122715384f, 0.5f, 0.70710677f, 0.999924719f, 1.0f};
    for (int i = 0; i < 8; ++i) weights.push_back(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
    std::vector<float> w(x.size()), out(x.size());
    for (float weight : weights) {
        // The weight alone, and the weights shifted along so that every
        // sample meets several of them in a vector lane and in the remainder.
        for (size_t i = 0; i < x.size(); ++i) w[i] = (i % 3 == 0) ? weight : weights[i % weights.size()];
        pcm_window(x.data(), w.data(), out.data(), static_cast<int>(x.size()));
        for (size_t i = 0; i < x.size(); ++i) {
            const float expected = x[i] * w[i];
            ASSERT_EQ(bits(out[i]), bits(expected)) << "sample " << x[i] << " weight " << w[i];
        }
    }
}

} // namespace
