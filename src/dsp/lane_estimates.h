// The 8-bit reciprocal and reciprocal-square-root estimates of the vector
// unit as two 256-entry tables, built by the compiler from the integer
// formulas below. An entry holds the estimate's top 8 fraction bits already
// in place (bits 15..22); the exponent and sign are added by the caller.
//
// Reciprocal: index = fraction bits 15..22, the significand a in [0.5, 1)
// cut to 9 bits q = 256 + index; s = floor(256 / ((q + 0.5) / 512) + 0.5),
// in integers with m = 2q + 1: s = floor((2^19 + m) / 2m).
//
// Reciprocal square root: index = bits 16..23, the exponent's lowest bit and
// the top 7 fraction bits; q = 128 + the fraction part. An odd exponent reads
// the significand in [0.25, 0.5) as (q + 0.5)/512, an even one in [0.5, 1) as
// (q + 0.5)/256; s = floor(256/sqrt(that) + 0.5), in integers with m = 2q + 1
// and K = 2^28 (odd) or 2^27 (even): the largest s with (2s - 1)^2 m <= K,
// that is s = (isqrt(floor(K/m)) + 1) / 2.
//
// Both s lie in 256..511; the entry is (s - 256) << 15.
//
// The tables live in one object file (a variable defined in the header would
// be a unique global that the static library could not keep to itself).
#pragma once

#include <cstdint>

namespace lane {

struct EstimateTables {
    uint32_t recip[256];
    uint32_t rsqrt[256];
};

// Largest j with j*j <= v, for v < 2^21.
constexpr uint32_t isqrt(uint32_t v) {
    uint32_t j = 0;
    for (uint32_t bit = 1u << 10; bit != 0; bit >>= 1) {
        if ((j + bit) * (j + bit) <= v) {
            j += bit;
        }
    }
    return j;
}

constexpr EstimateTables make_estimate_tables() {
    EstimateTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t q = 256u + i;
        const uint32_t m = 2u * q + 1u;
        const uint32_t s = ((1u << 19) + m) / (2u * m);
        t.recip[i] = (s - 256u) << 15;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t q = 128u + (i & 0x7Fu);
        const uint32_t m = 2u * q + 1u;
        const uint32_t k = (i & 0x80u) ? (1u << 28) : (1u << 27);
        const uint32_t s = (isqrt(k / m) + 1u) / 2u;
        t.rsqrt[i] = (s - 256u) << 15;
    }
    return t;
}

// The tables, computed by the compiler (lane_estimates.cpp).
extern const EstimateTables kEstimates;

} // namespace lane
