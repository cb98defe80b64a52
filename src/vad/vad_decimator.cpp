// 2:1 decimation from 16000 to 8000 Hz: the even and odd input samples each
// run through a first-order all-pass branch at the output rate (Q13
// coefficients 0.64 and 0.17) and the branch outputs are summed.
#include "vad/vad_core.h"
#include "vad/vad_fixed.h"

namespace vad {

namespace {
constexpr int32_t kUpperCoefficient = 5243; // Q13, even samples
constexpr int32_t kLowerCoefficient = 1392; // Q13, odd samples
} // namespace

void Vad_Decimate(VadCore *core, const int16_t *in, int n, int16_t *out) {
    const int half = sar32(n, 1);
    int32_t s0 = core->decimator_state[0];
    int32_t s1 = core->decimator_state[1];
    for (int i = 0; i < half; ++i) {
        const int32_t even = in[2 * i];
        const int32_t odd = in[2 * i + 1];
        const int16_t a = wrap16(add32(sar32(s0, 1), sar32(kUpperCoefficient * even, 14)));
        const int16_t b = wrap16(add32(sar32(s1, 1), sar32(kLowerCoefficient * odd, 14)));
        out[i] = wrap16(a + b);
        s0 = sub32(even, sar32(kUpperCoefficient * a, 12));
        s1 = sub32(odd, sar32(kLowerCoefficient * b, 12));
    }
    core->decimator_state[0] = s0;
    core->decimator_state[1] = s1;
}

} // namespace vad
