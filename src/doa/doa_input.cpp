// Doa_StageInput and Doa_BuildDecimator: the interleaved frame (microphone 0
// first), as fractions of full scale, into each channel's 256-sample history
// at the analysis rate.
//
// At 8 and 16 kHz the 128 samples are appended as they are. At 32 and 48 kHz
// a 48-tap low-pass (a Hann-windowed sinc cut at a quarter of the output
// rate beyond 4 kHz) runs at every decimation-th input sample and its 128 /
// decimation outputs are appended; each output is the kernel layer's dot
// product of the taps with the last 48 input samples.
#include <cstring>

#include "doa/doa_stages.h"
#include "doa/doa_trig.h"
#include "dsp/vec_kernels.h"

namespace doa {
namespace {
constexpr float kFullScaleInv = 0.000030517578f; // 2^-15
} // namespace

void Doa_BuildDecimator(DoaState *s) {
    if (s->decimation == 1) return;
    // Cut-off: half the output rate, in cycles per input sample.
    const double cut = 0.5 / static_cast<double>(s->decimation);
    const double centre = 0.5 * static_cast<double>(kDecimTaps - 1);
    double h[kDecimTaps];
    double sum = 0.0;
    for (int n = 0; n < kDecimTaps; n++) {
        const double x = static_cast<double>(n) - centre;
        const double sinc = 2.0 * cut * (x == 0.0 ? 1.0 : det_sin(2.0 * kPi * cut * x) / (2.0 * kPi * cut * x));
        const double hann = 0.5 - 0.5 * det_cos(2.0 * kPi * (static_cast<double>(n) + 0.5) / kDecimTaps);
        h[n] = sinc * hann;
        sum += h[n];
    }
    for (int n = 0; n < kDecimTaps; n++) s->decim_taps[n] = static_cast<float>(h[n] / sum);
}

void Doa_StageInput(DoaState *s, const int16_t *interleaved) {
    const int d = s->decimation;
    const int hop = kFrame / d;
    for (int m = 0; m < kMics; m++) {
        float *h = s->history[m];
        std::memmove(h, h + hop, (kFftSize - hop) * sizeof(float));
        float *fresh = h + kFftSize - hop;
        if (d == 1) {
            for (int i = 0; i < kFrame; i++) {
                fresh[i] = static_cast<float>(interleaved[kMics * i + m]) * kFullScaleInv;
            }
            continue;
        }
        float *w = s->wide[m];
        std::memmove(w, w + kFrame, kDecimTaps * sizeof(float));
        for (int i = 0; i < kFrame; i++) {
            w[kDecimTaps + i] = static_cast<float>(interleaved[kMics * i + m]) * kFullScaleInv;
        }
        // Output j ends at input sample d*(j+1) - 1 of this frame.
        for (int j = 0; j < hop; j++) {
            vec_dot(w + d * (j + 1), s->decim_taps, &fresh[j], kDecimTaps);
        }
    }
}

} // namespace doa
