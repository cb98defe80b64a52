// Microphone layouts as the command line names them: "line", "circle", or
// four x,y positions in centimetres.
#pragma once

#include <array>
#include <string>

namespace ovntool {

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

using MicPositions = std::array<Point2, 4>;

struct ArrayLayout {
    enum Kind { kLine, kCircle, kPositions };
    Kind kind = kLine;
    MicPositions positions_cm{};  // for kPositions, as given
};

// Accepts "line", "circle" or eight numbers "x0,y0,x1,y1,x2,y2,x3,y3" (commas,
// semicolons or blanks between them); throws ToolError otherwise.
ArrayLayout parse_layout(const std::string &text);

// Microphone positions in metres as the beamformer places them: line and
// circle scaled by the spacing (cm), given positions re-centred on their
// centroid.
MicPositions mic_positions_m(const ArrayLayout &layout, double spacing_cm);

// Largest distance between two microphones, in centimetres.
double aperture_cm(const MicPositions &positions_m);

std::string describe_layout(const ArrayLayout &layout, double spacing_cm);

// Speed of sound in m/s at a temperature in degrees Celsius, as the
// beamformer computes it.
double speed_of_sound(double temperature_c);

} // namespace ovntool
