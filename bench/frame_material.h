// The benchmarks' material: `frames` frames of four microphones hearing a
// harmonic tone complex (180 Hz and 7 harmonics) from 20 degrees across a
// 4 cm line, plus a little independent noise, scaled to `amplitude` (1200 for
// frames under the -20 dBFS gate, 16000 for frames over it, 0 for silence).
// Shared by bf_modes_bench (timings) and count_frames (instruction counts), so
// both measure the same frames.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<int16_t> frame_material(int frames, int rate, double amplitude) {
    constexpr int kFrameSamples = 128;
    std::vector<int16_t> x(static_cast<size_t>(frames) * kFrameSamples * 4, 0);
    if (amplitude == 0.0) return x;
    const double lead_per_mic = 0.04 * std::sin(20.0 * M_PI / 180.0) / 343.0;  // seconds, 4 cm spacing
    uint32_t r = 12345;
    for (int n = 0; n < frames * kFrameSamples; ++n) {
        for (int m = 0; m < 4; ++m) {
            const double t = static_cast<double>(n) / rate + (m - 1.5) * lead_per_mic;
            double v = 0.0;
            for (int h = 1; h <= 8; ++h) v += std::sin(2.0 * M_PI * 180.0 * h * t) / h;
            r = r * 1664525u + 1013904223u;
            const double noise = static_cast<double>(r >> 8) / 16777216.0 - 0.5;
            x[4 * n + m] = static_cast<int16_t>(std::lround((0.35 * v + 0.1 * noise) * amplitude));
        }
    }
    return x;
}
