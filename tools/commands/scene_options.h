// Command-line options describing a generated scene (simulate and demo).
#pragma once

#include <string>
#include <vector>

#include "signals/scene.h"

namespace CLI {
class App;
class Option;
}

namespace ovntool {

struct SceneOptions {
    SceneConfig config;
    std::string layout = "line";
    std::string talker;                                // a recording, or empty: the built-in voice
    std::vector<std::string> interferers{"talker"};    // talker, music, none or recordings
    std::vector<double> interferer_angles{60.0};
    std::vector<double> sirs{0.0};
    CLI::Option *duration = nullptr;                   // to see whether --duration was given
    std::string room;                                  // "LxWxH" in metres; empty: free field
    std::string array_position;                        // "x,y,z" in metres; empty: the default
    bool no_diffuse = false;
    bool no_sensor = false;
};

void add_scene_options(CLI::App &cmd, SceneOptions &o);
// Turns the text options into the configuration, reading and resampling the
// recordings; throws ToolError.
void finish_scene_options(SceneOptions &o);

// "dir/scene.wav" -> "dir/scene.reference.wav"
std::string reference_path_for(const std::string &out);

} // namespace ovntool
