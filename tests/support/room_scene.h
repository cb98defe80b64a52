// Simulated scenes for the direction finder: speech-like talkers as far-field
// sources (optionally moving, optionally in a shoebox room with its early
// reflections), diffuse noise at a given SNR, and small sensor noise, at the
// four microphones of a layout. Fixed seeds give the same scene every run.
#pragma once

#include <cstdint>
#include <vector>

#include "support/plane_wave.h"

namespace testsupport {

// One talker: speaks from start_s to end_s, its direction moving linearly
// from angle_start to angle_end (the caller's convention, degrees).
struct Talker {
    double start_s = 0.0;
    double end_s = 1.0e9;
    double angle_start = 0.0;
    double angle_end = 0.0;
    uint32_t seed = 1;
    double f0_hz = 120.0;
};

struct RoomScene {
    int rate = 16000;
    double seconds = 3.0;
    MicLayout mics{};
    double speed_of_sound = 343.0;      // 20 degrees Celsius
    std::vector<Talker> talkers;
    double level_dbfs = -26.0;          // RMS of the direct talker at microphone 0
    bool diffuse = true;
    double diffuse_snr_db = 10.0;       // direct talker power over diffuse noise power
    double sensor_snr_db = 45.0;
    // Shoebox: a 6 x 4.5 x 2.8 m room, array at (2.4, 1.9, 1.2) m, talkers
    // 1.5 m away at the array's height, walls reflecting `reflection` of the
    // pressure, images up to `image_order` reflections (static talkers only).
    bool reverberant = false;
    double reflection = 0.75;
    int image_order = 3;
    uint32_t noise_seed = 7;
};

// The circle of the given diameter as both libraries place it.
MicLayout circle_layout(double diameter_m);

// Interleaved int16, microphone 0 first, a whole number of 128-sample frames.
// With `reference`, also the talkers' direct sound alone at microphone 0, on
// the same scale.
std::vector<int16_t> render_room_scene(const RoomScene &scene, std::vector<int16_t> *reference = nullptr);

// The direction the talker speaking at time t faces (the last one that
// started), or the first talker's start angle before anyone speaks.
double true_angle_at(const RoomScene &scene, double t);

} // namespace testsupport
