// The detector's integer rules: 16-bit wrap, 32-bit wrap, arithmetic shifts,
// truncating division, leading zeros and norm.
#include <cstdint>

#include <gtest/gtest.h>

#include "vad/vad_fixed.h"

namespace {

using namespace vad;

TEST(VadFixed, Wrap16KeepsTheLow16Bits) {
    struct Case {
        int32_t in;
        int16_t out;
    };
    // The low half is reread as two's complement: 0x12348765 keeps 0x8765 = 34661, and 34661 -
    // 65536 = -30875.
    const Case cases[] = {
        {0, 0},           {32767, 32767},  {32768, -32768}, {65535, -1},     {65536, 0},
        {-32768, -32768}, {-32769, 32767}, {INT32_MIN, 0},  {INT32_MAX, -1}, {0x12348765, -30875},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wrap16(c.in), c.out) << c.in;
    }
}

TEST(VadFixed, ThirtyTwoBitArithmeticWraps) {
    EXPECT_EQ(wrap32(0x80000000u), INT32_MIN);
    EXPECT_EQ(wrap32(0xFFFFFFFFu), -1);
    EXPECT_EQ(add32(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(sub32(INT32_MIN, 1), INT32_MAX);
    // The product is 2^32, so its low 32 bits are all zero.
    EXPECT_EQ(mul32(65536, 65536), 0);
    EXPECT_EQ(mul32(46341, 46341), -2147479015); // 2147488281 - 2^32
    EXPECT_EQ(shl32(-1, 16), -65536);
    EXPECT_EQ(shl32(32767, 16), 2147418112);
    // The full result is 0x123450000; the leading 1 falls off above bit 31.
    EXPECT_EQ(shl32(0x12345, 16), 0x23450000);
}

TEST(VadFixed, RightShiftsKeepTheSign) {
    EXPECT_EQ(sar32(-1, 5), -1);
    EXPECT_EQ(sar32(-3698, 10), -4); // floor, not truncation
    EXPECT_EQ(sar32(INT32_MIN, 31), -1);
    EXPECT_EQ(sar32(3698, 10), 3);
    EXPECT_EQ(shr_or_zero(2047u, 1), 1023u);
    EXPECT_EQ(shr_or_zero(1024u, 0), 1024u);
    // A count outside 0..31 is undefined for the built-in shift; here it gives 0.
    EXPECT_EQ(shr_or_zero(1024u, -1), 0u);
    EXPECT_EQ(shr_or_zero(1024u, 32), 0u);
}

TEST(VadFixed, DivisionTruncatesTowardZero) {
    EXPECT_EQ(div_trunc(-3, 2), -1);
    EXPECT_EQ(div_trunc(7, -2), -3);
    EXPECT_EQ(div_trunc(-7, -2), 3);
    // The true quotient 2^31 does not fit and wraps back to INT32_MIN; a zero divisor gives 0. The
    // built-in division defines neither case.
    EXPECT_EQ(div_trunc(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(div_trunc(5, 0), 0);
}

TEST(VadFixed, LeadingZerosAndNorm) {
    EXPECT_EQ(leading_zeros(0u), 32);
    EXPECT_EQ(leading_zeros(1u), 31);
    EXPECT_EQ(leading_zeros(0x80000000u), 0);
    EXPECT_EQ(significant_bits(0u), 0);
    EXPECT_EQ(significant_bits(64u), 7);
    EXPECT_EQ(significant_bits(128u), 8);
    // norm32 counts the left shifts a value can take before its sign bit would change. 1000000
    // needs 20 bits, so 31 - 20 = 11 shifts remain.
    EXPECT_EQ(norm32(1), 30);
    EXPECT_EQ(norm32(1000000), 11);
    EXPECT_EQ(norm32(INT32_MAX), 0);
    EXPECT_EQ(norm32(0), 31);
    EXPECT_EQ(norm32(-1), 31);
    EXPECT_EQ(norm32(-2), 30);
    EXPECT_EQ(norm32(INT32_MIN), 0);
}

// div_trunc may divide in double precision (vad_quotient.h); it must give
// the integer quotient for every pair C++ defines, including quotients one
// step from a whole number and the largest magnitudes.
TEST(VadFixed, DivisionGivesTheIntegerQuotientForEveryOperandPair) {
    const int32_t edges[] = {1, -1, 2, -2, 3, 7, 10, 384, 3840, 32767, -32768, 65535, 1 << 30,
                             INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1, 46341, -46341};
    // The built-in division is the reference, so the two pairs it leaves undefined are skipped;
    // DivisionTruncatesTowardZero pins those.
    const auto check = [](int32_t a, int32_t d) {
        if (d == 0 || (a == INT32_MIN && d == -1)) {
            return;
        }
        ASSERT_EQ(div_trunc(a, d), a / d) << a << " / " << d;
    };
    for (int32_t a : edges) {
        for (int32_t d : edges) {
            check(a, d);
            // The guards keep the neighbours a - 1 and a + 1 from overflowing; at an end of the
            // range a itself is tried again.
            check(a - (a > INT32_MIN ? 1 : 0), d);
            check(a + (a < INT32_MAX ? 1 : 0), d);
        }
    }
    // The fixed seed repeats the same operands on each run, and unsigned arithmetic lets the
    // generator wrap.
    uint32_t lcg = 12345;
    const auto next = [&lcg] {
        lcg = lcg * 1664525u + 1013904223u;
        return lcg;
    };
    for (int i = 0; i < 200000; ++i) {
        const int32_t a = static_cast<int32_t>(next());
        // Divisors of every size, and numerators next to a multiple of them.
        const int32_t d = static_cast<int32_t>(next()) >> (next() % 31);
        check(a, d);
        if (d != 0) {
            const int32_t q = static_cast<int32_t>(next()) >> (next() % 31);
            const int64_t m = static_cast<int64_t>(q) * d;
            // The product is formed in 64 bits because q * d can exceed 32; the bounds leave room
            // for m - 1 and m + 1. With q = 3 and d = 7 the numerators 21, 20 and 22 must give 3,
            // 2 and 3, which a quotient rounded to the wrong side would miss.
            if (m > INT32_MIN + 1 && m < INT32_MAX - 1) {
                check(static_cast<int32_t>(m), d);
                check(static_cast<int32_t>(m - 1), d);
                check(static_cast<int32_t>(m + 1), d);
            }
        }
    }
}

} // namespace
