// The beamformer's settings as the plugin's control ports give them: read
// once per frame, cleaned up into values the library accepts, and applied
// to a handle in the order the ovnaudio tool applies them (so the same
// settings give the same output).
#pragma once

#include <cstdint>

#include <ladspa.h>

namespace ovnladspa {

struct BfSettings {
    uint32_t mode = 0;        // 0, 1 or 3
    float angle = 0.0f;       // look direction in degrees
    uint32_t layout = 0;      // 0 line, 1 circle
    float spacing_cm = 4.0f;  // line spacing or circle diameter
    int32_t noise_threshold_db = -20;
    uint32_t vad_enable = 0;
    uint32_t noise_estimation = 0;
    uint32_t intensity = 1;
    uint32_t pf_flow = 1;
    uint32_t calibration = 0;
    float output_gain = 0.7f;
    int32_t diagonal_loading = 10;
};

// The settings the control ports ask for (`ports` indexed by BfPort). A port
// that is not connected or holds no number keeps `previous`'s value; a value
// the library would refuse keeps it too (mode 2), or is clamped to the range
// the library takes.
BfSettings read_settings(LADSPA_Data *const *ports, const BfSettings &previous);

// True when going from `a` to `b` needs a freshly initialised handle (the
// spacing is fixed at initialisation; the layout goes with it).
bool needs_new_geometry(const BfSettings &a, const BfSettings &b);

// Configures a freshly initialised handle; false if the library refused.
bool configure(void *handle, const BfSettings &s);

// Brings a configured handle from `from` to `to` (same geometry) at a frame
// boundary: only the calls whose settings changed, none of them allocating.
// In mode 1 a new angle redesigns the fixed beam.
bool apply_changes(void *handle, const BfSettings &from, const BfSettings &to);

} // namespace ovnladspa
