// The real FFT service: layout and scaling of the spectrum, round trips, the
// set-up inside the caller's area and the messages of its failure paths.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/fft_service.h"
#include "support/capture.h"

using testsupport::capture_stdout;

namespace {

constexpr double kPi = 3.14159265358979323846;

// An FFT service set up in its own area, as the beamformer's Init does.
struct Service {
    // Words of 64 bits give the area 8-byte alignment, and the extra one covers the remainder:
    // 6028 / 8 + 1 is 754 words, or 6032 bytes. The service keeps a pointer into this storage, so
    // a copied Service would still point into the original's area.
    std::vector<uint64_t> area;
    FftService s{};
    float p[128]{};
    float q[256]{};

    // Kernels are selected before FFT_Init, and size, area and a cleared init_flag must be in
    // place by then, because FFT_Init reads them to decide whether to set up, refuse or report an
    // earlier set-up.
    Service() : area(static_cast<std::size_t>(FFT_GetAreaSize(256)) / 8 + 1, 0) {
        FFT_SelectKernels();
        s.size = 256;
        s.fft_Ne10_cfg = area.data();
        s.init_flag = 0;
        EXPECT_EQ(FFT_Init(&s), 0);
    }
    // Transforms a in place, forward for 1 and inverse for -1. The array needs 258 floats, since
    // 256 samples become 129 complex bins.
    void run(float *a, int direction) { Hrk_rdft(&s, 256, direction, a, p, q); }
};

} // namespace

// Callers reserve this many bytes themselves, so the sizes are part of the interface. All three
// fit 21 bytes per point plus 652: 21 * 256 + 652 = 6028.
TEST(FftService, AreaSizes) {
    EXPECT_EQ(FFT_GetAreaSize(256), 6028);
    EXPECT_EQ(FFT_GetAreaSize(128), 3340);
    EXPECT_EQ(FFT_GetAreaSize(512), 11404);
}

// The forward transform is unscaled, with bin k at a[2k] and a[2k + 1]. A constant 1 sums to 256
// in bin 0; a unit cosine shares its 256 between bin 4 and the mirrored bin that is not stored,
// leaving 128; alternating signs land whole in bin 128.
TEST(FftService, ForwardOfKnownSignals) {
    Service f;
    struct Case {
        const char *what;
        double (*signal)(int t);
        int bin;
        float value;
    };
    const Case cases[] = {
        {"all ones", [](int) { return 1.0; }, 0, 256.0f},
        {"cosine at bin 4", [](int t) { return std::cos(2.0 * kPi * 4.0 * t / 256.0); }, 4, 128.0f},
        {"alternating signs", [](int t) { return t % 2 == 0 ? 1.0 : -1.0; }, 128, 256.0f},
    };
    for (const Case &c : cases) {
        alignas(8) float a[258];
        for (int t = 0; t < 256; t++) a[t] = static_cast<float>(c.signal(t));
        a[256] = a[257] = 12345.0f;  // the forward transform must not read these
        f.run(a, 1);
        for (int k = 0; k <= 128; k++) {
            const float want = k == c.bin ? c.value : 0.0f;
            ASSERT_NEAR(a[2 * k], want, 2e-4f) << c.what << " bin " << k;
            ASSERT_NEAR(a[2 * k + 1], 0.0f, 2e-4f) << c.what << " bin " << k;
        }
        EXPECT_EQ(a[1], 0.0f) << c.what;    // DC and Nyquist have no imaginary part
        EXPECT_EQ(a[257], 0.0f) << c.what;
    }
}

TEST(FftService, InverseIncludesOneOverN) {
    Service f;
    alignas(8) float a[258] = {};
    // Bin 4 and its implied mirror add up to 2 * 128 / 256 = 1, the amplitude of the expected
    // cosine.
    a[2 * 4] = 128.0f;
    a[1] = 99.0f;    // ignored imaginary parts of DC and Nyquist
    a[257] = -99.0f;
    f.run(a, -1);
    for (int t = 0; t < 256; t++) {
        ASSERT_NEAR(a[t], std::cos(2.0 * kPi * 4.0 * t / 256.0), 1e-6) << t;
    }
    // The inverse yields 256 samples and clears the two floats after them, so no part of the
    // spectrum is left there.
    EXPECT_EQ(a[256], 0.0f);
    EXPECT_EQ(a[257], 0.0f);
}

TEST(FftService, RoundTripsReturnTheInput) {
    Service f;
    alignas(8) float x[258], a[258];
    uint32_t seed = 12345;
    for (int t = 0; t < 256; t++) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves a value from 0 to 2^24 - 1, so the remainder is not negative and the
        // samples run from -1 to 1 in steps of 0.0001.
        x[t] = static_cast<float>(static_cast<int32_t>(seed >> 8) % 20001) / 10000.0f - 1.0f;
    }
    std::memcpy(a, x, sizeof a);
    f.run(a, 1);
    f.run(a, -1);
    for (int t = 0; t < 256; t++) ASSERT_NEAR(a[t], x[t], 2e-6f) << t;

    // Inverse then forward on a spectrum with real DC and Nyquist.
    alignas(8) float spectrum[258];
    for (int i = 0; i < 258; i++) spectrum[i] = x[i % 256];
    // The inverse ignores these two parts and the forward transform returns them as zero, so any
    // other value would be lost on the way round.
    spectrum[1] = spectrum[257] = 0.0f;
    std::memcpy(a, spectrum, sizeof a);
    f.run(a, -1);
    f.run(a, 1);
    // The tolerance is wider than for samples because the unscaled forward transform sums 256
    // terms, and its rounding error grows with them.
    for (int i = 0; i < 258; i++) ASSERT_NEAR(a[i], spectrum[i], 2e-4f) << i;
}

TEST(FftService, OtherDirectionsDoNothing) {
    Service f;
    alignas(8) float a[258], before[258];
    for (int i = 0; i < 258; i++) a[i] = before[i] = static_cast<float>(i);
    // Only 1 and -1 select a transform; other values must leave the buffer bit for bit unchanged
    // and print nothing.
    for (int direction : {0, 2, -2}) {
        const std::string out = capture_stdout([&] { f.run(a, direction); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(std::memcmp(a, before, sizeof a), 0) << direction;
    }
}

TEST(FftService, FailurePathsPrintTheirLines) {
    std::string out = capture_stdout([] { EXPECT_EQ(FFT_Init(nullptr), -1); });
    EXPECT_EQ(out, "[FFT]The handle is NULL\n");

    // This service was set up by its constructor, so a second FFT_Init reports that and still
    // returns 0: repeating it is no error.
    Service f;
    out = capture_stdout([&] { EXPECT_EQ(FFT_Init(&f.s), 0); });
    EXPECT_EQ(out, "[FFT]Ne10 has init already\n");

    // A size without an area is refused, as the service does not allocate one of its own.
    FftService empty{};
    empty.size = 256;
    out = capture_stdout([&] { EXPECT_EQ(FFT_Init(&empty), -1); });
    EXPECT_EQ(out, "[FFT] Please assigned the begining address about FFT workingbuffer in Init.\n");

    alignas(8) float a[258] = {1.0f};
    out = capture_stdout([&] { Hrk_rdft(nullptr, 256, 1, a, f.p, f.q); });
    EXPECT_EQ(out, "[Audio] Ne10_workingBufPtr is Null in fft\n");

    // A missing p is refused in both directions before the data is touched, so a[0] keeps its 1.
    // The second line prints the configuration's address, hence the expected text is built at run
    // time.
    for (int direction : {1, -1}) {
        out = capture_stdout([&] { Hrk_rdft(&f.s, 256, direction, a, nullptr, f.q); });
        char expected[160];
        std::snprintf(expected, sizeof expected, "address = %p is NULL in Hrk_rdft\n", f.s.fft_Ne10_cfg);
        EXPECT_EQ(out, std::string("[Audio] input Null in Ne10_workingBufPtr->fft_Ne10_cfg\n") + expected);
        EXPECT_EQ(a[0], 1.0f);
    }

    out = capture_stdout([] { FFT_Free(nullptr); });
    EXPECT_EQ(out, "handle is NULL in FFT_Free!\t\n");
    // Freeing clears init_flag, the mark by which FFT_Init recognises a service already set up.
    FFT_Free(&f.s);
    EXPECT_EQ(f.s.init_flag, 0);
}

TEST(FftService, SetUpStaysInsideTheArea) {
    // Guard bytes around an exactly sized area must survive the set-up and
    // the transforms.
    const int size = FFT_GetAreaSize(256);
    // Leaves 32 guard bytes on either side of the area. An offset of 32 also preserves the 8-byte
    // alignment that is asserted next.
    std::vector<unsigned char> block(static_cast<std::size_t>(size) + 64, 0xCD);
    unsigned char *area = block.data() + 32;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(area) % 8, 0u);
    FFT_SelectKernels();
    FftService s{};
    s.size = 256;
    s.fft_Ne10_cfg = area;
    ASSERT_EQ(FFT_Init(&s), 0);
    alignas(8) float a[258] = {};
    a[0] = 1.0f;
    float p[128], q[256];
    Hrk_rdft(&s, 256, 1, a, p, q);
    Hrk_rdft(&s, 256, -1, a, p, q);
    EXPECT_NEAR(a[0], 1.0f, 1e-6f);
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(block[i], 0xCD);
        // The first byte past the area is 32 + size, with no rounding up, so an overrun by a
        // single byte shows unless it happens to write 0xCD.
        ASSERT_EQ(block[32 + static_cast<std::size_t>(size) + i], 0xCD);
    }
    // FFT_Init may move the pointer forward within the area, but not in front of it.
    EXPECT_GE(reinterpret_cast<unsigned char *>(s.fft_Ne10_cfg), area);
}
