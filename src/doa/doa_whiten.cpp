// Doa_Whiten: the phase transform. Each band bin's power p = re^2 + im^2 is
// kept (and summed over the microphones into the band level), then the bin
// is divided by sqrt(p), leaving its phase alone; a bin without power
// (p <= kPowerFloor) becomes 0 and adds nothing to the search.
#include <cmath>

#include "doa/doa_stages.h"

namespace doa {
namespace {
constexpr float kPowerFloor = 1.0e-20f;
} // namespace

void Doa_Whiten(DoaState *s) {
    for (int b = 0; b < s->band_count; b++) s->band_level[b] = 0.0f;
    for (int m = 0; m < kMics; m++) {
        float *x = s->band_spec[m];
        float *power = s->band_power[m];
        for (int b = 0; b < s->band_count; b++) {
            const float re = x[2 * b];
            const float im = x[2 * b + 1];
            const float p = re * re + im * im;
            power[b] = p;
            s->band_level[b] += p;
            if (p > kPowerFloor) {
                const float inv = 1.0f / std::sqrt(p); // IEEE square root: the same everywhere
                x[2 * b] = re * inv;
                x[2 * b + 1] = im * inv;
            } else {
                x[2 * b] = 0.0f;
                x[2 * b + 1] = 0.0f;
            }
        }
    }
}

} // namespace doa
