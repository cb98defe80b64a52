// pcm_block.h on NEON: eight samples per step (the window's remainder one
// by one).
#include "dsp/pcm_block.h"

#include <arm_neon.h>

namespace {
constexpr float kUnit = 0.000030517578125f; // 2^-15
} // namespace

void pcm_stage4(const int16_t *interleaved, int16_t *const pcm[4], float *const history[4]) {
    static_assert(kPcmBlock % 8 == 0, "eight samples per step");
    for (int i = 0; i < kPcmBlock; i += 8) {
        // Frame i starts at interleaved[4 * i]; the load splits eight frames so that v.val[m]
        // holds channel m.
        const int16x8x4_t v = vld4q_s16(interleaved + 4 * i);
        for (int m = 0; m < 4; ++m) {
            vst1q_s16(pcm[m] + i, v.val[m]);
            float *h = history[m] + i;
            // Each history holds two blocks. The newer half must move down before the stores below
            // overwrite it with this block's samples.
            vst1q_f32(h, vld1q_f32(h + kPcmBlock));
            vst1q_f32(h + 4, vld1q_f32(h + kPcmBlock + 4));
            const float32x4_t lo = vcvtq_f32_s32(vmovl_s16(vget_low_s16(v.val[m])));
            const float32x4_t hi = vcvtq_f32_s32(vmovl_s16(vget_high_s16(v.val[m])));
            // Scaling by a power of two is exact here: -32768 becomes -1.0 and 16384 becomes 0.5.
            vst1q_f32(h + kPcmBlock, vmulq_n_f32(lo, kUnit));
            vst1q_f32(h + kPcmBlock + 4, vmulq_n_f32(hi, kUnit));
        }
    }
}

void pcm_window(const float *x, const float *w, float *out, int n) {
    // For n = 10, eight products run in lanes and two in the scalar loop.
    const float *const lanes_end = x + (n & ~3);
    const float *const end = x + n;
    for (; x < lanes_end; x += 4, w += 4, out += 4) vst1q_f32(out, vmulq_f32(vld1q_f32(x), vld1q_f32(w)));
    for (; x < end; ++x, ++w, ++out) *out = *x * *w;
}
