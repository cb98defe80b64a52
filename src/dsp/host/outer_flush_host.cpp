// outer_flush.h with the portable matrix kernels: cmat_outer runs on IeeeQuad.
#include "dsp/outer_flush.h"

bool cmat_outer_flushes() { return false; }
