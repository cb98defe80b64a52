// Input staging: the interleaved frame is split into the four input frames and
// appended, as fractions of full scale, to each channel's 256-sample history.
#include <cstring>

#include "bf/bf_stages.h"
#include "dsp/pcm_block.h"

namespace bf {

void Bf_StageInput(BfState *s, const int16_t *interleaved) {
    int16_t *const pcm[kMics] = {s->input_frames[0], s->input_frames[1], s->input_frames[2], s->input_frames[3]};
    float *const unit[kMics] = {s->history[0] + kFrame, s->history[1] + kFrame, s->history[2] + kFrame,
                                s->history[3] + kFrame};
    for (int m = 0; m < kMics; m++) {
        float *h = s->history[m];
        std::memmove(h, h + kFrame, kFrame * sizeof(float));
    }
    // input_frames[m][i] = sample i of channel m; history gets it times 2^-15.
    static_assert(kPcmBlock == kFrame, "one block per frame");
    pcm_split4(interleaved, pcm, unit);
}

} // namespace bf
