// Output conversion: overlap-add the synthesis output, scale by the output
// gain and convert to 16-bit samples the way the vector unit converts
// (dsp/trunc_int32.h).
#include <cstdint>
#include <cstring>

#include "bf/bf_stages.h"
#include "dsp/trunc_int32.h"

namespace bf {

namespace {

// 1/0.7: the output gain 0.7 is unity.
constexpr double kUnityGainInv = 1.4285714285714286;

// The low 16 bits of a 32-bit value as a signed sample: no rounding and no
// limiting, so 32768 becomes -32768.
int16_t low_16_bits(int32_t v) {
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu);
    return static_cast<int16_t>(low >= 0x8000 ? low - 0x10000 : low);
}

} // namespace

void Bf_OutputPcm(BfState *s, int16_t *output) {
    for (int n = 0; n < kFftSize; n++) {
        s->ola[n] += s->synthesis_out[n];
    }
    for (int i = 0; i < kFrame; i++) {
        const float v = s->ola[i] * s->output_gain;
        output[i] = low_16_bits(trunc_int32_saturating(static_cast<double>(v) * kUnityGainInv));
    }
    std::memmove(s->ola, s->ola + kFrame, kFrame * sizeof(float));
    std::memset(s->ola + kFrame, 0, kFrame * sizeof(float));
}

} // namespace bf
