// The per-frame stages of the beamformer. Each takes the state record and
// cannot fail. OvnBf_Run (bf_run.cpp) calls them in a fixed order and decides
// by the mode (bf_mode.h) which of them run; a stage tests the mode only where
// its own recipe differs between modes.
#pragma once

#include <cstdint>

#include "bf/bf_state.h"

namespace bf {

// Geometry (bf_geometry.cpp): distances and positions relative to microphone 0.
void Bf_ComputeGeometry(BfState *s);

// Analysis and synthesis (bf_input.cpp, bf_window.cpp, bf_frame_rms.cpp,
// bf_analysis.cpp, bf_synthesis.cpp, bf_output_pcm.cpp).
void Bf_StageInput(BfState *s, const int16_t *interleaved);
void Bf_ApplyWindow(float *samples);
// The same products into another array, for samples made from 16-bit input
// (the histories): on the vector unit where it has one.
void Bf_WindowInto(const float *samples, float *windowed);
void Bf_WindowScaledInto(const float *samples, float scale, float *windowed); // each product times scale
void Bf_FrameRms(BfState *s);
void Bf_Analyze(BfState *s);
void Bf_Synthesize(BfState *s, const float *spectrum, float *destination);
void Bf_OutputPcm(BfState *s, int16_t *output);

// Calibration, noise gains and filter-and-sum (bf_calibration.cpp,
// bf_noise.cpp, bf_apply_weights.cpp).
void Bf_CalibrateSpectra(BfState *s);
void Bf_EstimateNoise(BfState *s);
void Bf_ApplyWeights(BfState *s);

// The frame driver's noise-frame test (bf_noise_frame.cpp): true when the
// covariance and weights are to be updated on this frame.
bool Bf_IsNoiseFrame(const BfState *s);

// Steering and beam design (bf_steering.cpp, bf_beam_design.cpp).
void Bf_UpdateSteering(BfState *s);
void Bf_DesignFixedBeam(BfState *s);

// Adaptive beamforming (bf_covariance.cpp, bf_adapt_weights.cpp).
void Bf_UpdateCovariance(BfState *s);
void Bf_AdaptWeights(BfState *s);

// Directional post-filter (bf_cross_psd.cpp, bf_direction_match.cpp,
// bf_directional_gain.cpp, bf_band_weights.cpp, bf_smooth_gain.cpp,
// bf_apply_gain.cpp).
void Bf_UpdateCrossSpectra(BfState *s);
void Bf_UpdateDirectionMatch(BfState *s);
void Bf_DirectionalGain(BfState *s);
void Bf_WeightDirectionalGain(BfState *s);
void Bf_SmoothGain(BfState *s);
void Bf_ApplyGainInPlace(BfState *s);

// Signal state (bf_signal_state.cpp): the recursions of the signal path as a
// fresh handle has them, and the test of a spectrum for NaN and infinities.
void Bf_ResetSignalState(BfState *s);
bool Bf_SpectrumFinite(const float *spectrum);

} // namespace bf
