#include "frozen/material.h"

#include <cmath>

#include "vad_test_signal.h"  // the integer sine table

namespace frozen {
namespace {

constexpr int kFrame = 128;
constexpr int kSegmentFrames = 48;  // nine kinds: 432 frames a cycle
constexpr int kKinds = 9;
constexpr int kRing = 256;           // noise history, longer than any delay
constexpr int32_t kWholeBase = 64;   // whole-sample delays are kept non-negative

int16_t saturate(int64_t v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int16_t>(v);
}

// Sine of a 32-bit phase (a full turn is 2^32), Q15.
int32_t sine(uint32_t phase) { return vadtest::sine_table()[phase >> 22]; }

} // namespace

Material::Material(int32_t rate, const float positions_cm[4][2], uint32_t seed)
    : rate_(rate), noise_rng_{seed * 2654435761u + 1u}, sensor_rng_{seed ^ 0x9e3779b9u},
      noise_ring_(kRing, 0) {
    for (int m = 0; m < 4; ++m) {
        pos_[m][0] = positions_cm[m][0];
        pos_[m][1] = positions_cm[m][1];
    }
    talker_a_ = direction(20.0);
    talker_b_ = direction(-45.0);
    noise_dir_ = direction(100.0);
}

// The delays are rounded to 1/256 sample from a double computation, so a
// last-bit difference of the math library cannot change them (short of a tie).
Material::Direction Material::direction(double caller_deg) const {
    const double theta = (caller_deg + 90.0) * 3.14159265358979323846 / 180.0;
    Direction d{};
    double lead[4];
    double most = -1e30;
    for (int m = 0; m < 4; ++m) {
        lead[m] = (pos_[m][0] * std::cos(theta) + pos_[m][1] * std::sin(theta)) * 0.01 / 343.0 * rate_;
        if (lead[m] > most) most = lead[m];
    }
    for (int m = 0; m < 4; ++m) {
        d.delay_q8[m] = static_cast<int32_t>(std::lround((most - lead[m]) * 256.0));
        d.whole[m] = kWholeBase + (d.delay_q8[m] + 128) / 256;
    }
    return d;
}

// Harmonics of the fundamental up to 0.45 of the rate, amplitudes falling as
// 1/h, each delayed by the microphone's fractional delay.
int32_t Material::talker(const Direction &d, int m, int64_t t, uint32_t inc, int32_t level) const {
    int64_t sum = 0;
    for (uint32_t h = 1; h <= 12; ++h) {
        const uint64_t hinc = static_cast<uint64_t>(inc) * h;
        if (hinc > 0x73333333ull) break;  // 0.45 of a turn per sample
        const uint64_t phase = hinc * static_cast<uint64_t>(t) - ((hinc * static_cast<uint64_t>(d.delay_q8[m])) >> 8);
        sum += static_cast<int64_t>(sine(static_cast<uint32_t>(phase))) / static_cast<int64_t>(h);
    }
    return static_cast<int32_t>((sum * level) >> 15);
}

int32_t Material::sample(int kind, int f, int m, int64_t t) {
    const int in_segment = f % kSegmentFrames;
    // Fundamental between 100 and 250 Hz, changing with each burst.
    const uint32_t f0 = 100u + static_cast<uint32_t>((f / 16) * 37 % 150);
    const uint32_t inc = static_cast<uint32_t>((static_cast<uint64_t>(f0) << 32) / static_cast<uint64_t>(rate_));
    const int32_t noise = noise_ring_[static_cast<std::size_t>((t - noise_dir_.whole[m]) & (kRing - 1))];
    const int32_t sensor = sensor_rng_.symmetric(3);
    switch (kind) {
    case 0: {  // talker bursts, 6 of 16 frames, over side noise
        const int32_t level = in_segment % 16 < 6 ? 9000 : 200;
        return talker(talker_a_, m, t, inc, level) + noise / 8 + sensor;
    }
    case 1:  // side noise alone
        return noise / 8 + sensor;
    case 2:  // digital silence
        return 0;
    case 3:  // a continuous louder talker over quieter noise
        return talker(talker_a_, m, t, inc, 20000) + noise / 32 + sensor;
    case 4: {  // full scale: square waves, then clipped speech
        if (in_segment < kSegmentFrames / 2) {
            const int64_t period = 3 + 17 * m + f % 7;
            return (t / period) % 2 == 0 ? 32767 : -32768;
        }
        return talker(talker_a_, m, t, inc, 32767) * 4;
    }
    case 5:  // a few LSB
        return sensor;
    case 6: {  // a second talker elsewhere, bursts, louder noise
        const int32_t level = in_segment % 12 < 5 ? 6000 : 0;
        return talker(talker_b_, m, t, inc, level) + noise / 4 + sensor;
    }
    case 7:  // a talker fading in over the noise: decisions near their thresholds
        return talker(talker_a_, m, t, inc, 40 * in_segment) + noise / 8 + sensor;
    default:  // swelling noise
        return noise * (10 + in_segment) / 80 + sensor;
    }
}

void Material::frame(int f, int16_t *out) {
    const int kind = (f / kSegmentFrames) % kKinds;
    for (int i = 0; i < kFrame; ++i, ++t_) {
        noise_ring_[static_cast<std::size_t>(t_ & (kRing - 1))] = static_cast<int16_t>(noise_rng_.symmetric(16000));
        for (int m = 0; m < 4; ++m) out[4 * i + m] = saturate(sample(kind, f, m, t_));
    }
}

void Material::detector_frame(int f, int points, int channels, int16_t *out) {
    // The detector spends most of its time near its decision thresholds: the
    // fading talker and the swelling noise come round more often.
    static const int kDetectorKinds[] = {7, 0, 8, 7, 1, 3, 7, 8, 6, 2, 7, 5, 4, 8};
    const int kind = kDetectorKinds[(f / kSegmentFrames) % 14];
    for (int i = 0; i < points; ++i, ++t_) {
        noise_ring_[static_cast<std::size_t>(t_ & (kRing - 1))] = static_cast<int16_t>(noise_rng_.symmetric(16000));
        const int16_t left = saturate(sample(kind, f, 0, t_));
        const int16_t right = saturate(sample(kind, f, 1, t_));
        if (channels == 1) {
            out[i] = left;
        } else {
            out[2 * i] = left;
            out[2 * i + 1] = right;
        }
    }
}

} // namespace frozen
