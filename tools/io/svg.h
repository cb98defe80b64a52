// Polar plots of gains in dB as SVG. Angles follow the beamformer's
// convention: 0 degrees points up (+y), angles grow counter-clockwise.
#pragma once

#include <string>
#include <vector>

namespace ovntool {

struct PolarCurve {
    std::string label;
    std::string color;
    std::vector<double> gain_db;  // one per angle
};

struct PolarMarker {
    double angle_deg;
    std::string color;
    std::string label;
};

struct PolarPanel {
    std::string title;
    std::vector<PolarCurve> curves;
    std::vector<PolarMarker> markers;
};

struct PolarPlot {
    std::vector<double> angles;   // degrees, shared by all curves
    double floor_db = -40.0;      // centre of the plot
    double top_db = 0.0;          // outer ring
    std::string caption;
    std::vector<PolarPanel> panels;  // drawn side by side
};

std::string polar_svg(const PolarPlot &plot);

} // namespace ovntool
