// The stages of the direction finder. The set-up stages run in OvnDoa_Init
// (doa_lifecycle.cpp); the frame stages run in OvnDoa_Run (doa_run.cpp) in
// the order listed. None can fail.
#pragma once

#include <cstdint>

#include "doa/doa_state.h"

namespace doa {

// --- Set-up ------------------------------------------------------------------
// Pair vectors, the band below spatial aliasing, the grid (doa_geometry.cpp).
// False when no usable band remains (microphones too far apart or coincident).
bool Doa_PlanGeometry(DoaState *s);
// Cosine and sine of every grid point, pair and band (doa_steering_table.cpp).
void Doa_BuildSteeringTable(DoaState *s);
// The decimation filter above 16 kHz (doa_input.cpp).
void Doa_BuildDecimator(DoaState *s);
// The analysis window (doa_analysis.cpp).
void Doa_BuildWindow(DoaState *s);
// The time constants of the analyses, 128 samples apart at the analysis
// rate (doa_rates.cpp).
Rates Doa_RatesFor(int32_t analysis_rate);

// --- Frame -------------------------------------------------------------------
// The interleaved frame into the four histories (doa_input.cpp); the stages
// after it run when a full hop of 128 samples at the analysis rate is in.
void Doa_StageInput(DoaState *s, const int16_t *interleaved);
// Window, transform, and the band's bins of each channel (doa_analysis.cpp).
void Doa_Analyze(DoaState *s);
// Band powers, then each bin scaled to unit magnitude (doa_whiten.cpp).
void Doa_Whiten(DoaState *s);
// Noise floor and the per-band weights of the frame (doa_band_weights.cpp).
void Doa_UpdateBandWeights(DoaState *s);
// The weighted running blend of the pair cross powers (doa_cross_psd.cpp).
void Doa_UpdateCrossPsd(DoaState *s);
// The grid search: peak angle and its confidence (doa_search.cpp).
void Doa_Search(DoaState *s);
// Hold, follow or jump (doa_track.cpp).
void Doa_UpdateTrack(DoaState *s);

} // namespace doa
