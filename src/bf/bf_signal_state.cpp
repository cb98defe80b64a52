// The signal state a fresh handle starts with, and the guard that brings a
// handle back to it when that state stops holding finite numbers.
//
// The adaptive stages carry recursions from frame to frame (the spatial
// covariance, the weights, the noise statistics, the direction match and the
// band weights of the post-filter): once a NaN or an infinity is inside one
// of them it would stay there for good. Finite input never puts one there; if
// anything else does, the frame that shows it in its output spectrum resets
// the recursions, and the frames after it adapt again from the start.
#include <cmath>
#include <cstring>

#include "bf/bf_stages.h"

namespace bf {
namespace {

void fill(float *values, int count, float value) {
    for (int i = 0; i < count; i++) values[i] = value;
}

template <typename T>
void clear(T &block) {
    std::memset(&block, 0, sizeof block);
}

} // namespace

void Bf_ResetSignalState(BfState *s) {
    fill(s->pf_gain, kBins, 1.0f);
    for (int m = 0; m < kMics; m++) {
        for (int k = 0; k < kBins; k++) {
            s->weights[m][2 * k] = 0.25f;
            s->weights[m][2 * k + 1] = 0.0f;
        }
    }
    clear(s->ola);
    clear(s->out_spec);
    fill(&s->dd_state[0][0], kMics * kBins, 1.0f);
    for (int k = 0; k < kBins; k++) {
        CMat4 &r = s->covariance[k];
        std::memset(&r, 0, sizeof r);
        for (int i = 0; i < kMics; i++) r.element[re_at(i, i)] = 1.0f;
    }
    // The blocks a fresh handle has at zero.
    clear(s->noise_power);
    clear(s->presence);
    clear(s->noise_gain);
    clear(s->spectral_gain);
    s->noise_frame_count = 0;
    s->covariance_count = 0;
    clear(s->cross_psd);
    clear(s->ref_psd);
    clear(s->dir_gain);
    clear(s->dir_match);
    clear(s->gain_input);
    s->band_weight_low = 0.0f;
    s->band_weight_high = 0.0f;
    s->band_weight_mid = 0.0f;
}

// A value is not finite when its exponent field is all ones; adding one unit
// of the exponent to that field then carries into the sign bit, which no
// finite value reaches. One pass without a branch, so the compiler keeps it
// in vector registers.
bool Bf_SpectrumFinite(const float *spectrum) {
    uint32_t carry = 0;
    for (int i = 0; i < kSpecFloats; i++) {
        uint32_t bits;
        std::memcpy(&bits, &spectrum[i], sizeof bits);
        carry |= (bits & 0x7F800000u) + 0x00800000u;
    }
    return (carry & 0x80000000u) == 0;
}

} // namespace bf
