// OvnBf_SetMode, OvnBf_SetAdaptiveIntensity, OvnBf_SetPfFlow and
// OvnBf_SetCalibration: how the beamformer works and how hard it adapts.
#include "bf/bf_checks.h"
#include "bf/bf_intensity.h"
#include "bf/bf_mode.h"
#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "common/diag.h"
#include "ovnaudio.h"

namespace bf {
namespace {

// The calls below pass values only for the %d fields, not for the two leading %s.
const char kMsgModeRange[] = "[%s] %s[BF] [SetMode] Fail! The mode can only be set as one of [%d,%d,%d,%d,%d]!\t\n";
const char kMsgMode2[] = "[%s] %s[BF] [SetMode] Fail! The current does not support mode 2\t\n";
const char kMsgMode4[] = "[%s] %s[BF] [SetMode] Fail! The current does not support mode 4\t\n";
const char kMsgIntensity[] =
    "[%s] %s [BF] [SetAdaptiveIntensity] Fail! The mode can only be set as one of [0,1,2,3,4]\t\n";
const char kMsgPfFlow[] = "[%s] %s[BF] [SetPfFlow] Fail! The flow can only be set as one of [%d,%d]!\t\n";
const char kMsgCalibration[] =
    "[%s] %s[BF] [SetCalibration] Fail! The calibtation_flag can only be set as one of [%d,%d]!\t\n";

const CallName kSetMode = {"SetMode", "OvnBf_SetMode"};
const CallName kSetAdaptiveIntensity = {"SetAdaptiveIntensity", "OvnBf_SetAdaptiveIntensity"};
const CallName kSetPfFlow = {"SetPfFlow", "OvnBf_SetPfFlow"};
const CallName kSetCalibration = {"SetCalibration", "OvnBf_SetCalibration"};

// The comparison with this is unsigned, so -1 from a caller arrives as 4294967295 and is refused.
constexpr uint32_t kMaxMode = kModeDirectionalRaw;

} // namespace
} // namespace bf

using namespace bf;

// The angle matters only for mode 1. The null check runs alone first because the next step already
// reads the record.
extern "C" OVNAUDIO_API uint32_t OvnBf_SetMode(void *handle, uint32_t mode, float angle) {
    uint32_t code = check_handle(handle, kCheckNull, kSetMode);
    if (code != OVNBF_OK) return code;
    // Clearing the flag before the remaining checks means every early return below leaves it at 0.
    // A buffer without the magic word is not written to.
    if (carries_magic(handle)) state_of(handle)->mode_state = kFlagFailed;
    code = check_handle(handle, kCheckMagic | kCheckInitialised | kCheckConfigured | kCheckShape, kSetMode);
    if (code != OVNBF_OK) return code;
    if (mode > kMaxMode) {
        diag::print(diag::kErr, kMsgModeRange, 0, 1, 2, 3, 4);
        return OVNBF_ERR_MODE;
    }
    BfState *s = state_of(handle);
    // Refused modes 2 and 4 stay stored, with mode_state left at 0.
    s->mode = static_cast<int32_t>(mode);
    switch (s->mode) {
    case kModeFixed:
        // An angle of 30 is stored as 120, the same 90 degree offset the frame path adds to the
        // look direction. The design call receives only the record, so the angle must be stored
        // first.
        s->design_angle = static_cast<float>(static_cast<double>(angle) + 90.0);
        Bf_DesignFixedBeam(s);
        break;
    case kModeFixedRefused:
        diag::print(diag::kErr, kMsgMode2);
        return OVNBF_ERR_MODE;
    case kModeDirectional:
        // With weight 0 the blend in run_post_filter gives the ones in prior_gain no share, so the
        // smoothed gain passes unchanged.
        s->gain_mix = 0.0f;
        break;
    case kModeDirectionalRaw:
        diag::print(diag::kErr, kMsgMode4);
        return OVNBF_ERR_MODE;
    default:
        break;
    }
    // Reached only by modes 0, 1 and 3.
    s->mode_state = kFlagDone;
    return OVNBF_OK;
}

// Which parameters are loaded depends on the mode stored at this moment, and OvnBf_SetMode does
// not load them, so call this again after changing between modes. In mode 1 only the level is
// kept.
extern "C" OVNAUDIO_API uint32_t OvnBf_SetAdaptiveIntensity(void *handle, uint32_t intensity) {
    const uint32_t code =
        check_handle(handle, kCheckNull | kCheckMagic | kCheckInitialised | kCheckMode, kSetAdaptiveIntensity);
    if (code != OVNBF_OK) return code;
    if (intensity > kMaxIntensity) {
        diag::print(diag::kErr, kMsgIntensity);
        return OVNBF_ERR_INTENSITY;
    }
    BfState *s = state_of(handle);
    // Bf_EstimateNoise also reads the level itself in post-filter modes: 0 and 1 give a floor of
    // 0.01, 2 and 3 give 0.005, 4 gives 0.001.
    s->adaptive_intensity = static_cast<int32_t>(intensity);
    const IntensityRow &row = kIntensity[intensity];
    if (s->mode == kModeAdaptive) {
        s->adapt_scale = row.adapt_scale;
        // This floor bounds the Wiener gain xi / (1 + xi) from below: a floor of 0.25 would keep
        // it at 0.2 or more.
        s->adapt_floor = row.adapt_floor;
    } else if (s->mode == kModeDirectional) {
        s->dir_bias = kDirBias;
        s->gain_mix = 0.0f;
        s->adapt_scale = row.adapt_scale;
        s->adapt_floor = row.adapt_floor;
        s->dir_slope = row.dir_slope;
    }
    return OVNBF_OK;
}

// Flow 1 multiplies the directional gain by the noise floor vector before smoothing and applies it
// in place, leaving pf_gain at ones. Flow 0 smooths the directional gain alone and leaves the
// result in pf_gain.
extern "C" OVNAUDIO_API uint32_t OvnBf_SetPfFlow(void *handle, uint32_t flow) {
    const uint32_t code = check_handle(
        handle, kCheckNull | kCheckMagic | kCheckInitialised | kCheckConfigured | kCheckMode, kSetPfFlow);
    if (code != OVNBF_OK) return code;
    if (flow > 1) {
        diag::print(diag::kErr, kMsgPfFlow, 0, 1);
        return OVNBF_ERR_PF_FLOW;
    }
    state_of(handle)->pf_flow = static_cast<int32_t>(flow);
    return OVNBF_OK;
}

// With the flag at 1, Bf_EstimateNoise stops after microphone 0 and copies its gains to the
// others, whose own noise statistics then stand still.
extern "C" OVNAUDIO_API uint32_t OvnBf_SetCalibration(void *handle, uint32_t calibtation_flag) {
    const uint32_t code =
        check_handle(handle, kCheckNull | kCheckMagic | kCheckInitialised | kCheckConfigured, kSetCalibration);
    if (code != OVNBF_OK) return code;
    if (calibtation_flag > 1) {
        diag::print(diag::kErr, kMsgCalibration, 0, 1);
        return OVNBF_ERR_CALIBRATION;
    }
    state_of(handle)->calibtation_flag = static_cast<int32_t>(calibtation_flag);
    return OVNBF_OK;
}
