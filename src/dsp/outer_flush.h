// Whether cmat_outer (cmat4_batch.h) forms its elements on the 32-bit ARM
// vector unit, whose lanes flush subnormal results to zero: then no element
// of an outer product is subnormal (each is zero or at least 2^-126 in size).
// Chosen at build time: true with the NEON matrix kernels, false where the
// matrix kernels are plain IEEE lanes, which keep subnormals.
#pragma once

bool cmat_outer_flushes();
