// The portable lanes against the NEON unit, bit for bit: first the single
// lane operations and the estimate instructions, then every kernel of the
// table on the same inputs. Only meaningful where the NEON table exists;
// other targets report the suites as skipped.
#include <gtest/gtest.h>

#if OVN_BACKEND_NEON

#include <arm_neon.h>

#include <functional>
#include <string>
#include <vector>

#include "dsp/arm/lanes_neon_target.h"
#include "dsp/arm/vec_kernels_neon.h"
#include "dsp/lanes_portable.h"
#include "dsp/vec_kernels_portable.h"
#include "kernel_inputs.h"

namespace {

using kernel_inputs::bits;
using kernel_inputs::from_bits;
using kernel_inputs::kSentinel;
using kernel_inputs::Mix;

// ---------------------------------------------------------------------------
// Lane operations.
// ---------------------------------------------------------------------------

using UnaryNeon = float32x4_t (*)(float32x4_t);
using BinaryNeon = float32x4_t (*)(float32x4_t, float32x4_t);

// Runs a unary instruction and its reproduction over xs, returns the first
// mismatch as text (empty when all agree).
std::string first_unary_mismatch(const std::vector<float> &xs, UnaryNeon neon, float (*portable)(float)) {
    // Whole blocks of four are compared, so a tail of one to three values is left out: ten inputs
    // give blocks at 0 and 4 and skip elements 8 and 9. Callers therefore pad their lists to a
    // multiple of four.
    for (size_t i = 0; i + 4 <= xs.size(); i += 4) {
        float got[4];
        vst1q_f32(got, neon(vld1q_f32(&xs[i])));
        for (size_t k = 0; k < 4; ++k) {
            const float want = portable(xs[i + k]);
            // Comparing bit patterns tells +0 from -0 and checks a NaN's sign and payload. A float
            // comparison would accept the two zeros as equal and reject two identical NaNs.
            if (bits(got[k]) != bits(want)) {
                char text[128];
                snprintf(text, sizeof text, "x=%08x neon=%08x portable=%08x", bits(xs[i + k]), bits(got[k]), bits(want));
                return text;
            }
        }
    }
    // The tests compare the result with an empty string, so a failing expectation prints the
    // operand and both results by itself.
    return "";
}

// Two-operand form of the runner above, with the same rule for tails. The bound comes from as
// alone, so bs must be at least as long.
std::string first_binary_mismatch(const std::vector<float> &as, const std::vector<float> &bs, BinaryNeon neon,
                                  float (*portable)(float, float)) {
    for (size_t i = 0; i + 4 <= as.size(); i += 4) {
        float got[4];
        vst1q_f32(got, neon(vld1q_f32(&as[i]), vld1q_f32(&bs[i])));
        for (size_t k = 0; k < 4; ++k) {
            const float want = portable(as[i + k], bs[i + k]);
            if (bits(got[k]) != bits(want)) {
                char text[160];
                snprintf(text, sizeof text, "a=%08x b=%08x neon=%08x portable=%08x", bits(as[i + k]), bits(bs[i + k]),
                         bits(got[k]), bits(want));
                return text;
            }
        }
    }
    return "";
}

// Every significand at the biased exponent e with sign s, a block at a time.
std::string every_significand(uint32_t e, uint32_t s, UnaryNeon neon, float (*portable)(float)) {
    // 128 blocks of 65536 cover all 2^23 significands while a single buffer of that size is
    // refilled. The block size is a multiple of four, so the runner leaves no tail.
    constexpr uint32_t kBlock = 1u << 16;
    std::vector<float> xs(kBlock);
    for (uint32_t base = 0; base < (1u << 23); base += kBlock) {
        for (uint32_t f = 0; f < kBlock; ++f) {
            // base + f stays below 2^23, so it never carries into the exponent field. With e = 127
            // and s = 1 the values run from -1.0 down to just short of -2.0.
            xs[f] = from_bits((s << 31) | (e << 23) | (base + f));
        }
        const std::string mismatch = first_unary_mismatch(xs, neon, portable);
        if (!mismatch.empty()) {
            return mismatch;
        }
    }
    return "";
}

// Every exponent and sign with a stride through the significands, and the
// special classes.
std::vector<float> spread_of_exponents() {
    std::vector<float> xs;
    for (uint32_t s = 0; s < 2; ++s) {
        for (uint32_t e = 0; e < 256; ++e) {
            // The last multiple of 1021 below 2^23 is 0x7FFFB8, after 8217 steps, so the largest
            // significand is appended separately after the loop. At e = 255 the same steps give an
            // infinity for f = 0 and NaNs for the rest.
            for (uint32_t f = 0; f < (1u << 23); f += 1021u) {
                xs.push_back(from_bits((s << 31) | (e << 23) | f));
            }
            xs.push_back(from_bits((s << 31) | (e << 23) | 0x007FFFFFu));
        }
    }
    // In order: both zeros, the smallest positive and the largest negative-signed subnormal, both
    // infinities, two quiet NaNs, two signalling NaNs, the smallest normal and the largest finite
    // value.
    const uint32_t specials[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u,
                                 0x7FC00000u, 0xFFC00001u, 0x7F800001u, 0x7FBFFFFFu, 0x00800000u, 0x7F7FFFFFu};
    for (uint32_t u : specials) {
        xs.push_back(from_bits(u));
    }
    // Keeps the length a multiple of four for the runner. With this stride and list the total is 2
    // * 256 * 8218 + 12 = 4207628, which already is one, so padding is added only if either
    // changes.
    while (xs.size() % 4 != 0) {
        xs.push_back(0.0f);
    }
    return xs;
}

// Plain functions with the UnaryNeon signature, so that the runners can take the lane operations
// by pointer.
float32x4_t neon_recpe(float32x4_t x) { return NeonLanes::recip_estimate(x); }
float32x4_t neon_rsqrte(float32x4_t x) { return NeonLanes::rsqrt_estimate(x); }

TEST(LaneEstimates, ReciprocalEstimateMatchesInstructionOnEverySignificand) {
    // Every significand at the bottom of the range and around 1.0 (negative),
    // a stride through every exponent (253 and above flush) and the specials.
    const uint32_t cases[][2] = {{1, 0}, {127, 1}};
    // Each pair is biased exponent, then sign. Exponent 1 starts at 2^-126, the smallest normal
    // value.
    for (const auto &c : cases) {
        EXPECT_EQ(every_significand(c[0], c[1], neon_recpe, lane::recip_estimate), "")
            << "exponent " << c[0] << " sign " << c[1];
    }
    EXPECT_EQ(first_unary_mismatch(spread_of_exponents(), neon_recpe, lane::recip_estimate), "");
}

TEST(LaneEstimates, ReciprocalSquareRootEstimateMatchesInstructionOnEverySignificand) {
    // Odd and even exponents read the significand differently: every
    // significand at one of each, a stride through every exponent and sign.
    const uint32_t cases[][2] = {{127, 0}, {128, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(every_significand(c[0], c[1], neon_rsqrte, lane::rsqrt_estimate), "")
            << "exponent " << c[0] << " sign " << c[1];
    }
    // Both full sweeps use sign 0, so negative operands, which have no real square root, are
    // covered here only.
    EXPECT_EQ(first_unary_mismatch(spread_of_exponents(), neon_rsqrte, lane::rsqrt_estimate), "");
}

// Operand pairs for the two-operand lane operations: every pair of a set of
// special values, random pairs from the mix, pairs whose exact product lies
// just below 2^-126 (rounding would reach the smallest normal, the lanes
// flush), and Newton-Raphson pairs (b and its reciprocal estimate).
void operand_pairs(std::vector<float> &as, std::vector<float> &bs) {
    const uint32_t specials[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x80800001u,
                                 0x3F800000u, 0xBF800000u, 0x40000000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u,
                                 0xFF800000u, 0x7FC00000u, 0xFFC12345u, 0x7F800001u, 0x1F800000u, 0x9F7FFFFFu,
                                 0x3F7FFFFFu, 0x40400000u};
    // All 400 ordered pairs of the 20 values, each value with itself included, so cases such as
    // infinity minus infinity and zero times infinity occur.
    for (uint32_t a : specials) {
        for (uint32_t b : specials) {
            as.push_back(from_bits(a));
            bs.push_back(from_bits(b));
        }
    }
    Mix mix(7);
    for (int i = 0; i < 200000; ++i) {
        as.push_back(mix.any());
        bs.push_back(mix.any());
    }
    for (uint32_t f = 0; f < 4096; ++f) {
        // (1 - k*2^-24) * 2^-126 * (1 + small): exact products straddling 2^-126.
        as.push_back(from_bits(0x3F7FFFFFu - (f & 63u)));
        // The low six bits of f choose how far the first operand lies below 1.0 and the upper six
        // how far the second lies above 2^-126, giving 64 * 64 combinations. For f = 0 the product
        // is (1 - 2^-24) * 2^-126, just below the limit; for f = 64 it is about (1 + 2^-24) *
        // 2^-126, just above.
        bs.push_back(from_bits(0x00800000u | (f >> 6)));
        // A second family reaches the same limit from two mid-sized operands of opposite sign, in
        // [2^-64, 2^-63) and (-2^-62, -2^-63]. For f = 0 they are 2^-64 and -2^-63 * (2 - 1031 *
        // 2^-23), whose product is -2^-126 * (1 - 1031 * 2^-24), a negative value just inside the
        // flushed range.
        as.push_back(from_bits(0x1F800000u | ((f * 2047u) & 0x007FFFFFu)));
        bs.push_back(from_bits(0xA0000000u | ((~f * 1031u) & 0x007FFFFFu)));
    }
    for (int i = 0; i < 50000; ++i) {
        const float b = mix.any();
        as.push_back(b);
        // A reciprocal step combines a value with its estimate. For ordinary values the product is
        // close to 1, where a small difference in rounding shows in the result.
        bs.push_back(lane::recip_estimate(b));
        // A square root step works on (e * b, e) for an estimate e, so that the product is b * e *
        // e, again close to 1 for ordinary positive b. The estimates come from the portable lanes,
        // so both sides of the comparison get identical operands.
        as.push_back(lane::rsqrt_estimate(b) * b);
        bs.push_back(lane::rsqrt_estimate(b));
    }
    // Both lists grow together, which keeps the pairs aligned and leaves no tail for the runner to
    // skip.
    while (as.size() % 4 != 0) {
        as.push_back(1.0f);
        bs.push_back(1.0f);
    }
}

// Adapters with the BinaryNeon signature, so that one case table can hold every two-operand
// operation.
float32x4_t neon_add(float32x4_t a, float32x4_t b) { return NeonLanes::add(a, b); }
float32x4_t neon_sub(float32x4_t a, float32x4_t b) { return NeonLanes::sub(a, b); }
float32x4_t neon_mul(float32x4_t a, float32x4_t b) { return NeonLanes::mul(a, b); }
float32x4_t neon_max(float32x4_t a, float32x4_t b) { return NeonLanes::max(a, b); }
float32x4_t neon_min(float32x4_t a, float32x4_t b) { return NeonLanes::min(a, b); }
float32x4_t neon_recps(float32x4_t a, float32x4_t b) { return NeonLanes::recip_step(a, b); }
float32x4_t neon_rsqrts(float32x4_t a, float32x4_t b) { return NeonLanes::rsqrt_step(a, b); }
// Comparisons and conversions as float results, so one runner serves all.
float32x4_t neon_greater(float32x4_t a, float32x4_t b) { return vreinterpretq_f32_u32(NeonLanes::greater(a, b)); }
// The mask is reinterpreted, not converted: a true lane keeps its 32 set bits. Read as a float
// that is a NaN, which is harmless because the runner looks at bits only.
float32x4_t neon_equal(float32x4_t a, float32x4_t b) { return vreinterpretq_f32_u32(NeonLanes::equal(a, b)); }
float32x4_t neon_to_int(float32x4_t a) { return vreinterpretq_f32_s32(NeonLanes::to_int(a)); }
// The input's bits are taken as an int32 and that integer is converted to float, so any float in
// the lists doubles as an integer operand. For example 1.0f is 0x3F800000 and becomes
// 1065353216.0f. Integers needing more than 24 significant bits also exercise the rounding.
float32x4_t neon_round_trip(float32x4_t a) {
    return NeonLanes::to_float(vreinterpretq_s32_f32(a));
}
// Widens the portable bool to the mask a NEON comparison leaves in a lane, all ones or all zeros,
// so the two can be compared bit for bit.
float port_greater(float a, float b) { return from_bits(lane::greater(a, b) ? 0xFFFFFFFFu : 0u); }
float port_equal(float a, float b) { return from_bits(lane::equal(a, b) ? 0xFFFFFFFFu : 0u); }
float port_to_int(float a) { return from_bits(static_cast<uint32_t>(lane::to_int(a))); }
// Must read the bits as an integer just as neon_round_trip does, or the two sides would convert
// different numbers.
float port_round_trip(float a) { return lane::to_float(static_cast<int32_t>(bits(a))); }

TEST(LaneOperations, MatchTheInstructionsBitForBit) {
    std::vector<float> as, bs;
    operand_pairs(as, bs);
    struct Case {
        const char *name;
        BinaryNeon neon;
        float (*portable)(float, float);
    };
    const Case cases[] = {
        {"add", neon_add, lane::add},
        {"sub", neon_sub, lane::sub},
        {"mul", neon_mul, lane::mul},
        {"max", neon_max, lane::max},
        {"min", neon_min, lane::min},
        {"recip_step", neon_recps, lane::recip_step},
        {"rsqrt_step", neon_rsqrts, lane::rsqrt_step},
        {"greater", neon_greater, port_greater},
        {"equal", neon_equal, port_equal},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(first_binary_mismatch(as, bs, c.neon, c.portable), "") << c.name;
        // The second pass matters for subtraction and greater, which are not symmetric, and for
        // special operands such as two different NaNs or zeros of opposite sign, where the result
        // can depend on which comes first.
        EXPECT_EQ(first_binary_mismatch(bs, as, c.neon, c.portable), "") << c.name << " (operands swapped)";
    }
    // Conversions, including values beyond the int32 range and NaNs.
    std::vector<float> xs = as;
    // 2147483520 is the largest float below 2^31 and 2^31 is the first that does not fit an int32.
    // On the negative side -2^31 still fits and -2147483904 is the next float beyond it. The
    // values next to 1 and -1 separate truncation, which gives 0, from rounding to nearest.
    for (float v : {2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f, 0.99999994f, -0.99999994f}) {
        xs.push_back(v);
    }
    // The padding is needed here: operand_pairs yields 308592 values, the six above leave a
    // remainder of two, and without the fill the runner would skip the last two, the values next
    // to 1 and -1.
    while (xs.size() % 4 != 0) {
        xs.push_back(0.5f);
    }
    EXPECT_EQ(first_unary_mismatch(xs, neon_to_int, port_to_int), "");
    EXPECT_EQ(first_unary_mismatch(xs, neon_round_trip, port_round_trip), "");
}

// ---------------------------------------------------------------------------
// The kernel table.
// ---------------------------------------------------------------------------

// Both tables, generated from the one kernel list.
using Table = VecKernelTable;
// References to the two tables under test. Everything below reaches the kernels through them, so
// both backends run the same calls.
const Table &kNeon = vk_neon::kTable;
const Table &kPortable = vk_portable::kTable;

// A call of one kernel on a set of buffers; the buffers are inputs and
// outputs alike, so in-place calls simply name the same buffer twice.
using Call = std::function<void(const Table &, std::vector<std::vector<float>> &)>;

// Four floats fill one NEON register, so a kernel that finishes a remainder with a full-width
// store past the end hits the sentinels.
constexpr int kGuard = 4;

// Buffers of the given sizes, random contents, kGuard sentinels behind each.
std::vector<std::vector<float>> buffers(Mix &mix, std::initializer_list<int> sizes) {
    std::vector<std::vector<float>> bufs;
    for (int size : sizes) {
        std::vector<float> v = mix.array(size);
        // The guard is appended even to a buffer of size zero, so its data pointer refers to real
        // elements and a write for count 0 is noticed.
        v.insert(v.end(), kGuard, from_bits(kSentinel));
        bufs.push_back(v);
    }
    return bufs;
}

// Runs the call with both tables on copies of bufs; any bit that differs,
// or a sentinel that was overwritten, fails.
void expect_same(const std::string &what, const std::vector<std::vector<float>> &bufs, const Call &call) {
    // Each table gets its own copies, so an in-place call by one cannot change the other's inputs,
    // and the caller can reuse bufs for further calls.
    std::vector<std::vector<float>> neon = bufs;
    std::vector<std::vector<float>> portable = bufs;
    call(kNeon, neon);
    call(kPortable, portable);
    for (size_t b = 0; b < bufs.size(); ++b) {
        const size_t size = bufs[b].size();
        // The whole buffer is compared, inputs and guard included, so a change to an input made by
        // just one of the tables also fails.
        for (size_t i = 0; i < size; ++i) {
            if (bits(neon[b][i]) != bits(portable[b][i])) {
                ADD_FAILURE() << what << ": buffer " << b << " element " << i << " neon " << std::hex
                              << bits(neon[b][i]) << " portable " << bits(portable[b][i]);
                return;
            }
        }
        // Looks for overruns that both tables make alike, which the comparison above accepts.
        // Checking the NEON copy is enough, because the portable one has just been found to hold
        // the same bits.
        for (size_t i = size - kGuard; i < size; ++i) {
            if (bits(neon[b][i]) != kSentinel) {
                ADD_FAILURE() << what << ": buffer " << b << " written past its end";
                return;
            }
        }
    }
}

std::vector<int> counts() {
    std::vector<int> ns;
    // Zero to thirteen takes in the empty call and every remainder modulo four after zero, one and
    // two full vectors. The two long counts, 129 and 258, leave remainders of one and two.
    for (int n = 0; n <= 13; ++n) {
        ns.push_back(n);
    }
    ns.push_back(129);
    ns.push_back(258);
    return ns;
}

// Scalar arguments of every class.
const float kScalars[] = {0.5f, 0.0f, -0.0f, 1.0f, -3.25f, 1e-40f, 0x1p-63f, 1e30f, INFINITY, NAN};

// Repetitions per count: fresh random inputs each time.
constexpr int kRounds = 12;

TEST(KernelTable, ElementWiseKernelsAgreeBitForBit) {
    Mix mix(2024);
    for (int n : counts()) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string at = " n=" + std::to_string(n) + " round " + std::to_string(round);
            // One draw serves all the calls of the round, since expect_same works on copies. The
            // third buffer is the separate output; its random contents show up any element that
            // only one table writes.
            const auto ab = buffers(mix, {n, n, n});
            // Binary kernels, out of place and into either input.
            using Binary = int (*Table::*)(const float *, const float *, float *, int);
            // These are pointers to table members that are themselves function pointers. (t.*f)
            // thus picks the same kernel from whichever table expect_same passes in.
            const std::pair<const char *, Binary> binaries[] = {{"vec_add", &Table::vec_add},
                                                                {"vec_mul", &Table::vec_mul},
                                                                {"vec_div", &Table::vec_div},
                                                                {"cvec_add", &Table::cvec_add}};
            for (const auto &k : binaries) {
                const Binary f = k.second;
                expect_same(k.first + at, ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[2].data(), n); });
                // With the output on top of an input, a kernel that reads an element again after
                // storing to it gets a different value. This and the next call test that for each
                // operand.
                expect_same(k.first + at + " out=a", ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[0].data(), n); });
                expect_same(k.first + at + " out=b", ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[1].data(), n); });
            }
            using Unary = int (*Table::*)(const float *, float *, int);
            const std::pair<const char *, Unary> unaries[] = {{"vec_exp", &Table::vec_exp}, {"vec_sqrt", &Table::vec_sqrt}};
            for (const auto &k : unaries) {
                const Unary f = k.second;
                expect_same(k.first + at, ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[2].data(), n); });
                expect_same(k.first + at + " in place", ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[0].data(), n); });
            }
            expect_same("cvec_power" + at, ab, [&](const Table &t, auto &v) { t.cvec_power(v[0].data(), v[2].data(), n); });
            expect_same("cvec_power in place" + at, ab, [&](const Table &t, auto &v) { t.cvec_power(v[0].data(), v[0].data(), n); });

            // The scalars include a subnormal (1e-40), 2^-63, whose square is the smallest normal
            // value, and zeros of both signs, so flushing and sign handling are tested along with
            // infinity and NaN.
            for (float c : kScalars) {
                const std::string atc = at + " c=" + std::to_string(c);
                expect_same("vec_fill" + atc, ab, [&](const Table &t, auto &v) { t.vec_fill(v[2].data(), n, c); });
                expect_same("vec_scale" + atc, ab, [&](const Table &t, auto &v) { t.vec_scale(v[0].data(), n, c); });
                expect_same("vec_max_scalar" + atc, ab, [&](const Table &t, auto &v) { t.vec_max_scalar(v[0].data(), v[2].data(), n, c); });
                expect_same("vec_max_scalar in place" + atc, ab, [&](const Table &t, auto &v) { t.vec_max_scalar(v[0].data(), v[0].data(), n, c); });
                expect_same("cvec_scale" + atc, ab, [&](const Table &t, auto &v) { t.cvec_scale(v[0].data(), v[2].data(), n, c); });
                expect_same("cvec_scale in place" + atc, ab, [&](const Table &t, auto &v) { t.cvec_scale(v[0].data(), v[0].data(), n, c); });
                using Blend = int (*Table::*)(const float *, const float *, float *, int, float);
                for (Blend f : {&Table::vec_blend, &Table::cvec_blend}) {
                    const std::string name = f == &Table::vec_blend ? "vec_blend" : "cvec_blend";
                    expect_same(name + atc, ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[2].data(), n, c); });
                    expect_same(name + atc + " out=x", ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[0].data(), n, c); });
                    expect_same(name + atc + " out=y", ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[1].data(), n, c); });
                }
            }

            const auto xyw = buffers(mix, {n, n, n, n});
            // Outputs 0 to 2 overwrite one of the three inputs, the weights included; output 3 is
            // the separate buffer.
            for (int o = 0; o < 4; ++o) {
                expect_same("vec_blend_weighted out=" + std::to_string(o) + at, xyw, [&](const Table &t, auto &v) {
                    t.vec_blend_weighted(v[0].data(), v[1].data(), v[2].data(), v[o].data(), n);
                });
            }
            // Weights inside [0, 1], the way the stages use them.
            auto weights = xyw;
            // Only the weights in the copy are replaced; the other inputs keep their random
            // contents, special values included.
            for (int i = 0; i < n; ++i) {
                weights[2][i] = mix.uniform(0.0f, 1.0f);
            }
            expect_same("vec_blend_weighted in [0,1]" + at, weights, [&](const Table &t, auto &v) {
                t.vec_blend_weighted(v[0].data(), v[1].data(), v[2].data(), v[3].data(), n);
            });

            using Conj = int (*Table::*)(const float *, const float *, float *, int, int);
            for (Conj f : {&Table::cvec_mul_re, &Table::cvec_mul_im}) {
                // The flag is an int, so -3 checks that both tables treat a nonzero value other
                // than 1 alike.
                for (int conj : {0, 1, -3}) {
                    const std::string name = std::string(f == &Table::cvec_mul_re ? "cvec_mul_re" : "cvec_mul_im") +
                                             " conj=" + std::to_string(conj) + at;
                    expect_same(name, ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[2].data(), n, conj); });
                    expect_same(name + " out=a", ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[0].data(), n, conj); });
                    // The same buffer is passed for both factors, which multiplies each value by
                    // itself or by its conjugate.
                    expect_same(name + " a=b", ab, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[0].data(), v[2].data(), n, conj); });
                }
            }

            // The count n is in floats, two for each complex value, while the middle buffer holds
            // one real number per complex value: n = 8 goes with 4 of them.
            const auto ag = buffers(mix, {n, n / 2, n});
            using ByReal = int (*Table::*)(const float *, const float *, float *, int);
            for (ByReal f : {&Table::cvec_mul_real, &Table::cvec_div_real}) {
                const std::string name = std::string(f == &Table::cvec_mul_real ? "cvec_mul_real" : "cvec_div_real") + at;
                expect_same(name, ag, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[2].data(), n); });
                expect_same(name + " in place", ag, [&](const Table &t, auto &v) { (t.*f)(v[0].data(), v[1].data(), v[0].data(), n); });
            }

            // Two inputs of n floats are packed into one output of 2 * n, so the output needs its
            // own size.
            const auto pack = buffers(mix, {n, n, 2 * n});
            expect_same("cvec_pack" + at, pack, [&](const Table &t, auto &v) { t.cvec_pack(v[0].data(), v[1].data(), v[2].data(), n); });

            // The result is a single float, so the guard begins right after it, also for n = 0.
            const auto dot = buffers(mix, {n, n, 1});
            expect_same("vec_dot" + at, dot, [&](const Table &t, auto &v) { t.vec_dot(v[0].data(), v[1].data(), v[2].data(), n); });
        }
    }
}

TEST(KernelTable, DotProductsAgreeOnOrdinaryValues) {
    // Finite inputs give finite partial sums, so the lane order matters.
    Mix mix(99);
    for (int n : counts()) {
        for (int round = 0; round < kRounds; ++round) {
            // Built by hand because buffers() draws from the whole mix. The sizes include the
            // guard, and the sentinels of the two inputs are filled in after the values.
            std::vector<std::vector<float>> v = {std::vector<float>(n + kGuard), std::vector<float>(n + kGuard),
                                                 std::vector<float>(1 + kGuard, from_bits(kSentinel))};
            for (int i = 0; i < n; ++i) {
                v[0][i] = mix.uniform(-4.0f, 4.0f);
                v[1][i] = mix.uniform(-4.0f, 4.0f);
            }
            for (int b = 0; b < 2; ++b) {
                std::fill(v[b].begin() + n, v[b].end(), from_bits(kSentinel));
            }
            // Float addition is not associative: (16777216 + 1) - 16777216 gives 0 in single
            // precision, but (16777216 - 16777216) + 1 gives 1. The tables agree only if they add
            // the products in the same order.
            expect_same("vec_dot n=" + std::to_string(n), v,
                        [&](const Table &t, auto &w) { t.vec_dot(w[0].data(), w[1].data(), w[2].data(), n); });
        }
    }
}

TEST(KernelTable, CorrelationAgreesBitForBit) {
    Mix mix(31);
    const int nas[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 129};
    const int nbs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 22};
    for (int na : nas) {
        for (int nb : nbs) {
            // Length of a full correlation. Pairs such as 0 and 1 give no output and are skipped,
            // while na = 0 with nb = 5 still gives 4 outputs and is tested.
            const int nout = na + nb - 1;
            if (nout <= 0) {
                continue;
            }
            // Equal to nout + nb - 1, the room for nout windows of nb values at successive
            // offsets. For na = 4 and nb = 3 there are 6 outputs and 8 readable inputs, and the
            // last window covers elements 5 to 7.
            const int nread = na + 2 * nb - 2;
            for (int round = 0; round < 3; ++round) {
                auto v = buffers(mix, {nread, nb, nout});
                // Round 0 keeps the mixed contents; the later rounds overwrite the values but
                // leave the sentinels in place.
                if (round > 0) {
                    // Ordinary values, as the post-filter passes them.
                    for (int i = 0; i < nread; ++i) {
                        v[0][i] = mix.uniform(0.0f, 1.0f);
                    }
                    for (int j = 0; j < nb; ++j) {
                        v[1][j] = mix.uniform(0.0f, 0.2f);
                    }
                }
                expect_same("vec_correlate na=" + std::to_string(na) + " nb=" + std::to_string(nb), v,
                            [&](const Table &t, auto &w) { t.vec_correlate(w[0].data(), w[1].data(), na, nb, w[2].data()); });
            }
        }
    }
}

TEST(KernelTable, RefinedReciprocalAgreesBitForBit) {
    Mix mix(5);
    std::vector<float> ds = mix.array(20000);
    // Besides zeros, infinities and a NaN, the list has 2^126, whose reciprocal is the smallest
    // normal value, and 2^127, whose reciprocal is already subnormal.
    for (uint32_t u : {0x00000000u, 0x80000000u, 0x00000001u, 0x7F800000u, 0xFF800000u, 0x7FC00001u, 0x7E800000u,
                       0x7F000000u, 0x00800000u, 0x3F800000u}) {
        ds.push_back(from_bits(u));
    }
    for (float d : ds) {
        const float neon = kNeon.lane_recip_refined(d);
        const float portable = kPortable.lane_recip_refined(d);
        // A fatal assertion, so one systematic difference does not print a failure for each of the
        // 20010 inputs.
        ASSERT_EQ(bits(neon), bits(portable)) << "d=" << std::hex << bits(d);
    }
    // The batched form, every count's remainder included, in place too.
    for (int n : counts()) {
        // The largest count is 258, so the range stays within the first 20000 inputs. Both calls
        // then overwrite their own copy.
        std::vector<float> neon(ds.begin(), ds.begin() + n);
        std::vector<float> portable = neon;
        kNeon.vec_recip_refined(neon.data(), neon.data(), n);
        kPortable.vec_recip_refined(portable.data(), portable.data(), n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(bits(neon[i]), bits(portable[i])) << "n=" << n << " i=" << i;
            // Ties the batched form to the single one, so a value's result must not depend on its
            // position or on whether it falls in the remainder. The operand is read from ds
            // because neon[i] already holds the result.
            ASSERT_EQ(bits(neon[i]), bits(kNeon.lane_recip_refined(ds[i]))) << "n=" << n << " i=" << i;
        }
    }
}

} // namespace

#else

// One placeholder for each suite of the NEON branch, under the same suite names, so that test
// filters and reports still find them on other targets.
TEST(LaneEstimates, NeedTheNeonUnit) { GTEST_SKIP() << "the NEON table is built for armhf and aarch64 only"; }
TEST(LaneOperations, NeedTheNeonUnit) { GTEST_SKIP() << "the NEON table is built for armhf and aarch64 only"; }
TEST(KernelTable, NeedsTheNeonTable) { GTEST_SKIP() << "the NEON table is built for armhf and aarch64 only"; }

#endif // OVN_BACKEND_NEON
