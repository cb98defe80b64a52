// The 256-point real transform in portable code, over the four-lane vector
// type: the ARM target's transform (a radix-8 first stage, two radix-4
// stages with twiddles and the split of the half-length complex transform
// into the real spectrum) reproduced operation by operation, so every target
// computes the same bits. Built on every target: the active transform where
// Ne10 is not used, the reference for the Ne10 backend on armhf.
#pragma once

namespace rfft_portable {

constexpr int kSize = 256;

// Room for the complex transform between its stages: two complex[128]
// buffers, in the caller's memory.
struct Work {
    float a[kSize];
    float b[kSize];
};

// in: 256 real samples; out: 129 complex bins (258 floats), unscaled.
void forward(Work *work, const float *in, float *out);

// in: 129 complex bins (the imaginary parts of the first and the last are
// ignored); out: 256 real samples, scaled by 1/256.
void inverse(Work *work, const float *in, float *out);

// For the tests: the same transforms, returning how many of their four
// stages took the fast path (rfft_fast.h; the bits are the same either way),
// and the transforms by the lane stages alone, the fast path's reference.
int forward_counted(Work *work, const float *in, float *out);
int inverse_counted(Work *work, const float *in, float *out);
void forward_lanes(Work *work, const float *in, float *out);
void inverse_lanes(Work *work, const float *in, float *out);

// The twiddles as {re, im} pairs, in the order the stages read them: the
// middle radix-4 stage (3 rows of 8), then the last stage (3 rows of 32).
extern const float kStageTwiddles[120][2];
// The split's twiddles: exp(-i*pi*((k + 1)/128 + 1/2)), k = 0..63.
extern const float kSplitTwiddles[64][2];

// The same tables as planes, the real parts, then the imaginary parts, for
// the fast stages (rfft_fast.h).
template <int N>
struct TwiddlePlanes {
    float re[N];
    float im[N];
};
extern const TwiddlePlanes<120> kStagePlanes;
extern const TwiddlePlanes<64> kSplitPlanes;

} // namespace rfft_portable
