// The operating modes and which stages each one runs: the frame driver
// (bf_run.cpp) asks these and nothing else. OvnBf_SetMode refuses 2 and 4 but
// stores them; the frame path then runs 2 like 1 and 4 like 3 without the
// cross-spectra and the band weights.
#pragma once

#include <cstdint>

namespace bf {

constexpr int32_t kModeAdaptive = 0;        // adaptive MVDR beam
constexpr int32_t kModeFixed = 1;           // fixed superdirective beam
constexpr int32_t kModeFixedRefused = 2;    // stored when refused; runs as the fixed beam
constexpr int32_t kModeDirectional = 3;     // adaptive beam + directional post-filter
constexpr int32_t kModeDirectionalRaw = 4;  // stored when refused; as 3 without two stages

// Modes that steer, estimate the noise and adapt the weights every frame.
inline bool runs_adaptive_stages(int32_t mode) {
    return mode == kModeAdaptive || mode == kModeDirectional || mode == kModeDirectionalRaw;
}

// Modes that run the directional post-filter.
inline bool runs_post_filter(int32_t mode) { return mode == kModeDirectional || mode == kModeDirectionalRaw; }

// Post-filter modes that also update the cross-spectra and weight the
// directional gain by bands.
inline bool runs_cross_spectra(int32_t mode) { return mode == kModeDirectional; }
inline bool runs_band_weights(int32_t mode) { return mode == kModeDirectional; }

} // namespace bf
