/*
 * Turns phase slopes into steering vectors and solves the beam weights of up to four bins in one
 * batch. steering_cache keeps a table of elements in the state's work area, one microphone's bins
 * after another, and cached_steering_vectors gathers a bin's vector from it, computing what the
 * table is too short to hold. solve_bin_weights takes such vectors with the matrices and stores
 * the weights in the state.
 */
#include "bf/bf_weight_solve.h"

#include <cmath>
#include <cstring>

#include "dsp/cmat4_batch.h"

namespace bf {

namespace {

// d_m = cos(freq * tau_m) + j sin(freq * tau_m); 1 + 0j for a slope of 0.
inline void steering_element(float phase_slope, float freq, float d[2]) {
    if (phase_slope == 0.0f) {
        d[0] = 1.0f;
        d[1] = 0.0f;
        return;
    }
    const float phi = freq * phase_slope;
    d[0] = std::cos(phi);
    d[1] = std::sin(phi);
}

} // namespace

void steering_vector(const float phase_slope[kMics], float freq, float d[2 * kMics]) {
    for (int m = 0; m < kMics; m++) steering_element(phase_slope[m], freq, d + 2 * m);
}

const SteeringCache &steering_cache(BfState *s) {
    SteeringCache &c = s->work.steering;
    // Only the slopes are compared, so code that changes bin_freq has to clear valid, or elements
    // for the old frequencies are returned.
    if (c.valid == 1 && std::memcmp(c.slope, s->phase_slope, sizeof c.slope) == 0) return c;
    for (int i = 0; i < kSteeringCached; i++) steering_element(s->phase_slope[i / kBins], s->bin_freq[i % kBins], c.d[i]);
    std::memcpy(c.slope, s->phase_slope, sizeof c.slope);
    c.valid = 1;
    return c;
}

void cached_steering_vectors(const SteeringCache &c, const BfState *s, int k0, int n, float d[][2 * kMics]) {
    constexpr int kWholeMics = kSteeringCached / kBins; // held for every bin
    constexpr int kPartBins = kSteeringCached % kBins;  // bins held of the next microphone
    for (int b = 0; b < n; b++) {
        const int k = k0 + b;
        for (int m = 0; m < kWholeMics; m++) {
            d[b][2 * m] = c.d[m * kBins + k][0];
            d[b][2 * m + 1] = c.d[m * kBins + k][1];
        }
        for (int m = kWholeMics; m < kMics; m++) {
            // The table may end partway through a microphone's bins; beyond that point the element
            // is computed directly, with the same function that filled the table.
            if (m == kWholeMics && k < kPartBins) {
                d[b][2 * m] = c.d[m * kBins + k][0];
                d[b][2 * m + 1] = c.d[m * kBins + k][1];
            } else {
                steering_element(s->phase_slope[m], s->bin_freq[k], &d[b][2 * m]);
            }
        }
    }
}

void solve_bin_weights(BfState *s, const CMat4 *const m[kSolveBins], const float *loading,
                       const float *const d[kSolveBins], int k0, int n) {
    // t = M^-1 d and v = d^H M^-1 d per bin.
    float t[kSolveBins][2 * kMics];
    float v[kSolveBins][2];
    cmat_solve_terms_x4(m, loading, d, t, v);

    for (int b = 0; b < n; b++) {
        const int k = k0 + b;
        const float v_re = v[b][0];
        const float v_im = v[b][1];
        // t / v equals t conj(v) / |v|^2, so one reciprocal serves all microphones of the bin.
        // With t = 1 + 2j and v = 2, r is 0.25 and the stored weight is 0.5 - 1j.
        const float r = 1.0f / (v_re * v_re + v_im * v_im);

        // Stored weight: the conjugate of t / v.
        for (int i = 0; i < kMics; i++) {
            const float t_re = t[b][2 * i];
            const float t_im = t[b][2 * i + 1];
            s->weights[i][2 * k] = (t_re * v_re + t_im * v_im) * r;
            s->weights[i][2 * k + 1] = -(v_re * t_im - v_im * t_re) * r;
        }
    }
}

} // namespace bf
