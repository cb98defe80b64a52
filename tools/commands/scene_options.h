// Command-line options describing a generated scene (simulate and demo).
#pragma once

#include <string>

#include "signals/scene.h"

namespace CLI {
class App;
}

namespace ovntool {

struct SceneOptions {
    SceneConfig config;
    std::string layout = "line";
    std::string interferer = "talker";
    bool no_diffuse = false;
    bool no_sensor = false;
};

void add_scene_options(CLI::App &cmd, SceneOptions &o);
// Turns the text options into the configuration; throws ToolError.
void finish_scene_options(SceneOptions &o);

// "dir/scene.wav" -> "dir/scene.reference.wav"
std::string reference_path_for(const std::string &out);

} // namespace ovntool
