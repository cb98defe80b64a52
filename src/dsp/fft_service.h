// The real FFT service: a 256-point real transform whose set-up lives inside
// the caller's working buffer.
//
// Spectrum layout: n + 2 floats, bin k at [2k] (real) and [2k+1] (imaginary),
// k = 0..n/2. Forward is unscaled; inverse includes the factor 1/n, so
// inverse(forward(x)) = x.
#pragma once

#include <cstdint>

// fft_Ne10_cfg keeps its name on every backend: it holds the set-up of
// whichever transform backend the build uses (rfft_backend.h).
struct FftService {
    // The ARM backend loads and stores 64 bits at a time: both spectra are 8-byte aligned.
    alignas(8) float scratch[258]; // one spectrum during a transform (complex[129])
    void *fft_Ne10_cfg;   // start of fft_area before set-up; the backend's set-up after
    int32_t init_flag;    // 1 after a successful set-up
    int32_t size;         // transform size n (256)
};

// Bytes of fft_area for an n-point transform: 18n + 96*floor(n/32) + 652.
int32_t FFT_GetAreaSize(int32_t n);

// Selects the transform kernels for the process; 0, or -1 on failure.
int32_t FFT_SelectKernels(void);

// Builds the set-up in the area fft_Ne10_cfg points to. 0 on success, -1 on failure.
int32_t FFT_Init(FftService *s);

// Transforms a (n + 2 floats) in place: direction 1 forward, -1 inverse,
// anything else does nothing. p and q are only tested for null.
void Hrk_rdft(FftService *s, int32_t n, int32_t direction, float *a, void *p, void *q);

void FFT_Free(FftService *s);
