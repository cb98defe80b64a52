// The portable real 4x4 layer against the ARM matrix routines it stands in
// for on hosts: inverse, product, sum and difference on random
// well-conditioned and Hermitian-derived matrices. Prints the largest
// differences found. Only meaningful where the ARM routines are linked;
// other targets report the suite as skipped.
#include <gtest/gtest.h>

#if OVN_BACKEND_ARM

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "dsp/mat4_real.h"
#include "dsp/mat4_real_portable.h"

namespace {

struct Largest {
    double abs = 0.0;  // largest |portable - ARM| over all elements
    double rel = 0.0;  // the same, relative to the largest element of the ARM result
    int identical = 0; // results equal bit for bit
    int total = 0;

    void add(const Mat4 &arm, const Mat4 &portable) {
        double scale = 0.0, diff = 0.0;
        bool same = true;
        for (int i = 0; i < 16; ++i) {
            scale = std::max(scale, std::fabs(static_cast<double>(arm.m[i])));
            diff = std::max(diff, std::fabs(static_cast<double>(arm.m[i]) - portable.m[i]));
            same = same && arm.m[i] == portable.m[i];
        }
        abs = std::max(abs, diff);
        rel = std::max(rel, diff / scale);
        identical += same ? 1 : 0;
        ++total;
    }

    void report(const char *what) const {
        std::printf("%-10s largest difference %.3g (relative %.3g), bit-identical %d of %d\n", what, abs, rel,
                    identical, total);
    }
};

class Matrices {
public:
    explicit Matrices(uint32_t seed) : rng_(seed) {}

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    // Random entries with a dominant diagonal: condition number below ~10.
    Mat4 well_conditioned() {
        Mat4 m;
        for (int i = 0; i < 16; ++i) {
            m.m[i] = uniform(-1.0f, 1.0f);
        }
        for (int d = 0; d < 4; ++d) {
            m.m[5 * d] += (m.m[5 * d] < 0 ? -1.0f : 1.0f) * uniform(3.0f, 6.0f);
        }
        return m;
    }

    // R = G G^H + loading for a random complex G, split into its real part
    // (symmetric positive definite) and imaginary part (antisymmetric), as
    // the noise covariances are.
    void hermitian(Mat4 &re, Mat4 &im) {
        float gr[16], gi[16];
        for (int i = 0; i < 16; ++i) {
            gr[i] = uniform(-1.0f, 1.0f);
            gi[i] = uniform(-1.0f, 1.0f);
        }
        const float loading = uniform(0.01f, 0.5f);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double sr = 0.0, si = 0.0;
                for (int k = 0; k < 4; ++k) {
                    // g[r][k] * conj(g[c][k])
                    sr += static_cast<double>(gr[4 * r + k]) * gr[4 * c + k] + static_cast<double>(gi[4 * r + k]) * gi[4 * c + k];
                    si += static_cast<double>(gi[4 * r + k]) * gr[4 * c + k] - static_cast<double>(gr[4 * r + k]) * gi[4 * c + k];
                }
                re.m[4 * r + c] = static_cast<float>(sr) + (r == c ? loading : 0.0f);
                im.m[4 * r + c] = r == c ? 0.0f : static_cast<float>(si);
            }
        }
    }

private:
    std::mt19937 rng_;
};

constexpr int kRounds = 2000;

TEST(Mat4Crosscheck, PortableLayerFollowsTheArmRoutines) {
    Matrices gen(42);
    Largest inv, mul, add, sub;
    for (int round = 0; round < kRounds; ++round) {
        Mat4 a = gen.well_conditioned();
        Mat4 b = gen.well_conditioned();
        Mat4 re, im;
        gen.hermitian(re, im);

        Mat4 arm, portable;
        for (const Mat4 *m : {&a, &re}) {
            mat4_inv(m, &arm);
            mat4_portable::inv(m, &portable);
            inv.add(arm, portable);
        }
        // The inner matrix of the complex inverse: S = A + B A^-1 B.
        Mat4 ai, p, pb, s;
        mat4_portable::inv(&re, &ai);
        mat4_portable::mul(&ai, &im, &p);
        mat4_portable::mul(&im, &p, &pb);
        mat4_portable::add(&re, &pb, &s);
        mat4_inv(&s, &arm);
        mat4_portable::inv(&s, &portable);
        inv.add(arm, portable);

        for (const auto &pair : {std::make_pair(&a, &b), std::make_pair(&re, &im), std::make_pair(&im, &a)}) {
            mat4_mul(pair.first, pair.second, &arm);
            mat4_portable::mul(pair.first, pair.second, &portable);
            mul.add(arm, portable);
            mat4_add(pair.first, pair.second, &arm);
            mat4_portable::add(pair.first, pair.second, &portable);
            add.add(arm, portable);
            mat4_sub(pair.first, pair.second, &arm);
            mat4_portable::sub(pair.first, pair.second, &portable);
            sub.add(arm, portable);
        }
    }
    inv.report("inverse");
    mul.report("product");
    add.report("sum");
    sub.report("difference");
    RecordProperty("inverse_largest_relative_difference", std::to_string(inv.rel));
    RecordProperty("product_largest_relative_difference", std::to_string(mul.rel));

    // The portable layer follows the routines' operation order, including
    // their one-step reciprocal of the determinant: same bits.
    EXPECT_EQ(inv.identical, inv.total);
    EXPECT_EQ(mul.identical, mul.total);
    EXPECT_EQ(add.identical, add.total);
    EXPECT_EQ(sub.identical, sub.total);
}

TEST(Mat4Crosscheck, TinyAndSingularDeterminants) {
    // A determinant below 1e-12 is replaced by 1 (the result is then the
    // adjugate); a singular matrix gives the adjugate as well.
    Matrices gen(43);
    Largest inv;
    for (int round = 0; round < 200; ++round) {
        Mat4 a = gen.well_conditioned();
        const float scale = round % 2 == 0 ? 1e-4f : 1e-3f;
        for (float &v : a.m) {
            v *= scale;
        }
        Mat4 arm, portable;
        mat4_inv(&a, &arm);
        mat4_portable::inv(&a, &portable);
        inv.add(arm, portable);
    }
    Mat4 singular = {{1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 2, 1}};
    Mat4 arm, portable;
    mat4_inv(&singular, &arm);
    mat4_portable::inv(&singular, &portable);
    inv.add(arm, portable);
    inv.report("tiny det");
    EXPECT_EQ(inv.identical, inv.total);
}

TEST(Mat4Crosscheck, ColumnMajorView) {
    // Row-major x = [[1,2,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]] and y = [[1,0,0,0],[3,1,0,0],...]:
    // x*y = [[7,2,..],[3,1,..]] row-major, requested as mat4_mul(y, x).
    Mat4 x = {{1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    Mat4 y = {{1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    Mat4 arm, portable;
    mat4_mul(&y, &x, &arm);
    mat4_portable::mul(&y, &x, &portable);
    const float want[16] = {7, 2, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(arm.m[i], want[i]) << i;
        EXPECT_EQ(portable.m[i], want[i]) << i;
    }
}

} // namespace

#else

TEST(Mat4Crosscheck, NeedsTheArmRoutines) { GTEST_SKIP() << "the ARM matrix routines are built for armhf only"; }

#endif // OVN_BACKEND_ARM
