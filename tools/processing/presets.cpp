// Named settings of the beamformer: the implementation of presets.h.
#include "processing/presets.h"

namespace ovntool {

const std::vector<Preset> &presets() {
    // Measured on the demo scene and on reverberant and music scenes: the
    // detector-driven noise frames lose the interferer whenever it talks, and
    // calibration helps only some free-field scenes, so neither is on.
    static const std::vector<Preset> kPresets = {
        {"faithful", "mode 1: the fixed superdirective beam, no adaptation, no distortion", 1, 1, 0, 0},
        {"adaptive", "mode 0 at intensity 4: the adaptive beam, strongest interferer rejection", 0, 4, 0, 0},
        {"suppress", "mode 3 at intensity 0: adaptive beam and post-filter, most noise removed, talker quieter",
         3, 0, 0, 0},
    };
    return kPresets;
}

const Preset *find_preset(const std::string &name) {
    for (const Preset &p : presets()) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

std::string preset_names() {
    std::string names;
    for (const Preset &p : presets()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

} // namespace ovntool
