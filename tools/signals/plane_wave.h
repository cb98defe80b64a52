// Far-field sources: a signal arriving as a plane wave, rendered at the four
// microphones with exact (band-limited) fractional delays.
#pragma once

#include <array>
#include <vector>

#include "signals/geometry.h"

namespace ovntool {

using FourChannels = std::array<std::vector<double>, 4>;

// The unit vector a caller angle points along: angle a is the direction
// a + 90 degrees from the x axis towards the y axis (0 degrees is +y).
Point2 direction_of(double angle_deg);

// Seconds by which microphone m hears a wave from `angle_deg` before the
// origin does: microphones further along the direction hear it earlier.
double arrival_lead_s(const Point2 &mic, double angle_deg, double speed_of_sound);

// The source as the four microphones receive it (the origin hears it as
// given). Uses one FFT over the whole, zero-padded signal.
FourChannels render_plane_wave(const std::vector<double> &source, double angle_deg,
                               const MicPositions &mics_m, double speed_of_sound, int rate);

} // namespace ovntool
