// Twiddle tables of the 256-point real transform. They are the values the
// ARM target's set-up computes at run time (single-precision sincosf of
// single-precision phases, -2*pi*stride*j/128 and -pi*((k + 1)/128 + 0.5)
// with pi rounded to float), recorded bit for bit: a C library's sincosf may
// round differently on another target, a table cannot. Hexadecimal literals
// are exact; tests/rfft_crosscheck_test.cpp compares them with the set-up on
// armhf. The fast stages read the same values as planes, derived here at
// compile time.
#include "dsp/rfft_portable.h"

namespace rfft_portable {

// Holds the rotation factors of the 256-point transform as constant data and derives a second
// layout from them. The lane stages load {re, im} pairs straight from the two literal tables;
// planes_of splits those pairs into separate real and imaginary arrays for the fast stages, so
// both paths multiply by identical bits. Factor j of row q sits at (q-1)*m + j within its stage:
// middle-stage q = 2, j = 4 is entry 12, an angle of -pi/2. Its real part is a small residue of
// the rounded pi, and replacing it with zero would change results. The last stage starts at entry
// 24.
constexpr float kStageTwiddles[120][2] = {
    // The middle stage: exp(-2*pi*i*4*j*q/128), q = 1, 2, 3 (one row each), j = 0..7.
    {0x1p+0f, -0x0p+0f}, {0x1.f6297cp-1f, -0x1.8f8b84p-3f},
    {0x1.d906bcp-1f, -0x1.87de2cp-2f}, {0x1.a9b662p-1f, -0x1.1c73b4p-1f},
    {0x1.6a09e6p-1f, -0x1.6a09e6p-1f}, {0x1.1c73b2p-1f, -0x1.a9b664p-1f},
    {0x1.87de2ap-2f, -0x1.d906bcp-1f}, {0x1.8f8b78p-3f, -0x1.f6297ep-1f},
    {0x1p+0f, -0x0p+0f}, {0x1.d906bcp-1f, -0x1.87de2cp-2f},
    {0x1.6a09e6p-1f, -0x1.6a09e6p-1f}, {0x1.87de2ap-2f, -0x1.d906bcp-1f},
    {-0x1.777a5cp-25f, -0x1p+0f}, {-0x1.87de3p-2f, -0x1.d906bcp-1f},
    {-0x1.6a09e6p-1f, -0x1.6a09e6p-1f}, {-0x1.d906cp-1f, -0x1.87de2p-2f},
    {0x1p+0f, -0x0p+0f}, {0x1.a9b662p-1f, -0x1.1c73b4p-1f},
    {0x1.87de2ap-2f, -0x1.d906bcp-1f}, {-0x1.8f8b84p-3f, -0x1.f6297cp-1f},
    {-0x1.6a09e6p-1f, -0x1.6a09e6p-1f}, {-0x1.f6297ep-1f, -0x1.8f8b82p-3f},
    {-0x1.d906bcp-1f, 0x1.87de2ap-2f}, {-0x1.1c73acp-1f, 0x1.a9b668p-1f},
    // The last stage: exp(-2*pi*i*j*q/128), q = 1, 2, 3 (one row each), j = 0..31.
    {0x1p+0f, -0x0p+0f}, {0x1.ff621ep-1f, -0x1.91f66p-5f},
    {0x1.fd88dap-1f, -0x1.917a6cp-4f}, {0x1.fa7558p-1f, -0x1.2c8106p-3f},
    {0x1.f6297cp-1f, -0x1.8f8b84p-3f}, {0x1.f0a7fp-1f, -0x1.f19f9ap-3f},
    {0x1.e9f416p-1f, -0x1.294064p-2f}, {0x1.e2121p-1f, -0x1.58f9a8p-2f},
    {0x1.d906bcp-1f, -0x1.87de2cp-2f}, {0x1.ced7bp-1f, -0x1.b5d1p-2f},
    {0x1.c38b2ep-1f, -0x1.e2b5d4p-2f}, {0x1.b72834p-1f, -0x1.07387ap-1f},
    {0x1.a9b662p-1f, -0x1.1c73b4p-1f}, {0x1.9b3e04p-1f, -0x1.30ff8p-1f},
    {0x1.8bc806p-1f, -0x1.44cf34p-1f}, {0x1.7b5df2p-1f, -0x1.57d694p-1f},
    {0x1.6a09e6p-1f, -0x1.6a09e6p-1f}, {0x1.57d692p-1f, -0x1.7b5df4p-1f},
    {0x1.44cf32p-1f, -0x1.8bc806p-1f}, {0x1.30ff8p-1f, -0x1.9b3e04p-1f},
    {0x1.1c73b2p-1f, -0x1.a9b664p-1f}, {0x1.073878p-1f, -0x1.b72836p-1f},
    {0x1.e2b5cep-2f, -0x1.c38b3p-1f}, {0x1.b5d102p-2f, -0x1.ced7bp-1f},
    {0x1.87de2ap-2f, -0x1.d906bcp-1f}, {0x1.58f9a6p-2f, -0x1.e2121p-1f},
    {0x1.29406p-2f, -0x1.e9f416p-1f}, {0x1.f19f9p-3f, -0x1.f0a7fp-1f},
    {0x1.8f8b78p-3f, -0x1.f6297ep-1f}, {0x1.2c810ap-3f, -0x1.fa7558p-1f},
    {0x1.917a6ap-4f, -0x1.fd88dap-1f}, {0x1.91f652p-5f, -0x1.ff621ep-1f},
    {0x1p+0f, -0x0p+0f}, {0x1.fd88dap-1f, -0x1.917a6cp-4f},
    {0x1.f6297cp-1f, -0x1.8f8b84p-3f}, {0x1.e9f416p-1f, -0x1.294064p-2f},
    {0x1.d906bcp-1f, -0x1.87de2cp-2f}, {0x1.c38b2ep-1f, -0x1.e2b5d4p-2f},
    {0x1.a9b662p-1f, -0x1.1c73b4p-1f}, {0x1.8bc806p-1f, -0x1.44cf34p-1f},
    {0x1.6a09e6p-1f, -0x1.6a09e6p-1f}, {0x1.44cf32p-1f, -0x1.8bc806p-1f},
    {0x1.1c73b2p-1f, -0x1.a9b664p-1f}, {0x1.e2b5cep-2f, -0x1.c38b3p-1f},
    {0x1.87de2ap-2f, -0x1.d906bcp-1f}, {0x1.29406p-2f, -0x1.e9f416p-1f},
    {0x1.8f8b78p-3f, -0x1.f6297ep-1f}, {0x1.917a6ap-4f, -0x1.fd88dap-1f},
    {-0x1.777a5cp-25f, -0x1p+0f}, {-0x1.917a82p-4f, -0x1.fd88dap-1f},
    {-0x1.8f8b84p-3f, -0x1.f6297cp-1f}, {-0x1.294066p-2f, -0x1.e9f414p-1f},
    {-0x1.87de3p-2f, -0x1.d906bcp-1f}, {-0x1.e2b5dap-2f, -0x1.c38b2ep-1f},
    {-0x1.1c73b8p-1f, -0x1.a9b66p-1f}, {-0x1.44cf32p-1f, -0x1.8bc808p-1f},
    {-0x1.6a09e6p-1f, -0x1.6a09e6p-1f}, {-0x1.8bc808p-1f, -0x1.44cf32p-1f},
    {-0x1.a9b664p-1f, -0x1.1c73b2p-1f}, {-0x1.c38b32p-1f, -0x1.e2b5ccp-2f},
    {-0x1.d906cp-1f, -0x1.87de2p-2f}, {-0x1.e9f416p-1f, -0x1.294066p-2f},
    {-0x1.f6297ep-1f, -0x1.8f8b82p-3f}, {-0x1.fd88dap-1f, -0x1.917a6p-4f},
    {0x1p+0f, -0x0p+0f}, {0x1.fa7558p-1f, -0x1.2c8106p-3f},
    {0x1.e9f416p-1f, -0x1.294064p-2f}, {0x1.ced7bp-1f, -0x1.b5d1p-2f},
    {0x1.a9b662p-1f, -0x1.1c73b4p-1f}, {0x1.7b5df2p-1f, -0x1.57d694p-1f},
    {0x1.44cf32p-1f, -0x1.8bc806p-1f}, {0x1.073878p-1f, -0x1.b72836p-1f},
    {0x1.87de2ap-2f, -0x1.d906bcp-1f}, {0x1.f19fap-3f, -0x1.f0a7fp-1f},
    {0x1.917a6ap-4f, -0x1.fd88dap-1f}, {-0x1.91f682p-5f, -0x1.ff621ep-1f},
    {-0x1.8f8b84p-3f, -0x1.f6297cp-1f}, {-0x1.58f9a4p-2f, -0x1.e2121p-1f},
    {-0x1.e2b5dap-2f, -0x1.c38b2ep-1f}, {-0x1.30ff82p-1f, -0x1.9b3e04p-1f},
    {-0x1.6a09e6p-1f, -0x1.6a09e6p-1f}, {-0x1.9b3e04p-1f, -0x1.30ff82p-1f},
    {-0x1.c38b2ep-1f, -0x1.e2b5dap-2f}, {-0x1.e21212p-1f, -0x1.58f9a4p-2f},
    {-0x1.f6297ep-1f, -0x1.8f8b82p-3f}, {-0x1.ff621ep-1f, -0x1.91f67ap-5f},
    {-0x1.fd88dap-1f, 0x1.917a8ep-4f}, {-0x1.f0a7fp-1f, 0x1.f19fap-3f},
    {-0x1.d906bcp-1f, 0x1.87de2ap-2f}, {-0x1.b72836p-1f, 0x1.073878p-1f},
    {-0x1.8bc80ap-1f, 0x1.44cf3p-1f}, {-0x1.57d692p-1f, 0x1.7b5df4p-1f},
    {-0x1.1c73acp-1f, 0x1.a9b668p-1f}, {-0x1.b5d0f6p-2f, 0x1.ced7b2p-1f},
    {-0x1.29405ap-2f, 0x1.e9f416p-1f}, {-0x1.2c80fep-3f, 0x1.fa7558p-1f},
};

// Entry k - 1 serves bin k, since bin 0 is formed from Z[0] without a factor. Bin 32 reads entry
// 31, angle -3*pi/4, hence two equal parts. The split loop steps k = 1, 5, ..., 61 and loads four
// pairs at a time, so its last load takes entries 60..63 and ends exactly at the end of the table.
// Bins above 64 need no entries: they come out of the same butterfly as their mirror bins 128 - k.
// Values that mathematics makes equal may differ in the last bit here, so don't regenerate one
// half from the other by symmetry.
constexpr float kSplitTwiddles[64][2] = {
    {-0x1.92155ap-6f, -0x1.ffd886p-1f}, {-0x1.91f682p-5f, -0x1.ff621ep-1f},
    {-0x1.2d520cp-4f, -0x1.fe9cdap-1f}, {-0x1.917a82p-4f, -0x1.fd88dap-1f},
    {-0x1.f564eep-4f, -0x1.fc2646p-1f}, {-0x1.2c8114p-3f, -0x1.fa7558p-1f},
    {-0x1.5e214cp-3f, -0x1.f8765p-1f}, {-0x1.8f8b84p-3f, -0x1.f6297cp-1f},
    {-0x1.c0b83p-3f, -0x1.f38f3ap-1f}, {-0x1.f19f9ap-3f, -0x1.f0a7fp-1f},
    {-0x1.111d2cp-2f, -0x1.ed740ep-1f}, {-0x1.294066p-2f, -0x1.e9f414p-1f},
    {-0x1.4135c8p-2f, -0x1.e6288ep-1f}, {-0x1.58f9acp-2f, -0x1.e2121p-1f},
    {-0x1.708854p-2f, -0x1.ddb13cp-1f}, {-0x1.87de3p-2f, -0x1.d906bcp-1f},
    {-0x1.9ef796p-2f, -0x1.d4134cp-1f}, {-0x1.b5d1p-2f, -0x1.ced7bp-1f},
    {-0x1.cc66ecp-2f, -0x1.c954b2p-1f}, {-0x1.e2b5dap-2f, -0x1.c38b2ep-1f},
    {-0x1.f8ba4cp-2f, -0x1.bd7c0cp-1f}, {-0x1.07387ap-1f, -0x1.b72834p-1f},
    {-0x1.11eb38p-1f, -0x1.b090a4p-1f}, {-0x1.1c73b8p-1f, -0x1.a9b66p-1f},
    {-0x1.26d054p-1f, -0x1.a29a7ap-1f}, {-0x1.30ff82p-1f, -0x1.9b3e04p-1f},
    {-0x1.3affa6p-1f, -0x1.93a222p-1f}, {-0x1.44cf32p-1f, -0x1.8bc808p-1f},
    {-0x1.4e6cacp-1f, -0x1.83b0ep-1f}, {-0x1.57d696p-1f, -0x1.7b5dfp-1f},
    {-0x1.610b7ap-1f, -0x1.72d08p-1f}, {-0x1.6a09e6p-1f, -0x1.6a09e6p-1f},
    {-0x1.72d086p-1f, -0x1.610b74p-1f}, {-0x1.7b5df6p-1f, -0x1.57d69p-1f},
    {-0x1.83b0ep-1f, -0x1.4e6cacp-1f}, {-0x1.8bc808p-1f, -0x1.44cf32p-1f},
    {-0x1.93a226p-1f, -0x1.3affap-1f}, {-0x1.9b3e08p-1f, -0x1.30ff7ap-1f},
    {-0x1.a29a7ap-1f, -0x1.26d054p-1f}, {-0x1.a9b664p-1f, -0x1.1c73b2p-1f},
    {-0x1.b090a8p-1f, -0x1.11eb3p-1f}, {-0x1.b72834p-1f, -0x1.07387ap-1f},
    {-0x1.bd7c0cp-1f, -0x1.f8ba4ap-2f}, {-0x1.c38b32p-1f, -0x1.e2b5ccp-2f},
    {-0x1.c954b2p-1f, -0x1.cc66ecp-2f}, {-0x1.ced7bp-1f, -0x1.b5d0fep-2f},
    {-0x1.d4134ep-1f, -0x1.9ef78ep-2f}, {-0x1.d906cp-1f, -0x1.87de2p-2f},
    {-0x1.ddb13cp-1f, -0x1.708854p-2f}, {-0x1.e21212p-1f, -0x1.58f9a4p-2f},
    {-0x1.e6289p-1f, -0x1.4135cp-2f}, {-0x1.e9f416p-1f, -0x1.294066p-2f},
    {-0x1.ed740ep-1f, -0x1.111d24p-2f}, {-0x1.f0a7fp-1f, -0x1.f19f8ap-3f},
    {-0x1.f38f3cp-1f, -0x1.c0b81p-3f}, {-0x1.f6297ep-1f, -0x1.8f8b82p-3f},
    {-0x1.f8765p-1f, -0x1.5e213ap-3f}, {-0x1.fa7558p-1f, -0x1.2c80f4p-3f},
    {-0x1.fc2646p-1f, -0x1.f564ecp-4f}, {-0x1.fd88dap-1f, -0x1.917a6p-4f},
    {-0x1.fe9cdcp-1f, -0x1.2d51eap-4f}, {-0x1.ff621ep-1f, -0x1.91f5fap-5f},
    {-0x1.ffd886p-1f, -0x1.92154cp-6f}, {-0x1p+0f, 0x1.777a5cp-24f},
};

namespace {

// Taking the array by reference lets N be deduced from the table itself. A table whose length
// disagrees with the TwiddlePlanes size it initializes therefore fails to compile instead of
// leaving a tail of zeros.
template <int N>
constexpr TwiddlePlanes<N> planes_of(const float (&pairs)[N][2]) {
    // The braces zero both planes first; before C++20 a constexpr function may not declare an
    // uninitialized variable, and the loop then overwrites all N entries of each plane.
    TwiddlePlanes<N> p{};
    // The index is kept unchanged, so row offsets valid for the pairs hold for the planes too:
    // pair 24, the first of the last stage, lands in re[24] and im[24], where the transforms point
    // last_re and last_im.
    for (int k = 0; k < N; ++k) {
        // Plain copies keep the sign of zero. The pair {1, -0} must give im = -0: in a forward
        // product with x.r > 0 and x.i = -0, the imaginary part is -0 + -0 = -0, whereas a +0
        // factor would turn it into +0.
        p.re[k] = pairs[k][0];
        p.im[k] = pairs[k][1];
    }
    return p;
}

} // namespace

// This needs kStageTwiddles to be constexpr, not merely const, because an array of const floats
// can't be read in a constant expression. Being constant-initialized, the planes are ready before
// any dynamic initializer runs. External linkage comes from the extern declaration in the header,
// so that include must stay.
const TwiddlePlanes<120> kStagePlanes = planes_of(kStageTwiddles);
// The shift by one carries over from the pairs: re[k - 1] and im[k - 1] belong to bin k, so re[63]
// and im[63] hold the factor of bin 64, the bin that is its own mirror.
const TwiddlePlanes<64> kSplitPlanes = planes_of(kSplitTwiddles);

} // namespace rfft_portable
