// Deterministic input for the frozen scenarios: integer arithmetic only, so
// every target sees the same samples.
//
// The material cycles through segments: talker bursts over noise from the
// side, noise alone, digital silence, a continuous louder talker, full-scale
// square waves and clipped speech, a few LSB of sensor noise, a second
// talker from another direction, a talker fading in over the noise, and
// swelling noise. The talker is a sum of harmonics whose
// phases carry each microphone's fractional delay exactly; the noise is one
// pseudo-random source delayed by whole samples, plus independent sensor
// noise on every microphone.
#pragma once

#include <cstdint>
#include <vector>

namespace frozen {

// Integer pseudo-random numbers (a linear congruential generator).
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    // Uniform in -span..span, span well below 2^15.
    int32_t symmetric(int32_t span) {
        return static_cast<int32_t>((next() >> 8) % static_cast<uint32_t>(2 * span + 1)) - span;
    }
};

class Material {
public:
    // positions_cm: x, y of the four microphones as the handle holds them.
    Material(int32_t rate, const float positions_cm[4][2], uint32_t seed);

    // Frame f (frames are asked for in order): 128 groups of four samples.
    void frame(int f, int16_t *out);

    // One mono or stereo detector frame of `points` samples, taken from the
    // same material (microphones 0 and 1).
    void detector_frame(int f, int points, int channels, int16_t *out);

private:
    struct Direction {
        int32_t delay_q8[4];  // per microphone, 1/256 sample, relative lead removed
        int32_t whole[4];     // the same rounded to whole samples, >= 0
    };
    Direction direction(double caller_deg) const;

    int32_t talker(const Direction &d, int m, int64_t t, uint32_t fundamental_inc, int32_t level) const;
    int32_t sample(int kind, int f, int m, int64_t t);

    int32_t rate_;
    float pos_[4][2];
    Direction talker_a_, talker_b_, noise_dir_;
    Lcg noise_rng_, sensor_rng_;
    std::vector<int16_t> noise_ring_;  // the noise source's recent history
    int64_t t_ = 0;                    // next sample index
};

} // namespace frozen
