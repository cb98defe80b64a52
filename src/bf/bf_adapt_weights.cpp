// Bf_AdaptWeights: MVDR weights of every bin from the loaded noise covariance
// and the steering vector of the current phase slopes, four bins at a time.
#include "bf/bf_stages.h"
#include "bf/bf_weight_solve.h"

namespace bf {

void Bf_AdaptWeights(BfState *s) {
    CMat4 loaded[kSolveBins];
    float d[kSolveBins][2 * kMics];
    const CMat4 *m[kSolveBins];
    const float *dv[kSolveBins];
    for (int k0 = 0; k0 < kBins; k0 += kSolveBins) {
        const int n = kBins - k0 < kSolveBins ? kBins - k0 : kSolveBins;
        for (int b = 0; b < kSolveBins; b++) {
            m[b] = &loaded[b < n ? b : 0];
            dv[b] = d[b < n ? b : 0];
        }
        for (int b = 0; b < n; b++) {
            const int k = k0 + b;
            steering_vector(s->phase_slope, s->bin_freq[k], d[b]);
            // A loaded copy: the covariance itself stays unloaded.
            loaded[b] = s->covariance[k];
            for (int i = 0; i < kMics; i++) loaded[b].element[re_at(i, i)] += s->bin_loading[k];
        }
        solve_bin_weights(s, m, dv, k0, n);
    }
}

} // namespace bf
