// The detector's core: its state record and the per-frame analysis.
//
// A frame at 8000 Hz (or decimated 2:1 from 16000 Hz) is split into six
// sub-bands whose log energies are the features; each band is scored under a
// two-component Gaussian mixture of noise and one of speech, the per-band and
// weighted global log-likelihood-ratio tests give the decision, a hangover
// stretches speech, and the models adapt to the signal.
//
// All arithmetic is 16/32-bit integer (see vad_fixed.h). Model arrays have
// twelve entries indexed b + 6 * k for band b (0..5, band 0 lowest) and
// Gaussian component k (0, 1).
#pragma once

#include <cstdint>

namespace vad {

constexpr int kBands = 6;
constexpr int kComponents = 2;
constexpr int kModelSize = kBands * kComponents;
constexpr int kFloorEntries = 16;
constexpr int kSplitStages = 5;
constexpr int kLengthClasses = 3;

// All-pass coefficients (Q15) of every half-band split: the upper section
// takes the even samples, the lower one the odd samples.
constexpr int16_t kSplitUpperCoefficient = 20972;
constexpr int16_t kSplitLowerCoefficient = 5571;

// Longest frame the handle holds, and so the longest analysis length (an
// 8000 Hz frame is analysed whole).
constexpr int kMaxFrameLength = 128;
constexpr int kMaxAnalysisLength = kMaxFrameLength;

struct VadCore {
    int32_t decimator_state[2];      // the two all-pass branches of the decimator
    int32_t wideband_input;          // 1: 16000 Hz input, decimated before analysis
    int16_t noise_mean[kModelSize];  // Q7
    int16_t speech_mean[kModelSize]; // Q7
    int16_t noise_std[kModelSize];   // Q7
    int16_t speech_std[kModelSize];  // Q7
    int32_t frame_count;             // frames that passed the energy gate
    int16_t hangover;                // hangover frames still to report as speech
    int16_t speech_run;              // consecutive speech frames, at most 6
    int16_t floor_age[kBands][kFloorEntries];
    int16_t floor_value[kBands][kFloorEntries]; // ascending
    int16_t floor_mean[kBands];
    int16_t split_state_upper[kSplitStages];
    int16_t split_state_lower[kSplitStages];
    int16_t highpass_state[4]; // x[n-1], x[n-2], y[n-1], y[n-2]
    int16_t hangover_short[kLengthClasses];
    int16_t hangover_long[kLengthClasses];
    int16_t band_threshold[kLengthClasses];
    int16_t global_threshold[kLengthClasses];
    int32_t frame_length; // samples per frame at the input rate
};

// --- Initialisation and thresholds (vad_core_init.cpp) -----------------------

// Sets every model, tracker and filter state to its start value and applies
// aggressiveness 0; wideband_input and frame_length are left to the caller.
// Returns 0, or -1 for a null core.
int Vad_InitCore(VadCore *core);

// Copies the threshold set of aggressiveness a (0..3) and returns 0; any other
// a returns -1 and changes nothing.
int Vad_SetAggressiveness(VadCore *core, int a);

// Offsets added to each band's log energy, bands 0..5.
extern const int16_t kBandOffset[kBands];

// --- Decimator (vad_decimator.cpp) -------------------------------------------

// 2:1 decimation from 16000 to 8000 Hz: writes n >> 1 samples to out.
void Vad_Decimate(VadCore *core, const int16_t *in, int n, int16_t *out);

// --- Features (vad_features.cpp) ---------------------------------------------

// First-order all-pass section with Q15 coefficient g over count inputs read
// at v[0], v[stride], ...; 32-bit wrapping arithmetic; updates *state.
void Vad_AllPass(const int16_t *v, int stride, int count, int16_t g, int16_t *state, int16_t *out);

// Splits x (length len) into high and low half-bands of len >> 1 samples;
// x must not overlap hp or lp.
void Vad_SplitBand(const int16_t *x, int len, int16_t *upper_state, int16_t *lower_state,
                   int16_t *hp, int16_t *lp);

// Second-order high-pass of the lowest band; updates core->highpass_state.
void Vad_HighPass(VadCore *core, const int16_t *x, int len, int16_t *y);

// Log energy of v (len samples) in 1/16 dB plus offset into *feature; raises
// the total-energy indicator *total while it is at most 10.
void Vad_LogEnergy(const int16_t *v, int len, int16_t offset, int16_t *total, int16_t *feature);

// Fills the six band features of a frame of n samples at 8000 Hz and returns
// the total-energy indicator. n is limited to 0..kMaxAnalysisLength.
int16_t Vad_ExtractFeatures(VadCore *core, const int16_t *frame, int n, int16_t features[kBands]);

// Vad_ExtractFeatures of the 2:1 decimation (Vad_Decimate) of a 16000 Hz
// frame of n samples, decimated while the first split runs; the n >> 1
// decimated samples also go to work. n is limited to 0..2 kMaxAnalysisLength.
int16_t Vad_ExtractWidebandFeatures(VadCore *core, const int16_t *frame, int n, int16_t *work,
                                    int16_t features[kBands]);

// --- Scoring and floors (vad_gaussian.cpp, vad_floor.cpp) --------------------

// Gaussian score of feature x (Q4) under mean and std (Q7): returns the Q20
// probability and stores (x - mean) / std^2 in Q11 in *delta.
int32_t Vad_GaussianScore(int16_t x, int16_t mean, int16_t std, int16_t *delta);

// The scores and deltas of all twelve components of one model (its mean and
// std arrays) as Vad_GaussianScore gives them; x12[g] is the feature of
// component g (x[g % 6]).
void Vad_ModelScores(const int16_t x12[kModelSize], const int16_t mean[kModelSize], const int16_t std[kModelSize],
                     int16_t delta[kModelSize], int32_t score[kModelSize]);

// Ages and updates band b's 16 smallest recent values with v and returns the
// band's new smoothed minimum (floor_mean).
int16_t Vad_TrackFloor(VadCore *core, int band, int16_t v);

// Vad_TrackFloor of every band b with x[b], its result into floor[b].
void Vad_TrackFloors(VadCore *core, const int16_t x[kBands], int16_t floor[kBands]);

// --- Decision (vad_decision.cpp) ---------------------------------------------

// Length class of an analysis length: 0 for 80, 1 for 160, 2 otherwise.
int Vad_LengthClass(int n);

// Scores the features, decides, adapts the models and applies the hangover.
// Returns 0, 1, or 2 + h for a hangover frame (h the hangover before it).
int Vad_Decide(VadCore *core, const int16_t features[kBands], int16_t total, int n);

// Analyses one frame of frame_length samples; work holds the decimated frame
// (frame_length >> 1 samples) at 16000 Hz. Returns 1 for speech, else 0.
int Vad_ProcessFrame(VadCore *core, const int16_t *frame, int16_t *work);

} // namespace vad
