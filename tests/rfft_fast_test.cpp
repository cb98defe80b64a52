// The real transform's fast stages against its lane stages, bit for bit:
// blocks that take the fast path throughout, blocks that leave it at the
// input check or part way (cancellation leaves a small value behind a
// stage), and blocks of every special class (subnormals, values near 2^-126
// and near the fast path's bounds 2^-48 and 2^100, zeros of both signs,
// infinities, NaNs, overflow). Also the property of the twiddle tables the
// fast path's proof rests on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/rfft_fast.h"
#include "dsp/rfft_portable.h"
#include "kernel_inputs.h"

namespace {

using kernel_inputs::bits;
using kernel_inputs::from_bits;

constexpr int kN = rfft_portable::kSize;
constexpr int kBins = kN + 2;

using Block = std::vector<float>;

// The exponent of x's lowest set bit (x finite and non-zero).
int lowest_bit(float x) {
    int e = 0;
    const float m = std::frexp(std::fabs(x), &e);
    int64_t i = static_cast<int64_t>(std::ldexp(m, 24));
    e -= 24;
    while (i % 2 == 0) {
        i /= 2;
        ++e;
    }
    return e;
}

TEST(RfftFast, TwiddlesHaveNoBitBelowTwoToTheMinus47) {
    std::vector<float> all;
    for (const auto &w : rfft_portable::kStageTwiddles) all.insert(all.end(), {w[0], w[1]});
    for (const auto &w : rfft_portable::kSplitTwiddles) all.insert(all.end(), {w[0], w[1]});
    int smallest = 0;
    for (float w : all) {
        ASSERT_TRUE(std::isfinite(w));
        if (w != 0.0f) smallest = std::min(smallest, lowest_bit(w));
    }
    EXPECT_GE(smallest, -47);
    // The tables do reach it: a tighter bound would not be checked here.
    EXPECT_LE(smallest, -46);
}

TEST(RfftFast, PlanesHoldTheTwiddles) {
    for (int k = 0; k < 120; ++k) {
        EXPECT_EQ(bits(rfft_portable::kStagePlanes.re[k]), bits(rfft_portable::kStageTwiddles[k][0])) << k;
        EXPECT_EQ(bits(rfft_portable::kStagePlanes.im[k]), bits(rfft_portable::kStageTwiddles[k][1])) << k;
    }
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(bits(rfft_portable::kSplitPlanes.re[k]), bits(rfft_portable::kSplitTwiddles[k][0])) << k;
        EXPECT_EQ(bits(rfft_portable::kSplitPlanes.im[k]), bits(rfft_portable::kSplitTwiddles[k][1])) << k;
    }
}

struct Case {
    std::string name;
    Block x;
};

Block audio(kernel_inputs::Mix &g, float level) {
    Block x(kBins);
    for (float &v : x) v = level * g.uniform(-1.0f, 1.0f);
    return x;
}

std::vector<Case> cases() {
    kernel_inputs::Mix g(1212);
    std::vector<Case> c;
    for (float level : {1.0f, 32768.0f, 0x1p-30f, 0x1p-47f, 1e-30f, 0x1p99f}) {
        for (int b = 0; b < 6; ++b) c.push_back({"audio level " + std::to_string(level), audio(g, level)});
    }
    // Random signs and mantissas, magnitudes from 2^-48 to 2^-40: every
    // input at the edge of the proof's budget.
    for (int b = 0; b < 6; ++b) {
        Block x(kBins);
        for (float &v : x) {
            const uint32_t e = 127u - 48u + g.word() % 9u;
            v = from_bits(((g.word() & 1u) << 31) | (e << 23) | (g.word() & 0x007FFFFFu));
        }
        c.push_back({"magnitudes 2^-48..2^-40", x});
    }
    // Near the bounds of the input check, alone and among audio.
    for (float v : {0x1p-48f, std::nextafter(0x1p-48f, 1.0f), std::nextafter(0x1p-48f, 0.0f), -0x1p-48f,
                    std::nextafter(0x1p100f, 0.0f), 0x1p100f, -0x1p100f, 3.4028235e38f, -3.4028235e38f}) {
        c.push_back({"filled " + std::to_string(v), Block(kBins, v)});
        for (int p : {0, 1, 2, 131, kN, kN + 1}) {
            Block x = audio(g, 1.0f);
            x[static_cast<size_t>(p)] = v;
            c.push_back({"audio with " + std::to_string(v) + " at " + std::to_string(p), x});
        }
    }
    // Zeros of both signs, subnormals, values around 2^-126, infinities and
    // NaNs, each alone and at a few positions among audio.
    const float specials[] = {0.0f,
                              -0.0f,
                              from_bits(0x00000001u),
                              from_bits(0x807FFFFFu),
                              0x1p-126f,
                              -std::nextafter(0x1p-126f, 1.0f),
                              0x1.fffffep-127f,
                              from_bits(0x7F800000u),
                              from_bits(0xFF800000u),
                              from_bits(0x7FC12345u),
                              from_bits(0xFF812345u)};
    for (float v : specials) {
        c.push_back({"filled bits " + std::to_string(bits(v)), Block(kBins, v)});
        for (int p : {0, 1, 2, 77, kN, kN + 1}) {
            Block x = audio(g, 1.0f);
            x[static_cast<size_t>(p)] = v;
            c.push_back({"audio with bits " + std::to_string(bits(v)) + " at " + std::to_string(p), x});
        }
    }
    Block signed_zeros(kBins);
    for (int i = 0; i < kBins; ++i) signed_zeros[static_cast<size_t>(i)] = i % 3 == 0 ? -0.0f : i % 3 == 1 ? 0.0f : 0.5f;
    c.push_back({"signed zeros among halves", signed_zeros});
    // Cancellation: inputs that all pass the check, whose first stage leaves
    // d behind (forward: z[0] - z[64]; inverse: bin 5 minus conj(bin 123)),
    // small enough to stop the fast path from d = 2^-49 down.
    for (float d : {0x1p-45f, 0x1p-47f, 0x1p-48f, 0x1p-49f, 0x1p-60f, 0x1p-63f}) {
        Block x(kBins, 0.0f);
        const float base = 0x1p-40f;
        x[0] = base + d;
        x[2 * 64] = base;
        x[2 * 5] = base + d;
        x[2 * 123] = base;
        c.push_back({"cancellation leaving " + std::to_string(d), x});
        Block y = audio(g, 0x1p-20f);
        y[2] = 0x1p-20f + d * 0x1p20f;
        y[2 + 2 * 64] = 0x1p-20f;
        c.push_back({"cancellation among audio leaving " + std::to_string(d * 0x1p20f), y});
    }
    // Two to four entries of +-2^-40, some nudged by a few 2^-62: where two
    // of them meet in a butterfly their difference is left behind, at
    // whichever stage that is, so every stage's fallback is taken.
    for (int b = 0; b < 300; ++b) {
        Block x(kBins, 0.0f);
        const uint32_t n = 2u + g.word() % 3u;
        for (uint32_t e = 0; e < n; ++e) {
            float v = 0x1p-40f;
            if (g.word() % 2u != 0) v += 0x1p-62f * static_cast<float>(1u + g.word() % 4u);
            x[g.word() % kBins] = g.word() % 2u != 0 ? -v : v;
        }
        c.push_back({"sparse near-cancellation", x});
    }
    // Overflow inside the transform from finite inputs.
    c.push_back({"overflowing sums", Block(kBins, 0x1p127f)});
    Block alternating(kBins);
    for (int i = 0; i < kBins; ++i) alternating[static_cast<size_t>(i)] = i % 2 == 0 ? 3.0e38f : -3.0e38f;
    c.push_back({"alternating near the largest float", alternating});
    // Any bit pattern.
    for (int b = 0; b < 8; ++b) c.push_back({"mixed classes", g.array(kBins)});
    return c;
}

TEST(RfftFast, MatchesTheLaneStagesBitForBit) {
    rfft_portable::Work work{};
    // How many blocks ran 0..4 stages fast, per direction.
    int forward_fast[5] = {}, inverse_fast[5] = {};
    for (const Case &k : cases()) {
        Block fast(kBins + 1, from_bits(kernel_inputs::kSentinel)), lanes(kBins + 1, from_bits(kernel_inputs::kSentinel));
        const int nf = rfft_portable::forward_counted(&work, k.x.data(), fast.data());
        rfft_portable::forward_lanes(&work, k.x.data(), lanes.data());
        ASSERT_TRUE(nf >= 0 && nf <= 4) << k.name;
        ++forward_fast[nf];
        for (int i = 0; i <= kBins; ++i) {
            ASSERT_EQ(bits(fast[static_cast<size_t>(i)]), bits(lanes[static_cast<size_t>(i)]))
                << k.name << ": forward bin float " << i << " (" << nf << " fast stages)";
        }
        const int ni = rfft_portable::inverse_counted(&work, k.x.data(), fast.data());
        rfft_portable::inverse_lanes(&work, k.x.data(), lanes.data());
        ASSERT_TRUE(ni >= 0 && ni <= 4) << k.name;
        ++inverse_fast[ni];
        for (int i = 0; i <= kBins; ++i) {
            ASSERT_EQ(bits(fast[static_cast<size_t>(i)]), bits(lanes[static_cast<size_t>(i)]))
                << k.name << ": inverse sample " << i << " (" << ni << " fast stages)";
        }
    }
    std::printf("fast stages 0..4, forward: %d %d %d %d %d; inverse: %d %d %d %d %d\n", forward_fast[0],
                forward_fast[1], forward_fast[2], forward_fast[3], forward_fast[4], inverse_fast[0], inverse_fast[1],
                inverse_fast[2], inverse_fast[3], inverse_fast[4]);
    if (!rfft_fast::kAvailable) {
        EXPECT_EQ(forward_fast[0] + inverse_fast[0], 2 * static_cast<int>(cases().size()));
        return;
    }
    // Each direction ran blocks fast throughout, blocks that left the fast
    // path after each of its stages, and blocks the input check turned away.
    for (const int *n : {forward_fast, inverse_fast}) {
        for (int k = 0; k <= 4; ++k) EXPECT_GT(n[k], 0) << k << " fast stages";
    }
}

} // namespace
