// OvnBf_Run: one frame of 128 samples per microphone in, 128 enhanced samples
// out. The checks, the dump, the silence gate and the order of the stages.
#include <cmath>

#include "bf/bf_checks.h"
#include "bf/bf_dump.h"
#include "bf/bf_mode.h"
#include "bf/bf_stages.h"
#include "common/diag.h"
#include "dsp/vec_kernels.h"
#include "ovnaudio.h"

namespace bf {
namespace {

const char kMsgRunNull[] = "[%s] %s [BF] [Run] Fail! The input pointer is NULL\t\n";
const CallName kRun{"Run", "OvnBf_Run"};

constexpr unsigned kRunChecks =
    kCheckNull | kCheckMagic | kCheckInitialised | kCheckConfigured | kCheckShape;

constexpr float kSilenceRms = 1e-6f;     // about -120 dB below full scale
constexpr float kLookAngleOffset = 90.0f;

void reset_pf_gain(BfState *s) { vec_fill(s->pf_gain, kBins, 1.0f); }

// Steering, noise gains, the post-filter's inputs and, on noise frames, the
// adaptive beam. The mode is read again before every decision.
void run_adaptive_stages(BfState *s) {
    Bf_UpdateSteering(s);
    Bf_EstimateNoise(s);
    if (runs_post_filter(s->mode)) {
        if (runs_cross_spectra(s->mode)) Bf_UpdateCrossSpectra(s);
        Bf_UpdateDirectionMatch(s);
        Bf_DirectionalGain(s);
        if (runs_band_weights(s->mode)) Bf_WeightDirectionalGain(s);
    }
    if (Bf_IsNoiseFrame(s)) {
        Bf_UpdateCovariance(s);
        Bf_AdaptWeights(s);
    }
}

void run_post_filter(BfState *s) {
    if (!runs_post_filter(s->mode)) {
        reset_pf_gain(s);
        return;
    }
    Bf_SmoothGain(s);
    if (s->pf_flow == 1) {
        Bf_ApplyGainInPlace(s);
        reset_pf_gain(s);
    } else {
        vec_blend(s->prior_gain, s->pf_gain, s->pf_gain, kBins, s->gain_mix);
    }
}

void process_frame(BfState *s, const float *look_direction, int16_t *out) {
    s->vad_decision = OvnVad_Run(s->vad, s->input_frames[0]);
    Bf_Analyze(s);
    Bf_CalibrateSpectra(s);
    // A look direction that is not a finite number is not used: the frame
    // keeps the last finite one (90.0, that is 0 degrees, on a fresh handle).
    if (std::isfinite(*look_direction)) s->look_angle = *look_direction + kLookAngleOffset;
    if (runs_adaptive_stages(s->mode)) run_adaptive_stages(s);
    Bf_ApplyWeights(s);
    run_post_filter(s);
    // The adaptive recursions start again from a fresh handle's state if a
    // NaN or an infinity ever reached them (see bf_signal_state.cpp).
    if (runs_adaptive_stages(s->mode) && !Bf_SpectrumFinite(s->out_spec)) Bf_ResetSignalState(s);
    Bf_Synthesize(s, s->out_spec, s->synthesis_out);
    Bf_OutputPcm(s, out);
}

} // namespace
} // namespace bf

using namespace bf;

extern "C" OVNAUDIO_API uint32_t OvnBf_Run(void *handle, const int16_t *input, int16_t *output,
                                           const float *look_angle) {
    if (input == nullptr || look_angle == nullptr) {
        diag::print(diag::kErr, kMsgRunNull);
        return OVNBF_ERR_RUN_NULL;
    }
    const uint32_t code = check_handle(handle, kRunChecks, kRun);
    if (code != OVNBF_OK) return code;

    BfState *s = state_of(handle);
    if (!dump_control(s)) return OVNBF_ERR_DUMP_OPEN;

    // Without an output pointer the frame still runs; its samples land here.
    int16_t local_output[kFrame];
    int16_t *out = output != nullptr ? output : local_output;

    Bf_StageInput(s, input);
    dump_write_inputs(s);

    Bf_FrameRms(s);
    if (s->frame_rms < kSilenceRms) {
        for (int i = 0; i < kFrame; i++) out[i] = 0;
        dump_write_output(s, out);
        reset_pf_gain(s);
        return OVNBF_OK;
    }

    process_frame(s, look_angle, out);
    dump_write_output(s, out);
    return OVNBF_OK;
}
