// Synthetic test material for the detector tests: voiced syllables (harmonics
// of a falling pitch shaped by a vowel's formant envelope) separated by pauses,
// plus white noise. Integer arithmetic only, so the same seed gives the same
// samples on every target.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vadtest {

// Linear congruential generator with integer uniform and near-Gaussian draws.
struct Lcg {
    uint32_t state;

    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    // Uniform in lo..hi (inclusive); hi - lo well below 2^24.
    int32_t uniform(int32_t lo, int32_t hi) {
        const uint32_t span = static_cast<uint32_t>(hi - lo + 1);
        return lo + static_cast<int32_t>((next() >> 8) % span);
    }
    // Sum of four uniform 16-bit draws (Irwin-Hall), scaled to standard
    // deviation sigma: the sum has standard deviation 65536 / sqrt(3) ~ 37837.
    int32_t gaussian(int32_t sigma) {
        int64_t sum = 0;
        for (int i = 0; i < 4; ++i) {
            sum += static_cast<int32_t>(next() >> 16) - 32768;
        }
        return static_cast<int32_t>(sum * sigma / 37837);
    }
};

// One cycle of a sine in 1024 steps, Q15, built by an integer rotation.
inline const std::array<int16_t, 1024> &sine_table() {
    static const std::array<int16_t, 1024> table = [] {
        std::array<int16_t, 1024> t{};
        const int64_t kCos = 1073721611; // cos(2 pi / 1024) in Q30
        const int64_t kSin = 6588356;    // sin(2 pi / 1024) in Q30
        int64_t c = int64_t{1} << 30;
        int64_t s = 0;
        for (int i = 0; i < 1024; ++i) {
            t[i] = static_cast<int16_t>((s * 32767) >> 30);
            const int64_t c2 = (c * kCos - s * kSin) >> 30;
            const int64_t s2 = (s * kCos + c * kSin) >> 30;
            c = c2;
            s = s2;
        }
        return t;
    }();
    return table;
}

// Frame classes of the material.
enum Label : uint8_t { kPause = 0, kVoiced = 1, kTransition = 2 };

struct Scene {
    int rate = 0;
    std::vector<int16_t> left;  // speech + noise
    std::vector<int16_t> right; // the same speech + independent noise
    std::vector<uint8_t> label; // per sample
};

struct Formant {
    int32_t frequency; // Hz
    int32_t bandwidth; // Hz
    int32_t peak;      // relative amplitude, Q10
};

// Vowel envelopes: /a/, /e/, /o/.
inline const Formant kVowels[3][3] = {
    {{730, 90, 1024}, {1090, 110, 700}, {2440, 170, 300}},
    {{530, 70, 1024}, {1840, 100, 500}, {2480, 160, 350}},
    {{570, 80, 1024}, {840, 90, 800}, {2410, 150, 200}},
};

// Amplitude (Q10) of a harmonic at frequency f under a formant envelope:
// a Lorentzian bump per formant.
inline int32_t envelope_q10(const Formant *vowel, int32_t f) {
    int64_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        const int64_t x = (int64_t{f} - vowel[i].frequency) * 1024 / vowel[i].bandwidth;
        sum += vowel[i].peak * int64_t{1048576} / (1048576 + x * x / 4);
    }
    return static_cast<int32_t>(sum);
}

// Builds `seconds` of material: a noise-only lead of one second, then
// syllables of 150..300 ms separated by pauses of 300..700 ms. Labels: the
// voiced core of each syllable (30 ms in from both ends), the pause core (from
// 250 ms after a syllable to 20 ms before the next one) and transitions.
inline Scene make_scene(int rate, uint32_t seed, int seconds, int32_t noise_sigma) {
    Scene scene;
    scene.rate = rate;
    const int total = rate * seconds;
    scene.left.resize(total);
    scene.right.resize(total);
    scene.label.assign(total, kTransition);
    std::vector<int32_t> voice(total, 0);
    Lcg lcg{seed};
    const auto &table = sine_table();
    const int ms = rate / 1000;

    int pos = rate; // one second of noise first
    for (int i = 250 * ms; i < pos - 20 * ms; ++i) {
        scene.label[i] = kPause;
    }
    while (pos < total) {
        const int length = lcg.uniform(150, 300) * ms;
        const int pause = lcg.uniform(300, 700) * ms;
        const int32_t peak = lcg.uniform(4000, 9000);
        const int32_t f0_start = lcg.uniform(110, 190) << 8; // Q8 Hz
        const int32_t f0_end = f0_start * 4 / 5;
        const Formant *vowel = kVowels[lcg.uniform(0, 2)];
        const int end = std::min(pos + length, total);
        const int ramp = 20 * ms;
        uint32_t phase = 0;
        int32_t amplitude[64] = {};
        int harmonics = 0;
        std::vector<int64_t> raw(static_cast<std::size_t>(end - pos), 0);
        int64_t raw_peak = 1;
        for (int n = pos; n < end; ++n) {
            const int k = n - pos;
            const int32_t f0 =
                f0_start + static_cast<int32_t>(int64_t{f0_end - f0_start} * k / length);
            if (k % 32 == 0) {
                harmonics = 0;
                for (int h = 1; h < 64 && h * (f0 >> 8) < 3800; ++h) {
                    amplitude[h] = envelope_q10(vowel, h * (f0 >> 8));
                    harmonics = h;
                }
            }
            phase += static_cast<uint32_t>((int64_t{f0} << 24) / rate);
            int64_t s = 0;
            for (int h = 1; h <= harmonics; ++h) {
                const uint32_t ph = phase * static_cast<uint32_t>(h);
                s += int64_t{table[ph >> 22]} * amplitude[h];
            }
            // Attack and release ramps (Q10 gain).
            int64_t gain = 1024;
            if (k < ramp) {
                gain = gain * k / ramp;
            } else if (end - n < ramp) {
                gain = gain * (end - n) / ramp;
            }
            raw[k] = (s >> 10) * gain;
            raw_peak = std::max(raw_peak, raw[k] < 0 ? -raw[k] : raw[k]);
            if (k >= 30 * ms && end - n > 30 * ms) {
                scene.label[n] = kVoiced;
            }
        }
        // Each syllable peaks at its own level.
        for (int n = pos; n < end; ++n) {
            voice[n] = static_cast<int32_t>(raw[n - pos] * peak / raw_peak);
        }
        for (int n = end + 250 * ms; n < std::min(end + pause - 20 * ms, total); ++n) {
            scene.label[n] = kPause;
        }
        pos = end + pause;
    }

    for (int n = 0; n < total; ++n) {
        const int32_t l = voice[n] + lcg.gaussian(noise_sigma);
        const int32_t r = voice[n] + lcg.gaussian(noise_sigma);
        scene.left[n] = static_cast<int16_t>(std::min(32767, std::max(-32768, l)));
        scene.right[n] = static_cast<int16_t>(std::min(32767, std::max(-32768, r)));
    }
    return scene;
}

} // namespace vadtest
