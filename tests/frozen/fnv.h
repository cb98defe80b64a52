// FNV-1a, 64 bits, over little-endian bytes: the digest of a frozen scenario.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace frozen {

struct Fnv1a {
    uint64_t h = 14695981039346656037ull;

    void byte(uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    }
    void u16(uint16_t v) {
        byte(static_cast<uint8_t>(v));
        byte(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // The bit pattern of a float, so -0.0 and every NaN payload count.
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void floats(const float *v, int n) {
        for (int i = 0; i < n; ++i) f32(v[i]);
    }
    void samples(const int16_t *v, int n) {
        for (int i = 0; i < n; ++i) u16(static_cast<uint16_t>(v[i]));
    }
    // 16-bit values widened to 32 bits, sign included.
    void samples_as_i32(const int16_t *v, int n) {
        for (int i = 0; i < n; ++i) i32(v[i]);
    }
    void text(const std::string &s) {
        for (char c : s) byte(static_cast<uint8_t>(c));
    }
};

} // namespace frozen
