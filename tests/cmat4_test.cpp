// Complex 4x4 inverse and product: algebraic identities, Hermitian
// structure, aliasing of inputs and outputs, and accuracy against a double
// precision reference.
#include <cmath>
#include <complex>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "dsp/cmat4.h"

namespace {

using cd = std::complex<double>;

cd at(const CMat4 &m, int r, int c) { return cd(m.element[2 * (4 * r + c)], m.element[2 * (4 * r + c) + 1]); }

void set(CMat4 &m, int r, int c, cd v) {
    m.element[2 * (4 * r + c)] = static_cast<float>(v.real());
    m.element[2 * (4 * r + c) + 1] = static_cast<float>(v.imag());
}

CMat4 identity() {
    CMat4 m{};
    for (int d = 0; d < 4; ++d) {
        set(m, d, d, 1.0);
    }
    return m;
}

bool same_bits(const CMat4 &a, const CMat4 &b) { return std::memcmp(a.element, b.element, sizeof a.element) == 0; }

class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    // Entries in [-1, 1] without zeros.
    CMat4 any() {
        CMat4 m;
        for (float &v : m.element) {
            v = static_cast<float>(uniform(0.05, 1.0) * (uniform(0.0, 1.0) < 0.5 ? -1.0 : 1.0));
        }
        return m;
    }

    // G G^H + loading: what the noise covariances look like.
    CMat4 hermitian() {
        CMat4 g = any();
        const double loading = uniform(0.05, 0.5);
        CMat4 r;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                cd s = i == j ? loading : 0.0;
                for (int k = 0; k < 4; ++k) {
                    s += at(g, i, k) * std::conj(at(g, j, k));
                }
                set(r, i, j, i == j ? cd(s.real(), 0.0) : s);
            }
        }
        return r;
    }

    // A real matrix with a dominant diagonal.
    CMat4 real_well_conditioned() {
        CMat4 m = any();
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                set(m, i, j, cd(at(m, i, j).real() + (i == j ? 4.0 : 0.0), 0.0));
            }
        }
        return m;
    }

private:
    std::mt19937 rng_;
};

// Largest |(a*b)(i,j) - want(i,j)| with the product in double.
double product_error(const CMat4 &a, const CMat4 &b, const CMat4 &want) {
    double worst = 0.0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            cd s = 0.0;
            for (int k = 0; k < 4; ++k) {
                s += at(a, i, k) * at(b, k, j);
            }
            worst = std::max(worst, std::abs(s - at(want, i, j)));
        }
    }
    return worst;
}

TEST(CMatMul, IdentityProducts) {
    Gen gen(1);
    const CMat4 id = identity();
    CMat4 out;
    cmat_mul_4x4(&id, &id, &out);
    EXPECT_TRUE(same_bits(out, id));
    for (int round = 0; round < 20; ++round) {
        const CMat4 p = gen.any();
        cmat_mul_4x4(&p, &id, &out);
        EXPECT_TRUE(same_bits(out, p)) << "P*I, round " << round;
        cmat_mul_4x4(&id, &p, &out);
        EXPECT_TRUE(same_bits(out, p)) << "I*P, round " << round;
    }
}

TEST(CMatMul, MatchesDoublePrecisionProduct) {
    Gen gen(2);
    for (int round = 0; round < 50; ++round) {
        const CMat4 p = gen.any(), q = gen.any();
        CMat4 out;
        cmat_mul_4x4(&p, &q, &out);
        // Entries in [-1, 1]: sums of 16 products of at most 2 in magnitude.
        EXPECT_LT(product_error(p, q, out), 1e-5) << round;
    }
    // Row-major order and P on the left: [[1, j], [0, 1]] * [[1, 0], [2, 1]]
    // in the top-left corner gives [[1 + 2j, j], [2, 1]].
    CMat4 p = identity(), q = identity(), out;
    set(p, 0, 1, cd(0.0, 1.0));
    set(q, 1, 0, 2.0);
    cmat_mul_4x4(&p, &q, &out);
    EXPECT_EQ(at(out, 0, 0), cd(1.0, 2.0));
    EXPECT_EQ(at(out, 0, 1), cd(0.0, 1.0));
    EXPECT_EQ(at(out, 1, 0), cd(2.0, 0.0));
    EXPECT_EQ(at(out, 1, 1), cd(1.0, 0.0));
}

TEST(CMatMul, AnyArgumentsMayCoincide) {
    Gen gen(3);
    for (int round = 0; round < 10; ++round) {
        const CMat4 p = gen.any(), q = gen.any();
        CMat4 separate;
        cmat_mul_4x4(&p, &q, &separate);

        CMat4 left = p;
        cmat_mul_4x4(&left, &q, &left);
        EXPECT_TRUE(same_bits(left, separate)) << "dst = P";

        CMat4 right = q;
        cmat_mul_4x4(&p, &right, &right);
        EXPECT_TRUE(same_bits(right, separate)) << "dst = Q";

        CMat4 square;
        cmat_mul_4x4(&p, &p, &square);
        CMat4 all = p;
        cmat_mul_4x4(&all, &all, &all);
        EXPECT_TRUE(same_bits(all, square)) << "dst = P = Q";
    }
}

TEST(CMatInv, RealMatrixHasRealInverse) {
    Gen gen(4);
    for (int round = 0; round < 20; ++round) {
        const CMat4 m = gen.real_well_conditioned();
        CMat4 inv;
        cmat_inv_4x4(&m, &inv);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(inv.element[2 * i + 1], 0.0f) << "imaginary part of element " << i;  // -0 compares equal
        }
        EXPECT_LT(product_error(m, inv, identity()), 1e-4) << round;
    }
}

TEST(CMatInv, HermitianInputGivesHermitianInverse) {
    Gen gen(5);
    for (int round = 0; round < 50; ++round) {
        const CMat4 m = gen.hermitian();
        CMat4 inv;
        cmat_inv_4x4(&m, &inv);
        double scale = 0.0;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                scale = std::max(scale, std::abs(at(inv, i, j)));
            }
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(at(inv, i, i).imag(), 0.0, 1e-5 * scale) << round;
            for (int j = i + 1; j < 4; ++j) {
                // X symmetric, Y antisymmetric.
                EXPECT_NEAR(at(inv, i, j).real(), at(inv, j, i).real(), 1e-5 * scale) << round;
                EXPECT_NEAR(at(inv, i, j).imag(), -at(inv, j, i).imag(), 1e-5 * scale) << round;
            }
        }
        // The reciprocal of each real determinant is good to about 2^-16,
        // which scales the whole inverse: a loose bound on M * M^-1 - I.
        EXPECT_LT(product_error(m, inv, identity()), 2e-4) << round;
    }
}

TEST(CMatInv, InPlaceEqualsSeparateOutput) {
    Gen gen(6);
    for (int round = 0; round < 20; ++round) {
        const CMat4 m = gen.hermitian();
        CMat4 separate;
        cmat_inv_4x4(&m, &separate);
        CMat4 in_place = m;
        cmat_inv_4x4(&in_place, &in_place);
        EXPECT_TRUE(same_bits(in_place, separate)) << round;
    }
}

TEST(CMatInv, IdentityAndDiagonal) {
    // The reciprocal of the determinant 1 is the estimate 511/512 refined
    // once: 1 - 2^-18. So the inverse of I is (1 - 2^-18) I.
    const CMat4 id = identity();
    CMat4 inv;
    cmat_inv_4x4(&id, &inv);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(at(inv, i, j), cd(i == j ? 1.0 - std::ldexp(1.0, -18) : 0.0, 0.0)) << i << "," << j;
        }
    }
    // diag(1 + j): inverse (1 - j)/2 on the diagonal.
    CMat4 m{};
    for (int d = 0; d < 4; ++d) {
        set(m, d, d, cd(1.0, 1.0));
    }
    cmat_inv_4x4(&m, &inv);
    for (int d = 0; d < 4; ++d) {
        EXPECT_NEAR(at(inv, d, d).real(), 0.5, 1e-5);
        EXPECT_NEAR(at(inv, d, d).imag(), -0.5, 1e-5);
    }
}

} // namespace
