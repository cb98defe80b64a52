// The real-transform backend behind the FFT service: Ne10 on 32-bit ARM,
// the portable transform (rfft_portable.h, the same bits) elsewhere. Each
// backend builds its whole set-up inside a block of caller memory and
// allocates nothing.
#pragma once

#include <cstddef>

// Selects the backend's transform kernels for the process. 0, or -1 on failure.
int rfft_select_kernels();

// Builds an n-point real-transform set-up in area (area_size bytes, zeroed by
// the caller). Returns the set-up, or null when it does not fit or n is not
// supported.
void *rfft_setup(void *area, std::size_t area_size, int n);

// in: n real samples; out: n/2 + 1 complex bins (n + 2 floats), unscaled.
void rfft_forward(void *setup, const float *in, float *out);

// in: n/2 + 1 complex bins (imaginary parts of the first and last ignored);
// out: n real samples, scaled by 1/n.
void rfft_inverse(void *setup, const float *in, float *out);
