// The array's measured response: plane-wave tones from every direction
// passed through the beamformer, in mode 1 (fixed beam) and in mode 0 after
// it has adapted to noise from one direction.
#pragma once

#include <string>
#include <vector>

#include "processing/beamformer.h"

namespace ovntool {

struct PatternConfig {
    int rate = 16000;
    BeamformerSettings settings;     // geometry and tuning; mode, angle and noise gate are set here
    double look_angle = 0.0;         // degrees
    double noise_angle = 60.0;       // where mode 0's adaptation noise comes from
    std::vector<double> frequencies{500.0, 1000.0, 2000.0, 4000.0};
    int step_deg = 5;
};

struct PatternResult {
    std::vector<double> angles;                    // degrees, 0 .. 360 - step
    std::vector<double> frequencies;
    std::vector<std::vector<double>> fixed_db;     // [frequency][angle], mode 1
    std::vector<std::vector<double>> adapted_db;   // [frequency][angle], mode 0 adapted
    double look_angle = 0.0;
    double noise_angle = 0.0;
};

PatternResult measure_beampattern(const PatternConfig &config);

// One line per direction: angle, then the mode 1 and mode 0 gains in dB.
std::string pattern_csv(const PatternResult &result);

// The polar plot of both modes as an SVG document.
std::string pattern_svg(const PatternResult &result, const std::string &caption);

} // namespace ovntool
