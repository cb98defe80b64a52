// Samples between the host's floats and the library's 16-bit integers.
// Hosts that read 16-bit audio hand over k / 32768 exactly, so the round
// trip through the plugin loses nothing; louder samples are clipped, and
// anything that is not a number becomes silence.
#pragma once

#include <cmath>
#include <cstdint>

namespace ovnladspa {

inline int16_t to_pcm16(float x) {
    const float v = x * 32768.0f;
    if (!(v == v)) return 0;  // NaN
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(std::nearbyint(v));
}

inline float from_pcm16(int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }

} // namespace ovnladspa
