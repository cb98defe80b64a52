// The detector's integer rules, each written once:
//   - a value stored into a 16-bit field keeps its low 16 bits (wrap16),
//   - 32-bit sums and products wrap on overflow (add32, sub32, mul32),
//   - right shifts are arithmetic (sar32) unless logical ones are asked for,
//   - divisions truncate toward zero (div_trunc; vad_quotient.h divides),
//   - leading zeros and norm of 32-bit values.
// The wrapping is done in uint32_t and narrowed explicitly, so no expression
// here has signed overflow or shifts a negative value left.
#pragma once

#include <cstdint>

#include "vad/vad_quotient.h"

namespace vad {

// The low 32 bits of u read as a two's-complement value.
constexpr int32_t wrap32(uint32_t u) {
    return u <= 0x7FFFFFFFu ? static_cast<int32_t>(u)
                            : static_cast<int32_t>(u - 0x80000000u) + INT32_MIN;
}

// The low 16 bits of v read as a two's-complement value.
constexpr int16_t wrap16(int32_t v) {
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu);
    return static_cast<int16_t>(low >= 0x8000 ? low - 0x10000 : low);
}

constexpr int32_t add32(int32_t a, int32_t b) {
    return wrap32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t sub32(int32_t a, int32_t b) {
    return wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t mul32(int32_t a, int32_t b) {
    return wrap32(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// v << n within 32 bits (n in 0..31), also for negative v.
constexpr int32_t shl32(int32_t v, int n) {
    return wrap32(static_cast<uint32_t>(v) << n);
}

// Arithmetic right shift (keeps the sign), n in 0..31.
constexpr int32_t sar32(int32_t v, int n) {
    return v >= 0 ? (v >> n) : ~(~v >> n);
}

// Logical right shift by any count: 0 for counts outside 0..31, as a register
// shift by a count of 32 or more gives; a negative count reads as a large one.
constexpr uint32_t shr_or_zero(uint32_t v, int n) {
    return (n < 0 || n > 31) ? 0u : (v >> n);
}

// Quotient truncated toward zero. The two cases C++ leaves undefined give
// defined values: a zero divisor gives 0 and INT32_MIN / -1 wraps.
constexpr int32_t div_trunc(int32_t a, int32_t d) {
    if (d == 0) {
        return 0;
    }
    if (d == -1) {
        return sub32(0, a);
    }
    return truncated_quotient(a, d);
}

// Whether any of count divisors is 0 or -1, the two that div_trunc treats
// apart: where none is, truncated_quotient gives div_trunc's quotients
// without its tests. An OR of lane masks, so that the compiler checks all of
// them in a few vector instructions.
inline bool any_special_divisor(const int16_t *d, int count) {
    int16_t special = 0;
    for (int i = 0; i < count; ++i) {
        special |= static_cast<int16_t>(d[i] == 0 || d[i] == -1 ? -1 : 0);
    }
    return special != 0;
}

// Leading zeros of a 32-bit value; 32 for 0.
constexpr int leading_zeros(uint32_t v) {
    return v == 0 ? 32 : __builtin_clz(v);
}

// Number of significant bits: 32 minus the leading zeros; 0 for 0.
constexpr int significant_bits(uint32_t v) {
    return 32 - leading_zeros(v);
}

// Left shifts that keep v within 32 signed bits: the leading zeros minus 1 of
// v, or of its complement for a negative v. 31 for 0 and -1.
constexpr int norm32(int32_t v) {
    const uint32_t bits = static_cast<uint32_t>(v);
    return leading_zeros(v < 0 ? ~bits : bits) - 1;
}

} // namespace vad
