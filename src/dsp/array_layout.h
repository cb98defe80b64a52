// Where the four microphones sit, in metres in the array plane: the uniform
// line, the circle and four given positions re-centred on their centroid.
// Shared by the beamformer's geometry calls and the direction finder.
#pragma once

namespace array_layout {

constexpr int kMics = 4;

// A line along x centred on the origin, spacing_m between neighbours.
void place_line(float spacing_m, float positions[kMics][2]);

// A circle of diameter diameter_m with microphones at 180, 90, 0 and 270
// degrees from the x axis.
void place_circle(float diameter_m, float positions[kMics][2]);

// Positions given in centimetres, moved so that their centroid is the origin
// and converted to metres.
void place_given(const float x_cm[kMics], const float y_cm[kMics], float positions[kMics][2]);

} // namespace array_layout
