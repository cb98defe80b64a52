// Constants shared by the directional post-filter stages.
#pragma once

#include <cstdint>

#include "bf/bf_mode.h"

namespace bf {

// The conj argument of cvec_mul_re / cvec_mul_im that selects a*conj(b).
constexpr int kConjugateSecond = 0;

// Regularising floor of the powers and magnitudes the stages divide by.
constexpr float kPowerFloor = 1e-6f;

} // namespace bf
