// The Gaussian score out of line (vad_gaussian.h holds it).
#include "vad/vad_gaussian.h"

#include "vad/vad_core.h"

namespace vad {

int32_t Vad_GaussianScore(int16_t x, int16_t mean, int16_t std, int16_t *delta) {
    return gaussian_score(x, mean, std, delta);
}

} // namespace vad
