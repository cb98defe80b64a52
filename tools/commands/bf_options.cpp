// Command-line options for the beamformer's settings, shared by the subcommands
// that run it: the implementation of bf_options.h.
#include "commands/bf_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <vector>

#include "commands/option_checks.h"
#include "processing/presets.h"
#include "tool_error.h"

namespace ovntool {
namespace {

// Defines the beamformer options once for several subcommands and turns their text into settings.
// The add functions bind options to fields of a BeamformerOptions, so that object must stay in
// place until parsing is done. finish_options then runs on the parsed values: it applies a preset
// beneath the explicit options, parses the layout, and fills the band table through
// parse_int_list. Settings that arrive as text are not usable before that call.
std::vector<long> parse_int_list(const std::string &text, size_t count, const char *what, long lo,
                                 long hi) {
    std::vector<long> values;
    const char *p = text.c_str();
    while (*p != '\0') {
        if (*p == ',' || *p == ' ') {
            ++p;
            continue;
        }
        char *end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // No number at this position. Leaving the loop with p short of the end is what marks the
        // text as bad below.
        if (end == p) break;
        values.push_back(v);
        p = end;
    }
    // Both tests are needed: '6,48,x' stops early at the x, and '6,48' reads cleanly but holds too
    // few values. A number too large for long is clamped by strtol to the largest long, which the
    // range test then rejects.
    bool ok = values.size() == count && *p == '\0';
    for (long v : values) ok = ok && v >= lo && v <= hi;
    if (!ok) {
        throw UsageError(std::string(what) + " needs " + std::to_string(count) +
                        " comma-separated whole numbers from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", got '" + text + "'.");
    }
    return values;
}

} // namespace

void add_array_options(CLI::App &cmd, BeamformerOptions &o) {
    // Bound by reference: the parser writes straight into these fields, and capture_default_str
    // shows the value they hold at this moment. Defaults changed after this call would not appear
    // in the help.
    BeamformerSettings &s = o.settings;
    cmd.add_option("--layout", o.layout,
                   "Microphone layout: line, circle, or four x,y positions in cm "
                   "(--layout=-6,0,-2,0,2,0,6,0)")
        ->capture_default_str();
    cmd.add_option("--spacing", s.spacing_cm, "Line spacing or circle diameter in cm")
        ->check(finite_range(0.1, 100.0))
        ->capture_default_str();
    cmd.add_option("--temperature", s.temperature, "Air temperature in degrees Celsius")
        ->check(finite_range(0, 100))
        ->capture_default_str();
}

void add_mode_option(CLI::App &cmd, BeamformerOptions &o) {
    // The option itself is remembered so that finish_options can tell a typed --mode 0 from a
    // default of 0, which the value alone cannot show.
    o.mode_option = cmd.add_option("--mode", o.settings.mode,
                                   "0 adaptive (MVDR), 1 fixed superdirective, 3 adaptive with post-filter")
                        ->check(one_of({0, 1, 3}))
                        ->capture_default_str();
    std::string help = "Named settings (explicit --mode, --intensity, --calibration, --vad-enable win):";
    for (const Preset &p : presets()) help += std::string("\n  ") + p.name + ": " + p.summary;
    // A CLI11 validator returns an empty string for success and the error text otherwise.
    cmd.add_option("--preset", o.preset, help)->check([](const std::string &name) {
        return find_preset(name) != nullptr ? std::string() : "the preset must be one of " + preset_names();
    });
}

void add_tuning_options(CLI::App &cmd, BeamformerOptions &o) {
    BeamformerSettings &s = o.settings;
    cmd.add_option("--noise-threshold", s.noise_threshold_db,
                   "Level in dBFS below which a frame counts as noise (when --vad-enable 0)")
        ->check(finite_range(-80, 0))
        ->capture_default_str();
    // Kept for finish_options, like the intensity and calibration options below, because a preset
    // may set these values too.
    o.vad_option = cmd.add_option("--vad-enable", s.vad_enable,
                   "1: the voice activity detector picks the noise frames; 0: the level does")
        ->check(one_of({0, 1}))
        ->capture_default_str();
    cmd.add_option("--noise-estimation", s.noise_estimation,
                   "Noise covariance averaging: 0 fixed weight 0.1, 1 running mean of 25 frames")
        ->check(one_of({0, 1}))
        ->capture_default_str();
    o.intensity_option = cmd.add_option("--intensity", s.intensity, "Adaptive intensity 0 (gentle) to 4 (strong)")
        ->check(finite_range(0, 4))
        ->capture_default_str();
    cmd.add_option("--pf-flow", s.pf_flow, "Mode 3: 1 applies the post-filter gain, 0 leaves it out")
        ->check(one_of({0, 1}))
        ->capture_default_str();
    o.calibration_option = cmd.add_option("--calibration", s.calibration,
                   "1 equalises microphones 1-3 to microphone 0 in magnitude")
        ->check(one_of({0, 1}))
        ->capture_default_str();
    cmd.add_option("--output-gain", s.output_gain, "Linear output gain; 0.7 is unity")
        ->check(finite_range(0.0, 100.0))
        ->capture_default_str();
    cmd.add_option("--diagonal-loading", s.diagonal_loading,
                   "Loading of the adaptive weights in units of 0.0001")
        ->check(finite_range(1, 100))
        ->capture_default_str();
    // Taken as plain text: the count, range and order of the list are checked in finish_options,
    // as is the presence of its partner.
    cmd.add_option("--band-edges", o.band_edges,
                   "Loading table: six ascending bin edges 1..128, e.g. 6,48,80,100,110,128");
    cmd.add_option("--band-intensities", o.band_intensities,
                   "Loading table: seven multipliers 1..1000 of the loading, one per band");
}

// Modifies o in place, so callers pass a copy of their arguments. The option pointers in the copy
// still refer to the application's options, whose counts are valid after parsing.
void finish_options(BeamformerOptions &o) {
    BeamformerSettings &s = o.settings;
    if (!o.preset.empty()) {
        const Preset *p = find_preset(o.preset);
        if (p == nullptr) throw ToolError("the preset must be one of " + preset_names() + ", not '" + o.preset + "'.");
        // A null pointer means the subcommand never offered the option, which counts as not given.
        // For example, '--preset adaptive --intensity 2' takes mode, calibration and detector
        // switch from the preset and keeps intensity 2.
        auto unset = [](const CLI::Option *opt) { return opt == nullptr || opt->count() == 0; };
        if (unset(o.mode_option)) s.mode = p->mode;
        if (unset(o.intensity_option)) s.intensity = p->intensity;
        if (unset(o.calibration_option)) s.calibration = p->calibration;
        if (unset(o.vad_option)) s.vad_enable = p->vad_enable;
    }
    s.layout = parse_layout(o.layout);
    // True when exactly one of the two lists was given; half a table has no meaning.
    if (o.band_edges.empty() != o.band_intensities.empty()) {
        throw UsageError("the band-loading table needs both --band-edges and --band-intensities.");
    }
    if (!o.band_edges.empty()) {
        const std::vector<long> edges = parse_int_list(o.band_edges, 6, "--band-edges", 1, 128);
        // Six edges divide the bins into seven bands, hence one more multiplier than edges.
        const std::vector<long> intensities =
            parse_int_list(o.band_intensities, 7, "--band-intensities", 1, 1000);
        // Equal neighbours are refused as well, since 48,48 would leave a band without bins.
        for (size_t i = 1; i < edges.size(); ++i) {
            if (edges[i] <= edges[i - 1]) throw UsageError("--band-edges must be strictly ascending.");
        }
        for (size_t i = 0; i < 6; ++i) s.band_edges[i] = static_cast<int32_t>(edges[i]);
        for (size_t i = 0; i < 7; ++i) s.band_intensities[i] = static_cast<int32_t>(intensities[i]);
        // Set last, once both lists have passed every check. Without the two options the flag
        // keeps its default.
        s.band_table = true;
    }
}

} // namespace ovntool
