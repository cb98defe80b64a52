// The beamformer's settings from the control ports: the implementation of
// bf_settings.h.
#include "bf_settings.h"

#include <cmath>

#include "ovnaudio.h"
#include "ports.h"

namespace ovnladspa {
namespace {

// Turns the raw control-port floats into a BfSettings, then turns that struct into library calls.
// Each port value passes a finite check, and all but the angle are also limited to a range. A
// handle that was just initialised gets the whole set through configure; a running one gets only
// the differences through apply_changes. The functions keep no state: the caller holds the
// previous settings and passes them in.
constexpr uint32_t kTemperature = 20;  // degrees Celsius, the tool's default

// The port's value, or `fallback` when it is missing or not a number.
float value_of(LADSPA_Data *const *ports, unsigned long port, float fallback) {
    const LADSPA_Data *p = ports[port];
    if (p == nullptr || !std::isfinite(*p)) return fallback;
    return *p;
}

// Limits the value before rounding, so a huge port value such as 1e30 never reaches lround, whose
// result would not fit a long. Halves round away from zero: -20.5 gives -21.
long rounded(LADSPA_Data *const *ports, unsigned long port, long fallback, long lo, long hi) {
    const float v = value_of(ports, port, static_cast<float>(fallback));
    const long r = std::lround(std::fmin(std::fmax(v, static_cast<float>(lo)), static_cast<float>(hi)));
    return r;
}

uint32_t flag(LADSPA_Data *const *ports, unsigned long port, uint32_t fallback) {
    return static_cast<uint32_t>(rounded(ports, port, fallback, 0, 1));
}

BfConfig config_of(const BfSettings &s) {
    BfConfig c{};
    c.temperature = kTemperature;
    c.noise_threshold_db = s.noise_threshold_db;
    c.Noise_estimation = s.noise_estimation;
    c.output_gain = s.output_gain;
    c.vad_enable = s.vad_enable;
    c.diagonal_loading = s.diagonal_loading;
    return c;
}

// Exact float comparison works here because an unchanged port gives the same bits each frame and
// NaN was replaced earlier. A field added to config_of must be added here too, or its changes
// never reach a running handle.
bool same_config(const BfSettings &a, const BfSettings &b) {
    return a.noise_threshold_db == b.noise_threshold_db && a.noise_estimation == b.noise_estimation &&
           a.output_gain == b.output_gain && a.vad_enable == b.vad_enable &&
           a.diagonal_loading == b.diagonal_loading;
}

} // namespace

BfSettings read_settings(LADSPA_Data *const *ports, const BfSettings &previous) {
    BfSettings s = previous;
    const long mode = rounded(ports, kBfMode, previous.mode, 0, 3);
    // Tested after rounding, so 1.6 becomes 2 and also leaves the previous mode in place.
    if (mode != 2) s.mode = static_cast<uint32_t>(mode);
    s.angle = value_of(ports, kBfAngle, previous.angle);
    s.layout = flag(ports, kBfLayout, previous.layout);
    s.spacing_cm = std::fmin(std::fmax(value_of(ports, kBfSpacing, previous.spacing_cm), 0.1f), 100.0f);
    s.noise_threshold_db = static_cast<int32_t>(rounded(ports, kBfNoiseThreshold, previous.noise_threshold_db, -80, 0));
    s.vad_enable = flag(ports, kBfVadNoise, previous.vad_enable);
    s.noise_estimation = flag(ports, kBfNoiseEstimation, previous.noise_estimation);
    s.intensity = static_cast<uint32_t>(rounded(ports, kBfIntensity, previous.intensity, 0, 4));
    s.pf_flow = flag(ports, kBfPfFlow, previous.pf_flow);
    s.calibration = flag(ports, kBfCalibration, previous.calibration);
    s.output_gain = std::fmin(std::fmax(value_of(ports, kBfOutputGain, previous.output_gain), 0.0f), 100.0f);
    s.diagonal_loading = static_cast<int32_t>(rounded(ports, kBfDiagonalLoading, previous.diagonal_loading, 1, 100));
    return s;
}

bool needs_new_geometry(const BfSettings &a, const BfSettings &b) {
    return a.layout != b.layout || a.spacing_cm != b.spacing_cm;
}

// The && chain stops at the first refusal and leaves the handle partly configured; init_handle
// then returns null, so the handle is not run.
bool configure(void *handle, const BfSettings &s) {
    BfConfig config = config_of(s);
    return OvnBf_SetConfig(handle, &config) == OVNBF_OK && OvnBf_SetShape(handle, s.layout) == OVNBF_OK &&
           OvnBf_SetMode(handle, s.mode, s.angle) == OVNBF_OK &&
           OvnBf_SetAdaptiveIntensity(handle, s.intensity) == OVNBF_OK &&
           OvnBf_SetPfFlow(handle, s.pf_flow) == OVNBF_OK && OvnBf_SetCalibration(handle, s.calibration) == OVNBF_OK;
}

// Ignores layout and spacing, so callers must check needs_new_geometry first.
bool apply_changes(void *handle, const BfSettings &from, const BfSettings &to) {
    bool ok = true;
    if (!same_config(from, to)) {
        BfConfig config = config_of(to);
        ok = ok && OvnBf_SetConfig(handle, &config) == OVNBF_OK;
    }
    // Outside mode 1 a new angle alone needs no call, since process_frame passes the angle to
    // OvnBf_Run on each frame. Going from 0 to 30 degrees calls SetMode in mode 1 but not in mode
    // 0.
    if (to.mode != from.mode || (to.mode == 1 && to.angle != from.angle)) {
        ok = ok && OvnBf_SetMode(handle, to.mode, to.angle) == OVNBF_OK;
    }
    if (to.intensity != from.intensity) ok = ok && OvnBf_SetAdaptiveIntensity(handle, to.intensity) == OVNBF_OK;
    if (to.pf_flow != from.pf_flow) ok = ok && OvnBf_SetPfFlow(handle, to.pf_flow) == OVNBF_OK;
    if (to.calibration != from.calibration) ok = ok && OvnBf_SetCalibration(handle, to.calibration) == OVNBF_OK;
    return ok;
}

} // namespace ovnladspa
