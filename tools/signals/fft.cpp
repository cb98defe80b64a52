// An in-place radix-2 complex FFT for the scene generators (whole-signal
// fractional delays and noise colouring): the implementation of fft.h.
#include "signals/fft.h"

#include <cmath>
#include <utility>

namespace ovntool {

size_t fft_size_for(size_t n) {
    size_t size = 1;
    while (size < n) size <<= 1;
    return size;
}

void fft(Spectrum &a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // One table of n/2 twiddles, each from its angle directly (no drift).
    std::vector<std::complex<double>> twiddle(n / 2);
    const double step = (inverse ? 2.0 : -2.0) * M_PI / static_cast<double>(n);
    for (size_t k = 0; k < n / 2; ++k) twiddle[k] = std::polar(1.0, step * static_cast<double>(k));
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t stride = n / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[start + k];
                const std::complex<double> v = a[start + k + len / 2] * twiddle[k * stride];
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
            }
        }
    }
    if (inverse) {
        const double scale = 1.0 / static_cast<double>(n);
        for (auto &x : a) x *= scale;
    }
}

} // namespace ovntool
