// The beamformer state record: the first 65736 bytes of the caller's working
// buffer. The detector's buffer and the FFT area follow it.
//
// Every block the signal path owns lives here; nothing is allocated. Blocks
// not given a default by OvnBf_Init start at 0 (the whole buffer is cleared).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bf/bf_band_ranges.h"
#include "dsp/cmat4.h"
#include "dsp/fft_service.h"

namespace bf {

constexpr int kMics = 4;
constexpr int kFrame = 128;           // samples per channel per frame
constexpr int kFftSize = 256;         // transform size
constexpr int kBins = 129;            // bins of one spectrum
constexpr int kSpecFloats = 2 * kBins; // 258 floats of one spectrum
constexpr int kBandEdges = 6;         // edges of the loading band table
constexpr int kBands = kBandEdges + 1; // bands, each with its intensity

constexpr uint32_t kStateBytes = 65736;
constexpr uint32_t kVadBytes = 1592;
constexpr uint32_t kFftAreaBytes = 6028;
constexpr uint32_t kBufferBytes = kStateBytes + kVadBytes + kFftAreaBytes; // 73356

constexpr uint32_t kMagic = 0x30513057; // "W0Q0" in memory order

// Flag values of init_state, config_state, shape_state and mode_state.
constexpr int32_t kFlagFailed = 0;   // call in progress, or it failed
constexpr int32_t kFlagDone = 1;     // call succeeded
constexpr int32_t kFlagNotYet = 2;   // call not made since OvnBf_Init

// Scratch shared by the stages of one frame; nothing in it survives a stage.
struct StageScratch {
    float spec_a[kSpecFloats];
    float spec_b[kSpecFloats];
    float v0[kBins];
    float v1[kBins];
    float v2[kBins];
    float v3[kBins];
};

// The steering vectors d_m(k) = exp(j f_k tau_m), kept from noise frame to
// noise frame for as many (microphone, bin) pairs as fit: entry m * 129 + k
// holds d_m(k), so microphones 0 and 1 are held whole and microphone 2 up to
// bin 58; the rest are computed at each use. They depend only on the phase
// slopes and the bin frequencies. The bin frequencies are fixed from
// OvnBf_Init or OvnBf_Reset on (both clear the whole buffer, and so the
// flag); every other change (look angle, design angle, geometry, speed of
// sound, mode) reaches the table through the slopes, whose bits are compared
// before each use.
constexpr int kSteeringCached = 317;
struct SteeringCache {
    float d[kSteeringCached][2];      // re, im
    float slope[kMics];               // the tau_m d was computed for
    uint32_t valid;                   // 1 once d holds that table
    // To 2560 bytes, a multiple of 64 as the work arrays are: the blocks
    // behind keep their alignment, and with it the speed of their copies.
    uint32_t pad;
};

// Hrk_rdft tests its two work arrays for null and has no other use for them
// (it neither reads nor writes them), so their bytes carry the steering
// cache. A table for all four microphones (4128 bytes) finds no room in the
// record; this one takes these 1536 bytes and 1024 more: the five 4x4 scratch
// matrices of the solve and the covariance update that used to sit in the
// record (the batched solve keeps its work in registers, the covariance
// update its products on its stack) and part of the record's spare bytes.
union TransformWork {
    struct {
        float p[128];                 // 512 bytes, handed to Hrk_rdft
        float q[256];                 // 1024 bytes, handed to Hrk_rdft
    } rdft;
    SteeringCache steering;
};

static_assert(sizeof(TransformWork) % 64 == 0, "blocks behind the union keep their alignment");

struct BfState {
    // --- Post-filter output gain and interface settings -------------------
    float pf_gain[kBins];
    int32_t pf_flow;
    int32_t mode;
    int32_t point_number;
    int32_t sample_rate;
    float microphone_distance;        // metres
    int32_t mic_num;

    // --- Configuration block ---------------------------------------------
    uint32_t temperature;
    int32_t noise_threshold_db;
    int32_t noise_threshold_linear;   // Q15 amplitude of noise_threshold_db
    uint32_t Noise_estimation;
    float output_gain;

    float design_angle;               // degrees, given angle + 90

    // --- Geometry (metres) -----------------------------------------------
    float mic_distances[kMics][kMics];
    float relative_positions[kMics][2];
    uint32_t vad_enable;
    float speed_of_sound;             // m/s
    float mic_positions[kMics][2];

    float look_angle;                 // degrees, caller's angle + 90
    float loading_base;
    int32_t diagonal_loading;
    int32_t band_edges[kBandEdges];
    int32_t band_intensities[kBands];
    uint32_t is_dynamic;
    uint32_t array_geometry;

    FftService fft;

    // --- Analysis and synthesis ------------------------------------------
    float history[kMics][kFftSize];   // 0..127 previous frame, 128..255 current
    alignas(8) float fft_work[kSpecFloats]; // 8-byte aligned for the transform
    float synthesis_out[kFftSize];
    TransformWork work;               // the transform's work arrays and the steering cache

    // --- PCM dump ---------------------------------------------------------
    FILE *dump_input[kMics];
    FILE *dump_output;

    int32_t init_state;
    int32_t config_state;
    int32_t shape_state;
    int32_t mode_state;
    int32_t calibtation_flag;
    int32_t dump_level;

    int16_t input_frames[kMics][kFrame];
    float bin_loading[kBins];         // per-bin diagonal loading
    float bin_freq[kBins];            // Hz
    float out_spec[kSpecFloats];      // output spectrum Y
    float ola[kFftSize];              // overlap-add accumulator
    alignas(8) float spectra[kMics][kSpecFloats]; // channel spectra X_m, transformed in place
    float weights[kMics][kSpecFloats]; // beam weights W_m (stored conjugated)

    uint32_t magic;
    int32_t vad_decision;
    float frame_rms;

    int32_t adaptive_intensity;
    float adapt_scale;                // kappa, noise over-estimation factor
    float adapt_floor;                // xi_min, a-priori SNR floor

    // --- Directional post-filter (band weights, logistic map) ------------
    float band_weight_low;
    float band_weight_high;
    float band_weight_mid;
    float dir_bias;
    float dir_slope;
    BandRanges band_ranges;           // bins the band weights read and scale, set for the rate

    // --- Noise estimator --------------------------------------------------
    float dd_state[kMics][kBins];     // S_m: G^2 * gamma of the previous frame

    // --- Adaptive beamformer ---------------------------------------------
    CMat4 covariance[kBins];          // R_k

    float prior_gain[kBins];          // constant ones

    // --- Directional post-filter state ------------------------------------
    float cross_psd[3][kSpecFloats];
    float ref_psd[kBins];
    float gain_pad[171];
    float gain_conv[150];
    float gain_input[kBins];
    float gain_mix;
    float dir_gain[kBins];
    float dir_match[kBins];

    void *vad;                        // the detector buffer
    void *fft_area;
    // The address OvnBf_Init laid the buffer out at. The two pointers above
    // and the transform set-up point into that buffer, so a copy of the
    // bytes at another address (or garbage that happens to hold the magic
    // word) is not a handle: the calls test this before they use any of them.
    const void *self;

    // --- Calibration and noise estimator ---------------------------------
    float raw_spec[3][kSpecFloats];   // X_1..X_3 before calibration
    float noise_power[kMics][kBins];  // N_m
    float presence[kMics][kBins];     // smoothed speech presence
    float noise_gain[kMics][kBins];   // G_m, Wiener gains
    float spectral_gain[kBins];       // post-filter floor vector H
    uint16_t noise_frame_count;

    // --- Steering ---------------------------------------------------------
    uint16_t covariance_count;
    float phase_slope[kMics];         // tau_m, radians per hertz
    float look_phasor[3][kSpecFloats]; // relative phasors of microphones 1..3
    float phasor_slope[kMics];        // the tau_m look_phasor was computed for
    uint32_t phasor_valid;            // 1 once look_phasor holds that table

    StageScratch scratch;
};

static_assert(sizeof(BfState) <= kStateBytes, "state record must fit its 65736 bytes");
static_assert(alignof(BfState) <= 8, "working buffer is only 8-byte aligned");

inline BfState *state_of(void *handle) { return static_cast<BfState *>(handle); }

} // namespace bf
