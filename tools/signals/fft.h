// An in-place radix-2 complex FFT for the scene generators (whole-signal
// fractional delays and noise colouring).
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace ovntool {

using Spectrum = std::vector<std::complex<double>>;

// Smallest power of two not below n.
size_t fft_size_for(size_t n);
// Forward: X[k] = sum x[t] e^{-j 2 pi k t / N}. Inverse includes 1/N.
// The size must be a power of two.
void fft(Spectrum &a, bool inverse);

} // namespace ovntool
