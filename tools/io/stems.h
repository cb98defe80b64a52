// The stem files simulate writes beside a scene, "OUT.<part>.EXT": target
// (the talker alone at the array centre, the reference to score against),
// reference (the talker alone at microphone 0), interferer (every interferer
// at the array centre) and noise (diffuse and sensor noise at each
// microphone, four channels). score finds them from the target's name.
#pragma once

#include <string>
#include <vector>

#include "processing/score.h"

namespace ovntool {

// "dir/scene.wav", "noise" -> "dir/scene.noise.wav" (".wav" added when OUT
// has no extension).
std::string stem_path(const std::string &out, const std::string &part);

// For "dir/scene.target.wav", the path of another stem of the same scene
// ("dir/scene.noise.wav"); empty when the name is not a target stem's.
std::string sibling_stem(const std::string &target, const std::string &part);

// A mono file as fractions of full scale; throws ToolError.
std::vector<double> read_mono(const std::string &path, int *rate);

// The interferer (mono) and noise (any channel count up to four) stems,
// checked against the reference's rate; either path may be empty.
ScoreStems read_stems(const std::string &interferer, const std::string &noise, int rate);

} // namespace ovntool
