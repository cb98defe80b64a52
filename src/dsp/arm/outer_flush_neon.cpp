// outer_flush.h with the NEON matrix kernels: cmat_outer runs on NeonQuad.
#include "dsp/outer_flush.h"

bool cmat_outer_flushes() { return true; }
