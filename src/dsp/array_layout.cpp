// The three array layouts. The circle's cosines and sines are those of
// 3.1415926 and 3.1415926 / 2 in double precision, scaled by the radius in
// double and rounded once to single precision.
#include "dsp/array_layout.h"

namespace array_layout {
namespace {

constexpr double kCircle[kMics][2] = {
    {-0.9999999999999986, 5.3589793170057245e-08},
    {2.6794896585028633e-08, 0.9999999999999997},
    {1.0, 0.0},
    {2.6794896585028633e-08, -0.9999999999999997},
};

// Uniform line along x, centred on the origin, in units of the spacing.
constexpr float kLine[kMics] = {-1.5f, -0.5f, 0.5f, 1.5f};

} // namespace

void place_line(float spacing_m, float positions[kMics][2]) {
    for (int m = 0; m < kMics; m++) {
        positions[m][0] = kLine[m] * spacing_m;
        positions[m][1] = 0.0f;
    }
}

void place_circle(float diameter_m, float positions[kMics][2]) {
    const double r = 0.5 * static_cast<double>(diameter_m);
    for (int m = 0; m < kMics; m++) {
        positions[m][0] = static_cast<float>(kCircle[m][0] * r);
        positions[m][1] = static_cast<float>(kCircle[m][1] * r);
    }
}

void place_given(const float x_cm[kMics], const float y_cm[kMics], float positions[kMics][2]) {
    const float cx = (((x_cm[0] + x_cm[1]) + x_cm[2]) + x_cm[3]) * 0.25f;
    const float cy = (((y_cm[0] + y_cm[1]) + y_cm[2]) + y_cm[3]) * 0.25f;
    for (int m = 0; m < kMics; m++) {
        positions[m][0] = (x_cm[m] - cx) * 0.01f;
        positions[m][1] = (y_cm[m] - cy) * 0.01f;
    }
}

} // namespace array_layout
