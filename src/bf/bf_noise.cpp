// Per-microphone noise tracking driven by speech presence, and the Wiener
// noise gains the covariance update reads. In modes 3 and 4 it also prepares
// the post-filter's floor vector from microphone 0.
//
// Every array step is one whole-array kernel call; the vector lanes'
// approximations (exponential, division, maximum) are part of the result
// because N, the smoothed presence and S feed back into the next frame.
#include <cstring>

#include "bf/bf_mode.h"
#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {

namespace {

constexpr float kPowerScale = 65536.0f;      // |X|^2 of a spectrum of 16-bit units
constexpr float kNoiseFloor = 0.000001f;     // guards the SNR division
// Speech presence for a fixed a-priori SNR of 15 dB under speech.
constexpr float kPresenceFactor = 32.622776f; // 1 + 10^1.5
constexpr float kPresenceSlope = -0.9693466f; // -10^1.5 / (1 + 10^1.5)
constexpr float kPresenceSmoothing = 0.1f;    // weight of the new frame
// Presence above 0.9 (in double): 0.9f, the float nearest to 0.9, lies below
// it, so no float lies in (0.9f, 0.9] and a float exceeds 0.9 exactly when it
// exceeds 0.9f.
constexpr float kStagnationLimit = 0.9f;
static_assert(static_cast<double>(kStagnationLimit) < 0.9, "0.9f lies below 0.9");
constexpr float kStagnationPresence = 0.9f;
constexpr float kNoiseSmoothing = 0.2f;       // weight of the new estimate
constexpr float kDecisionDirected = 0.02f;    // weight of the new frame's SNR

// Gain floor of the post-filter floor vector by adaptive intensity level.
float spectral_floor(int32_t level) {
    if (level <= 1) return 0.01f;
    if (level <= 3) return 0.005f;
    return 0.001f;
}

// H(k) = S^(k)/N_0(k) where the noise power is at least the estimated speech
// power, 1 elsewhere. Bins 0..127 divide through the vector unit's refined
// reciprocal, the last bin exactly. A bin with neither noise nor speech power
// (a bin of microphone 0 that has been exactly zero) has no speech in it: its
// ratio is 0, so the floor takes it, instead of the 0 * infinity of the
// reciprocal, whose NaN would spread through the smoothed post-filter gain and
// silence the whole frame.
void floor_vector_ratio(const float *speech, const float *noise, float *ratio) {
    vec_recip_refined(noise, ratio, kBins - 1);
    vec_mul(speech, ratio, ratio, kBins - 1);
    ratio[kBins - 1] = speech[kBins - 1] / noise[kBins - 1];
    for (int k = 0; k < kBins; k++) {
        if (noise[k] < speech[k]) {
            ratio[k] = 1.0f;
        } else if (noise[k] == 0.0f) {
            ratio[k] = 0.0f;
        }
    }
}

void update_floor_vector(BfState *s, const float *power, float *tmp) {
    const float *gain = s->noise_gain[0];
    float *speech = tmp;
    vec_mul(gain, gain, speech, kBins);
    vec_mul(speech, power, speech, kBins);
    floor_vector_ratio(speech, s->noise_power[0], s->spectral_gain);
    vec_mul(gain, s->spectral_gain, s->spectral_gain, kBins);
    vec_max_scalar(s->spectral_gain, s->spectral_gain, kBins, spectral_floor(s->adaptive_intensity));
}

} // namespace

void Bf_EstimateNoise(BfState *s) {
    StageScratch &w = s->scratch;
    float *power = w.v0;        // Pi
    float *snr = w.v1;          // a posteriori SNR gamma
    float *presence = w.v2;     // p
    float *t1 = w.v3;
    float *t2 = w.spec_a;
    float *t3 = w.spec_a + kBins;
    float *xi = w.spec_b;       // a-priori SNR
    const float *ones = s->prior_gain;
    const uint16_t count = s->noise_frame_count;
    const bool calibrated = s->calibtation_flag == 1;
    const bool floor_vector = runs_post_filter(s->mode);

    for (int m = 0; m < kMics; m++) {
        float *noise = s->noise_power[m];
        float *smoothed = s->presence[m];
        float *dd = s->dd_state[m];
        float *gain = s->noise_gain[m];

        cvec_power(s->spectra[m], power, kSpecFloats);
        vec_scale(power, kBins, kPowerScale);

        if (count == 0) {
            // Seed the noise power with this frame's power; no SNR yet.
            vec_scale(noise, kBins, 0.0f);
            vec_add(noise, power, noise, kBins);
            vec_scale(noise, kBins, 1.0f / static_cast<float>(count + 1));
            vec_fill(snr, kBins, 0.0f);
        } else {
            vec_max_scalar(noise, t1, kBins, kNoiseFloor);
            vec_div(power, t1, snr, kBins);

            // p = 1 / (1 + E), E = 32.622776 * exp(-0.9693466 * gamma).
            std::memcpy(t1, snr, kBins * sizeof(float));
            vec_scale(t1, kBins, kPresenceSlope);
            vec_exp(t1, t1, kBins);
            vec_scale(t1, kBins, kPresenceFactor);
            vec_add(ones, t1, t1, kBins);
            vec_div(ones, t1, presence, kBins);

            if (count == 1) {
                std::memcpy(smoothed, presence, kBins * sizeof(float));
            } else {
                vec_blend(presence, smoothed, smoothed, kBins, kPresenceSmoothing);
            }

            // Where speech has been present for long, cap p so that the noise
            // estimate cannot freeze.
            for (int k = 0; k < kBins; k++) {
                if (smoothed[k] > kStagnationLimit && presence[k] > kStagnationLimit) {
                    presence[k] = kStagnationPresence;
                }
            }

            // e = p * (kappa * N) + (1 - p) * Pi; N = 0.2 * e + 0.8 * N.
            std::memcpy(t1, noise, kBins * sizeof(float));
            vec_scale(t1, kBins, s->adapt_scale);
            vec_blend_weighted(t1, power, presence, t1, kBins);
            vec_blend(t1, noise, noise, kBins, kNoiseSmoothing);
        }

        // Decision-directed a-priori SNR, floored, and the Wiener gain.
        vec_fill(t2, kBins, -1.0f);
        vec_add(snr, t2, t1, kBins);
        vec_max_scalar(t1, t1, kBins, 0.0f);
        vec_blend(t1, dd, xi, kBins, kDecisionDirected);
        vec_max_scalar(xi, xi, kBins, s->adapt_floor);
        vec_add(ones, xi, t1, kBins);
        vec_div(xi, t1, gain, kBins);

        // S = G^2 * gamma for the next frame.
        vec_mul(gain, gain, t1, kBins);
        vec_mul(t1, snr, dd, kBins);

        if (m == 0 && floor_vector) update_floor_vector(s, power, t3);

        if (calibrated) {
            // The microphones are equalised to microphone 0: one gain for all.
            for (int j = 1; j < kMics; j++) {
                std::memcpy(s->noise_gain[j], s->noise_gain[0], kBins * sizeof(float));
            }
            break;
        }
    }

    if (count <= 1) s->noise_frame_count = static_cast<uint16_t>(count + 1);
}

} // namespace bf
