// Input staging: the interleaved frame is split into the four input frames and
// appended, as fractions of full scale, to each channel's 256-sample history.
#include <cstring>

#include "bf/bf_stages.h"

namespace bf {

namespace {
constexpr float kFullScaleInv = 0.000030517578f; // 2^-15
} // namespace

void Bf_StageInput(BfState *s, const int16_t *interleaved) {
    for (int i = 0; i < kFrame; i++) {
        for (int m = 0; m < kMics; m++) {
            s->input_frames[m][i] = interleaved[kMics * i + m];
        }
    }
    for (int m = 0; m < kMics; m++) {
        float *h = s->history[m];
        std::memmove(h, h + kFrame, kFrame * sizeof(float));
        for (int i = 0; i < kFrame; i++) {
            h[kFrame + i] = static_cast<float>(s->input_frames[m][i]) * kFullScaleInv;
        }
    }
}

} // namespace bf
