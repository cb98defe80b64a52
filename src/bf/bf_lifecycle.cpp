// OvnBf_GetBufferSize, OvnBf_Init, OvnBf_Reset, OvnBf_Free, OvnBf_GetAPIVersion
// and OvnBf_SetCallbackFunction: laying out the working buffer and retiring it.
#include <cmath>
#include <cstring>

#include "bf/bf_checks.h"
#include "bf/bf_config_table.h"
#include "bf/bf_dump.h"
#include "bf/bf_intensity.h"
#include "bf/bf_limits.h"
#include "bf/bf_mode.h"
#include "bf/bf_stages.h"
#include "bf/bf_state.h"
#include "common/diag.h"
#include "ovnaudio.h"

namespace bf {
namespace {

const char kMsgBufferSize[] = "[%s] %s[BF] Working buffer size = %d bytes\t\n";
const char kMsgVersion[] = "[%s] %s[BF] ver.%04x.%04x.%04x\r\n";
const char kMsgPointNumber[] = "[%s] %s[BF] Fail! This library only support %d point number!!\r\n";
const char kMsgMicNum[] = "[%s] %s[BF] Fail! This library only support %d Microphones!!\r\n";
const char kMsgInitNull[] = "[%s] %s[BF] [%s] Fail! The working buffer or init parameter is NULL!!\r\n";
const char kMsgInitFail[] = "[%s] %s[BF] [%s] Fail! Initialization fail!\t\n";
const char kMsgSampleRate[] = "[%s] %s[BF] [%s] Fail! Error setting sample rate.\t\n";
const char kMsgDistance[] = "[%s] %s[BF] [%s] Fail! The microphone_distance must be positive!\t\n";
const char kMsgForceVadRate[] = "[%s] %s[VAD] Force VAD sampling rate at 16000 Hz! \r\n";
const char kMsgFreeNull[] = "[%s] %s [BF] [Free] Fail!. The handle is NULL\t\n";
const char kMsgApiVersion[] = "[%s] %sBF_API_VERSION: %d.%d\n";

constexpr int kVersionYear = 0x2023;
constexpr int kVersionDate = 0x1003;
constexpr int kVersionBuild = 0;
constexpr uint16_t kApiMajor = 1;
constexpr uint16_t kApiMinor = 4;

// The band table a fresh handle stores, its intensities all 1. The last two
// edges lie beyond what OvnBf_DynamicLoading accepts; the stages never read
// the table (the per-bin loading is set from the caller's table directly).
constexpr int32_t kDefaultBandEdges[kBandEdges] = {6, 48, 80, 128, 160, 256};

void fill(float *values, int count, float value) {
    for (int i = 0; i < count; i++) values[i] = value;
}

// Everything after the point-number and microphone-count checks: defaults of
// the state record that are not zero.
void set_defaults(BfState *s) {
    for (int i = 0; i < kBandEdges; i++) s->band_edges[i] = kDefaultBandEdges[i];
    for (int i = 0; i < kBands; i++) s->band_intensities[i] = 1;
    Bf_ResetSignalState(s);
    fill(s->bin_loading, kBins, 0.001f);
    for (int k = 0; k < kBins; k++) {
        s->bin_freq[k] = static_cast<float>(k * s->sample_rate) / 256.0f;
    }
    s->band_ranges = band_ranges_for_rate(s->sample_rate);
    const IntensityRow &level = kIntensity[kDefaultIntensity];
    s->adaptive_intensity = static_cast<int32_t>(kDefaultIntensity);
    s->adapt_scale = level.adapt_scale;
    s->adapt_floor = level.adapt_floor;
    s->dir_bias = kDirBias;
    s->dir_slope = level.dir_slope;
    fill(s->prior_gain, kBins, 1.0f);
    s->gain_mix = 0.001f;
}

void init_detector(BfState *s, int32_t point_number) {
    diag::print(diag::kWrn, kMsgForceVadRate);
    const VadInit vad_init = {point_number, 1, 16000};
    const VadConfig vad_config = {100, 0};
    // The detector's results are ignored: the beamformer runs with whatever
    // the detector reports.
    void *vad = OvnVad_Init(s->vad, &vad_init);
    OvnVad_Config(vad, &vad_config);
    OvnVad_SetMode(vad, 1);
}

// The steps shared by OvnBf_Init and OvnBf_Reset; call_tag is "Init" or "Reset".
void *initialise(void *buffer, const BfInit *init, const char *call_tag) {
    if (buffer == nullptr || init == nullptr) {
        diag::print(diag::kErr, kMsgInitNull, call_tag);
        return nullptr;
    }
    diag::print(diag::kMsg, kMsgVersion, kVersionYear, kVersionDate, kVersionBuild);

    const uint32_t size = OvnBf_GetBufferSize();
    std::memset(buffer, 0, size);
    BfState *s = state_of(buffer);
    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    s->self = buffer;
    s->vad = bytes + kStateBytes;
    s->fft_area = bytes + kStateBytes + OvnVad_GetBufferSize();
    FFT_SelectKernels();

    if (init->point_number != kFrame) {
        diag::print(diag::kErr, kMsgPointNumber, kFrame);
        return nullptr;
    }
    if (init->mic_num != kMics) {
        diag::print(diag::kErr, kMsgMicNum, kMics);
        return nullptr;
    }

    s->magic = kMagic;
    s->fft.size = kFftSize;
    s->fft.fft_Ne10_cfg = s->fft_area;
    s->fft.init_flag = 0;
    if (FFT_Init(&s->fft) != 0) {
        diag::print(diag::kErr, kMsgInitFail, call_tag);
        return nullptr;
    }

    s->point_number = init->point_number;
    s->sample_rate = init->sample_rate;
    s->microphone_distance = init->microphone_distance * 0.01f;
    s->mic_num = init->mic_num;
    s->noise_threshold_db = -20;
    s->noise_threshold_linear = db_to_linear(-20);
    s->Noise_estimation = 0;
    s->output_gain = 0.7f;
    s->look_angle = 90.0f;
    s->loading_base = 0.001f;
    s->diagonal_loading = 10;
    s->vad_enable = 0;
    s->pf_flow = 1;
    s->mode = kModeAdaptive;
    s->is_dynamic = 0;
    s->array_geometry = 0;

    if (!is_supported_rate(s->sample_rate)) {
        diag::print(diag::kErr, kMsgSampleRate, call_tag);
        return nullptr;
    }
    // "Not positive" also refuses a NaN distance; an infinite or absurdly
    // large one gets the same line.
    if (!spacing_usable(s->microphone_distance)) {
        diag::print(diag::kErr, kMsgDistance, call_tag);
        return nullptr;
    }

    set_defaults(s);
    init_detector(s, init->point_number);
    if (!dump_setup(s, call_tag)) return nullptr;

    s->init_state = kFlagDone;
    s->config_state = kFlagNotYet;
    s->shape_state = kFlagNotYet;
    s->mode_state = kFlagNotYet;
    s->calibtation_flag = 0;
    return buffer;
}

} // namespace
} // namespace bf

using namespace bf;

extern "C" OVNAUDIO_API uint32_t OvnBf_GetBufferSize(void) {
    const uint32_t size = OvnVad_GetBufferSize() + static_cast<uint32_t>(FFT_GetAreaSize(kFftSize)) + kStateBytes;
    diag::print(diag::kMsg, kMsgBufferSize, static_cast<int>(size));
    return size;
}

extern "C" OVNAUDIO_API void *OvnBf_Init(void *working_buffer, const BfInit *init) {
    return initialise(working_buffer, init, "Init");
}

extern "C" OVNAUDIO_API void *OvnBf_Reset(void *working_buffer, const BfInit *init) {
    // Streams a previous set-up left open are closed before the buffer is
    // cleared, so none of them leaks.
    // Only a buffer laid out at this address holds streams of its own: a moved
    // copy's pointers are the original's, garbage's are nobody's.
    if (working_buffer != nullptr && init != nullptr && made_here(working_buffer)) {
        dump_close(state_of(working_buffer));
    }
    return initialise(working_buffer, init, "Reset");
}

extern "C" OVNAUDIO_API uint32_t OvnBf_Free(void *handle) {
    if (handle == nullptr) {
        diag::print(diag::kErr, kMsgFreeNull);
        return OVNBF_ERR_INVALID_HANDLE;
    }
    BfState *s = state_of(handle);
    FFT_Free(&s->fft);
    s->init_state = kFlagNotYet;
    s->config_state = kFlagNotYet;
    s->shape_state = kFlagNotYet;
    s->mode_state = kFlagNotYet;
    // Stream pointers are only meaningful in a buffer that a set-up formatted
    // at this address.
    if (made_here(handle)) dump_close(s);
    return OVNBF_OK;
}

extern "C" OVNAUDIO_API uint32_t OvnBf_GetAPIVersion(uint16_t *major, uint16_t *minor) {
    if (major != nullptr) *major = kApiMajor;
    if (minor != nullptr) *minor = kApiMinor;
    diag::print(diag::kMsg, kMsgApiVersion, kApiMajor, kApiMinor);
    return OVNBF_OK;
}

extern "C" OVNAUDIO_API uint32_t OvnBf_SetCallbackFunction(void *) { return OVNBF_OK; }
