// Doa_BuildSteeringTable: for grid point g at caller angle a, pair p of
// microphones i < j and band frequency f_k,
//   phi = 2 pi f_k (x_i - x_j) . u / c,   u = (cos(a + 90), sin(a + 90)),
// the phase by which microphone i leads microphone j for a far source in
// direction u. The row holds cos phi for every pair and band, then sin phi,
// so that the steered response sum Re(X_i X_j^* e^{-j phi}) is
// A + B, A = (real parts . cosines), B = (imaginary parts . sines); the
// opposite direction, whose phases are -phi, has A - B. Built once, in
// double precision with the deterministic sine and cosine, rounded to single
// precision.
#include "doa/doa_stages.h"
#include "doa/doa_trig.h"

namespace doa {

void Doa_BuildSteeringTable(DoaState *s) {
    const double c = static_cast<double>(s->speed_of_sound);
    const double bin_hz = static_cast<double>(s->analysis_rate) / static_cast<double>(kFftSize);
    for (int g = 0; g < s->row_count; g++) {
        const double theta = static_cast<double>(s->grid_first_deg + kGridStepDeg * g) + 90.0;
        const double ux = det_cos_deg(theta);
        const double uy = det_sin_deg(theta);
        float *row = s->steering[g];
        for (int p = 0; p < kPairs; p++) {
            // x_i - x_j is minus the pair vector.
            const double lead = -(static_cast<double>(s->pair_delta[p][0]) * ux +
                                  static_cast<double>(s->pair_delta[p][1]) * uy) / c;
            for (int b = 0; b < s->band_count; b++) {
                const double f = static_cast<double>(s->bin_first + b * s->bin_stride) * bin_hz;
                const double phi = 2.0 * kPi * f * lead;
                const int at = p * s->band_count + b;
                row[at] = static_cast<float>(det_cos(phi));
                row[s->pair_bands + at] = static_cast<float>(det_sin(phi));
            }
        }
    }
}

} // namespace doa
