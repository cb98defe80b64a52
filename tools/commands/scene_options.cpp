// Command-line options describing a generated scene (simulate and demo): the
// implementation of scene_options.h.
#include "commands/scene_options.h"

#include <CLI/CLI.hpp>

#include "commands/option_checks.h"

namespace ovntool {

void add_scene_options(CLI::App &cmd, SceneOptions &o) {
    SceneConfig &c = o.config;
    cmd.add_option("--rate", c.rate, "Sampling rate in Hz")
        ->check(one_of({8000, 16000, 32000, 48000}))
        ->capture_default_str();
    cmd.add_option("--duration", c.duration_s, "Length in seconds")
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
    cmd.add_option("--interferer", o.interferer, "Interferer: talker, music or none")
        ->check(CLI::IsMember({"talker", "music", "none"}))
        ->capture_default_str();
    cmd.add_option("--interferer-angle", c.interferer_angle, "Direction of the interferer in degrees")
        ->check(finite_range(kMinAngle, kMaxAngle))
        ->capture_default_str();
    cmd.add_option("--level", c.talker_level_db, "RMS of the talker at microphone 0 in dBFS")
        ->check(finite_range(-80.0, -3.0))
        ->capture_default_str();
    cmd.add_option("--sir", c.sir_db, "Talker-to-interferer ratio at microphone 0 in dB")
        ->check(finite_range(kMinRatioDb, kMaxRatioDb))
        ->capture_default_str();
    cmd.add_option("--diffuse-snr", c.diffuse_snr_db,
                   "Talker-to-diffuse-noise ratio at microphone 0 in dB")
        ->check(finite_range(kMinRatioDb, kMaxRatioDb))
        ->capture_default_str();
    cmd.add_option("--sensor-snr", c.sensor_snr_db, "Talker-to-sensor-noise ratio in dB")
        ->check(finite_range(kMinRatioDb, kMaxRatioDb))
        ->capture_default_str();
    cmd.add_flag("--no-diffuse", o.no_diffuse, "Leave out the diffuse noise");
    cmd.add_flag("--no-sensor-noise", o.no_sensor, "Leave out the sensor noise");
    cmd.add_option("--seed", c.seed, "Seed of the generators")->capture_default_str();
}

void finish_scene_options(SceneOptions &o) {
    o.config.layout = parse_layout(o.layout);
    o.config.interferer = parse_interferer(o.interferer);
    o.config.diffuse = !o.no_diffuse;
    o.config.sensor = !o.no_sensor;
}

std::string reference_path_for(const std::string &out) {
    const size_t slash = out.find_last_of('/');
    const size_t dot = out.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return out + ".reference.wav";
    }
    return out.substr(0, dot) + ".reference" + out.substr(dot);
}

} // namespace ovntool
