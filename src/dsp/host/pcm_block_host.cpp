// pcm_block.h in plain code.
#include "dsp/pcm_block.h"

#include <cstring>

namespace {
// A power of two, so the scaling is exact: -32768 becomes -1.0 and 16384 becomes 0.5.
constexpr float kUnit = 0.000030517578125f; // 2^-15
} // namespace

void pcm_stage4(const int16_t *interleaved, int16_t *const pcm[4], float *const history[4]) {
    for (int i = 0; i < kPcmBlock; ++i) {
        for (int m = 0; m < 4; ++m) pcm[m][i] = interleaved[4 * i + m];
    }
    for (int m = 0; m < 4; ++m) {
        float *h = history[m];
        // Each history holds two blocks: the newer one moves to the front before new samples take
        // its place.
        std::memmove(h, h + kPcmBlock, kPcmBlock * sizeof(float));
        for (int i = 0; i < kPcmBlock; ++i) h[kPcmBlock + i] = static_cast<float>(pcm[m][i]) * kUnit;
    }
}

void pcm_window(const float *x, const float *w, float *out, int n) {
    for (int i = 0; i < n; ++i) out[i] = x[i] * w[i];
}
