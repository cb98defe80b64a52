// The Ne10 configuration built inside the caller's area must be the one
// Ne10's own allocator builds: same factors, twiddles and super-twiddles, and
// bit-identical transforms. Only meaningful where Ne10 is the backend.
#include <gtest/gtest.h>

#if OVN_BACKEND_ARM
#include <cstring>
#include <vector>

#include <NE10.h>

#include "dsp/rfft_backend.h"

TEST(FftNe10Setup, InPlaceConfigurationMatchesNe10sOwn) {
    ASSERT_EQ(rfft_select_kernels(), 0);
    ne10_fft_r2c_cfg_float32_t own = ne10_fft_alloc_r2c_float32(256);
    ASSERT_NE(own, nullptr);
    std::vector<uint64_t> area(6028 / 8 + 1, 0);
    auto *mine = static_cast<ne10_fft_r2c_cfg_float32_t>(rfft_setup(area.data(), 6028, 256));
    ASSERT_NE(mine, nullptr);

    EXPECT_EQ(mine->ncfft, own->ncfft);
    EXPECT_EQ(std::memcmp(mine->factors, own->factors, sizeof(ne10_int32_t) * NE10_MAXFACTORS * 2), 0);
    // The radix-4 stages use the first 126 twiddles of 128.
    for (int i = 0; i < 126; i++) {
        ASSERT_EQ(mine->twiddles[i].r, own->twiddles[i].r) << i;
        ASSERT_EQ(mine->twiddles[i].i, own->twiddles[i].i) << i;
    }
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(mine->super_twiddles[i].r, own->super_twiddles[i].r) << i;
        ASSERT_EQ(mine->super_twiddles[i].i, own->super_twiddles[i].i) << i;
    }

    uint32_t seed = 99;
    for (int trial = 0; trial < 8; trial++) {
        alignas(8) float x[256], a[258], b[258], ya[256], yb[256];
        for (float &v : x) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
        }
        rfft_forward(mine, x, a);
        ne10_fft_r2c_1d_float32_neon(reinterpret_cast<ne10_fft_cpx_float32_t *>(b), x, own);
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << trial;
        rfft_inverse(mine, a, ya);
        ne10_fft_c2r_1d_float32_neon(yb, reinterpret_cast<ne10_fft_cpx_float32_t *>(b), own);
        ASSERT_EQ(std::memcmp(ya, yb, sizeof ya), 0) << trial;
    }
    ne10_fft_destroy_r2c_float32(own);
}
#else
TEST(FftNe10Setup, InPlaceConfigurationMatchesNe10sOwn) { GTEST_SKIP() << "Ne10 is the armhf backend"; }
#endif
