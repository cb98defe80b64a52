// The exported detector calls: the handle in the caller's buffer, the
// configuration, the mode dispatch and the down-mix of two-channel frames.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/diag.h"
#include "ovnaudio.h"
#include "vad/vad_core.h"
#include "vad/vad_handle.h"

namespace {

using vad::VadHandle;

// Diagnostic lines.
constexpr char kLineInitNull[] = "[%s] %s[VAD] The workingBufferAddress or vad_init is NULL\t\n";
// The calls below pass values just for the conversions after the leading "[%s] %s", so a new line
// needs the same two in front.
constexpr char kLinePointNumber[] = "[%s] %s[VAD] Not support point number %d\n";
constexpr char kLineSampleRate[] = "[%s] %s[VAD] Not support sample rate %d\n";
constexpr char kLineText[] = "[%s] %s%s";
constexpr char kTextInitError[] = "[VAD] Handle init ERROR!\t\n";
constexpr char kLineHandleNull[] = "[%s] %s[%s]The VadHandle is NULL\t\n";
constexpr char kLineConfigNull[] = "[%s] %s[%s]The config is NULL\t\n";
constexpr char kLineFrameNull[] = "[%s] %s[%s]The frame is NULL\t\n";
constexpr char kLineDelay[] = "[%s] %s[VAD] Delay frame: %d\n";
constexpr char kTextSensitivityError[] = "[VAD] Sensitivity config setting ERROR....\n";
constexpr char kLineConfigError[] = "[%s] %s[%s]The Configuration setting ERROR\t\n";
constexpr char kLineNullShort[] = "[%s] %s [VAD]The handle is Null!\t\n";
constexpr char kLineModeRate[] = "[%s] %s[VAD][mode1] Not support sample rate %d\n";
constexpr char kLineMode[] = "[%s] %s[VAD] mode = %d\t\n";
constexpr char kLineModeMissing[] = "[%s] %s[VAD] This lib does not include mode %d\t\n";

constexpr char kNameConfig[] = "OvnVad_Config";
constexpr char kNameRun[] = "OvnVad_Run";

// OvnVad_SetMode stores any mode up to this one, but OvnVad_Run has an analysis for kBuiltInMode
// alone.
constexpr uint32_t kMaxMode = 3;
constexpr uint32_t kBuiltInMode = 1;

// Sensitivity 0 low, 1 mid, 2 high and the aggressiveness each selects.
struct SensitivityRow {
    const char *line;
    // Runs against the sensitivity: a higher aggressiveness has higher decision thresholds, so
    // fewer frames pass as speech.
    int aggressiveness;
};
constexpr SensitivityRow kSensitivity[] = {
    {"[%s] %s[VAD] Sensitivity: Low\n", 3},
    {"[%s] %s[VAD] Sensitivity: mid\n", 2},
    {"[%s] %s[VAD] Sensitivity: high\n", 1},
};
// Last valid index of kSensitivity; it has to follow the number of rows, because OvnVad_Config
// indexes the table after testing against it.
constexpr uint32_t kMaxSensitivity = 2;

// Wider than rate_runs: a 48000 Hz handle can be created, but OvnVad_SetMode refuses it, so it
// stays in mode 0 and is not analysed.
bool rate_accepted_by_init(int32_t rate) {
    return rate == 8000 || rate == 16000 || rate == 48000;
}

bool rate_runs(int32_t rate) {
    return rate == 8000 || rate == 16000;
}

// One channel, or the mean of the first two interleaved channels truncated
// toward zero; the mean of two int16 values always fits in 16 bits.
void fill_mono(VadHandle *h, const int16_t *frame) {
    // OvnVad_Init accepts only 1..128; the clamp keeps a damaged header from
    // writing past mono_frame.
    const int32_t n = std::clamp<int32_t>(h->point_number, 0, vad::kMaxFrameLength);
    // The frame must hold n samples here, and 2 * n on the down-mix path that any other channel
    // count takes.
    if (h->channel_num == 1) {
        std::memcpy(vad::mono_frame_of(h), frame, static_cast<std::size_t>(n) * sizeof(int16_t));
        return;
    }
    int16_t *mono = vad::mono_frame_of(h);
    for (int32_t i = 0; i < n; ++i) {
        // Summed in 32 bits, since two samples of 32767 make 65534. Samples 3 and -6 sum to -3 and
        // give -1.
        const int32_t sum = static_cast<int32_t>(frame[2 * i]) + frame[2 * i + 1];
        mono[i] = static_cast<int16_t>(sum / 2);
    }
}

} // namespace

// The least size of the buffer passed to OvnVad_Init, which clears this many bytes whatever the
// frame length.
extern "C" OVNAUDIO_API uint32_t OvnVad_GetBufferSize(void) {
    return vad::kBufferBytes;
}

// Lays out the header, both frame buffers and the core inside the caller's buffer and returns that
// same address as the handle. Null arguments and a bad frame length are refused before any write;
// an unsupported rate is found later, so the buffer has been overwritten by the time null is
// returned.
extern "C" OVNAUDIO_API void *OvnVad_Init(void *workingBufferAddress, const VadInit *vad_init) {
    if (workingBufferAddress == nullptr || vad_init == nullptr) {
        diag::print(diag::kErr, kLineInitNull);
        return nullptr;
    }
    // Checked before anything is written: a frame longer than mono_frame
    // could never be copied in, and a refused buffer stays as it was.
    if (vad_init->point_number < 1 || vad_init->point_number > vad::kMaxFrameLength) {
        diag::print(diag::kErr, kLinePointNumber, static_cast<int>(vad_init->point_number));
        return nullptr;
    }

    unsigned char *base = static_cast<unsigned char *>(workingBufferAddress);
    // The zeros also supply wideband_input for rates other than 16000 Hz, a field Vad_InitCore
    // does not set.
    std::memset(base, 0, vad::kBufferBytes);
    VadHandle *h = reinterpret_cast<VadHandle *>(base);
    // These fields hold absolute addresses within this buffer, so a byte copy of the handle placed
    // elsewhere would still point into the original.
    h->mono_frame = reinterpret_cast<int16_t *>(base + vad::kMonoFrameOffset);
    h->decimated_frame = reinterpret_cast<int16_t *>(base + vad::kDecimatedOffset);
    h->reserved = base + sizeof(VadHandle);
    h->core = reinterpret_cast<vad::VadCore *>(base + vad::kCoreOffset);

    // A bad rate does not return at once: the handle is still filled in, and the common error line
    // and null return come at the end.
    bool failed = false;
    if (!rate_accepted_by_init(vad_init->sample_rate)) {
        diag::print(diag::kErr, kLineSampleRate, static_cast<int>(vad_init->sample_rate));
        failed = true;
    }

    h->sample_rate = vad_init->sample_rate;
    h->channel_num = vad_init->channel_num;
    h->point_number = vad_init->point_number;
    // Mode 0 has no analysis, so OvnVad_SetMode must select mode 1 before OvnVad_Run can give a
    // decision.
    h->mode = 0;
    std::memset(h->reserved_words, 0, sizeof(h->reserved_words));

    vad::VadCore *core = vad::core_of(h);
    if (vad::Vad_InitCore(core) != 0) {
        failed = true;
    }
    // At 16000 Hz the core halves the frame before analysis: 128 input samples become 64, which
    // falls in length class 2.
    if (vad_init->sample_rate == 16000) {
        core->wideband_input = 1;
    }
    // Counted at the input rate, before any decimation.
    core->frame_length = vad_init->point_number;

    if (failed) {
        diag::print(diag::kErr, kLineText, kTextInitError);
        return nullptr;
    }
    return workingBufferAddress;
}

extern "C" OVNAUDIO_API int32_t OvnVad_Config(void *handle, const VadConfig *config) {
    if (handle == nullptr) {
        diag::print(diag::kErr, kLineHandleNull, kNameConfig);
        return -1;
    }
    // A missing record is refused before anything is read or stored.
    if (config == nullptr) {
        diag::print(diag::kErr, kLineConfigNull, kNameConfig);
        return -1;
    }
    VadHandle *h = static_cast<VadHandle *>(handle);
    // Stored ahead of the sensitivity test, so a call that fails on sensitivity has still changed
    // the delay.
    h->delay_frame = config->delay_frame;
    diag::print(diag::kMsg, kLineDelay, static_cast<int>(config->delay_frame));

    if (config->sensitivity > kMaxSensitivity) {
        diag::print(diag::kErr, kLineText, kTextSensitivityError);
        diag::print(diag::kErr, kLineConfigError, kNameConfig);
        return -1;
    }
    const SensitivityRow &row = kSensitivity[config->sensitivity];
    diag::print(diag::kMsg, row.line);
    // Replaces the aggressiveness 0 thresholds that Vad_InitCore applied; the adapted models stay
    // as they are.
    return vad::Vad_SetAggressiveness(vad::core_of(h), row.aggressiveness) == 0 ? 0 : -1;
}

extern "C" OVNAUDIO_API int32_t OvnVad_SetMode(void *handle, uint32_t mode) {
    if (handle == nullptr) {
        diag::print(diag::kErr, kLineNullShort);
        return -1;
    }
    // Refused without a diagnostic line, unlike the other failures here; the previous mode stays
    // in force.
    if (mode > kMaxMode) {
        return -1;
    }
    VadHandle *h = static_cast<VadHandle *>(handle);
    if (!rate_runs(h->sample_rate)) {
        diag::print(diag::kErr, kLineModeRate, static_cast<int>(h->sample_rate));
        return -1;
    }
    h->mode = static_cast<int32_t>(mode);
    diag::print(diag::kMsg, kLineMode, static_cast<int>(mode));
    return 0;
}

// Down-mixes the frame into the handle, then analyses it if mode 1 is set. Returns 1 for speech, 0
// for none and -1 for a null argument. Models, filters and hangover carry over between calls, so
// the frames of one stream must come in order through one handle.
extern "C" OVNAUDIO_API int32_t OvnVad_Run(void *handle, const int16_t *frame) {
    if (handle == nullptr) {
        diag::print(diag::kErr, kLineHandleNull, kNameRun);
        return -1;
    }
    // A missing frame is refused before anything is read or changed.
    if (frame == nullptr) {
        diag::print(diag::kErr, kLineFrameNull, kNameRun);
        return -1;
    }
    VadHandle *h = static_cast<VadHandle *>(handle);
    // Done ahead of the mode test, so mono_frame is overwritten even when no analysis follows.
    fill_mono(h, frame);
    if (h->mode == static_cast<int32_t>(kBuiltInMode)) {
        return vad::Vad_ProcessFrame(vad::core_of(h), vad::mono_frame_of(h), vad::decimated_frame_of(h));
    }
    diag::print(diag::kErr, kLineModeMissing, static_cast<int>(h->mode));
    // The same value as for a frame without speech; just the diagnostic line tells the two apart.
    return 0;
}

// Releases the whole working buffer, as the handle is its start address. The buffer must therefore
// come from malloc or its relatives, not from static, stack or new storage, and must not be freed
// again by the caller.
extern "C" OVNAUDIO_API int32_t OvnVad_Free(void *handle) {
    if (handle == nullptr) {
        diag::print(diag::kErr, kLineNullShort);
        return -1;
    }
    std::free(handle);
    return 0;
}
