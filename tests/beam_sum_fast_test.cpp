// The fused filter-and-sum against the lane kernels it stands for
// (vec_fill, then per term cvec_mul_re, cvec_mul_im, cvec_pack, cvec_add),
// bit for bit: sums it accepts, and inputs of every special class
// (subnormals, values near 2^-126 and near its bound 2^-40, zeros of both
// signs, infinities, NaNs with payloads, overflowing products, cancelling
// terms), which it must either decline or get right.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_constants.h"
#include "dsp/beam_sum_fast.h"
#include "dsp/vec_kernels.h"
#include "kernel_inputs.h"

namespace {

using kernel_inputs::bits;
using kernel_inputs::from_bits;

constexpr int kTerms = 4;
constexpr int kFloats = 258; // 129 complex bins: one left to the scalar path

struct Case {
    std::string name;
    std::vector<float> w[kTerms];
    std::vector<float> x[kTerms];
};

void lane_sum(const Case &c, float *out) {
    std::vector<float> re(kFloats / 2), im(kFloats / 2), term(kFloats);
    vec_fill(out, kFloats, 0.0f);
    for (int m = 0; m < kTerms; ++m) {
        cvec_mul_re(c.w[m].data(), c.x[m].data(), re.data(), kFloats, bf::kPlainProduct);
        cvec_mul_im(c.w[m].data(), c.x[m].data(), im.data(), kFloats, bf::kPlainProduct);
        cvec_pack(re.data(), im.data(), term.data(), kFloats / 2);
        cvec_add(out, term.data(), out, kFloats);
    }
}

std::vector<float> uniform(kernel_inputs::Mix &g, float level) {
    std::vector<float> v(kFloats);
    for (float &f : v) f = level * g.uniform(-1.0f, 1.0f);
    return v;
}

std::vector<Case> cases() {
    kernel_inputs::Mix g(4242);
    std::vector<Case> c;
    const auto add = [&](const std::string &name, float wl, float xl) {
        Case k{name, {}, {}};
        for (int m = 0; m < kTerms; ++m) {
            k.w[m] = uniform(g, wl);
            k.x[m] = uniform(g, xl);
        }
        c.push_back(k);
        return c.size() - 1;
    };
    for (int b = 0; b < 4; ++b) {
        add("weights and spectra", 1.0f, 1000.0f);
        add("small weights", 0x1p-30f, 1.0f);
        add("near the bound", 0x1p-39f, 0x1p-39f);
        add("below the bound", 0x1p-45f, 0x1p-45f);
        add("large", 0x1p60f, 0x1p60f);
        add("products below 2^-126", 0x1p-63f, 0x1p-63f);
    }
    // Terms that cancel exactly and nearly: W_1 X_1 = -W_0 X_0 (the sum
    // becomes zeros of either sign) and products that leave tiny sums.
    {
        const size_t i = add("cancelling terms", 1.0f, 1.0f);
        for (int k = 0; k < kFloats; k += 2) {
            Case &t = c[i];
            t.w[1][k] = -t.w[0][k];
            t.w[1][k + 1] = -t.w[0][k + 1];
            t.x[1] = t.x[0];
        }
    }
    {
        const size_t i = add("tiny differences of products", 0x1p-40f, 0x1p-40f);
        for (int k = 0; k < kFloats; k += 2) {
            Case &t = c[i];
            t.w[0][k] = 0x1.000002p-39f;
            t.x[0][k] = 0x1p-39f;
            t.w[0][k + 1] = 0x1p-39f;
            t.x[0][k + 1] = 0x1p-39f;
        }
    }
    // One special value at a few places in weights or spectra.
    const float specials[] = {0.0f,
                              -0.0f,
                              from_bits(0x00000001u),
                              from_bits(0x807FFFFFu),
                              0x1p-126f,
                              -std::nextafter(0x1p-126f, 1.0f),
                              0x1p-40f,
                              std::nextafter(0x1p-40f, 1.0f),
                              -std::nextafter(0x1p-40f, 0.0f),
                              0x1p-63f,
                              3.4028235e38f,
                              from_bits(0x7F800000u),
                              from_bits(0xFF800000u),
                              from_bits(0x7FC12345u),
                              from_bits(0xFF812345u)};
    for (float v : specials) {
        for (int p : {0, 1, 7, 100, kFloats - 2, kFloats - 1}) {
            for (int side = 0; side < 2; ++side) {
                const size_t i = add("bits " + std::to_string(bits(v)) + " at " + std::to_string(p), 1.0f, 1.0f);
                (side == 0 ? c[i].w : c[i].x)[p % kTerms][static_cast<size_t>(p)] = v;
            }
        }
    }
    // Every class at once.
    for (int b = 0; b < 8; ++b) {
        Case k{"mixed classes", {}, {}};
        for (int m = 0; m < kTerms; ++m) {
            k.w[m] = g.array(kFloats);
            k.x[m] = g.array(kFloats);
        }
        c.push_back(k);
    }
    return c;
}

TEST(BeamSumFast, MatchesTheLaneKernelsWhereItAccepts) {
    int accepted = 0, declined = 0;
    for (const Case &k : cases()) {
        std::vector<float> fast(kFloats + 1, from_bits(kernel_inputs::kSentinel));
        std::vector<float> lanes(kFloats + 1, from_bits(kernel_inputs::kSentinel));
        const float *w[kTerms], *x[kTerms];
        for (int m = 0; m < kTerms; ++m) {
            w[m] = k.w[m].data();
            x[m] = k.x[m].data();
        }
        const bool ok = beam_sum_fast::weighted_sum(w, x, kTerms, kFloats, fast.data());
        lane_sum(k, lanes.data());
        EXPECT_EQ(bits(fast[kFloats]), kernel_inputs::kSentinel) << k.name;
        if (!ok) {
            ++declined;
            continue;
        }
        ++accepted;
        for (int i = 0; i < kFloats; ++i) {
            ASSERT_EQ(bits(fast[static_cast<size_t>(i)]), bits(lanes[static_cast<size_t>(i)]))
                << k.name << ": float " << i;
        }
    }
    if (!beam_sum_fast::kAvailable) {
        EXPECT_EQ(accepted, 0);
        return;
    }
    // Ordinary sums, infinities and NaNs go through; subnormals, tiny
    // values and inputs below the bound are declined.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(declined, 50);
}

} // namespace
