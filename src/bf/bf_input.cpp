// Input staging: the interleaved frame is split into the four input frames and
// appended, as fractions of full scale, to each channel's 256-sample history.
#include "bf/bf_stages.h"
#include "dsp/pcm_block.h"

namespace bf {

void Bf_StageInput(BfState *s, const int16_t *interleaved) {
    int16_t *const pcm[kMics] = {s->input_frames[0], s->input_frames[1], s->input_frames[2], s->input_frames[3]};
    float *const history[kMics] = {s->history[0], s->history[1], s->history[2], s->history[3]};
    static_assert(2 * kPcmBlock == kFftSize && kPcmBlock == kFrame, "one block per frame");
    pcm_stage4(interleaved, pcm, history);
}

} // namespace bf
