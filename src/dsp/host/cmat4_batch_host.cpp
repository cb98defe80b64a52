// cmat4_batch.h without the ARM matrix routines: the bodies on plain IEEE
// lanes, the arithmetic of the portable real layer.
#include "dsp/cmat4_batch_body.h"
#include "dsp/host/quad_ieee.h"

void cmat_solve_terms_x4(const CMat4 *const m[4], const float *loading, const float *const d[4], float t[4][8],
                         float v[4][2]) {
    cmat_body::solve_terms_x4<IeeeQuad>(m, loading, d, t, v);
}

void cmat_outer(const float z[8], CMat4 *o) { cmat_body::outer<IeeeQuad>(z, o); }
