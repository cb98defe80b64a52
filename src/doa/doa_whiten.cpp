// Doa_Whiten: the phase transform. Each band bin's power p = re^2 + im^2 is
// kept (and summed over the microphones into the band level), then the bin is
// divided by sqrt(max(p, kPowerFloor)), leaving its phase alone. All through
// the kernel layer, the same on every target. A bin without power keeps a
// magnitude below 1 and, having no weight, moves nothing.
#include "doa/doa_stages.h"
#include "dsp/vec_kernels.h"

namespace doa {
namespace {
constexpr float kPowerFloor = 1.0e-20f;
} // namespace

void Doa_Whiten(DoaState *s) {
    const int n = s->band_count;
    for (int m = 0; m < kMics; m++) {
        float *x = s->band_spectra[m];
        float *power = s->band_power[m];
        cvec_power(x, power, 2 * n);
        if (m == 0) {
            for (int b = 0; b < n; b++) s->band_level[b] = power[b];
        } else {
            vec_add(s->band_level, power, s->band_level, n);
        }
        vec_max_scalar(power, s->band_magnitude, n, kPowerFloor);
        vec_sqrt(s->band_magnitude, s->band_magnitude, n);
        cvec_div_real(x, s->band_magnitude, x, 2 * n);
    }
}

} // namespace doa
