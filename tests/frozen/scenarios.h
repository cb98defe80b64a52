// The table of frozen scenarios: each one drives the public calls through a
// fixed script over deterministic material and is digested whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace frozen {

enum class Kind { Beamformer, Detector, DirectionFinder };
enum class Layout { Line, Circle, Arbitrary };

// What happens between frames besides the material.
enum Script : unsigned {
    kSteady = 0,
    kMovingLook = 1u << 0, // the look direction changes every frame
    kSetters = 1u << 1,    // setters (valid and refused values) every few dozen frames
    kReset = 1u << 2,      // OvnBf_Reset now and then, runs before and after the set-up again
};

struct Scenario {
    Kind kind = Kind::Beamformer;
    int frames = 1296;  // three cycles of the material

    // Beamformer.
    int32_t rate = 16000;
    uint32_t mode = 0;
    Layout layout = Layout::Line;
    int32_t intensity = -1;        // -1: OvnBf_SetAdaptiveIntensity not called
    uint32_t vad_enable = 0;
    uint32_t noise_estimation = 0;
    int32_t pf_flow = -1;          // -1: OvnBf_SetPfFlow not called
    bool calibration = false;
    bool dynamic_loading = false;
    bool tuned_config = false;     // non-default temperature, threshold, gain and loading
    unsigned script = kSteady;

    // Direction finder: rate, layout and the kReset script (OvnDoa_Reset and a
    // refused OvnDoa_Init now and then) as above.

    // Detector.
    int32_t vad_points = 128;
    int32_t vad_channels = 1;
    int32_t vad_sensitivity = -1;  // -1: OvnVad_Config not called

    // Derived from the fields, e.g. "m3_r48000_line_i4_vad1".
    std::string name() const;
};

const std::vector<Scenario> &scenarios();

} // namespace frozen
