// The lane code the library runs (the single-lane rules of lane_arith.h, the
// build's four-lane type, SSE2 on x86 hosts, and the plain one) against the
// lane rules as first written (lane_reference.h), bit for bit: every pair of
// a set of special values and boundaries, millions of random bit patterns,
// products that straddle the smallest normal, every estimate table entry, and
// every kernel body on random buffers. OVN_LANES_EXHAUSTIVE=1 adds every one
// of the 2^32 patterns for the one-operand operations.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/lane_arith.h"
#include "dsp/lanes_plain.h"
#include "dsp/lanes_portable.h"
#include "dsp/vec_kernels_body.h"
#include "kernel_inputs.h"
#include "lane_reference.h"

namespace {

using kernel_inputs::bits;
using kernel_inputs::from_bits;
using kernel_inputs::Mix;
using L = PortableLanes;

std::string hex(uint32_t u) {
    char text[16];
    snprintf(text, sizeof text, "%08x", u);
    return text;
}

// Values each rule treats specially, and the neighbours of its boundaries.
std::vector<uint32_t> special_bits() {
    std::vector<uint32_t> s = {
        0x00000000u, 0x00000001u, 0x00000002u, 0x00400000u, 0x007FFFFEu, 0x007FFFFFu, // zero, subnormals
        0x00800000u, 0x00800001u, 0x00FFFFFFu, 0x01000000u,                           // around 2^-126
        0x1F7FFFFFu, 0x1F800000u, 0x1F800001u, 0x1FB504F3u, 0x1FB504F4u,              // around 2^-64, sqrt(2^-126)
        0x20000000u, 0x20000001u,                                                     // 2^-63
        0x3EFFFFFFu, 0x3F000000u, 0x3F7FFFFFu, 0x3F800000u, 0x3F800001u, 0x3FC00000u, // 0.5, 1, 1.5
        0x3FFFFFFFu, 0x40000000u, 0x40000001u, 0x40400000u,                           // 2, 3
        0x42B0C0A5u, 0x4EFFFFFFu, 0x4F000000u, 0x4F000001u,                           // 88.37626, 2^31
        0x5E7FFFFFu, 0x5E800000u, 0x5F000000u,                                        // 2^62, 2^63
        0x7E7FFFFFu, 0x7E800000u, 0x7E800001u, 0x7EFFFFFFu, 0x7F000000u,              // around 2^126, 2^127
        0x7F7FFFFFu, 0x7F800000u,                                                     // largest, infinity
        0x7F800001u, 0x7FA5A5A5u, 0x7FBFFFFFu, 0x7FC00000u, 0x7FC00001u, 0x7FFFFFFFu, // NaNs with payloads
    };
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        s.push_back(s[i] | 0x80000000u);
    }
    return s;
}

// Operand pairs: all pairs of the specials, random bit patterns, random
// values of every class, products within a few ulp of 2^-126 (where the
// rounded product may be the smallest normal although the exact one is
// below it), and Newton-Raphson pairs (b and its estimates).
void operand_pairs(int random_pairs, std::vector<float> &as, std::vector<float> &bs) {
    const std::vector<uint32_t> specials = special_bits();
    for (uint32_t a : specials) {
        for (uint32_t b : specials) {
            as.push_back(from_bits(a));
            bs.push_back(from_bits(b));
        }
    }
    Mix mix(20261224);
    for (int i = 0; i < random_pairs; ++i) {
        as.push_back(from_bits(mix.word()));
        bs.push_back(from_bits(mix.word()));
        as.push_back(mix.any());
        bs.push_back(mix.any());
    }
    for (int i = 0; i < random_pairs / 8; ++i) {
        // a in [1, 2) * 2^k, b the nearest float to 2^-126 / a, then moved by
        // up to 3 ulp: rounded products on both sides of 2^-126.
        const int k = static_cast<int>(mix.word() % 120u) - 60;
        const uint32_t sign = mix.word() & 0x80000000u;
        const float a = from_bits(sign | static_cast<uint32_t>(127 + k) << 23 | (mix.word() & 0x007FFFFFu));
        const float b = static_cast<float>(0x1p-126 / static_cast<double>(a));
        const int32_t step = static_cast<int32_t>(mix.word() % 7u) - 3;
        as.push_back(a);
        bs.push_back(from_bits(bits(b) + static_cast<uint32_t>(step)));
    }
    for (int i = 0; i < random_pairs / 8; ++i) {
        const float b = mix.any();
        as.push_back(b);
        bs.push_back(lane_ref::recip_estimate(b));
        as.push_back(lane_ref::rsqrt_estimate(b) * b);
        bs.push_back(lane_ref::rsqrt_estimate(b));
    }
    while (as.size() % 4 != 0) {
        as.push_back(1.0f);
        bs.push_back(1.0f);
    }
}

// Random pairs: enough for a broad sample everywhere, quick under qemu.
constexpr int kRandomPairs = 1 << 20;

struct Operands {
    std::vector<float> a, b;
    Operands() { operand_pairs(kRandomPairs, a, b); }
};

const Operands &operands() {
    static const Operands ops;
    return ops;
}

// ---------------------------------------------------------------------------
// Single-lane rules.
// ---------------------------------------------------------------------------

TEST(LaneRules, TwoOperandRulesGiveTheReferenceBits) {
    struct Case {
        const char *name;
        float (*now)(float, float);
        float (*ref)(float, float);
    };
    const Case cases[] = {
        {"add", lane::add, lane_ref::add},
        {"sub", lane::sub, lane_ref::sub},
        {"mul", lane::mul, lane_ref::mul},
        {"max", lane::max, lane_ref::max},
        {"min", lane::min, lane_ref::min},
        {"recip_step", lane::recip_step, lane_ref::recip_step},
        {"rsqrt_step", lane::rsqrt_step, lane_ref::rsqrt_step},
    };
    const Operands &ops = operands();
    for (const Case &c : cases) {
        for (size_t i = 0; i < ops.a.size(); ++i) {
            const float a = ops.a[i], b = ops.b[i];
            ASSERT_EQ(bits(c.now(a, b)), bits(c.ref(a, b))) << c.name << " a=" << hex(bits(a)) << " b=" << hex(bits(b));
            ASSERT_EQ(bits(c.now(b, a)), bits(c.ref(b, a))) << c.name << " a=" << hex(bits(b)) << " b=" << hex(bits(a));
        }
    }
    for (size_t i = 0; i < ops.a.size(); ++i) {
        const float a = ops.a[i], b = ops.b[i];
        ASSERT_EQ(lane::greater(a, b), lane_ref::greater(a, b)) << hex(bits(a)) << " " << hex(bits(b));
        ASSERT_EQ(lane::equal(a, b), lane_ref::equal(a, b)) << hex(bits(a)) << " " << hex(bits(b));
    }
}

// The estimates depend on the sign, the exponent and the top 8 or 9
// fraction bits: every such combination, with random low bits.
TEST(LaneRules, EstimatesGiveTheReferenceBitsForEveryTableEntryAndExponent) {
    Mix mix(11);
    for (uint32_t sign = 0; sign < 2; ++sign) {
        for (uint32_t e = 0; e < 256; ++e) {
            for (uint32_t top = 0; top < 512; ++top) {
                const uint32_t low = top == 0 ? 0u : (mix.word() & 0x3FFFu);
                const float x = from_bits(sign << 31 | e << 23 | top << 14 | low);
                ASSERT_EQ(bits(lane::recip_estimate(x)), bits(lane_ref::recip_estimate(x))) << "recip " << hex(bits(x));
                ASSERT_EQ(bits(lane::rsqrt_estimate(x)), bits(lane_ref::rsqrt_estimate(x))) << "rsqrt " << hex(bits(x));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The four-lane type.
// ---------------------------------------------------------------------------

using Binary = L::F (*)(const L::F &, const L::F &);
using Unary = L::F (*)(const L::F &);

L::F lanes_add(const L::F &a, const L::F &b) { return L::add(a, b); }
L::F lanes_sub(const L::F &a, const L::F &b) { return L::sub(a, b); }
L::F lanes_mul(const L::F &a, const L::F &b) { return L::mul(a, b); }
L::F lanes_max(const L::F &a, const L::F &b) { return L::max(a, b); }
L::F lanes_min(const L::F &a, const L::F &b) { return L::min(a, b); }
L::F lanes_recip_step(const L::F &a, const L::F &b) { return L::recip_step(a, b); }
L::F lanes_rsqrt_step(const L::F &a, const L::F &b) { return L::rsqrt_step(a, b); }
// Masks as float lanes (all ones kept where the comparison holds).
L::F lanes_greater(const L::F &a, const L::F &b) {
    return L::keep_where(L::dup(from_bits(0xFFFFFFFFu)), L::greater(a, b));
}
L::F lanes_equal(const L::F &a, const L::F &b) {
    return L::keep_where(L::dup(from_bits(0xFFFFFFFFu)), L::equal(a, b));
}
// The operands' own bits kept or cleared by a comparison's mask.
L::F lanes_keep(const L::F &a, const L::F &b) { return L::keep_where(a, L::greater(a, b)); }
L::F lanes_clear(const L::F &a, const L::F &b) { return L::clear_where(b, L::equal(a, b)); }
L::F lanes_recip_estimate(const L::F &a) { return L::recip_estimate(a); }
L::F lanes_rsqrt_estimate(const L::F &a) { return L::rsqrt_estimate(a); }
// The integer lanes' bits, as a float, so that one runner serves all.
L::F lanes_to_int(const L::F &a) {
    const L::I i = L::to_int(a);
    float f[4];
    std::memcpy(f, &i, sizeof f);
    return L::load(f);
}

float ref_greater(float a, float b) { return from_bits(lane_ref::greater(a, b) ? 0xFFFFFFFFu : 0u); }
float ref_equal(float a, float b) { return from_bits(lane_ref::equal(a, b) ? 0xFFFFFFFFu : 0u); }
float ref_keep(float a, float b) { return lane_ref::greater(a, b) ? a : 0.0f; }
float ref_clear(float a, float b) { return lane_ref::equal(a, b) ? 0.0f : b; }
float ref_to_int(float a) { return from_bits(static_cast<uint32_t>(lane_ref::to_int(a))); }

// Runs a four-lane operation on the pairs, directly on loaded values and on
// values that come out of an earlier operation (their flushed form is what
// the next operation reads), against the reference applied lane by lane.
std::string first_binary_mismatch(Binary now, float (*ref)(float, float)) {
    const Operands &ops = operands();
    for (size_t i = 0; i + 4 <= ops.a.size(); i += 4) {
        const L::F a = L::load(&ops.a[i]);
        const L::F b = L::load(&ops.b[i]);
        float direct[4], swapped[4], chained[4];
        L::store(direct, now(a, b));
        L::store(swapped, now(b, a));
        // max(x, x) passes every value through an operation unchanged (bar
        // the flush and the default NaN).
        L::store(chained, now(L::max(a, a), L::max(b, b)));
        for (size_t k = 0; k < 4; ++k) {
            const float x = ops.a[i + k], y = ops.b[i + k];
            const uint32_t want = bits(ref(x, y));
            const uint32_t want_swapped = bits(ref(y, x));
            const uint32_t want_chained = bits(ref(lane_ref::max(x, x), lane_ref::max(y, y)));
            if (bits(direct[k]) != want || bits(swapped[k]) != want_swapped || bits(chained[k]) != want_chained) {
                return "a=" + hex(bits(x)) + " b=" + hex(bits(y)) + " lanes " + hex(bits(direct[k])) + "/" +
                       hex(bits(swapped[k])) + "/" + hex(bits(chained[k])) + " reference " + hex(want) + "/" +
                       hex(want_swapped) + "/" + hex(want_chained);
            }
        }
    }
    return "";
}

std::string first_unary_mismatch(const std::vector<float> &xs, Unary now, float (*ref)(float)) {
    for (size_t i = 0; i + 4 <= xs.size(); i += 4) {
        const L::F a = L::load(&xs[i]);
        float direct[4], chained[4];
        L::store(direct, now(a));
        L::store(chained, now(L::min(a, a)));
        for (size_t k = 0; k < 4; ++k) {
            const float x = xs[i + k];
            const uint32_t want = bits(ref(x));
            const uint32_t want_chained = bits(ref(lane_ref::min(x, x)));
            if (bits(direct[k]) != want || bits(chained[k]) != want_chained) {
                return "x=" + hex(bits(x)) + " lanes " + hex(bits(direct[k])) + "/" + hex(bits(chained[k])) +
                       " reference " + hex(want) + "/" + hex(want_chained);
            }
        }
    }
    return "";
}

TEST(LaneType, OperationsGiveTheReferenceBits) {
    struct Case {
        const char *name;
        Binary now;
        float (*ref)(float, float);
    };
    const Case cases[] = {
        {"add", lanes_add, lane_ref::add},
        {"sub", lanes_sub, lane_ref::sub},
        {"mul", lanes_mul, lane_ref::mul},
        {"max", lanes_max, lane_ref::max},
        {"min", lanes_min, lane_ref::min},
        {"recip_step", lanes_recip_step, lane_ref::recip_step},
        {"rsqrt_step", lanes_rsqrt_step, lane_ref::rsqrt_step},
        {"greater", lanes_greater, ref_greater},
        {"equal", lanes_equal, ref_equal},
        {"keep_where", lanes_keep, ref_keep},
        {"clear_where", lanes_clear, ref_clear},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(first_binary_mismatch(c.now, c.ref), "") << c.name;
    }
    const std::vector<float> &xs = operands().a;
    EXPECT_EQ(first_unary_mismatch(xs, lanes_recip_estimate, lane_ref::recip_estimate), "") << "recip_estimate";
    EXPECT_EQ(first_unary_mismatch(xs, lanes_rsqrt_estimate, lane_ref::rsqrt_estimate), "") << "rsqrt_estimate";
    EXPECT_EQ(first_unary_mismatch(xs, lanes_to_int, ref_to_int), "") << "to_int";
}

TEST(LaneType, ConversionsAndIntegerLanesGiveTheReferenceBits) {
    Mix mix(3);
    std::vector<int32_t> ints = {0, 1, -1, INT32_MAX, INT32_MIN, 16777217, -16777217, 255, 256, -127, 127};
    for (int i = 0; i < 100000; ++i) {
        ints.push_back(static_cast<int32_t>(mix.word()));
    }
    while (ints.size() % 4 != 0) {
        ints.push_back(0);
    }
    for (size_t i = 0; i + 4 <= ints.size(); i += 4) {
        L::I a = L::dup_int(0);
        L::I b = L::dup_int(0);
        std::memcpy(&a, &ints[i], sizeof ints[0] * 4);
        std::memcpy(&b, &ints[(i + 4) % ints.size()], sizeof ints[0] * 4);
        float as_float[4], shifted[4], summed[4];
        L::store(as_float, L::to_float(a));
        L::store(shifted, L::shift_to_exponent(a));
        L::store(summed, L::shift_to_exponent(L::add_int(a, b)));
        for (size_t k = 0; k < 4; ++k) {
            const uint32_t x = static_cast<uint32_t>(ints[i + k]);
            const uint32_t y = static_cast<uint32_t>(ints[(i + 4) % ints.size() + k]);
            ASSERT_EQ(bits(as_float[k]), bits(lane_ref::to_float(static_cast<int32_t>(x)))) << x;
            ASSERT_EQ(bits(shifted[k]), x << 23) << x;
            ASSERT_EQ(bits(summed[k]), (x + y) << 23) << x << " + " << y;
        }
    }
}

// Loads, stores, duplication and the complex split keep every bit, NaN
// payloads and subnormals included.
TEST(LaneType, DataMovementKeepsEveryBit) {
    std::vector<float> xs;
    for (uint32_t u : special_bits()) {
        xs.push_back(from_bits(u));
    }
    Mix mix(4);
    while (xs.size() % 8 != 0 || xs.size() < 256) {
        xs.push_back(from_bits(mix.word()));
    }
    for (size_t i = 0; i + 8 <= xs.size(); i += 8) {
        float out[8], dup[4];
        L::store(out, L::load(&xs[i]));
        L::store(out + 4, L::load(&xs[i + 4]));
        for (size_t k = 0; k < 8; ++k) {
            ASSERT_EQ(bits(out[k]), bits(xs[i + k]));
        }
        L::F re, im;
        L::load2(&xs[i], re, im);
        L::store2(out, re, im);
        float res[4], ims[4];
        L::store(res, re);
        L::store(ims, im);
        for (size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(bits(out[2 * k]), bits(xs[i + 2 * k]));
            ASSERT_EQ(bits(out[2 * k + 1]), bits(xs[i + 2 * k + 1]));
            ASSERT_EQ(bits(res[k]), bits(xs[i + 2 * k]));
            ASSERT_EQ(bits(ims[k]), bits(xs[i + 2 * k + 1]));
        }
        L::store(dup, L::dup(xs[i]));
        for (float d : dup) {
            ASSERT_EQ(bits(d), bits(xs[i]));
        }
    }
}

// ---------------------------------------------------------------------------
// The kernel bodies on both lane types.
// ---------------------------------------------------------------------------

// Each kernel body on a set of buffers, instantiated with a lane type X:
// buffers 0 and 1 are inputs, 2 the output, 3 weights; c the scalar argument.
using Buffers = std::vector<std::vector<float>>;

template <class X>
struct Kernels {
    static void vec_add(Buffers &v, int n, float) { vk_body::vec_add<X>(v[0].data(), v[1].data(), v[2].data(), n); }
    static void vec_mul(Buffers &v, int n, float) { vk_body::vec_mul<X>(v[0].data(), v[1].data(), v[2].data(), n); }
    static void vec_div(Buffers &v, int n, float) { vk_body::vec_div<X>(v[0].data(), v[1].data(), v[2].data(), n); }
    static void vec_fill(Buffers &v, int n, float c) { vk_body::vec_fill<X>(v[2].data(), n, c); }
    static void vec_scale(Buffers &v, int n, float c) { vk_body::vec_scale<X>(v[0].data(), n, c); }
    static void vec_max_scalar(Buffers &v, int n, float c) {
        vk_body::vec_max_scalar<X>(v[0].data(), v[2].data(), n, c);
    }
    static void vec_blend(Buffers &v, int n, float c) {
        vk_body::vec_blend<X>(v[0].data(), v[1].data(), v[2].data(), n, c);
    }
    static void vec_blend_weighted(Buffers &v, int n, float) {
        vk_body::vec_blend_weighted<X>(v[0].data(), v[1].data(), v[3].data(), v[2].data(), n);
    }
    static void vec_exp(Buffers &v, int n, float) { vk_body::vec_exp<X>(v[0].data(), v[2].data(), n); }
    static void vec_sqrt(Buffers &v, int n, float) { vk_body::vec_sqrt<X>(v[0].data(), v[2].data(), n); }
    static void vec_dot(Buffers &v, int n, float) { vk_body::vec_dot<X>(v[0].data(), v[1].data(), v[2].data(), n); }
    static void vec_correlate(Buffers &v, int n, float) {
        const int nb = n / 3;
        vk_body::vec_correlate<X>(v[0].data(), v[1].data(), n - 2 * nb, nb, v[2].data());
    }
    static void cvec_power(Buffers &v, int n, float) { vk_body::cvec_power<X>(v[0].data(), v[2].data(), n); }
    static void cvec_mul_re(Buffers &v, int n, float c) {
        vk_body::cvec_mul_re<X>(v[0].data(), v[1].data(), v[2].data(), n, c > 0.0f);
    }
    static void cvec_mul_im(Buffers &v, int n, float c) {
        vk_body::cvec_mul_im<X>(v[0].data(), v[1].data(), v[2].data(), n, c > 0.0f);
    }
    static void cvec_mul_real(Buffers &v, int n, float) {
        vk_body::cvec_mul_real<X>(v[0].data(), v[1].data(), v[2].data(), n);
    }
    static void cvec_div_real(Buffers &v, int n, float) {
        vk_body::cvec_div_real<X>(v[0].data(), v[1].data(), v[2].data(), n);
    }
    static void cvec_add(Buffers &v, int n, float) { vk_body::cvec_add<X>(v[0].data(), v[1].data(), v[2].data(), n); }
    static void cvec_scale(Buffers &v, int n, float c) { vk_body::cvec_scale<X>(v[0].data(), v[2].data(), n, c); }
    static void cvec_blend(Buffers &v, int n, float c) {
        vk_body::cvec_blend<X>(v[0].data(), v[1].data(), v[2].data(), n, c);
    }
    static void cvec_pack(Buffers &v, int n, float) {
        vk_body::cvec_pack<X>(v[0].data(), v[1].data(), v[2].data(), n / 2);
    }
    static void lane_recip_refined(Buffers &v, int n, float) {
        for (int i = 0; i < n; ++i) {
            v[2][i] = vk_body::lane_recip_refined<X>(v[1][i]);
        }
    }
    static void vec_recip_refined(Buffers &v, int n, float) {
        vk_body::vec_recip_refined<X>(v[1].data(), v[2].data(), n);
    }
};

// The build's lane type, the plain one (the same type on targets without
// SSE2) and the reference.
struct KernelCase {
    const char *name;
    void (*now)(Buffers &, int, float);
    void (*plain)(Buffers &, int, float);
    void (*ref)(Buffers &, int, float);
};

using K = Kernels<L>;
using P = Kernels<PlainLanes>;
using R = Kernels<ReferenceLanes>;

const KernelCase kKernelCases[] = {
    {"vec_add", K::vec_add, P::vec_add, R::vec_add},
    {"vec_mul", K::vec_mul, P::vec_mul, R::vec_mul},
    {"vec_div", K::vec_div, P::vec_div, R::vec_div},
    {"vec_fill", K::vec_fill, P::vec_fill, R::vec_fill},
    {"vec_scale", K::vec_scale, P::vec_scale, R::vec_scale},
    {"vec_max_scalar", K::vec_max_scalar, P::vec_max_scalar, R::vec_max_scalar},
    {"vec_blend", K::vec_blend, P::vec_blend, R::vec_blend},
    {"vec_blend_weighted", K::vec_blend_weighted, P::vec_blend_weighted, R::vec_blend_weighted},
    {"vec_exp", K::vec_exp, P::vec_exp, R::vec_exp},
    {"vec_sqrt", K::vec_sqrt, P::vec_sqrt, R::vec_sqrt},
    {"vec_dot", K::vec_dot, P::vec_dot, R::vec_dot},
    {"vec_correlate", K::vec_correlate, P::vec_correlate, R::vec_correlate},
    {"cvec_power", K::cvec_power, P::cvec_power, R::cvec_power},
    {"cvec_mul_re", K::cvec_mul_re, P::cvec_mul_re, R::cvec_mul_re},
    {"cvec_mul_im", K::cvec_mul_im, P::cvec_mul_im, R::cvec_mul_im},
    {"cvec_mul_real", K::cvec_mul_real, P::cvec_mul_real, R::cvec_mul_real},
    {"cvec_div_real", K::cvec_div_real, P::cvec_div_real, R::cvec_div_real},
    {"cvec_add", K::cvec_add, P::cvec_add, R::cvec_add},
    {"cvec_scale", K::cvec_scale, P::cvec_scale, R::cvec_scale},
    {"cvec_blend", K::cvec_blend, P::cvec_blend, R::cvec_blend},
    {"cvec_pack", K::cvec_pack, P::cvec_pack, R::cvec_pack},
    {"lane_recip_refined", K::lane_recip_refined, P::lane_recip_refined, R::lane_recip_refined},
    {"vec_recip_refined", K::vec_recip_refined, P::vec_recip_refined, R::vec_recip_refined},
};

TEST(KernelBodies, EveryKernelGivesTheReferenceBits) {
    constexpr int kLength = 264; // lanes and a scalar remainder for every kernel
    const float scalars[] = {0.5f, 0.0f, -0.0f, 1.0f, 0.98f, -3.25f, 1e-40f, 0x1p-63f, 1e30f, INFINITY, NAN};
    Mix mix(2027);
    for (const KernelCase &k : kKernelCases) {
        for (int round = 0; round < 40; ++round) {
            // Four buffers: any class, random bits, or ordinary values where
            // the partial results stay finite and the lane order matters.
            std::vector<std::vector<float>> in(4, std::vector<float>(kLength));
            for (auto &buffer : in) {
                for (float &x : buffer) {
                    x = round % 3 == 0 ? mix.any() : round % 3 == 1 ? from_bits(mix.word()) : mix.uniform(-4.0f, 4.0f);
                }
            }
            for (float &w : in[3]) {
                if (round % 2 == 0) {
                    w = mix.uniform(0.0f, 1.0f);
                }
            }
            const float c = scalars[round % (sizeof scalars / sizeof scalars[0])];
            for (int n : {kLength, kLength - 3, 13}) {
                auto now = in;
                auto plain = in;
                auto ref = in;
                k.now(now, n, c);
                k.plain(plain, n, c);
                k.ref(ref, n, c);
                for (size_t b = 0; b < in.size(); ++b) {
                    for (int i = 0; i < kLength; ++i) {
                        ASSERT_EQ(bits(now[b][i]), bits(ref[b][i]))
                            << k.name << " round " << round << " n=" << n << " buffer " << b << " element " << i;
                        ASSERT_EQ(bits(plain[b][i]), bits(ref[b][i]))
                            << k.name << " (plain lanes) round " << round << " n=" << n << " buffer " << b
                            << " element " << i;
                    }
                }
            }
        }
    }
}

// The batched reciprocal gives lane_recip_refined's value for every element,
// the last n mod 4 included, and writes nothing past n.
TEST(KernelBodies, BatchedReciprocalMatchesTheSingleValueKernel) {
    Mix mix(77);
    std::vector<float> d = mix.array(67);
    for (int n = 0; n <= 67; ++n) {
        std::vector<float> out(68, from_bits(kernel_inputs::kSentinel));
        vk_body::vec_recip_refined<L>(d.data(), out.data(), n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(bits(out[i]), bits(vk_body::lane_recip_refined<ReferenceLanes>(d[i]))) << "n=" << n << " i=" << i;
        }
        for (size_t i = static_cast<size_t>(n); i < out.size(); ++i) {
            ASSERT_EQ(bits(out[i]), kernel_inputs::kSentinel) << "n=" << n << " i=" << i;
        }
    }
}

// ---------------------------------------------------------------------------
// The IEEE twin of the lane type (SSE2 hosts) runs the steps the kernels
// have shown to be ordinary. Each kernel on blocks of ordinary values, with
// one element per block set to a value at or next to a bound of a kernel's
// ordinary range (or to a special value), and on pairs of inputs whose
// products or quotients land next to 2^-126 or whose sums cancel: the
// ordinary steps and the ones that take the lane path, bit for bit.
// ---------------------------------------------------------------------------

// The bounds the kernels' range checks use, their neighbours, and the
// special values.
std::vector<float> ordinary_bounds() {
    std::vector<float> v;
    const uint32_t bounds[] = {
        0x00800000u, // 2^-126
        0x01000000u, // 2^-125
        0x0D000000u, // 2^-101
        0x0D800000u, // 2^-100
        0x17800000u, // 2^-80
        0x20000000u, // 2^-63
        0x21800000u, // 2^-60
        0x2B800000u, // 2^-40
        0x30800000u, // 2^-30
        0x35800000u, // 2^-20
        0x3F800000u, // 1
        0x42800000u, // 64
        0x42B0C0A5u, // 88.37626
        0x53800000u, // 2^40
        0x7E000000u, // 2^125
        0x7E800000u, // 2^126
        0x7F7FFFFFu, // the largest float
    };
    for (uint32_t b : bounds) {
        for (int32_t step = -2; step <= 2; ++step) {
            const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(b) + step);
            v.push_back(from_bits(u));
            v.push_back(from_bits(u | 0x80000000u));
        }
    }
    for (uint32_t u : {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u,
                       0x7FA5A5A5u, 0xFFC00001u}) {
        v.push_back(from_bits(u));
    }
    return v;
}

// Ordinary values: a random sign and significand, exponents within 2^+-40.
float ordinary_value(Mix &mix) {
    const uint32_t e = 127u - 40u + mix.word() % 81u;
    return from_bits((mix.word() & 0x80000000u) | e << 23 | (mix.word() & 0x007FFFFFu));
}

// The nearest float to a * 2^k * (1 + e), e within 2^-21 either way (a few
// units in the last place of a float).
float scaled_near(Mix &mix, float a, int k) {
    const double e = (static_cast<double>(mix.word() % 2001u) - 1000.0) * 0x1p-31;
    return static_cast<float>(std::ldexp(static_cast<double>(a), k) * (1.0 + e));
}

TEST(KernelBodies, OrdinaryStepsAndTheirBoundsGiveTheReferenceBits) {
    if constexpr (!vk_body::kHasIeee<L>) {
        GTEST_SKIP() << "the build's lane type has no IEEE twin";
    } else {
        constexpr int kLength = 264;
        const std::vector<float> specials = ordinary_bounds();
        // Scalars: ordinary blend weights and factors, the bounds of the
        // blends' factor test, and the maximum's special cases.
        const float scalars[] = {0.95f,        0.05f, 0.2f,   0.02f,       0.1f,  -0.9693466f, 32.622776f, 65536.0f,
                                 0x1p-20f,     0x1.000002p-20f, 0x1.fffffep-21f, 1.0f, 0x1.fffffep-1f, 1.0000001f,
                                 1.0f - 0x1p-20f, 1.0f - 0x1p-21f, 0.000001f, 0.0f, -0.0f, 0x1p-126f, -0x1p-126f,
                                 1e-40f,       INFINITY, -INFINITY, NAN};
        Mix mix(4711);
        for (const KernelCase &k : kKernelCases) {
            for (int round = 0; round < 48; ++round) {
                Buffers in(4, std::vector<float>(kLength));
                for (auto &buffer : in) {
                    for (float &x : buffer) {
                        x = ordinary_value(mix);
                    }
                }
                for (float &w : in[3]) {
                    w = mix.uniform(0.0f, 1.0f);
                }
                const float c = scalars[round % (sizeof scalars / sizeof scalars[0])];
                const size_t half = kLength / 2;
                switch (round % 7) {
                case 0:
                case 1: {
                    // One bound or special value per block, in one buffer.
                    auto &buffer = in[mix.word() % 4u];
                    for (size_t i = 0; i + 4 <= kLength; i += 4) {
                        buffer[i + mix.word() % 4u] = specials[mix.word() % specials.size()];
                    }
                    break;
                }
                case 2:
                    // Quotients and products next to 2^-126: d[k] about
                    // a[2k]*2^126 or a[2k+1]*2^126 (the first half, which
                    // cvec_div_real reads), b[i] about a[i]*2^126 (the second).
                    for (float &a : in[0]) {
                        a = std::ldexp(a, -42); // below 2^-1, so that a*2^126 < 2^125
                    }
                    for (size_t i = 0; i < half; ++i) {
                        in[1][i] = scaled_near(mix, in[0][2 * i + mix.word() % 2u], 126);
                        in[1][half + i] = scaled_near(mix, in[0][half + i], 126);
                    }
                    break;
                case 3:
                    // Blends that cancel: (1 - c)*y about -c*x.
                    for (size_t i = 0; i < kLength; ++i) {
                        in[1][i] = static_cast<float>(-static_cast<double>(c) * in[0][i] / (1.0 - c));
                    }
                    break;
                case 4:
                    // Every element next to a bound (the special values aside).
                    for (auto &buffer : in) {
                        for (float &x : buffer) {
                            x = scaled_near(mix, specials[mix.word() % (specials.size() - 9)], 0);
                        }
                    }
                    break;
                case 5:
                    // Tiny terms (subnormals, values next to 2^-126) against
                    // terms next to 2^-101 .. 2^-99, either sign: sums where
                    // the tiny term is absorbed, or not.
                    for (size_t i = 0; i < kLength; ++i) {
                        const uint32_t tiny = mix.word() % 2u == 0 ? mix.word() & 0x007FFFFFu
                                                                   : 0x00800000u + mix.word() % 5u - 2u;
                        const uint32_t near = (0x0D000000u + (mix.word() % 3u << 23)) + mix.word() % 5u - 2u;
                        in[0][i] = from_bits((mix.word() & 0x80000000u) | tiny);
                        in[1][i] = from_bits((mix.word() & 0x80000000u) | near);
                        if (mix.word() % 2u == 0) {
                            std::swap(in[0][i], in[1][i]);
                        }
                    }
                    break;
                default:
                    // Whole buffers of tiny or huge normal values: products
                    // that underflow, sums that overflow to infinities of
                    // both signs.
                    for (auto &buffer : in) {
                        const uint32_t e = mix.word() % 2u == 0 ? 127u - 70u : 127u + 64u;
                        for (float &x : buffer) {
                            x = from_bits((mix.word() & 0x80000000u) | e << 23 | (mix.word() & 0x007FFFFFu));
                        }
                    }
                    break;
                }
                for (int n : {kLength, kLength - 3}) {
                    auto now = in;
                    auto ref = in;
                    k.now(now, n, c);
                    k.ref(ref, n, c);
                    for (size_t b = 0; b < in.size(); ++b) {
                        for (int i = 0; i < kLength; ++i) {
                            ASSERT_EQ(bits(now[b][static_cast<size_t>(i)]), bits(ref[b][static_cast<size_t>(i)]))
                                << k.name << " round " << round << " n=" << n << " c=" << c << " buffer " << b
                                << " element " << i << " inputs " << hex(bits(in[0][static_cast<size_t>(i)])) << " "
                                << hex(bits(in[1][static_cast<size_t>(i)])) << " "
                                << hex(bits(in[3][static_cast<size_t>(i)]));
                        }
                    }
                }
            }
        }
    }
}

// The twin's estimates (a division and a square root in place of the
// tables) for every table entry and every exponent they serve, with random
// low bits.
template <class X>
void expect_twin_estimates_give_the_table_bits() {
    using T = typename X::Ieee;
    Mix mix(12);
    for (uint32_t sign = 0; sign < 2; ++sign) {
        for (uint32_t e = 1; e <= 252; ++e) {
            for (uint32_t top = 0; top < 256; top += 4) {
                float x[4], got[4];
                for (uint32_t k = 0; k < 4; ++k) {
                    x[k] = from_bits(sign << 31 | e << 23 | (top + k) << 15 | (mix.word() & 0x7FFFu));
                }
                T::store(got, T::recip_estimate(T::load(x)));
                for (uint32_t k = 0; k < 4; ++k) {
                    ASSERT_EQ(bits(got[k]), bits(lane_ref::recip_estimate(x[k]))) << hex(bits(x[k]));
                }
            }
        }
    }
    for (uint32_t e = 1; e <= 254; ++e) {
        for (uint32_t top = 0; top < 128; top += 4) {
            float x[4], got[4];
            for (uint32_t k = 0; k < 4; ++k) {
                x[k] = from_bits(e << 23 | (top + k) << 16 | (mix.word() & 0xFFFFu));
            }
            T::store(got, T::rsqrt_estimate(T::load(x)));
            for (uint32_t k = 0; k < 4; ++k) {
                ASSERT_EQ(bits(got[k]), bits(lane_ref::rsqrt_estimate(x[k]))) << hex(bits(x[k]));
            }
        }
    }
}

TEST(LaneType, IeeeTwinEstimatesGiveTheTableBits) {
    if constexpr (!vk_body::kHasIeee<L>) {
        GTEST_SKIP() << "the build's lane type has no IEEE twin";
    } else {
        expect_twin_estimates_give_the_table_bits<L>();
    }
}

// ---------------------------------------------------------------------------
// Every bit pattern, on request.
// ---------------------------------------------------------------------------

// The kernels with one input and ordinary steps (the exponential, the
// refined reciprocal) on every pattern against the plain lanes, whose bits
// the tests above vouch for (a few minutes on a host).
TEST(LaneRulesExhaustive, OneInputKernelsOnEveryPattern) {
    const char *flag = std::getenv("OVN_LANES_EXHAUSTIVE");
    if (flag == nullptr || std::string(flag) != "1") {
        GTEST_SKIP() << "set OVN_LANES_EXHAUSTIVE=1 to check all 2^32 patterns";
    }
    std::vector<float> xs(1u << 16), now(xs.size()), plain(xs.size());
    for (uint64_t base = 0; base < (1ull << 32); base += xs.size()) {
        for (size_t i = 0; i < xs.size(); ++i) {
            xs[i] = from_bits(static_cast<uint32_t>(base + i));
        }
        const int n = static_cast<int>(xs.size());
        vk_body::vec_exp<L>(xs.data(), now.data(), n);
        vk_body::vec_exp<PlainLanes>(xs.data(), plain.data(), n);
        for (size_t i = 0; i < xs.size(); ++i) {
            ASSERT_EQ(bits(now[i]), bits(plain[i])) << "exp " << hex(bits(xs[i]));
        }
        vk_body::vec_recip_refined<L>(xs.data(), now.data(), n);
        vk_body::vec_recip_refined<PlainLanes>(xs.data(), plain.data(), n);
        for (size_t i = 0; i < xs.size(); ++i) {
            ASSERT_EQ(bits(now[i]), bits(plain[i])) << "reciprocal " << hex(bits(xs[i]));
        }
    }
}

// About a minute on a host.
TEST(LaneRulesExhaustive, OneOperandRulesOnEveryPattern) {
    const char *flag = std::getenv("OVN_LANES_EXHAUSTIVE");
    if (flag == nullptr || std::string(flag) != "1") {
        GTEST_SKIP() << "set OVN_LANES_EXHAUSTIVE=1 to check all 2^32 patterns";
    }
    const float one_and_a_bit = from_bits(0x3F800001u);
    std::vector<float> xs(1u << 16);
    for (uint64_t base = 0; base < (1ull << 32); base += xs.size()) {
        for (size_t i = 0; i < xs.size(); ++i) {
            xs[i] = from_bits(static_cast<uint32_t>(base + i));
        }
        for (size_t i = 0; i < xs.size(); i += 4) {
            const L::F a = L::load(&xs[i]);
            float est[4], sq[4], prod[4], sum[4];
            L::store(est, L::recip_estimate(a));
            L::store(sq, L::rsqrt_estimate(a));
            L::store(prod, L::mul(a, L::dup(one_and_a_bit)));
            L::store(sum, L::add(a, L::dup(-0.0f)));
            for (size_t k = 0; k < 4; ++k) {
                const float x = xs[i + k];
                ASSERT_EQ(bits(est[k]), bits(lane_ref::recip_estimate(x))) << hex(bits(x));
                ASSERT_EQ(bits(sq[k]), bits(lane_ref::rsqrt_estimate(x))) << hex(bits(x));
                ASSERT_EQ(bits(prod[k]), bits(lane_ref::mul(x, one_and_a_bit))) << hex(bits(x));
                ASSERT_EQ(bits(sum[k]), bits(lane_ref::add(x, -0.0f))) << hex(bits(x));
                ASSERT_EQ(bits(lane::recip_estimate(x)), bits(est[k])) << hex(bits(x));
                ASSERT_EQ(bits(lane::rsqrt_estimate(x)), bits(sq[k])) << hex(bits(x));
            }
        }
    }
}

} // namespace
