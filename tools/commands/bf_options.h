// Command-line options for the beamformer's settings, shared by the
// subcommands that run it.
#pragma once

#include <string>

#include "processing/beamformer.h"

namespace CLI {
class App;
class Option;
}

namespace ovntool {

struct BeamformerOptions {
    BeamformerSettings settings;
    std::string layout = "line";
    std::string band_edges;        // six comma-separated bin edges
    std::string band_intensities;  // seven comma-separated intensities
    std::string preset;            // a named set of the settings below; explicit options win
    CLI::Option *mode_option = nullptr;
    CLI::Option *intensity_option = nullptr;
    CLI::Option *calibration_option = nullptr;
    CLI::Option *vad_option = nullptr;
};

// --layout, --spacing, --temperature.
void add_array_options(CLI::App &cmd, BeamformerOptions &o);
// --mode and --preset, and the tuning options (thresholds, switches, gains,
// loading). add_tuning_options must follow add_mode_option.
void add_mode_option(CLI::App &cmd, BeamformerOptions &o);
void add_tuning_options(CLI::App &cmd, BeamformerOptions &o);
// Turns the text options into settings; throws ToolError.
void finish_options(BeamformerOptions &o);

} // namespace ovntool
