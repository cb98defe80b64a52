// pcm_block.h in plain code.
#include "dsp/pcm_block.h"

namespace {
constexpr float kUnit = 0.000030517578125f; // 2^-15
} // namespace

void pcm_split4(const int16_t *interleaved, int16_t *const pcm[4], float *const unit[4]) {
    for (int i = 0; i < kPcmBlock; ++i) {
        for (int m = 0; m < 4; ++m) pcm[m][i] = interleaved[4 * i + m];
    }
    for (int m = 0; m < 4; ++m) {
        for (int i = 0; i < kPcmBlock; ++i) unit[m][i] = static_cast<float>(pcm[m][i]) * kUnit;
    }
}

void pcm_window(const float *x, const float *w, float *out, int n) {
    for (int i = 0; i < n; ++i) out[i] = x[i] * w[i];
}
