// The kernel table as the stages call it: the split between the four-lane
// path and the scalar path, the lane recipes on values worked out by hand
// from the vector unit's rules, summation orders, edge cases and in-place
// calls. Runs on every target against whichever table the build selected.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/vec_kernels.h"
#include "kernel_inputs.h"

namespace {

using kernel_inputs::bits;
using kernel_inputs::from_bits;
using kernel_inputs::kSentinel;
using kernel_inputs::Mix;

constexpr uint32_t kDefaultNan = 0x7FC00000u;

std::vector<float> filled(int n, float v) { return std::vector<float>(static_cast<size_t>(n), v); }

// ---------------------------------------------------------------------------
// Split between the paths: n = 129 runs 128 lanes and one scalar element,
// n = 3 is all scalar. Lane values below follow the estimate and step rules
// by hand; scalar values come from the library or the exact instruction.
// ---------------------------------------------------------------------------

struct SplitCase {
    const char *name;
    float x;             // every input element (numerator for vec_div)
    float y;             // denominator for vec_div
    uint32_t lane_bits;  // what the four-lane recipe gives
    float exact;         // library function / exact instruction
};

void run_split(const SplitCase &c, const std::function<void(const float *, const float *, float *, int)> &kernel) {
    for (int n : {129, 3}) {
        const std::vector<float> a = filled(n, c.x);
        const std::vector<float> b = filled(n, c.y);
        std::vector<float> out = filled(n + 1, from_bits(kSentinel));
        kernel(a.data(), b.data(), out.data(), n);
        const int lanes = n == 129 ? 128 : 0;
        for (int i = 0; i < lanes; ++i) {
            ASSERT_EQ(bits(out[i]), c.lane_bits) << c.name << " n=" << n << " lane element " << i;
        }
        for (int i = lanes; i < n; ++i) {
            ASSERT_EQ(bits(out[i]), bits(c.exact)) << c.name << " n=" << n << " scalar element " << i;
        }
        EXPECT_EQ(bits(out[n]), kSentinel) << c.name << " wrote past n=" << n;
    }
}

TEST(KernelSplit, ApproximationsInLanesExactValueInTheRemainder) {
    // The lane values differ from the exact ones, so the split is visible.
    const SplitCase exps[] = {
        {"exp(20)", 20.0f, 0.0f, 0x4DE7583Cu, std::exp(20.0f)},
        {"exp(-20)", -20.0f, 0.0f, 0x310DA438u, std::exp(-20.0f)},
        {"exp(50)", 50.0f, 0.0f, 0x638C881Eu, std::exp(50.0f)},
    };
    for (const SplitCase &c : exps) {
        run_split(c, [](const float *a, const float *, float *out, int n) { vec_exp(a, out, n); });
    }
    const SplitCase sqrts[] = {
        {"sqrt(2)", 2.0f, 0.0f, 0x3FB50461u, std::sqrt(2.0f)},
        {"sqrt(4)", 4.0f, 0.0f, 0x3FFFFFA0u, 2.0f},
        {"sqrt(10)", 10.0f, 0.0f, 0x404A6243u, std::sqrt(10.0f)},
    };
    for (const SplitCase &c : sqrts) {
        run_split(c, [](const float *a, const float *, float *out, int n) { vec_sqrt(a, out, n); });
    }
    const SplitCase divs[] = {
        {"1/13", 1.0f, 13.0f, 0x3D9D89D8u, 1.0f / 13.0f},
        {"3/15", 3.0f, 15.0f, 0x3E4CCCCCu, 3.0f / 15.0f},
    };
    for (const SplitCase &c : divs) {
        run_split(c, [](const float *a, const float *b, float *out, int n) { vec_div(a, b, out, n); });
    }
}

TEST(KernelSplit, ComplexKernelsRunFourElementsPerStep) {
    // 258 floats: complex elements 0..127 in the lanes, element 128 scalar.
    // 2/13 through the twice refined reciprocal is one ulp below the quotient.
    const int n = 258;
    std::vector<float> a(n + 2, from_bits(kSentinel));
    for (int i = 0; i < n; i += 2) {
        a[i] = 1.0f;
        a[i + 1] = 2.0f;
    }
    const std::vector<float> d = filled(n / 2, 13.0f);
    std::vector<float> out(n + 2, from_bits(kSentinel));
    cvec_div_real(a.data(), d.data(), out.data(), n);
    for (int k = 0; k < 128; ++k) {
        ASSERT_EQ(bits(out[2 * k]), 0x3D9D89D8u) << k;
        ASSERT_EQ(bits(out[2 * k + 1]), 0x3E1D89D8u) << k;
    }
    EXPECT_EQ(out[256], 1.0f / 13.0f);
    EXPECT_EQ(out[257], 2.0f / 13.0f);
    EXPECT_EQ(bits(out[258]), kSentinel);
    EXPECT_EQ(lane_recip_refined(13.0f), out[0]);

    // Lane arithmetic flushes a subnormal product; the scalar path keeps it.
    std::vector<float> g = filled(n / 2, 0x1p-100f);
    std::vector<float> x = filled(n, 0x1p-30f);
    cvec_mul_real(x.data(), g.data(), out.data(), n);
    EXPECT_EQ(bits(out[0]), 0u);
    EXPECT_EQ(bits(out[255]), 0u);
    EXPECT_EQ(out[256], 0x1p-130f);
    EXPECT_EQ(out[257], 0x1p-130f);
}

// ---------------------------------------------------------------------------
// Lane rules visible through the simplest kernels.
// ---------------------------------------------------------------------------

TEST(KernelLanes, FlushToZeroAndDefaultNanInLanesOnly) {
    const float sub = 0x1p-140f;
    const float payload = from_bits(0x7FC12345u);
    // 4 lanes + 1 scalar element, same inputs everywhere.
    struct Case {
        const char *name;
        std::function<void(const float *, float *, int)> kernel;
        float x;
        uint32_t lane;
        uint32_t scalar;
    };
    const Case cases[] = {
        {"subnormal + 0", [](const float *a, float *o, int n) { std::vector<float> z(n, 0.0f); vec_add(a, z.data(), o, n); },
         sub, 0x00000000u, bits(sub)},
        {"-subnormal + 0", [](const float *a, float *o, int n) { std::vector<float> z(n, -0.0f); vec_add(a, z.data(), o, n); },
         -sub, 0x80000000u, bits(-sub)},
        {"NaN payload * 1", [](const float *a, float *o, int n) { std::vector<float> z(n, 1.0f); vec_mul(a, z.data(), o, n); },
         payload, kDefaultNan, bits(payload)},
        // (1 - 2^-24) * 2^-126 rounds to 2^-126 in IEEE, but is tiny before
        // rounding, so the lanes flush it.
        {"just below the smallest normal", [](const float *a, float *o, int n) { std::vector<float> z(n, 0x1p-126f); vec_mul(a, z.data(), o, n); },
         from_bits(0x3F7FFFFFu), 0x00000000u, 0x00800000u},
        {"sqrt of a subnormal", [](const float *a, float *o, int n) { vec_sqrt(a, o, n); },
         sub, 0x00000000u, bits(std::sqrt(sub))},
        {"max(-0, +0)", [](const float *a, float *o, int n) { vec_max_scalar(a, o, n, 0.0f); },
         -0.0f, 0x00000000u, 0x80000000u},
        {"max(NaN, 1)", [](const float *a, float *o, int n) { vec_max_scalar(a, o, n, 1.0f); },
         payload, kDefaultNan, 0x3F800000u},
        {"max(1, 1)", [](const float *a, float *o, int n) { vec_max_scalar(a, o, n, 1.0f); },
         1.0f, 0x3F800000u, 0x3F800000u},
    };
    for (const Case &c : cases) {
        const std::vector<float> a = filled(5, c.x);
        std::vector<float> out = filled(5, 7.0f);
        c.kernel(a.data(), out.data(), 5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bits(out[i]), c.lane) << c.name << " lane " << i;
        }
        EXPECT_EQ(bits(out[4]), c.scalar) << c.name << " scalar";
    }
}

TEST(KernelLanes, RefinedReciprocal) {
    struct Case {
        float d;
        uint32_t want;
    };
    const Case cases[] = {
        {1.0f, 0x3F800000u},  // 511/512 refined twice rounds back to 1
        {3.0f, 0x3EAAAAABu},
        {1000.0f, 0x3A83126Eu},  // one ulp below 1/1000
        {0.0f, 0x7F800000u},
        {-0.0f, 0xFF800000u},
        {0x1p-140f, 0x7F800000u},  // subnormal counts as zero
        {INFINITY, 0x00000000u},
        {0x1p127f, 0x00000000u},  // estimate would be subnormal
        {NAN, kDefaultNan},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bits(lane_recip_refined(c.d)), c.want) << c.d;
    }
}

TEST(KernelLanes, DivisionSpecialCases) {
    struct Case {
        float a, b;
        uint32_t want;  // lanes and scalar alike
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0x7F800000u}, {-2.0f, 0.0f, 0xFF800000u}, {5.0f, INFINITY, 0x00000000u},
        {0.0f, 0.0f, kDefaultNan}, {6.0f, 1.0f, 0x40C00000u},  {1.0f, 1.0f, 0x3F800000u},
    };
    for (const Case &c : cases) {
        const std::vector<float> a = filled(5, c.a);
        const std::vector<float> b = filled(5, c.b);
        std::vector<float> out(5);
        vec_div(a.data(), b.data(), out.data(), 5);
        for (int i = 0; i < 5; ++i) {
            if (c.want == kDefaultNan) {
                EXPECT_TRUE(std::isnan(out[i])) << c.a << "/" << c.b << " element " << i;
            } else {
                EXPECT_EQ(bits(out[i]), c.want) << c.a << "/" << c.b << " element " << i;
            }
        }
        EXPECT_EQ(bits(out[0]), bits(out[3]));
    }
}

// ---------------------------------------------------------------------------
// Exponential and square root.
// ---------------------------------------------------------------------------

TEST(KernelExp, PolynomialValuesAndClamps) {
    struct Case {
        float x;
        uint32_t lane;
    };
    const Case cases[] = {
        {0.0f, 0x3F800000u},   // exactly 1
        {1.0f, 0x402DF854u},
        {-1.0f, 0x3EBC5AB2u},
        {10.0f, 0x46AC14EEu},
        {88.0f, 0x7EF8829Cu},
        {88.3762626647949f, 0x7F350490u},  // the upper clamp itself
        {88.5f, 0x7F350490u},             // clamped: finite, not infinity
        {1000.0f, 0x7F350490u},
        {INFINITY, 0x7F350490u},
        // The scale 2^t is the smallest normal and y*2^t is flushed.
        {-87.0f, 0x00800000u},
        {-87.67f, 0x00800000u},
        // t = -127: zero exponent field, result 0.
        {-87.69f, 0x00000000u},
        {-88.3762626647949f, 0x00000000u},
        {-1000.0f, 0x00000000u},
        {-INFINITY, 0x00000000u},
        {NAN, kDefaultNan},
    };
    for (const Case &c : cases) {
        const std::vector<float> a = filled(5, c.x);
        std::vector<float> out(5);
        vec_exp(a.data(), out.data(), 5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bits(out[i]), c.lane) << "exp(" << c.x << ") lane " << i;
        }
        EXPECT_EQ(bits(out[4]), bits(std::exp(c.x))) << "exp(" << c.x << ") scalar";
    }
    // Below about -87.68 the lanes give 0 where the library still has a value.
    const std::vector<float> a = filled(5, -87.9f);
    std::vector<float> out(5);
    vec_exp(a.data(), out.data(), 5);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_GT(out[4], 0.0f);
}

TEST(KernelExp, LanesStayCloseToTheLibrary) {
    Mix mix(11);
    std::vector<float> a(1024);
    for (float &x : a) {
        x = mix.uniform(-80.0f, 80.0f);
    }
    std::vector<float> out(a.size());
    vec_exp(a.data(), out.data(), static_cast<int>(a.size()));
    // The reduction x - t*ln2 rounds the product t*ln2, which grows with |x|:
    // a few parts in 1e6 at |x| = 80, a few parts in 1e7 near 0.
    for (size_t i = 0; i < a.size(); ++i) {
        const float want = std::exp(a[i]);
        const float tolerance = (3e-7f + 6e-8f * std::fabs(a[i])) * want;
        EXPECT_NEAR(out[i], want, tolerance) << a[i];
    }
}

TEST(KernelSqrt, ZerosNegativesAndAccuracy) {
    // 128 lanes and one scalar element of each input.
    struct Case {
        float x;
        uint32_t want;  // every position
    };
    const Case cases[] = {
        {0.0f, 0x00000000u},
        {-0.0f, 0x80000000u},
        {-1.0f, kDefaultNan},
        {-0x1p-100f, kDefaultNan},
    };
    for (const Case &c : cases) {
        const std::vector<float> a = filled(129, c.x);
        std::vector<float> out(129, 5.0f);
        vec_sqrt(a.data(), out.data(), 129);
        for (int i = 0; i < 129; ++i) {
            if (c.want == kDefaultNan) {
                ASSERT_TRUE(std::isnan(out[i])) << "sqrt(" << c.x << ") element " << i;
            } else {
                ASSERT_EQ(bits(out[i]), c.want) << "sqrt(" << c.x << ") element " << i;
            }
        }
    }
    // One refinement of an 8-bit estimate: a few parts in 1e5 at worst.
    Mix mix(12);
    std::vector<float> a(1024);
    for (float &x : a) {
        x = std::ldexp(mix.uniform(1.0f, 4.0f), static_cast<int>(mix.word() % 200) - 100);
    }
    std::vector<float> out(a.size());
    vec_sqrt(a.data(), out.data(), static_cast<int>(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
        const float want = std::sqrt(a[i]);
        EXPECT_NEAR(out[i], want, 2e-5f * want) << a[i];
    }
}

// ---------------------------------------------------------------------------
// Sums: lane order, remainder order, correlation indexing.
// ---------------------------------------------------------------------------

TEST(KernelDot, LanePartialSumsThenRemainderInOrder) {
    // Lanes hold 1e8, 1, -1e8, 1: ((1e8 + 1) - 1e8) + 1 = 1, where pairwise or
    // reversed orders give 0.
    const std::vector<float> ones = filled(8, 1.0f);
    const std::vector<float> lanes = {1e8f, 1.0f, -1e8f, 1.0f};
    float out = 5.0f;
    vec_dot(lanes.data(), ones.data(), &out, 4);
    EXPECT_EQ(out, 1.0f);

    // Remainder after the lanes: (1e8 - 1e8) + 1 = 1; adding the remainder
    // first would give (1 - 1e8) + 1e8 = 0.
    const std::vector<float> tail = {1e8f, 0.0f, 0.0f, 0.0f, -1e8f, 1.0f};
    vec_dot(tail.data(), ones.data(), &out, 6);
    EXPECT_EQ(out, 1.0f);

    // Each lane accumulates its own column: lane 0 gets 1e8 + (-1e8) = 0
    // before the lanes are added, so the 1 in lane 1 survives.
    const std::vector<float> columns = {1e8f, 1.0f, 0.0f, 0.0f, -1e8f, 0.0f, 0.0f, 0.0f};
    vec_dot(columns.data(), ones.data(), &out, 8);
    EXPECT_EQ(out, 1.0f);

    // n = 0 still writes 0.
    out = 5.0f;
    vec_dot(lanes.data(), ones.data(), &out, 0);
    EXPECT_EQ(bits(out), 0u);

    // All scalar.
    vec_dot(lanes.data(), lanes.data(), &out, 3);
    EXPECT_EQ(out, 1e8f * 1e8f + 1.0f + 1e8f * 1e8f);
}

TEST(KernelCorrelate, PostFilterSizesReadAndWriteExactly) {
    // 129 values surrounded by 21 zeros each side: 171 inputs, 22 taps, 150
    // outputs. Small integers keep every sum exact whatever the order.
    const int na = 129, nb = 22, nread = 171, nout = 150;
    std::vector<float> a(nread + 8, NAN);
    for (int i = 0; i < nread; ++i) {
        a[i] = static_cast<float>((i * 7) % 11) - 5.0f;
    }
    std::vector<float> b(nb + 8, NAN);
    for (int j = 0; j < nb; ++j) {
        b[j] = static_cast<float>(j % 5) - 2.0f;
    }
    std::vector<float> out(nout + 8, from_bits(kSentinel));
    vec_correlate(a.data(), b.data(), na, nb, out.data());
    for (int i = 0; i < nout; ++i) {
        float want = 0.0f;
        for (int j = 0; j < nb; ++j) {
            want += a[i + j] * b[j];
        }
        ASSERT_EQ(out[i], want) << "output " << i;
    }
    for (int i = nout; i < nout + 8; ++i) {
        EXPECT_EQ(bits(out[i]), kSentinel) << "written past the 150 outputs at " << i;
    }
}

TEST(KernelCorrelate, EachOutputSummedLikeDot) {
    // 6 taps: lanes over taps 0..3 added in lane order, then taps 4 and 5.
    // Output 0: lanes 1e8, 0, 0, 0, then -1e8, then 1 gives 1; any other order
    // loses the 1.
    const std::vector<float> b = filled(6, 1.0f);
    std::vector<float> a(11, 0.0f);
    a[0] = 1e8f;
    a[4] = -1e8f;
    a[5] = 1.0f;
    std::vector<float> out(6);
    vec_correlate(a.data(), b.data(), 1, 6, out.data());
    EXPECT_EQ(out[0], 1.0f);
    // Output 5 reads a[5..10]: only the 1 in its first tap.
    EXPECT_EQ(out[5], 1.0f);

    // Lanes 1e8, 1, -1e8, 1 in the taps: ((1e8 + 1) - 1e8) + 1 = 1.
    const std::vector<float> c = {1e8f, 1.0f, -1e8f, 1.0f, 0.0f, 0.0f, 0.0f};
    vec_correlate(c.data(), b.data(), 1, 4, out.data());
    EXPECT_EQ(out[0], 1.0f);
}

// ---------------------------------------------------------------------------
// Blends and complex products.
// ---------------------------------------------------------------------------

TEST(KernelBlend, EndWeightsReturnAnInputExactly) {
    Mix mix(3);
    const int n = 258;
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = mix.uniform(-10.0f, 10.0f);
        y[i] = mix.uniform(-10.0f, 10.0f);
    }
    using Blend = int (*)(const float *, const float *, float *, int, float);
    const std::pair<const char *, Blend> blends[] = {{"vec_blend", vec_blend}, {"cvec_blend", cvec_blend}};
    for (const auto &k : blends) {
        for (int count : {129, 258, 3}) {
            std::vector<float> out(count);
            k.second(x.data(), y.data(), out.data(), count, 1.0f);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(out[i], x[i]) << k.first << " t=1 element " << i;
            }
            k.second(x.data(), y.data(), out.data(), count, 0.0f);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(out[i], y[i]) << k.first << " t=0 element " << i;
            }
        }
    }
    std::vector<float> w(n, 1.0f), out(n);
    vec_blend_weighted(x.data(), y.data(), w.data(), out.data(), 129);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 129), std::vector<float>(x.begin(), x.begin() + 129));
    std::fill(w.begin(), w.end(), 0.0f);
    vec_blend_weighted(x.data(), y.data(), w.data(), out.data(), 129);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 129), std::vector<float>(y.begin(), y.begin() + 129));
}

TEST(KernelBlend, WeightsBetween) {
    // t*x + (1-t)*y with exact binary values.
    const std::vector<float> x = filled(5, 8.0f), y = filled(5, 4.0f), w = filled(5, 0.25f);
    std::vector<float> out(5);
    vec_blend(x.data(), y.data(), out.data(), 5, 0.25f);
    EXPECT_EQ(out, filled(5, 5.0f));
    cvec_blend(x.data(), y.data(), out.data(), 5, 0.75f);
    EXPECT_EQ(out, filled(5, 7.0f));
    vec_blend_weighted(x.data(), y.data(), w.data(), out.data(), 5);
    EXPECT_EQ(out, filled(5, 5.0f));
}

TEST(KernelComplex, ProductsOfAnArrayWithItself) {
    Mix mix(4);
    const int n = 258;
    std::vector<float> a(n);
    for (float &v : a) {
        v = mix.uniform(-3.0f, 3.0f);
    }
    std::vector<float> re(n / 2), im(n / 2), power(n / 2);
    cvec_power(a.data(), power.data(), n);
    cvec_mul_re(a.data(), a.data(), re.data(), n, 0);
    cvec_mul_im(a.data(), a.data(), im.data(), n, 0);
    for (int k = 0; k < n / 2; ++k) {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        EXPECT_EQ(power[k], ar * ar + ai * ai) << k;
        EXPECT_EQ(re[k], power[k]) << k;  // a * conj(a) = |a|^2
        EXPECT_EQ(im[k], 0.0f) << k;
    }
    // Without conjugation: a^2 = (ar^2 - ai^2) + j(2 ar ai).
    cvec_mul_re(a.data(), a.data(), re.data(), n, 1);
    cvec_mul_im(a.data(), a.data(), im.data(), n, 1);
    for (int k = 0; k < n / 2; ++k) {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        EXPECT_EQ(re[k], ar * ar - ai * ai) << k;
        EXPECT_EQ(im[k], ar * ai + ai * ar) << k;
    }
}

TEST(KernelComplex, ConjugateFlagOnDistinctArrays) {
    // a = 1 + 2j, b = 3 + 4j: a*b = -5 + 10j, a*conj(b) = 11 + 2j.
    std::vector<float> a, b;
    for (int k = 0; k < 5; ++k) {
        a.insert(a.end(), {1.0f, 2.0f});
        b.insert(b.end(), {3.0f, 4.0f});
    }
    std::vector<float> out(5);
    cvec_mul_re(a.data(), b.data(), out.data(), 10, 1);
    EXPECT_EQ(out, filled(5, -5.0f));
    cvec_mul_im(a.data(), b.data(), out.data(), 10, 7);
    EXPECT_EQ(out, filled(5, 10.0f));
    cvec_mul_re(a.data(), b.data(), out.data(), 10, 0);
    EXPECT_EQ(out, filled(5, 11.0f));
    cvec_mul_im(a.data(), b.data(), out.data(), 10, 0);
    EXPECT_EQ(out, filled(5, 2.0f));
}

TEST(KernelComplex, PackInterleaves) {
    const int m = 129;
    std::vector<float> re(m), im(m);
    for (int k = 0; k < m; ++k) {
        re[k] = static_cast<float>(k);
        im[k] = -static_cast<float>(k) - 0.5f;
    }
    std::vector<float> out(2 * m + 1, from_bits(kSentinel));
    cvec_pack(re.data(), im.data(), out.data(), m);
    for (int k = 0; k < m; ++k) {
        ASSERT_EQ(out[2 * k], re[k]);
        ASSERT_EQ(out[2 * k + 1], im[k]);
    }
    EXPECT_EQ(bits(out[2 * m]), kSentinel);
}

TEST(KernelTable, CountZeroTouchesNothingAndEveryKernelReturnsZero) {
    std::vector<float> a = filled(8, 3.0f), b = filled(8, 2.0f), out = filled(8, 9.0f);
    const std::vector<float> untouched = out;
    EXPECT_EQ(vec_add(a.data(), b.data(), out.data(), 0), 0);
    EXPECT_EQ(vec_mul(a.data(), b.data(), out.data(), 0), 0);
    EXPECT_EQ(vec_div(a.data(), b.data(), out.data(), 0), 0);
    EXPECT_EQ(vec_fill(out.data(), 0, 1.0f), 0);
    EXPECT_EQ(vec_scale(out.data(), 0, 2.0f), 0);
    EXPECT_EQ(vec_max_scalar(a.data(), out.data(), 0, 1.0f), 0);
    EXPECT_EQ(vec_blend(a.data(), b.data(), out.data(), 0, 0.5f), 0);
    EXPECT_EQ(vec_blend_weighted(a.data(), b.data(), a.data(), out.data(), 0), 0);
    EXPECT_EQ(vec_exp(a.data(), out.data(), 0), 0);
    EXPECT_EQ(vec_sqrt(a.data(), out.data(), 0), 0);
    EXPECT_EQ(cvec_power(a.data(), out.data(), 0), 0);
    EXPECT_EQ(cvec_mul_re(a.data(), b.data(), out.data(), 0, 1), 0);
    EXPECT_EQ(cvec_mul_im(a.data(), b.data(), out.data(), 0, 0), 0);
    EXPECT_EQ(cvec_mul_real(a.data(), b.data(), out.data(), 0), 0);
    EXPECT_EQ(cvec_div_real(a.data(), b.data(), out.data(), 0), 0);
    EXPECT_EQ(cvec_add(a.data(), b.data(), out.data(), 0), 0);
    EXPECT_EQ(cvec_scale(a.data(), out.data(), 0, 2.0f), 0);
    EXPECT_EQ(cvec_blend(a.data(), b.data(), out.data(), 0, 0.5f), 0);
    EXPECT_EQ(cvec_pack(a.data(), b.data(), out.data(), 0), 0);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(vec_fill(out.data(), 8, 1.5f), 0);
    EXPECT_EQ(out, filled(8, 1.5f));
    EXPECT_EQ(vec_scale(out.data(), 7, 2.0f), 0);
    EXPECT_EQ(out[6], 3.0f);
    EXPECT_EQ(out[7], 1.5f);
}

// ---------------------------------------------------------------------------
// In place equals out of place, for every kernel that writes an array.
// ---------------------------------------------------------------------------

TEST(KernelTable, InPlaceEqualsOutOfPlace) {
    Mix mix(77);
    // inputs: slot 0..2; the kernel writes into the slot given as out.
    using Call = std::function<void(std::vector<float> *in, float *out, int n)>;
    // Real arrays: n results. Complex arrays take an even count of floats and
    // give as many floats, or half as many values.
    enum { kReal, kComplex, kComplexHalf };
    struct Case {
        const char *name;
        int out_slots[3];  // input slots the output may alias (-1 = unused)
        int kind;          // kReal, kComplex or kComplexHalf
        Call call;
    };
    const Case cases[] = {
        {"vec_add", {0, 1, -1}, kReal, [](std::vector<float> *v, float *o, int n) { vec_add(v[0].data(), v[1].data(), o, n); }},
        {"vec_mul", {0, 1, -1}, kReal, [](std::vector<float> *v, float *o, int n) { vec_mul(v[0].data(), v[1].data(), o, n); }},
        {"vec_div", {0, 1, -1}, kReal, [](std::vector<float> *v, float *o, int n) { vec_div(v[0].data(), v[1].data(), o, n); }},
        {"vec_max_scalar", {0, -1, -1}, kReal, [](std::vector<float> *v, float *o, int n) { vec_max_scalar(v[0].data(), o, n, 0.1f); }},
        {"vec_blend", {0, 1, -1}, kReal, [](std::vector<float> *v, float *o, int n) { vec_blend(v[0].data(), v[1].data(), o, n, 0.3f); }},
        {"vec_blend_weighted", {0, 1, 2}, kReal, [](std::vector<float> *v, float *o, int n) { vec_blend_weighted(v[0].data(), v[1].data(), v[2].data(), o, n); }},
        {"vec_exp", {0, -1, -1}, kReal, [](std::vector<float> *v, float *o, int n) { vec_exp(v[0].data(), o, n); }},
        {"vec_sqrt", {0, -1, -1}, kReal, [](std::vector<float> *v, float *o, int n) { vec_sqrt(v[0].data(), o, n); }},
        {"cvec_power", {0, -1, -1}, kComplexHalf, [](std::vector<float> *v, float *o, int n) { cvec_power(v[0].data(), o, n); }},
        {"cvec_mul_re", {0, 1, -1}, kComplexHalf, [](std::vector<float> *v, float *o, int n) { cvec_mul_re(v[0].data(), v[1].data(), o, n, 0); }},
        {"cvec_mul_im", {0, 1, -1}, kComplexHalf, [](std::vector<float> *v, float *o, int n) { cvec_mul_im(v[0].data(), v[1].data(), o, n, 1); }},
        {"cvec_mul_real", {0, -1, -1}, kComplex, [](std::vector<float> *v, float *o, int n) { cvec_mul_real(v[0].data(), v[2].data(), o, n); }},
        {"cvec_div_real", {0, -1, -1}, kComplex, [](std::vector<float> *v, float *o, int n) { cvec_div_real(v[0].data(), v[2].data(), o, n); }},
        {"cvec_add", {0, 1, -1}, kComplex, [](std::vector<float> *v, float *o, int n) { cvec_add(v[0].data(), v[1].data(), o, n); }},
        {"cvec_scale", {0, -1, -1}, kComplex, [](std::vector<float> *v, float *o, int n) { cvec_scale(v[0].data(), o, n, -1.7f); }},
        {"cvec_blend", {0, 1, -1}, kComplex, [](std::vector<float> *v, float *o, int n) { cvec_blend(v[0].data(), v[1].data(), o, n, 0.9f); }},
    };
    for (int n : {129, 258, 13}) {
        std::vector<float> inputs[3];
        for (auto &v : inputs) {
            v.resize(n);
            for (float &x : v) {
                x = mix.uniform(0.05f, 5.0f);
            }
        }
        for (const Case &c : cases) {
            const int count = c.kind == kReal ? n : n & ~1;
            std::vector<float> separate(n, 0.0f);
            std::vector<float> copy[3] = {inputs[0], inputs[1], inputs[2]};
            c.call(copy, separate.data(), count);
            for (int slot : c.out_slots) {
                if (slot < 0) {
                    continue;
                }
                std::vector<float> aliased[3] = {inputs[0], inputs[1], inputs[2]};
                c.call(aliased, aliased[slot].data(), count);
                const int written = c.kind == kComplexHalf ? count / 2 : count;
                for (int i = 0; i < written; ++i) {
                    ASSERT_EQ(bits(aliased[slot][i]), bits(separate[i])) << c.name << " n=" << n << " out=" << slot << " element " << i;
                }
            }
        }
    }
}

TEST(KernelTable, ComplexEntriesMatchTheRealOnesFloatByFloat) {
    Mix mix(78);
    const int n = 258;
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = mix.uniform(-5.0f, 5.0f);
        y[i] = mix.uniform(-5.0f, 5.0f);
    }
    std::vector<float> real(n), complex(n);
    vec_add(x.data(), y.data(), real.data(), n);
    cvec_add(x.data(), y.data(), complex.data(), n);
    EXPECT_EQ(real, complex);
    vec_blend(x.data(), y.data(), real.data(), n, 0.37f);
    cvec_blend(x.data(), y.data(), complex.data(), n, 0.37f);
    EXPECT_EQ(real, complex);
    real = x;
    vec_scale(real.data(), n, -2.3f);
    cvec_scale(x.data(), complex.data(), n, -2.3f);
    EXPECT_EQ(real, complex);
}

} // namespace
