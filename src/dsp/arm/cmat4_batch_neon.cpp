// cmat4_batch.h on the ARM target: the bodies on NEON lanes, the arithmetic of
// the Ne10 routines behind mat4_real.h.
#include "dsp/arm/quad_neon.h"
#include "dsp/cmat4_batch_body.h"

void cmat_solve_terms_x4(const CMat4 *const m[4], const float *loading, const float *const d[4], float t[4][8],
                         float v[4][2]) {
    cmat_body::solve_terms_x4<NeonQuad>(m, loading, d, t, v);
}

void cmat_outer(const float z[8], CMat4 *o) { cmat_body::outer<NeonQuad>(z, o); }
