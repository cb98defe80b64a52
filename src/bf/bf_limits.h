// The largest lengths the beamformer takes from its caller. Spacings and
// coordinates beyond them (and values that are not finite numbers) cannot
// describe a microphone array, and the squares and phases formed from them
// would no longer be finite in single precision.
#pragma once

#include <cmath>

namespace bf {

constexpr float kMaxCentimetres = 1.0e6f;  // 10 km
constexpr float kMaxMetres = 1.0e4f;

// A stored microphone spacing in metres: positive and not beyond the limit
// (a NaN is neither).
inline bool spacing_usable(float metres) { return metres > 0.0f && metres <= kMaxMetres; }

// A microphone coordinate in centimetres: finite and not beyond the limit.
inline bool coordinate_usable(float centimetres) { return std::fabs(centimetres) <= kMaxCentimetres; }

// A gain or angle that is a finite number.
inline bool finite_value(float v) { return std::isfinite(v); }

} // namespace bf
