// Bf_SmoothGain: the gain the post-filter applies, smoothed across bins with a
// 21-tap Hann window; bins near the ends are renormalised for the taps that
// fall outside the spectrum.
#include "bf/bf_smooth_gain.h"

#include <cstring>

#include "bf/bf_constants.h"
#include "bf/bf_mode.h"
#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {

// A 23-point Hann window without its zero end points, divided by its sum and
// rounded to four decimals (the taps add up to 1), then a zero pad.
const float gain_smoothing_window[kSmoothingTaps] = {
    0.0018f, 0.0072f, 0.0157f, 0.0266f, 0.0390f, 0.0519f, 0.0643f, 0.0752f,
    0.0837f, 0.0891f, 0.0910f, 0.0891f, 0.0837f, 0.0752f, 0.0643f, 0.0519f,
    0.0390f, 0.0266f, 0.0157f, 0.0072f, 0.0018f, 0.0f};

// For distance d from the nearer end: the sum of all taps over the sum of the
// taps that fall on existing bins.
const float gain_edge_factors[kEdgeBins] = {
    1.8331807f, 1.5757958f, 1.392176f, 1.2602395f, 1.1657729f,
    1.0992635f, 1.0540739f, 1.0253255f, 1.0090817f, 1.0018033f};

namespace {

// gain_pad holds the gains between two runs of zeros of one window length
// less one; the correlation then yields kBins + kSmoothingTaps - 1 values.
constexpr int kPadLead = kSmoothingTaps - 1;
constexpr int kPadLength = kBins + 2 * (kSmoothingTaps - 1);
constexpr int kConvLength = kBins + kSmoothingTaps - 1;
// Output k of the centred smoothing is correlation output k + 11.
constexpr int kConvCentre = kPadLead - kSmoothingHalfWidth;

static_assert(kPadLength == sizeof(BfState::gain_pad) / sizeof(float), "gain_pad size");
static_assert(kConvLength == sizeof(BfState::gain_conv) / sizeof(float), "gain_conv size");

} // namespace

void Bf_SmoothGain(BfState *s) {
    // Mode 4 smooths whatever gain_input holds.
    if (s->mode == kModeDirectional) {
        if (s->pf_flow == 1) {
            vec_mul(s->dir_gain, s->spectral_gain, s->gain_input, kBins);
        } else {
            std::memcpy(s->gain_input, s->dir_gain, sizeof s->gain_input);
        }
    }
    vec_max_scalar(s->gain_input, s->gain_input, kBins, kPowerFloor);

    vec_fill(s->gain_pad, kPadLength, 0.0f);
    std::memcpy(s->gain_pad + kPadLead, s->gain_input, sizeof s->gain_input);
    vec_correlate(s->gain_pad, gain_smoothing_window, kBins, kSmoothingTaps, s->gain_conv);
    std::memcpy(s->pf_gain, s->gain_conv + kConvCentre, sizeof s->pf_gain);

    for (int d = 0; d < kEdgeBins; d++) {
        s->pf_gain[d] *= gain_edge_factors[d];
        s->pf_gain[kBins - 1 - d] *= gain_edge_factors[d];
    }
}

} // namespace bf
