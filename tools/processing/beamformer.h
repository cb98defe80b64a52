// One beamformer handle driven through the public OvnBf_* calls, with every
// setting the command line offers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "signals/geometry.h"

namespace ovntool {

constexpr int kFrame = 128;    // samples per microphone per OvnBf_Run
constexpr int kMics = 4;

struct BeamformerSettings {
    uint32_t mode = 0;             // 0 adaptive, 1 fixed, 3 adaptive + post-filter
    float angle = 0.0f;            // look direction in degrees (0: the +y axis)
    ArrayLayout layout;            // line, circle or four positions
    float spacing_cm = 4.0f;       // line spacing or circle diameter
    uint32_t temperature = 20;     // degrees Celsius, for the speed of sound
    int32_t noise_threshold_db = -20;
    uint32_t vad_enable = 0;
    uint32_t noise_estimation = 0;
    uint32_t intensity = 1;
    uint32_t pf_flow = 1;
    uint32_t calibration = 0;
    float output_gain = 0.7f;      // 0.7 is unity
    int32_t diagonal_loading = 10; // units of 0.0001
    // A loading band table given by the user; without one the handle keeps
    // the library's own.
    bool band_table = false;       // apply band_edges / band_intensities
    std::array<int32_t, 6> band_edges{};
    std::array<int32_t, 7> band_intensities{};
};

class Beamformer {
public:
    // Initialises and configures a handle; throws ToolError naming the
    // setting the library refused.
    Beamformer(int rate, const BeamformerSettings &settings);
    ~Beamformer();
    Beamformer(const Beamformer &) = delete;
    Beamformer &operator=(const Beamformer &) = delete;

    // One frame: 128 groups of four interleaved samples in, 128 out. In mode
    // 1 a new angle redesigns the fixed beam (OvnBf_SetMode); in the other
    // modes the angle steers the frame.
    void run(const int16_t *input, int16_t *output, float angle);

private:
    void configure(const BeamformerSettings &settings);
    void check(uint32_t code, const char *what) const;

    std::vector<uint64_t> buffer_;  // 8-byte aligned working buffer
    void *handle_ = nullptr;
    uint32_t mode_;
    float designed_angle_;
};

} // namespace ovntool
