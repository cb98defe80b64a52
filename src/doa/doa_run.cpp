// OvnDoa_Run: one frame of 128 samples per microphone in, the direction of
// the dominant talker out. The checks and the order of the stages.
#include "doa/doa_stages.h"
#include "ovnaudio.h"

namespace doa {
namespace {

void process_frame(DoaState *s, const int16_t *input) {
    Doa_StageInput(s, input);
    // Between analyses (above 16 kHz) the result of the last one stands.
    if (++s->phase < s->decimation) return;
    s->phase = 0;
    Doa_Analyze(s);
    Doa_Whiten(s);
    Doa_UpdateBandWeights(s);
    // A frame without any evidence would leave the cross-spectra, hence the
    // peak, as they are: both stages are skipped.
    if (s->frame_weight > 0.0f) {
        Doa_UpdateCrossPsd(s);
        Doa_Search(s);
    }
    Doa_UpdateTrack(s);
    if (s->frames_seen < 0x7FFFFFFF) s->frames_seen++;
}

void report(const DoaState *s, DoaResult *result) {
    result->angle = s->track_angle;
    result->confidence = s->track_valid ? s->track_confidence : 0.0f;
    result->frame_angle = s->peak_angle;
    result->speech = s->frame_active;
}

} // namespace
} // namespace doa

extern "C" OVNAUDIO_API uint32_t OvnDoa_Run(void *handle, const int16_t *input, DoaResult *result) {
    using namespace doa;
    if (handle == nullptr || input == nullptr || result == nullptr) return OVNDOA_ERR_NULL;
    DoaState *s = state_of(handle);
    if (s->magic != kMagic) return OVNDOA_ERR_INVALID_HANDLE;
    process_frame(s, input);
    report(s, result);
    return OVNDOA_OK;
}
