// The weight solve's and the snapshot's matrix work (cmat4_batch.h) against
// the full kernels they stand in for, bit for bit on the target built: the
// inverse followed by the three products on zero-padded steering matrices,
// and the product of the zero-padded snapshot column and row. Matrices of
// very different scales side by side (tiny ones whose products go subnormal
// on the way, huge ones, singular real parts, non-finite entries) check that
// the four lanes are independent and follow the same rounding steps.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "dsp/cmat4.h"
#include "dsp/cmat4_batch.h"
#if OVN_BACKEND_ARM
#include "dsp/arm/mat4_real_ne10.h"
namespace real_layer = mat4_ne10;
#else
#include "dsp/mat4_real_portable.h"
namespace real_layer = mat4_portable;
#endif

namespace {

// The full kernels of cmat4.cpp, step for step, on the target's real layer
// called directly: under the lane check the layer's own entry points also
// run the plain IEEE twin and stop where the two differ, which they do by
// design for subnormal intermediates, the very cases this test wants.
void split(const CMat4 &m, Mat4 &re, Mat4 &im) {
    for (int i = 0; i < 16; ++i) {
        re.m[i] = m.element[2 * i];
        im.m[i] = m.element[2 * i + 1];
    }
}

void mul_rows(const Mat4 &x, const Mat4 &y, Mat4 &dst) { real_layer::mul(&y, &x, &dst); }

void full_inverse(const CMat4 &src, CMat4 &dst) {
    Mat4 a, b, ai, p1, p1b, s, x, xp;
    split(src, a, b);
    real_layer::inv(&a, &ai);
    mul_rows(b, ai, p1);
    mul_rows(p1, b, p1b);
    real_layer::add(&a, &p1b, &s);
    real_layer::inv(&s, &x);
    mul_rows(x, p1, xp);
    for (int i = 0; i < 16; ++i) {
        dst.element[2 * i] = x.m[i];
        dst.element[2 * i + 1] = -xp.m[i];
    }
}

void full_product(const CMat4 &p, const CMat4 &q, CMat4 &dst) {
    Mat4 a, b, e, f, t1, t2, t3, t4, re, im;
    split(p, a, b);
    split(q, e, f);
    mul_rows(a, e, t1);
    mul_rows(b, f, t2);
    real_layer::sub(&t1, &t2, &re);
    mul_rows(b, e, t3);
    mul_rows(a, f, t4);
    real_layer::add(&t4, &t3, &im);
    for (int i = 0; i < 16; ++i) {
        dst.element[2 * i] = re.m[i];
        dst.element[2 * i + 1] = im.m[i];
    }
}

// The solve as the full kernels run it: t = column 0 of M^-1 D, v = element
// (0, 0) of (E M^-1) D with d in column 0 of D and d^H in row 0 of E.
void reference_terms(const CMat4 &m, const float d[8], float t[8], float v[2]) {
    CMat4 col{}, row{}, inv, tm, vm, v00;
    for (int i = 0; i < 4; ++i) {
        col.element[re_at(i, 0)] = d[2 * i];
        col.element[re_at(i, 0) + 1] = d[2 * i + 1];
        row.element[re_at(0, i)] = d[2 * i];
        row.element[re_at(0, i) + 1] = -d[2 * i + 1];
    }
    full_inverse(m, inv);
    full_product(inv, col, tm);
    full_product(row, inv, vm);
    full_product(vm, col, v00);
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = tm.element[re_at(i, 0)];
        t[2 * i + 1] = tm.element[re_at(i, 0) + 1];
    }
    v[0] = v00.element[0];
    v[1] = v00.element[1];
}

uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Results compared bit for bit, except that where the portable layer runs
// (hosts, aarch64) any NaN matches any NaN: there the sign of a NaN made from two NaN operands depends on which operand
// the compiler puts first, in the full kernels as here. (The vector unit
// gives its default NaN whatever the operands; the library's matrices are
// finite, so no NaN reaches its outputs either way.)
uint32_t result_bits(float x) {
#if OVN_BACKEND_ARM
    return bits(x);
#else
    return std::isnan(x) ? 0x7FC00000u : bits(x);
#endif
}

class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // G G^H + loading, scaled: the matrices the solve sees.
    CMat4 hermitian(double scale) {
        float g[32];
        for (float &x : g) x = static_cast<float>(uniform(-1.0, 1.0));
        CMat4 r;
        const double loading = uniform(0.0, 0.3);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                double re = i == j ? loading : 0.0, im = 0.0;
                for (int k = 0; k < 4; ++k) {
                    const double ar = g[re_at(i, k)], ai = g[re_at(i, k) + 1];
                    const double br = g[re_at(j, k)], bi = -g[re_at(j, k) + 1];
                    re += ar * br - ai * bi;
                    im += ar * bi + ai * br;
                }
                r.element[re_at(i, j)] = static_cast<float>(re * scale);
                r.element[re_at(i, j) + 1] = static_cast<float>(i == j ? 0.0 : im * scale);
            }
        }
        return r;
    }

    void unit_vector(float d[8], double scale) {
        for (int m = 0; m < 4; ++m) {
            const double phi = uniform(-7.0, 7.0);
            d[2 * m] = static_cast<float>(std::cos(phi) * scale);
            d[2 * m + 1] = static_cast<float>(std::sin(phi) * scale);
        }
    }

private:
    std::mt19937 rng_;
};

// Scales that keep the arithmetic ordinary, push intermediate products below
// the smallest normal, or towards overflow.
const double kScales[] = {1.0, 1e-3, 1e3, 1e-12, 1e-19, 1e12, 1e18};

// Single entries that the vector unit treats apart from plain IEEE code:
// subnormals (flushed on the vector unit, kept by the scalar loading sum),
// zeros of both signs, the smallest normals and values near overflow.
const float kEdgeValues[] = {1e-40f, -1e-40f, 1.4e-45f, 0.0f, -0.0f, 1.17549435e-38f, -1.17549435e-38f,
                             1.5f * 1.17549435e-38f, 3.0e38f, -3.0e38f};

// The test's copy of the full kernels is cmat4.cpp's, bit for bit, on
// ordinary matrices (where the lane check has nothing to object to).
TEST(SolveTerms, TheReferenceIsTheLibrarysFullKernels) {
    Gen gen(3u);
    for (int round = 0; round < 200; ++round) {
        const CMat4 m = gen.hermitian(1.0);
        const CMat4 q = gen.hermitian(0.5);
        CMat4 mine, theirs;
        full_inverse(m, mine);
        cmat_inv_4x4(&m, &theirs);
        ASSERT_EQ(std::memcmp(mine.element, theirs.element, sizeof mine.element), 0) << "round " << round;
        full_product(m, q, mine);
        cmat_mul_4x4(&m, &q, &theirs);
        ASSERT_EQ(std::memcmp(mine.element, theirs.element, sizeof mine.element), 0) << "round " << round;
    }
}

TEST(SolveTerms, MatchesTheFullKernelsBitForBitInEveryLane) {
    Gen gen(20261224u);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        CMat4 m[4];
        float d[4][8];
        for (int b = 0; b < 4; ++b) {
            m[b] = gen.hermitian(kScales[gen.pick(7)]);
            gen.unit_vector(d[b], gen.pick(4) == 0 ? kScales[gen.pick(7)] : 1.0);
            // Now and then a singular real part or an entry that is not finite.
            if (gen.pick(50) == 0) std::memset(m[b].element, 0, sizeof m[b].element);
            if (gen.pick(80) == 0) m[b].element[gen.pick(32)] = std::numeric_limits<float>::infinity();
            if (gen.pick(80) == 0) m[b].element[gen.pick(32)] = std::numeric_limits<float>::quiet_NaN();
            if (gen.pick(40) == 0) d[b][gen.pick(8)] = 0.0f;
            if (gen.pick(30) == 0) m[b].element[gen.pick(32)] = kEdgeValues[gen.pick(10)];
            if (gen.pick(30) == 0) d[b][gen.pick(8)] = kEdgeValues[gen.pick(10)];
        }
        // Every other round a diagonal loading, added by the solve: the
        // reference gets the loaded matrix (single-precision sums).
        float loading[4];
        for (float &l : loading) l = static_cast<float>(gen.uniform(0.0, 0.3) * kScales[gen.pick(7)]);
        if (gen.pick(10) == 0) loading[gen.pick(4)] = kEdgeValues[gen.pick(10)];
        const bool loaded = round % 2 == 1;
        const CMat4 *mp[4] = {&m[0], &m[1], &m[2], &m[3]};
        const float *dp[4] = {d[0], d[1], d[2], d[3]};
        float t[4][8], v[4][2];
        cmat_solve_terms_x4(mp, loaded ? loading : nullptr, dp, t, v);
        for (int b = 0; b < 4; ++b) {
            CMat4 mb = m[b];
            if (loaded) {
                for (int i = 0; i < 4; ++i) mb.element[re_at(i, i)] += loading[b];
            }
            float rt[8], rv[2];
            reference_terms(mb, d[b], rt, rv);
            for (int e = 0; e < 8; ++e) {
                ASSERT_EQ(result_bits(t[b][e]), result_bits(rt[e])) << "round " << round << " lane " << b << " t[" << e << "]";
            }
            ASSERT_EQ(result_bits(v[b][0]), result_bits(rv[0])) << "round " << round << " lane " << b;
            ASSERT_EQ(result_bits(v[b][1]), result_bits(rv[1])) << "round " << round << " lane " << b;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 12000);
}

// The loading goes onto the diagonal as a scalar IEEE sum: a subnormal
// loading on a diagonal entry of 2^-125 changes its last bit, which a
// flushing vector sum would lose. The determinant is below the bound, so the
// inverse is the adjugate scaled by about 1, and element (1, 1) of the
// inverse, that entry itself, reaches t unchanged.
TEST(SolveTerms, TheLoadingIsAScalarSumThatKeepsSubnormals) {
    CMat4 m{};
    for (int i = 0; i < 4; ++i) m.element[re_at(i, i)] = 1.0f;
    m.element[re_at(0, 0)] = std::ldexp(1.0f, -125);
    const float d[8] = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    const float tiny = std::ldexp(1.0f, -148);
    const float loading[4] = {tiny, 3 * tiny, 0.0f, -tiny};
    const CMat4 *mp[4] = {&m, &m, &m, &m};
    const float *dp[4] = {d, d, d, d};
    float t[4][8], v[4][2];
    cmat_solve_terms_x4(mp, loading, dp, t, v);
    int differs_from_flushed = 0;
    for (int b = 0; b < 4; ++b) {
        CMat4 loaded = m, flushed = m;
        for (int i = 0; i < 4; ++i) loaded.element[re_at(i, i)] += loading[b];
        float rt[8], rv[2], ft[8], fv[2];
        reference_terms(loaded, d, rt, rv);
        reference_terms(flushed, d, ft, fv);
        for (int e = 0; e < 8; ++e) {
            EXPECT_EQ(result_bits(t[b][e]), result_bits(rt[e])) << "lane " << b << " t[" << e << "]";
            differs_from_flushed += bits(rt[e]) != bits(ft[e]);
        }
        EXPECT_EQ(result_bits(v[b][0]), result_bits(rv[0])) << "lane " << b;
        EXPECT_EQ(result_bits(v[b][1]), result_bits(rv[1])) << "lane " << b;
    }
    // The fixture shows the difference: lanes 0, 1 and 3 move the last bit.
    EXPECT_GT(differs_from_flushed, 0);
}

TEST(SolveTerms, RepeatedMatricesGiveTheSameTermsInEveryLane) {
    Gen gen(7u);
    const CMat4 m = gen.hermitian(1.0);
    float d[8];
    gen.unit_vector(d, 1.0);
    const CMat4 *mp[4] = {&m, &m, &m, &m};
    const float *dp[4] = {d, d, d, d};
    const float loading[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    float t[4][8], v[4][2];
    cmat_solve_terms_x4(mp, loading, dp, t, v);
    for (int b = 1; b < 4; ++b) {
        EXPECT_EQ(std::memcmp(t[b], t[0], sizeof t[0]), 0);
        EXPECT_EQ(std::memcmp(v[b], v[0], sizeof v[0]), 0);
    }
}

TEST(OuterProduct, MatchesTheProductOfThePaddedColumnAndRow) {
    Gen gen(99u);
    for (int round = 0; round < 3000; ++round) {
        float z[8];
        const double scale = kScales[gen.pick(7)];
        for (int m = 0; m < 4; ++m) {
            // Zeros of both signs now and then: -0 products must come out as +0.
            z[2 * m] = gen.pick(8) == 0 ? -0.0f : static_cast<float>(gen.uniform(-1.0, 1.0) * scale);
            z[2 * m + 1] = gen.pick(8) == 0 ? 0.0f : static_cast<float>(gen.uniform(-1.0, 1.0) * scale);
        }
        CMat4 col{}, row{}, expected, o;
        for (int m = 0; m < 4; ++m) {
            col.element[re_at(m, 0)] = z[2 * m];
            col.element[re_at(m, 0) + 1] = z[2 * m + 1];
            row.element[re_at(0, m)] = z[2 * m];
            row.element[re_at(0, m) + 1] = -z[2 * m + 1];
        }
        full_product(col, row, expected);
        cmat_outer(z, &o);
        for (int e = 0; e < 32; ++e) {
            ASSERT_EQ(bits(o.element[e]), bits(expected.element[e])) << "round " << round << " float " << e;
        }
    }
}

} // namespace
