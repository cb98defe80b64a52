// Constants shared by the directional post-filter stages.
#pragma once

#include <cstdint>

namespace bf {

// Modes in which the post-filter stages act.
constexpr int32_t kModeDirectional = 3;      // adaptive beam + directional post-filter
constexpr int32_t kModeDirectionalRaw = 4;   // as 3, without cross-spectra and band weights

// The conj argument of cvec_mul_re / cvec_mul_im that selects a*conj(b).
constexpr int kConjugateSecond = 0;

// Regularising floor of the powers and magnitudes the stages divide by.
constexpr float kPowerFloor = 1e-6f;

} // namespace bf
