// Command-line options for the beamformer's settings, shared by the
// subcommands that run it.
#pragma once

#include <string>

#include "processing/beamformer.h"

namespace CLI {
class App;
}

namespace ovntool {

struct BeamformerOptions {
    BeamformerSettings settings;
    std::string layout = "line";
    std::string band_edges;        // six comma-separated bin edges
    std::string band_intensities;  // seven comma-separated intensities
};

// --layout, --spacing, --temperature.
void add_array_options(CLI::App &cmd, BeamformerOptions &o);
// --mode and the tuning options (thresholds, switches, gains, loading).
void add_mode_option(CLI::App &cmd, BeamformerOptions &o);
void add_tuning_options(CLI::App &cmd, BeamformerOptions &o);
// Turns the text options into settings; throws ToolError.
void finish_options(BeamformerOptions &o);

} // namespace ovntool
