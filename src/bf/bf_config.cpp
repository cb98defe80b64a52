// OvnBf_SetConfig and OvnBf_GetConfig: the six tunable settings, their checks
// and clamps, and the values derived from them.
#include "bf/bf_checks.h"
#include "bf/bf_config_table.h"
#include "bf/bf_limits.h"
#include "bf/bf_state.h"
#include "common/diag.h"
#include "ovnaudio.h"

namespace bf {
namespace {

// These texts spell out the name of their call, so no tag is passed with them; only the two with
// %d take an argument, the supported number.
const char kMsgSetNull[] = "[%s] %s[BF] [SetConfig] Fail! The configuration parameter is NULL!!\r\n";
const char kMsgNoiseEstimation[] =
    "[%s] %s[BF] [SetConfig] Fail! The Noise_estimation setting is not allowed, only for 0 or 1!!\r\n";
const char kMsgVadEnable[] =
    "[%s] %s[BF] [SetConfig] Fail! The vad_enable setting is not allowed, only for 0 or 1!!\r\n";
const char kMsgOutputGain[] =
    "[%s] %s[BF] [SetConfig] Fail! The output_gain setting is not allowed, it should be positive value!!\r\n";
const char kMsgSampleRate[] = "[%s] %s[BF] [SetConfig] Fail! Error setting sample rate.\t\n";
const char kMsgPointNumber[] = "[%s] %s[BF] [SetConfig] Fail! This library only support %d point number!!\r\n";
const char kMsgMicNum[] = "[%s] %s[BF] [SetConfig] Fail! This library only support %d Microphones!!\r\n";
const char kMsgDistance[] = "[%s] %s[BF] [SetConfig] Fail! The microphone_distance must be positive!\t\n";
const char kMsgGetNull[] = "[%s] %s[BF] [GetConfig] Fail! The configuration parameter is NULL!!\r\n";

const CallName kSetConfig = {"SetConfig", "OvnBf_SetConfig"};
const CallName kGetConfig = {"GetConfig", "OvnBf_GetConfig"};

int32_t clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// The values OvnBf_Init stored, tested again before they are relied on.
uint32_t recheck_init_values(const BfState *s) {
    // Reads the state, so it may run only after check_handle has accepted the handle. The first
    // value that fails decides the code.
    if (!is_supported_rate(s->sample_rate)) {
        diag::print(diag::kErr, kMsgSampleRate);
        return OVNBF_ERR_SAMPLE_RATE;
    }
    if (s->point_number != kFrame) {
        diag::print(diag::kErr, kMsgPointNumber, kFrame);
        return OVNBF_ERR_POINT_NUMBER;
    }
    if (s->mic_num != kMics) {
        diag::print(diag::kErr, kMsgMicNum, kMics);
        return OVNBF_ERR_MIC_NUM;
    }
    if (!spacing_usable(s->microphone_distance)) {
        diag::print(diag::kErr, kMsgDistance);
        return OVNBF_ERR_MIC_DISTANCE;
    }
    return OVNBF_OK;
}

} // namespace
} // namespace bf

using namespace bf;

extern "C" OVNAUDIO_API uint32_t OvnBf_SetConfig(void *handle, BfConfig *config) {
    // Marked as failed before anything is checked, so that every early return below leaves the
    // handle unconfigured, even if an earlier call had succeeded. The magic test keeps this write
    // away from a null handle or a foreign buffer.
    if (carries_magic(handle)) state_of(handle)->config_state = kFlagFailed;
    // The settings are checked before the handle, so a null handle together with a null config
    // reports OVNBF_ERR_CONFIG_NULL.
    if (config == nullptr) {
        diag::print(diag::kErr, kMsgSetNull);
        return OVNBF_ERR_CONFIG_NULL;
    }
    if (config->Noise_estimation > 1) {
        diag::print(diag::kErr, kMsgNoiseEstimation);
        return OVNBF_ERR_NOISE_ESTIMATION;
    }
    if (config->vad_enable > 1) {
        diag::print(diag::kErr, kMsgVadEnable);
        return OVNBF_ERR_VAD_ENABLE;
    }
    // A gain that is not a finite number is refused like a negative one.
    if (config->output_gain < 0.0f || !finite_value(config->output_gain)) {
        diag::print(diag::kErr, kMsgOutputGain);
        return OVNBF_ERR_OUTPUT_GAIN;
    }
    // Clamped in the caller's own structure, which therefore shows the value in use: -95 becomes
    // -80 and 6 becomes 0. This happens even when the handle is refused below.
    config->noise_threshold_db = clamp(config->noise_threshold_db, -80, 0);

    // A null handle is reported where the magic word is checked.
    uint32_t code = check_handle(handle, kCheckNull | kCheckMagic | kCheckInitialised, kSetConfig);
    if (code != OVNBF_OK) return code;
    BfState *s = state_of(handle);
    code = recheck_init_values(s);
    if (code != OVNBF_OK) return code;

    // Unlike the threshold, this is written back only once the handle and its stored values have
    // passed.
    config->diagonal_loading = clamp(config->diagonal_loading, 1, 100);

    // Nothing below can fail, so the settings are stored all together or not at all, and a refused
    // call keeps the previous ones.
    s->noise_threshold_db = config->noise_threshold_db;
    s->noise_threshold_linear = db_to_linear(config->noise_threshold_db);
    s->temperature = config->temperature;
    // Speed of sound in air in m/s from the temperature in degrees Celsius: 20 gives 331 + 12 =
    // 343. Bf_DesignFixedBeam reads this and bin_loading, so a change reaches the fixed beam only
    // when the design runs again.
    s->speed_of_sound = static_cast<float>(331.0 + 0.6 * static_cast<double>(config->temperature));
    s->Noise_estimation = config->Noise_estimation;
    s->output_gain = config->output_gain;
    s->vad_enable = config->vad_enable;
    s->diagonal_loading = config->diagonal_loading;
    // The clamped range 1 to 100 maps to loadings of 0.0001 to 0.01. They are added to matrices
    // scaled to unit trace, so they do not depend on the signal level.
    s->loading_base = static_cast<float>(config->diagonal_loading) * 0.0001f;
    for (int k = 0; k < kBins; k++) s->bin_loading[k] = s->loading_base;

    // Set last, once every derived value is in place, because check_flag accepts only this value.
    s->config_state = kFlagDone;
    return OVNBF_OK;
}

extern "C" OVNAUDIO_API uint32_t OvnBf_GetConfig(void *handle, BfConfig *config) {
    // The null test runs alone first, so here a null handle is reported ahead of a null config,
    // the reverse of OvnBf_SetConfig.
    uint32_t code = check_handle(handle, kCheckNull, kGetConfig);
    if (code != OVNBF_OK) return code;
    if (config == nullptr) {
        diag::print(diag::kErr, kMsgGetNull);
        return OVNBF_ERR_CONFIG_NULL;
    }
    // The configured check is not requested, so the call also works before OvnBf_SetConfig or
    // after a refused one, and then returns what the state holds.
    code = check_handle(handle, kCheckMagic | kCheckInitialised, kGetConfig);
    if (code != OVNBF_OK) return code;
    const BfState *s = state_of(handle);
    // Values come back as stored, after clamping: a diagonal_loading set as 250 reads 100.
    config->temperature = s->temperature;
    config->noise_threshold_db = s->noise_threshold_db;
    config->Noise_estimation = s->Noise_estimation;
    config->output_gain = s->output_gain;
    config->vad_enable = s->vad_enable;
    config->diagonal_loading = s->diagonal_loading;
    return OVNBF_OK;
}
