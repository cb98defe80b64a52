// The plugin library's one entry point, ladspa_descriptor: index 0 is the
// beamformer, index 1 the detector. The port tables say what hosts show: a
// human name, the range, and a default that LADSPA's hint rules compute
// exactly (for instance the low default, 0.75 lower + 0.25 upper).
#include <ladspa.h>

#include "beamformer_plugin.h"
#include "detector_plugin.h"
#include "ports.h"

namespace ovnladspa {
namespace {

// Constant tables describe two plugins to a LADSPA host, and one exported function hands them out.
// The host reads port kinds, names and hints by port number, then calls the plugin through the
// function pointers in its descriptor. The tables are positional, so their entries must stay in
// the order of the enums in ports.h, which the run code uses to index the same ports.
constexpr LADSPA_PortDescriptor kAudioIn = LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO;
constexpr LADSPA_PortDescriptor kAudioOut = LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO;
constexpr LADSPA_PortDescriptor kControlIn = LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL;
constexpr LADSPA_PortDescriptor kControlOut = LADSPA_PORT_OUTPUT | LADSPA_PORT_CONTROL;
// Hosts read a limit only when its bit is set, and the low, middle and high defaults are computed
// from both limits. The noise threshold's high default is 0.25 * -80 + 0.75 * 0 = -20.
constexpr LADSPA_PortRangeHintDescriptor kBounded = LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE;
// Hints only advise the host, so read_settings still rounds and clamps what arrives.
constexpr LADSPA_PortRangeHintDescriptor kWhole = kBounded | LADSPA_HINT_INTEGER;
// LADSPA lets a toggle combine only with the default-0 and default-1 hints, so its limits stay 0
// and mean nothing.
constexpr LADSPA_PortRangeHintDescriptor kToggle = LADSPA_HINT_TOGGLED;

// A missing entry would still compile and leave a zero at the end, so a new port needs a line in
// each of the three tables.
const LADSPA_PortDescriptor kBfPortKinds[kBfPortCount] = {
    kAudioIn,   kAudioIn,   kAudioIn,   kAudioIn,   kAudioOut,  kControlIn,
    kControlIn, kControlIn, kControlIn, kControlIn, kControlIn, kControlIn,
    kControlIn, kControlIn, kControlIn, kControlIn, kControlIn, kControlOut,
};

const char *const kBfPortNames[kBfPortCount] = {
    "Microphone 0",
    "Microphone 1",
    "Microphone 2",
    "Microphone 3",
    "Output",
    "Mode (0 adaptive, 1 fixed, 3 adaptive with post-filter)",
    "Look angle (degrees)",
    "Layout (0 line, 1 circle)",
    "Spacing (cm)",
    "Noise threshold (dBFS)",
    "Detector picks the noise frames",
    "Noise estimation (0 weight 0.1, 1 mean of 25 frames)",
    "Intensity (0 gentle .. 4 strong)",
    "Post-filter flow",
    "Calibration",
    "Output gain (0.7 is unity)",
    "Diagonal loading (units of 0.0001)",
    "latency",
};

// Defaults: kDefault* in ports.h, which these hints reproduce.
const LADSPA_PortRangeHint kBfHints[kBfPortCount] = {
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {kWhole | LADSPA_HINT_DEFAULT_0, 0.0f, 3.0f},
    {kBounded | LADSPA_HINT_DEFAULT_0, -180.0f, 180.0f},
    {kWhole | LADSPA_HINT_DEFAULT_0, 0.0f, 1.0f},
    {kBounded | LADSPA_HINT_DEFAULT_LOW, 1.0f, 13.0f},       // 4 cm
    {kWhole | LADSPA_HINT_DEFAULT_HIGH, -80.0f, 0.0f},       // -20 dBFS
    {kToggle | LADSPA_HINT_DEFAULT_0, 0.0f, 0.0f},
    {kWhole | LADSPA_HINT_DEFAULT_0, 0.0f, 1.0f},
    {kWhole | LADSPA_HINT_DEFAULT_LOW, 0.0f, 4.0f},          // 1
    {kToggle | LADSPA_HINT_DEFAULT_1, 0.0f, 0.0f},
    {kToggle | LADSPA_HINT_DEFAULT_0, 0.0f, 0.0f},
    {kBounded | LADSPA_HINT_DEFAULT_LOW, 0.0f, 2.8f},        // 0.7
    {kWhole | LADSPA_HINT_DEFAULT_LOW, 1.0f, 37.0f},         // 10
    {0, 0, 0},
};

const LADSPA_PortDescriptor kVadPortKinds[kVadPortCount] = {kAudioIn, kControlIn, kControlOut};
const char *const kVadPortNames[kVadPortCount] = {
    "Input",
    "Sensitivity (0 low, 1 mid, 2 high)",
    "Speech (1 while detected)",
};
// The middle default is (0 + 2) / 2 = 1, the sensitivity a new VadInstance starts with.
const LADSPA_PortRangeHint kVadHints[kVadPortCount] = {
    {0, 0, 0},
    {kWhole | LADSPA_HINT_DEFAULT_MIDDLE, 0.0f, 2.0f},  // 1
    {kToggle, 0.0f, 0.0f},
};

// Fields follow the order of LADSPA_Descriptor. The null entries are the implementation data,
// run_adding, its gain setter and deactivate. The in-place-broken property is not set: bf_run
// reads all four microphones at a sample before writing the output there, so a host may share
// those buffers.
const LADSPA_Descriptor kBeamformer = {
    kBfUniqueId,
    kBfLabel,
    LADSPA_PROPERTY_HARD_RT_CAPABLE,
    "ovnaudio four-microphone beamformer",
    "ovnaudio",
    "ovnaudio project",
    kBfPortCount,
    kBfPortKinds,
    kBfPortNames,
    kBfHints,
    nullptr,
    bf_instantiate,
    bf_connect_port,
    bf_activate,
    bf_run,
    nullptr,
    nullptr,
    nullptr,
    bf_cleanup,
};

// The descriptor cannot state the accepted rates, so a host learns them from vad_instantiate,
// which returns null for anything but 8000 or 16000 Hz.
const LADSPA_Descriptor kDetector = {
    kVadUniqueId,
    kVadLabel,
    LADSPA_PROPERTY_HARD_RT_CAPABLE,
    "ovnaudio voice activity detector",
    "ovnaudio",
    "ovnaudio project",
    kVadPortCount,
    kVadPortKinds,
    kVadPortNames,
    kVadHints,
    nullptr,
    vad_instantiate,
    vad_connect_port,
    vad_activate,
    vad_run,
    nullptr,
    nullptr,
    nullptr,
    vad_cleanup,
};

} // namespace
} // namespace ovnladspa

// C linkage keeps the plain name that hosts look up, and default visibility exports it even when
// the build hides other symbols.
extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor *ladspa_descriptor(unsigned long index) {
    switch (index) {
    case 0: return &ovnladspa::kBeamformer;
    case 1: return &ovnladspa::kDetector;
    // Hosts count up from 0 until they get null, so indices must have no gaps.
    default: return nullptr;
    }
}
