// Diffuse noise at four microphones: the coherence of a spherically
// isotropic field, sin(k d) / (k d) between microphones d apart, with a
// pink-like spectrum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "signals/plane_wave.h"

namespace ovntool {

FourChannels render_diffuse_noise(size_t len, const MicPositions &mics_m, double speed_of_sound,
                                  int rate, uint64_t seed);

} // namespace ovntool
