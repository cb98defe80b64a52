// The portable real transform against Ne10's NEON transform, bit for bit:
// the twiddle tables against the set-up the Ne10 backend builds, then
// forward and inverse on random blocks and on edge inputs (zeros, full
// scale, impulses, subnormals, infinities, NaNs). The Ne10 comparison runs
// where Ne10 is the backend (armhf); the recorded digests of the portable
// transform's output are checked on every target, and on armhf against
// Ne10's output too, so a target whose transform drifts is caught without
// Ne10 at hand.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/rfft_portable.h"
#include "kernel_inputs.h"

#if OVN_BACKEND_ARM
#include <NE10.h>
#include <dsp/NE10_fft.h>

#include "dsp/rfft_backend.h"
#define OVN_HAVE_NE10 1
#endif

namespace {

using kernel_inputs::bits;
using kernel_inputs::from_bits;
using kernel_inputs::Mix;

constexpr int kN = rfft_portable::kSize;
constexpr int kBins = kN + 2;

using Block = std::vector<float>;

// A transform of one block: forward (kN samples to kBins floats) or
// inverse (kBins floats to kN samples).
struct Transform {
    virtual ~Transform() = default;
    virtual void forward(const float *in, float *out) = 0;
    virtual void inverse(const float *in, float *out) = 0;
};

struct Portable : Transform {
    rfft_portable::Work work{};
    void forward(const float *in, float *out) override { rfft_portable::forward(&work, in, out); }
    void inverse(const float *in, float *out) override { rfft_portable::inverse(&work, in, out); }
};

#if defined(OVN_HAVE_NE10)
// The library's Ne10 backend, set up in its own area as the FFT service does.
struct Ne10 : Transform {
    std::vector<uint64_t> area = std::vector<uint64_t>(6028 / 8 + 1, 0);
    void *setup = nullptr;
    Ne10() {
        EXPECT_EQ(rfft_select_kernels(), 0);
        setup = rfft_setup(area.data(), 6028, kN);
        EXPECT_NE(setup, nullptr);
    }
    void forward(const float *in, float *out) override { rfft_forward(setup, in, out); }
    void inverse(const float *in, float *out) override { rfft_inverse(setup, in, out); }
};
#endif

Block filled(float v) { return Block(kBins, v); }

// FNV-1a over the bits of the floats.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const float *x, int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t u = bits(x[i]);
            for (int b = 0; b < 4; ++b) {
                h = (h ^ (u & 0xFFu)) * 1099511628211ull;
                u >>= 8;
            }
        }
    }
};

// A fixed-seed generator written out, so the digest inputs are the same
// with every compiler and library.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s;
    }
    // Audio-like samples in [-1, 1).
    float sample() { return static_cast<float>(static_cast<int32_t>(next())) / 2147483648.0f; }
    // Any bit pattern: every class of float, NaNs with payloads included.
    float any() { return from_bits(next()); }
};

// Edge inputs, each a forward input (its first kN floats) and an inverse
// input (kBins floats): zeros, full scale, impulses, subnormals, infinities,
// NaNs.
std::vector<Block> edge_blocks() {
    std::vector<Block> blocks;
    for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 32767.0f, -32768.0f, 3.4028235e38f, -3.4028235e38f}) {
        blocks.push_back(filled(v));
    }
    // Alternating full scale: everything lands in one bin.
    Block alternating(kBins);
    for (int i = 0; i < kBins; ++i) alternating[i] = i % 2 == 0 ? 32767.0f : -32768.0f;
    blocks.push_back(alternating);
    // An impulse at every position, at two levels.
    for (float level : {1.0f, -3.4028235e38f}) {
        for (int p = 0; p < kBins; ++p) {
            Block x(kBins, 0.0f);
            x[static_cast<size_t>(p)] = level;
            blocks.push_back(x);
        }
    }
    // Subnormals: all of one, mixed with ordinary values, and a DC sum that
    // is subnormal although both of its halves are normal (the scalar unit
    // keeps it, the lanes would flush it).
    blocks.push_back(filled(from_bits(0x00000001u)));
    blocks.push_back(filled(from_bits(0x807FFFFFu)));
    Block mixed(kBins);
    for (int i = 0; i < kBins; ++i) mixed[i] = i % 3 == 0 ? from_bits(0x00400000u | static_cast<uint32_t>(i)) : 0.25f;
    blocks.push_back(mixed);
    Block tiny_dc(kBins, 0.0f);
    tiny_dc[0] = 0x1.8p-126f;
    tiny_dc[1] = -0x1p-126f;
    blocks.push_back(tiny_dc);
    Block tiny_nyquist = tiny_dc;
    tiny_nyquist[1] = 0x1p-126f;
    tiny_nyquist[0] = -0x1.8p-126f;
    blocks.push_back(tiny_nyquist);
    // Infinities and NaNs: alone, at DC and Nyquist, against each other.
    const float inf = from_bits(0x7F800000u), quiet = from_bits(0x7FC12345u), signalling = from_bits(0xFF812345u);
    for (float special : {inf, -inf, quiet, signalling}) {
        for (int p : {0, 1, 2, 77, kN, kN + 1}) {
            Block x(kBins, 0.5f);
            x[static_cast<size_t>(p)] = special;
            blocks.push_back(x);
        }
    }
    Block inf_minus_inf(kBins, 0.0f);
    inf_minus_inf[0] = inf;
    inf_minus_inf[1] = inf;
    inf_minus_inf[kN] = -inf;
    blocks.push_back(inf_minus_inf);
    Block two_nans(kBins, 0.0f);
    two_nans[0] = quiet;
    two_nans[1] = signalling;
    two_nans[kN] = signalling;
    blocks.push_back(two_nans);
    return blocks;
}

// The inputs of the digests: the edge inputs, audio-like blocks at three
// levels, then blocks of arbitrary bit patterns.
std::vector<Block> digest_blocks() {
    Lcg g{2026};
    std::vector<Block> blocks = edge_blocks();
    for (float level : {1.0f, 32768.0f, 1e-30f}) {
        for (int b = 0; b < 8; ++b) {
            Block x(kBins);
            for (float &v : x) v = level * g.sample();
            blocks.push_back(x);
        }
    }
    for (int b = 0; b < 8; ++b) {
        Block x(kBins);
        for (float &v : x) v = g.any();
        blocks.push_back(x);
    }
    return blocks;
}

// Digests of the forward transform of the blocks and of the inverse of
// blocks read as spectra.
void digests(Transform &t, uint64_t &forward, uint64_t &inverse) {
    Digest f, i;
    Block out(kBins);
    for (const Block &x : digest_blocks()) {
        t.forward(x.data(), out.data());
        f.add(out.data(), kBins);
    }
    for (const Block &x : digest_blocks()) {
        t.inverse(x.data(), out.data());
        i.add(out.data(), kN);
    }
    forward = f.h;
    inverse = i.h;
}

// Recorded from Ne10's NEON transform on armhf.
constexpr uint64_t kForwardDigest = 0x32dfe106e2cbe996ull;
constexpr uint64_t kInverseDigest = 0x6e42a80bb81e39d4ull;

TEST(RfftPortable, OutputMatchesTheRecordedDigests) {
    Portable portable;
    uint64_t forward = 0, inverse = 0;
    digests(portable, forward, inverse);
    std::printf("portable: forward digest %016llx, inverse digest %016llx\n",
                static_cast<unsigned long long>(forward), static_cast<unsigned long long>(inverse));
    EXPECT_EQ(forward, kForwardDigest);
    EXPECT_EQ(inverse, kInverseDigest);
#if defined(OVN_HAVE_NE10)
    Ne10 ne10;
    digests(ne10, forward, inverse);
    std::printf("Ne10:     forward digest %016llx, inverse digest %016llx\n",
                static_cast<unsigned long long>(forward), static_cast<unsigned long long>(inverse));
    EXPECT_EQ(forward, kForwardDigest);
    EXPECT_EQ(inverse, kInverseDigest);
#endif
}

TEST(RfftPortable, InverseUndoesForward) {
    Portable t;
    Lcg g{7};
    Block x(kN), spectrum(kBins), back(kN);
    for (float &v : x) v = g.sample();
    t.forward(x.data(), spectrum.data());
    EXPECT_EQ(spectrum[1], 0.0f);
    EXPECT_EQ(spectrum[kN + 1], 0.0f);
    t.inverse(spectrum.data(), back.data());
    for (int i = 0; i < kN; ++i) ASSERT_NEAR(back[i], x[i], 1e-6f) << i;
}

#if defined(OVN_HAVE_NE10)

// The first mismatching float of two transforms' outputs, as text.
std::string first_mismatch(const char *what, int block, const float *want, const float *got, int n) {
    for (int i = 0; i < n; ++i) {
        if (bits(want[i]) != bits(got[i])) {
            char text[160];
            std::snprintf(text, sizeof text, "%s block %d, float %d: Ne10 %08x, portable %08x", what, block, i,
                          bits(want[i]), bits(got[i]));
            return text;
        }
    }
    return "";
}

// Runs both transforms both ways over the blocks; every block is a forward
// input (its first kN floats) and an inverse input (kBins floats).
int compare(const std::vector<Block> &blocks, const char *what) {
    Ne10 ne10;
    Portable portable;
    Block want(kBins), got(kBins);
    int compared = 0;
    for (const Block &x : blocks) {
        const int b = compared++;
        want.assign(kBins, from_bits(kernel_inputs::kSentinel));
        got = want;
        ne10.forward(x.data(), want.data());
        portable.forward(x.data(), got.data());
        const std::string f = first_mismatch(what, b, want.data(), got.data(), kBins);
        EXPECT_EQ(f, "") << "forward";
        want.assign(kBins, from_bits(kernel_inputs::kSentinel));
        got = want;
        ne10.inverse(x.data(), want.data());
        portable.inverse(x.data(), got.data());
        const std::string i = first_mismatch(what, b, want.data(), got.data(), kBins);
        EXPECT_EQ(i, "") << "inverse";
        if (!f.empty() || !i.empty()) break;
    }
    return compared;
}

TEST(RfftCrosscheck, TablesAreTheNe10Setup) {
    Ne10 ne10;
    const auto *st = static_cast<ne10_fft_r2c_cfg_float32_t>(ne10.setup);
    // The factorisation the portable stages are written for: 128 = 2 * 4 * 4 * 4,
    // the radix 2 folded into a radix-8 first stage.
    const ne10_int32_t factors[11] = {4, 64, 4, 32, 4, 8, 4, 2, 2, 1, NE10_FFT_ALG_24};
    EXPECT_EQ(std::memcmp(st->factors, factors, sizeof factors), 0);
    // The first 6 twiddles belong to the radix-4 stage that the radix-8 stage absorbs.
    for (int k = 0; k < 120; ++k) {
        ASSERT_EQ(bits(st->twiddles[6 + k].r), bits(rfft_portable::kStageTwiddles[k][0])) << k;
        ASSERT_EQ(bits(st->twiddles[6 + k].i), bits(rfft_portable::kStageTwiddles[k][1])) << k;
    }
    for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(bits(st->super_twiddles[k].r), bits(rfft_portable::kSplitTwiddles[k][0])) << k;
        ASSERT_EQ(bits(st->super_twiddles[k].i), bits(rfft_portable::kSplitTwiddles[k][1])) << k;
    }
}

TEST(RfftCrosscheck, RandomBlocks) {
    Mix mix(20261224);
    std::vector<Block> audio, scaled, any;
    for (int b = 0; b < 2000; ++b) {
        Block x(kBins);
        for (float &v : x) v = mix.uniform(-1.0f, 1.0f);
        audio.push_back(x);
    }
    for (int b = 0; b < 2 * 254; ++b) {
        // From near the bottom of the normal range to near overflow.
        const float level = from_bits(static_cast<uint32_t>(1 + b % 254) << 23);
        Block x(kBins);
        for (float &v : x) v = level * mix.uniform(-1.0f, 1.0f);
        scaled.push_back(x);
    }
    for (int b = 0; b < 500; ++b) {
        any.push_back(mix.array(kBins));
    }
    const int n = compare(audio, "audio") + compare(scaled, "scaled") + compare(any, "any class");
    std::printf("random blocks compared both ways: %d\n", n);
}

TEST(RfftCrosscheck, EdgeInputs) {
    const std::vector<Block> blocks = edge_blocks();
    const int n = compare(blocks, "edge");
    std::printf("edge blocks compared both ways: %d\n", n);
}

#else

TEST(RfftCrosscheck, AgainstNe10) { GTEST_SKIP() << "Ne10 is the armhf backend"; }

#endif

} // namespace
