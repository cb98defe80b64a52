// The direction finder's state record: the first kStateBytes bytes of the
// caller's working buffer; the transform's set-up area follows it.
//
// Everything the frame path reads or writes lives here; nothing is allocated.
// The initialisation clears the whole buffer, so every block not given a value
// there starts at 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/fft_service.h"

namespace doa {

constexpr int kMics = 4;
constexpr int kPairs = 6;               // microphone pairs i < j
constexpr int kFrame = 128;             // samples per channel per frame
constexpr int kFftSize = 256;           // transform size
constexpr int kSpecFloats = kFftSize + 2;

// The bins the search uses: at most kMaxBands, every bin_stride-th from
// bin_first, all below the spatial aliasing limit of the closest pair.
constexpr int kMaxBands = 64;
constexpr int kPairBands = kPairs * kMaxBands;
constexpr int kPairFloats = 2 * kPairBands; // real parts of every pair and band, then imaginary parts

// The direction grid: kGridStepDeg apart, the full circle (72 directions) or,
// for the line, the half plane -90..90 (37 directions). Opposite directions
// (theta and theta + 180, which a line folds to -theta) see opposite delays,
// so one steering row serves both: kMaxRows rows.
constexpr int kGridStepDeg = 5;
constexpr int kMaxGrid = 360 / kGridStepDeg;
constexpr int kMaxRows = kMaxGrid / 2;

// Above 16 kHz the input is low-passed and decimated to 16 kHz (32 kHz) or
// 12 kHz (48 kHz) first, so that a 256-point analysis spans 16 or 21 ms;
// the analysis then runs on every second or fourth frame.
constexpr int kDecimTaps = 48;
constexpr int kWideLen = kDecimTaps + kFrame;

// The transform's set-up area, FFT_GetAreaSize(256) bytes, follows.
constexpr uint32_t kStateBytes = 135168;

constexpr uint32_t kMagic = 0x41304F44; // "DO0A" in memory order

// The array layouts OvnDoa_Init accepts.
constexpr uint32_t kGeometryLine = 0;
constexpr uint32_t kGeometryCircle = 1;
constexpr uint32_t kGeometryGiven = 2;

// Pair p joins microphones kPairFirst[p] and kPairSecond[p].
constexpr int kPairFirst[kPairs] = {0, 0, 0, 1, 1, 2};
constexpr int kPairSecond[kPairs] = {1, 2, 3, 2, 3, 3};

// Rates of the frame path, fixed at initialisation from the sample rate.
struct Rates {
    float cross_rate;    // blend of the cross-spectra towards a frame at full weight
    float floor_fall;    // blend of the noise floor down towards a quieter frame
    float floor_rise;    // factor the noise floor grows by per frame
    float track_rate;    // blend of the track towards a nearby estimate
    int32_t jump_frames; // frames a distant estimate must persist before the track jumps
};

struct DoaState {
    uint32_t magic;
    int32_t sample_rate;
    uint32_t array_geometry;
    int32_t decimation;               // 1, 2 or 4
    int32_t analysis_rate;            // sample_rate / decimation
    int32_t phase;                    // frames since the last analysis
    float speed_of_sound;             // m/s
    float mic_positions[kMics][2];    // metres, centred
    float pair_delta[kPairs][2];      // positions of the second minus the first, metres

    // --- Band ---------------------------------------------------------------
    int32_t bin_first;
    int32_t bin_stride;
    int32_t band_count;               // bands used, 4..kMaxBands
    int32_t pair_bands;               // kPairs * band_count

    // --- Grid ---------------------------------------------------------------
    int32_t grid_count;
    int32_t row_count;                // steering rows: grid points 0 .. row_count - 1
    int32_t grid_circular;            // 1: the grid wraps round (full circle)
    int32_t grid_first_deg;           // angle of grid point 0
    int32_t coarse_stride;            // grid points between coarse evaluations

    Rates rates;

    // --- Transform ------------------------------------------------------------
    FftService fft;
    void *fft_area;
    alignas(8) float fft_work[kSpecFloats];
    float rdft_work_p[128];           // handed to Hrk_rdft, which only tests them for null
    float rdft_work_q[256];
    float window[kFftSize];
    float history[kMics][kFftSize];   // the last 256 samples at analysis_rate
    float wide[kMics][kWideLen];      // input-rate samples for the decimation filter
    float decim_taps[kDecimTaps];     // low-pass, in the order of the samples it meets

    // --- Per-frame spectra of the band -----------------------------------------
    float band_spectra[kMics][2 * kMaxBands]; // X_m at the bands, then X_m / |X_m|
    float band_power[kMics][kMaxBands];
    float band_magnitude[kMaxBands];  // sqrt of one microphone's power, floored
    float band_level[kMaxBands];      // sum of the four powers
    float pair_re[kMaxBands];         // Re and Im of X_i X_j^* for one pair
    float pair_im[kMaxBands];
    float ones[kMaxBands];            // constant 1, what band_fill blends towards

    // --- Evidence ---------------------------------------------------------------
    float noise_floor[kMaxBands];     // slow minimum of band_level
    float band_weight[kMaxBands];     // 0..1, how far the frame stands above the floor
    float band_gain[kMaxBands];       // cross_rate * band_weight
    float band_fill[kMaxBands];       // the weights' running blend of 1: peak a coherent field reaches
    float cross[kPairFloats];         // running PHAT cross-spectra: re of pair 0 bands 0.., pair 1 ..., then im
    float frame_weight;               // mean band weight of the frame

    // --- Search -----------------------------------------------------------------
    float response[kMaxGrid];         // steered response of the grid points evaluated this frame
    int32_t evaluated[kMaxGrid];      // 1 where response holds this frame's value
    float peak_angle;                 // degrees, before the tracker
    float peak_confidence;            // 0..1

    // --- Track ------------------------------------------------------------------
    int32_t frame_active;             // 1 when this frame carried evidence
    int32_t track_valid;
    float track_angle;
    float track_confidence;
    float candidate_angle;
    int32_t candidate_frames;
    int32_t frames_seen;

    // The steering rows: row g holds cos and sin of w_k tau_p(theta_g) for
    // every pair p and band k, laid out like `cross`.
    alignas(8) float steering[kMaxRows][kPairFloats];
};

static_assert(sizeof(DoaState) <= kStateBytes, "state record must fit its bytes");
static_assert(alignof(DoaState) <= 8, "working buffer is only 8-byte aligned");
static_assert(offsetof(DoaState, fft_work) % 8 == 0, "the transform needs 8-byte alignment");
static_assert(kStateBytes % 8 == 0, "the set-up area starts 8-byte aligned");

inline DoaState *state_of(void *handle) { return static_cast<DoaState *>(handle); }

} // namespace doa
