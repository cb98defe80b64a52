// Numbers that several beamformer stages share, each with the rounding the
// stages use.
#pragma once

namespace bf {

// 2 pi as the steering and the fixed-beam design round it: 6.2831852, not the
// nearest double.
constexpr double kTwoPi = 6.2831852;

// The analysis spectra times 256 are at the transform's own level: the stages
// that form powers and cross-powers from them scale them first.
constexpr float kSpectrumScale = 256.0f;

// Regularising floor of the powers and magnitudes the stages divide by.
constexpr float kPowerFloor = 1e-6f;

// The conj argument of cvec_mul_re / cvec_mul_im: a*conj(b), or the plain
// product a*b.
constexpr int kConjugateSecond = 0;
constexpr int kPlainProduct = 1;

} // namespace bf
