// Bf_AdaptWeights: MVDR weights of every bin from the loaded noise covariance
// and the steering vector of the current phase slopes.
#include "bf/bf_stages.h"
#include "bf/bf_weight_solve.h"

namespace bf {

void Bf_AdaptWeights(BfState *s) {
    float d[2 * kMics];
    for (int k = 0; k < kBins; k++) {
        steering_vector(s->phase_slope, s->bin_freq[k], d);
        // A loaded copy: the covariance itself stays unloaded.
        s->solve_m = s->covariance[k];
        for (int i = 0; i < kMics; i++) s->solve_m.element[re_at(i, i)] += s->bin_loading[k];
        solve_bin_weights(s, d, k);
    }
}

} // namespace bf
