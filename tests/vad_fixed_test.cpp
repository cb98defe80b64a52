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
    EXPECT_EQ(mul32(65536, 65536), 0);
    EXPECT_EQ(mul32(46341, 46341), -2147479015); // 2147488281 - 2^32
    EXPECT_EQ(shl32(-1, 16), -65536);
    EXPECT_EQ(shl32(32767, 16), 2147418112);
    EXPECT_EQ(shl32(0x12345, 16), 0x23450000);
}

TEST(VadFixed, RightShiftsKeepTheSign) {
    EXPECT_EQ(sar32(-1, 5), -1);
    EXPECT_EQ(sar32(-3698, 10), -4); // floor, not truncation
    EXPECT_EQ(sar32(INT32_MIN, 31), -1);
    EXPECT_EQ(sar32(3698, 10), 3);
    EXPECT_EQ(shr_or_zero(2047u, 1), 1023u);
    EXPECT_EQ(shr_or_zero(1024u, 0), 1024u);
    EXPECT_EQ(shr_or_zero(1024u, -1), 0u);
    EXPECT_EQ(shr_or_zero(1024u, 32), 0u);
}

TEST(VadFixed, DivisionTruncatesTowardZero) {
    EXPECT_EQ(div_trunc(-3, 2), -1);
    EXPECT_EQ(div_trunc(7, -2), -3);
    EXPECT_EQ(div_trunc(-7, -2), 3);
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
    EXPECT_EQ(norm32(1), 30);
    EXPECT_EQ(norm32(1000000), 11);
    EXPECT_EQ(norm32(INT32_MAX), 0);
    EXPECT_EQ(norm32(0), 31);
    EXPECT_EQ(norm32(-1), 31);
    EXPECT_EQ(norm32(-2), 30);
    EXPECT_EQ(norm32(INT32_MIN), 0);
}

} // namespace
