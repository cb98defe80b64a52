// Inputs for the kernel tests: floats of every class the vector unit treats
// specially, drawn from a fixed-seed generator.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/lane_arith.h"

namespace kernel_inputs {

// Bit patterns of floats, as the lane arithmetic reads them.
using lane::bits;
using lane::from_bits;

// Written after the last element of every output, to catch writes past it.
constexpr uint32_t kSentinel = 0x7FA5A5A5u;

// Mixes random magnitudes over the whole range with zeros of both signs,
// subnormals, infinities, NaNs with payloads, values around the exponential's
// clamps and values whose products land around the smallest normal.
class Mix {
public:
    explicit Mix(uint32_t seed) : rng_(seed) {}

    uint32_t word() { return static_cast<uint32_t>(rng_()); }

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    float any() {
        const uint32_t sign = (word() & 1u) << 31;
        switch (word() % 16) {
        case 0:
            return from_bits(sign);
        case 1:
            return from_bits(sign | (word() & 0x007FFFFFu) | 1u);
        case 2:
            return from_bits(sign | 0x7F800000u);
        case 3:
            return from_bits(sign | 0x7F800000u | ((word() & 0x007FFFFFu) | 1u));
        case 4: {
            // Within a few ulp of the clamps at +-88.37626.
            const int32_t step = static_cast<int32_t>(word() % 9) - 4;
            return from_bits(static_cast<uint32_t>(static_cast<int32_t>(bits(88.3762626647949f)) + step) | sign);
        }
        case 5:
            // Where the exponential's scale reaches the bottom of the range.
            return uniform(-88.6f, -86.9f);
        case 6:
            // Around 2^-63: products near 2^-126.
            return from_bits(sign | (64u << 23) | (word() & 0x00FFFFFFu));
        case 7:
            return from_bits(sign | (1u << 23) | (word() & 0x007FFFFFu));
        case 8:
        case 9:
            return uniform(-100.0f, 100.0f);
        case 10:
            return uniform(0.0f, 2.0f);
        default: {
            // Any finite normal value.
            const uint32_t e = 1u + word() % 254u;
            return from_bits(sign | (e << 23) | (word() & 0x007FFFFFu));
        }
        }
    }

    std::vector<float> array(int n) {
        std::vector<float> v(static_cast<size_t>(n));
        for (float &x : v) {
            x = any();
        }
        return v;
    }

private:
    std::mt19937 rng_;
};

} // namespace kernel_inputs
