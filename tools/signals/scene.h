// A four-microphone scene: a talker (the built-in speech-like voice or the
// user's recording) and any number of interferers (built-in or recordings)
// as far-field plane waves, diffuse noise and sensor noise, mixed at given
// ratios. Also the parts alone: the clean talker at microphone 0 and at the
// array centre, the interferers at the centre, the noise at each microphone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signals/geometry.h"
#include "signals/room.h"

namespace ovntool {

enum class InterfererKind { kTalker, kMusic, kNone, kFile };

struct InterfererSource {
    InterfererKind kind = InterfererKind::kTalker;
    std::vector<double> samples;      // kFile: the recording at the scene's rate
    double angle = 60.0;              // degrees, the beamformer's convention
    double sir_db = 0.0;              // talker to this interferer at microphone 0
};

struct SceneConfig {
    int rate = 16000;
    double duration_s = 4.0;
    ArrayLayout layout;               // line by default
    double spacing_cm = 4.0;
    double temperature = 20.0;        // degrees Celsius
    double talker_angle = 0.0;        // degrees, the beamformer's convention
    std::vector<double> talker_samples; // the user's talker at the scene's rate; empty: built-in voice
    std::vector<InterfererSource> interferers{InterfererSource{}};
    double talker_level_db = -28.0;   // RMS of the talker at microphone 0, dBFS
    RoomConfig room;                  // enabled: point sources in a shoebox room, not plane waves
    bool diffuse = true;
    double diffuse_snr_db = 10.0;     // talker to diffuse noise at microphone 0
    bool sensor = true;
    double sensor_snr_db = 40.0;      // talker to sensor noise (each microphone)
    uint64_t seed = 1;
};

struct Scene {
    int rate = 0;
    std::vector<int16_t> mics;        // interleaved, microphone 0 first
    std::vector<int16_t> reference;   // the talker alone at microphone 0
    std::vector<int16_t> target;      // the talker alone at the array centre (in a room: with echoes)
    std::vector<int16_t> interference; // every interferer, at the array centre (in a room: with echoes)
    std::vector<int16_t> noise;       // diffuse and sensor noise, interleaved like mics
    double headroom_scale = 1.0;      // below 1 when the mix was lowered to avoid clipping
    size_t frames() const { return reference.size(); }
};

Scene make_scene(const SceneConfig &config);

InterfererKind parse_interferer(const std::string &name);  // throws ToolError

} // namespace ovntool
