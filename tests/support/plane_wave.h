// Far-field plane waves on a four-microphone array, for end-to-end tests.
//
// A source is band-limited Gaussian noise arriving from one direction. The
// direction is given as the caller gives it to OvnBf_Run and OvnBf_SetMode:
// internally the wave travels along theta = angle + 90 degrees, measured from
// the x axis toward the y axis, and a microphone further along that direction
// receives the wave earlier, by (x cos theta + y sin theta) / c.
//
// Signals are synthesised in the frequency domain over one long block, so the
// fractional delays are exact phase shifts of every component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Microphone coordinates in metres.
struct MicLayout {
    double x[4];
    double y[4];
};

// The beamformer's layout 0: a line along x with the given spacing, centred.
MicLayout line_layout(double spacing_m);

// The positions a beamformer handle holds after its geometry call.
MicLayout layout_of(const void *handle);

struct Scene {
    MicLayout mics;
    double sample_rate = 16000.0;
    double speed_of_sound = 331.0; // m/s; OvnBf_SetConfig gives 331 + 0.6 * temperature
};

// A source is either Gaussian noise (a dense set of random components) or a
// comb of equal sinusoids at the frequencies k * sample_rate / 256 of the
// beamformer's bins, with random phases; either way only the components in
// [f_low, f_high] are kept. A comb repeats every 256 samples, so each bin of
// the beamformer sees the same plane wave every other frame.
struct PlaneWave {
    double angle_deg = 0.0; // caller's convention
    double rms = 0.01;      // at every microphone, fraction of full scale
    double f_low = 0.0;     // Hz
    double f_high = 1.0e9;
    uint32_t seed = 1;
    bool bin_tones = false;
};

// Seconds by which microphone m receives a wave from angle_deg before the origin.
double arrival_lead(const Scene &scene, int m, double angle_deg);

// n_frames frames of 128 sample groups of four int16 values, microphone 0
// first: the sum of the sources, rounded and clipped to 16 bits.
std::vector<int16_t> render(const Scene &scene, const std::vector<PlaneWave> &sources, int n_frames);

struct RunOutput {
    std::vector<int16_t> samples; // 128 per frame
    uint32_t first_error = 0;     // first non-zero OvnBf_Run code, 0 if none
};

// Feeds the frames of `input` to OvnBf_Run with the same look direction.
RunOutput run_frames(void *handle, const std::vector<int16_t> &input, float look_deg);

// Microphone m of an interleaved block, and the plain average of the four.
std::vector<double> channel(const std::vector<int16_t> &interleaved, int m);
std::vector<double> channel_mean(const std::vector<int16_t> &interleaved);
std::vector<double> as_double(const std::vector<int16_t> &samples);

// RMS level of x[begin, end) in dB relative to full scale (32768).
double level_db(const std::vector<double> &x, std::size_t begin, std::size_t end);

} // namespace testsupport
