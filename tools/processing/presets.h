// Named settings of the beamformer for the common aims, chosen by measuring
// them on simulated scenes (README, "Choosing a preset"): faithful (the fixed
// beam), adaptive (the adaptive beam working hardest) and suppress (the
// post-filter at its gentlest intensity).
#pragma once

#include <string>
#include <vector>

#include "processing/beamformer.h"

namespace ovntool {

struct Preset {
    const char *name;
    const char *summary;     // one line for --help and the demo
    uint32_t mode;
    uint32_t intensity;
    uint32_t calibration;
    uint32_t vad_enable;
};

const std::vector<Preset> &presets();
// The preset of that name, or nullptr.
const Preset *find_preset(const std::string &name);
// "faithful, adaptive, suppress"
std::string preset_names();

} // namespace ovntool
