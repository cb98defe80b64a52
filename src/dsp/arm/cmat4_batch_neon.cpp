// cmat_outer of cmat4_batch.h on the ARM target: the body on NEON lanes, the
// arithmetic of the Ne10 routines behind mat4_real.h. The weight solve is in
// cmat4_solve_neon.cpp.
#include "dsp/arm/quad_neon.h"
#include "dsp/cmat4_batch_body.h"

void cmat_outer(const float z[8], CMat4 *o) { cmat_body::outer<NeonQuad>(z, o); }
