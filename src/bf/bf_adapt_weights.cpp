// Bf_AdaptWeights: MVDR weights of every bin from the loaded noise covariance
// and the steering vector of the current phase slopes, four bins at a time.
#include "bf/bf_stages.h"
#include "bf/bf_weight_solve.h"

namespace bf {

void Bf_AdaptWeights(BfState *s) {
    float d[kSolveBins][2 * kMics];
    float loading[kSolveBins];
    const CMat4 *m[kSolveBins];
    const float *dv[kSolveBins];
    const SteeringCache &cache = steering_cache(s);
    for (int k0 = 0; k0 < kBins; k0 += kSolveBins) {
        const int n = kBins - k0 < kSolveBins ? kBins - k0 : kSolveBins;
        for (int b = 0; b < kSolveBins; b++) {
            // The covariance itself stays unloaded: the solve adds the loading.
            const int k = k0 + (b < n ? b : 0);
            m[b] = &s->covariance[k];
            loading[b] = s->bin_loading[k];
            dv[b] = d[b < n ? b : 0];
        }
        cached_steering_vectors(cache, s, k0, n, d);
        solve_bin_weights(s, m, loading, dv, k0, n);
    }
}

} // namespace bf
