// Command-line options describing a generated scene (simulate and demo): the
// implementation of scene_options.h.
#include "commands/scene_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "io/stems.h"
#include "signals/resample.h"
#include "tool_error.h"

#include "commands/option_checks.h"

namespace ovntool {

// Declares the options of a generated scene, then turns their values into a SceneConfig.
// add_scene_options binds options straight to fields of the caller's SceneOptions, so that object
// must stay in place until parsing ends. finish_scene_options runs after parsing and settles what
// needs further work or depends on several options at once: the layout, the room, the recordings
// and the list of interferers.
void add_scene_options(CLI::App &cmd, SceneOptions &o) {
    SceneConfig &c = o.config;
    cmd.add_option("--rate", c.rate, "Sampling rate in Hz")
        ->check(one_of({8000, 16000, 32000, 48000}))
        ->capture_default_str();
    // The option's handle is kept because the bound value alone cannot show whether the user typed
    // it or it is the default.
    o.duration = cmd.add_option("--duration", c.duration_s, "Length in seconds (default with --talker: its length)")
                     ->check(finite_range(0.1, 600.0))
                     ->capture_default_str();
    cmd.add_option("--layout", o.layout,
                   "Microphone layout: line, circle, or four x,y positions in cm")
        ->capture_default_str();
    cmd.add_option("--spacing", c.spacing_cm, "Line spacing or circle diameter in cm")
        ->check(finite_range(0.1, 100.0))
        ->capture_default_str();
    cmd.add_option("--temperature", c.temperature, "Air temperature in degrees Celsius")
        ->check(finite_range(0.0, 100.0))
        ->capture_default_str();
    cmd.add_option("--talker-angle", c.talker_angle, "Direction of the talker in degrees")
        ->check(finite_range(kMinAngle, kMaxAngle))
        ->capture_default_str();
    cmd.add_option("--talker", o.talker,
                   "Mono recording of the talker (any rate; resampled), in place of the built-in voice");
    // An option bound to a vector may take several values after one flag and so swallow the
    // positional output path. With expected(1) each flag takes one value, and TakeAll gathers the
    // repeats in order. The angle and ratio lists below work the same way, which lets the three
    // lists be matched by index.
    cmd.add_option("--interferer", o.interferers,
                   "Interferer: talker, music, none, or a mono recording (any rate; resampled); repeat for more")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->capture_default_str();
    cmd.add_option("--interferer-angle", o.interferer_angles,
                   "Direction of each interferer in degrees (the last one given serves the rest)")
        ->check(finite_range(kMinAngle, kMaxAngle))
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->capture_default_str();
    cmd.add_option("--level", c.talker_level_db, "RMS of the talker at microphone 0 in dBFS")
        ->check(finite_range(-80.0, -3.0))
        ->capture_default_str();
    cmd.add_option("--sir", o.sirs,
                   "Talker-to-interferer ratio at microphone 0 in dB, per interferer (the last serves the rest)")
        ->check(finite_range(kMinRatioDb, kMaxRatioDb))
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->capture_default_str();
    cmd.add_option("--diffuse-snr", c.diffuse_snr_db,
                   "Talker-to-diffuse-noise ratio at microphone 0 in dB")
        ->check(finite_range(kMinRatioDb, kMaxRatioDb))
        ->capture_default_str();
    cmd.add_option("--sensor-snr", c.sensor_snr_db, "Talker-to-sensor-noise ratio in dB")
        ->check(finite_range(kMinRatioDb, kMaxRatioDb))
        ->capture_default_str();
    cmd.add_option("--room", o.room,
                   "Put the sources in a shoebox room LxWxH in metres (e.g. 6x5x3), image-source echoes");
    cmd.add_option("--rt60", c.room.rt60_s, "With --room: reverberation time in seconds")
        ->check(finite_range(0.05, 2.0))
        ->capture_default_str();
    cmd.add_option("--array-position", o.array_position,
                   "With --room: the array centre x,y,z in metres (default 0.45 L, 0.42 W, 1.2 m)");
    cmd.add_option("--distance", c.room.distance_m, "With --room: metres from the array centre to each source")
        ->check(finite_range(0.1, 20.0))
        ->capture_default_str();
    cmd.add_flag("--no-diffuse", o.no_diffuse, "Leave out the diffuse noise");
    cmd.add_flag("--no-sensor-noise", o.no_sensor, "Leave out the sensor noise");
    cmd.add_option("--seed", c.seed, "Seed of the generators")->capture_default_str();
}

// Throws at the first bad option and may then leave the configuration partly filled, so a caller
// should use it only after a normal return.
void finish_scene_options(SceneOptions &o) {
    o.config.layout = parse_layout(o.layout);
    SceneConfig &c = o.config;
    if (!o.room.empty()) {
        c.room.enabled = true;
        parse_triple(o.room, c.room.size_m, "--room");
        // The default centre is derived from the size just parsed, so the size must come first. A
        // 6x5x3 room gives 2.7, 2.1 and 1.2 m.
        c.room.array_m[0] = 0.45 * c.room.size_m[0];
        c.room.array_m[1] = 0.42 * c.room.size_m[1];
        // Half the room height caps the default, which keeps the array below a low ceiling: a 2 m
        // high room gives 1.0 m.
        c.room.array_m[2] = std::min(1.2, 0.5 * c.room.size_m[2]);
        // Parsed last, so that a given position replaces the defaults above.
        if (!o.array_position.empty()) parse_triple(o.array_position, c.room.array_m, "--array-position");
    } else if (!o.array_position.empty()) {
        throw ToolError("--array-position needs --room.");
    }
    if (!o.talker.empty()) {
        int rate = 0;
        const std::vector<double> recording = read_mono(o.talker, &rate);
        // Resampled to the scene's rate, so the sample count below must be divided by c.rate and
        // not by the file's own rate.
        c.talker_samples = resample(recording, rate, c.rate);
        if (c.talker_samples.empty()) throw ToolError("'" + o.talker + "' holds no samples.");
        // Without a typed --duration the scene lasts as long as the recording: 32000 samples at
        // 16000 Hz give 2 s. A null handle counts as not given.
        if (o.duration == nullptr || o.duration->count() == 0) {
            c.duration_s = static_cast<double>(c.talker_samples.size()) / c.rate;
        }
    }
    // Surplus values are refused because they would have no interferer to belong to. The word
    // "none" still fills a place in the list, so it may have its own angle and ratio.
    if (o.interferer_angles.size() > o.interferers.size() || o.sirs.size() > o.interferers.size()) {
        throw ToolError("there are more --interferer-angle or --sir values than interferers.");
    }
    // The list is rebuilt from the text options, so entries already in the configuration do not
    // survive.
    c.interferers.clear();
    for (size_t i = 0; i < o.interferers.size(); ++i) {
        InterfererSource s;
        const std::string &name = o.interferers[i];
        // These three words win over file names; a recording called "music" has to be given as
        // "./music".
        if (name == "talker" || name == "music" || name == "none") {
            s.kind = parse_interferer(name);
        } else {
            int rate = 0;
            const std::vector<double> recording = read_mono(name, &rate);
            s.kind = InterfererKind::kFile;
            s.samples = resample(recording, rate, c.rate);
        }
        // The index stops at the last value: angles 30 and 90 with three interferers give 30, 90,
        // 90. The empty test must come first, since size() - 1 wraps around for an empty vector.
        s.angle = o.interferer_angles.empty() ? 60.0 : o.interferer_angles[std::min(i, o.interferer_angles.size() - 1)];
        s.sir_db = o.sirs.empty() ? 0.0 : o.sirs[std::min(i, o.sirs.size() - 1)];
        c.interferers.push_back(std::move(s));
    }
    // The flags say what to leave out and the configuration says what to include, hence the
    // negation.
    o.config.diffuse = !o.no_diffuse;
    o.config.sensor = !o.no_sensor;
}

std::string reference_path_for(const std::string &out) { return stem_path(out, "reference"); }

} // namespace ovntool
