// Ne10's NEON real FFT with its r2c configuration built inside caller memory.
//
// Ne10 normally builds the configuration in one block from its allocator:
// the control record, then (8-byte aligned) the factors, the twiddles, the
// super-twiddles and the work buffer. This file lays out the same block in
// the caller's area and fills the tables the way Ne10's own set-up does, so
// the transforms see an identical configuration.
#include "dsp/rfft_backend.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <pthread.h>

#include <NE10.h>
#include <dsp/NE10_fft.h>

namespace {

constexpr std::uintptr_t kAlign = NE10_FFT_BYTE_ALIGNMENT;

std::uintptr_t align_up(std::uintptr_t address) { return (address + kAlign - 1) & ~(kAlign - 1); }

// Radix-4 twiddles of every stage but the first, in the order the butterflies
// read them; single precision throughout, as Ne10 computes them.
void fill_twiddles(ne10_fft_cpx_float32_t *twiddles, const ne10_int32_t *factors, ne10_int32_t ncfft) {
    const ne10_float32_t pi = NE10_PI;
    const ne10_int32_t stage_count = factors[0];
    ne10_int32_t fstride1 = factors[1];
    ne10_int32_t fstride2 = fstride1 * 2;
    ne10_int32_t fstride3 = fstride1 * 3;
    for (ne10_int32_t stage = stage_count - 1; stage > 0; stage--) {
        fstride1 >>= 2;
        fstride2 >>= 2;
        fstride3 >>= 2;
        const ne10_int32_t m = factors[2 * stage + 1];
        for (ne10_int32_t j = 0; j < m; j++) {
            const ne10_float32_t phase1 = -2 * pi * fstride1 * j / ncfft;
            const ne10_float32_t phase2 = -2 * pi * fstride2 * j / ncfft;
            const ne10_float32_t phase3 = -2 * pi * fstride3 * j / ncfft;
            sincosf(phase1, &twiddles[j].i, &twiddles[j].r);
            sincosf(phase2, &twiddles[m + j].i, &twiddles[m + j].r);
            sincosf(phase3, &twiddles[2 * m + j].i, &twiddles[2 * m + j].r);
        }
        twiddles += 3 * m;
    }
}

void fill_super_twiddles(ne10_fft_cpx_float32_t *super_twiddles, ne10_int32_t ncfft) {
    const ne10_float32_t pi = NE10_PI;
    for (ne10_int32_t i = 0; i < ncfft / 2; i++) {
        const ne10_float32_t phase = -pi * ((ne10_float32_t)(i + 1) / ncfft + 0.5f);
        sincosf(phase, &super_twiddles[i].i, &super_twiddles[i].r);
    }
}

} // namespace

namespace {

pthread_once_t g_select_once = PTHREAD_ONCE_INIT;
int g_select_result = -1;

void select_neon_routines() {
    g_select_result = ne10_init_dsp(NE10_OK) == NE10_OK ? 0 : -1;
}

} // namespace

int rfft_select_kernels() {
    // ne10_init() probes /proc/cpuinfo; the NEON routines are selected directly.
    // ne10_init_dsp writes Ne10's process-wide function pointers: it runs once
    // per process (the first caller does it, the others wait for its result),
    // so handles initialised on other threads never race with it. pthread_once
    // rather than a function-local static: the static's guard would make C
    // programs that link the static library need the C++ runtime.
    pthread_once(&g_select_once, select_neon_routines);
    return g_select_result;
}

void *rfft_setup(void *area, std::size_t area_size, int n) {
    if (n < 8 || (n & (n - 1)) != 0) return nullptr;
    const ne10_int32_t ncfft = n / 2;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(area);
    auto *st = reinterpret_cast<ne10_fft_r2c_state_float32_t *>(base);

    const std::uintptr_t factors_at = align_up(base + sizeof(ne10_fft_r2c_state_float32_t));
    const std::uintptr_t twiddles_at = factors_at + sizeof(ne10_int32_t) * NE10_MAXFACTORS * 2;
    const std::uintptr_t super_at = twiddles_at + sizeof(ne10_fft_cpx_float32_t) * ncfft;
    const std::uintptr_t buffer_at = super_at + sizeof(ne10_fft_cpx_float32_t) * (ncfft / 2);
    const std::uintptr_t end = buffer_at + sizeof(ne10_fft_cpx_float32_t) * n;
    if ((base & (kAlign - 1)) != 0 || end - base > area_size) return nullptr;

    st->factors = reinterpret_cast<ne10_int32_t *>(factors_at);
    st->twiddles = reinterpret_cast<ne10_fft_cpx_float32_t *>(twiddles_at);
    st->super_twiddles = reinterpret_cast<ne10_fft_cpx_float32_t *>(super_at);
    st->buffer = reinterpret_cast<ne10_fft_cpx_float32_t *>(buffer_at);
    st->ncfft = ncfft;

    if (ne10_factor(ncfft, st->factors, NE10_FACTOR_DEFAULT) == NE10_ERR) return nullptr;
    fill_twiddles(st->twiddles, st->factors, ncfft);
    fill_super_twiddles(st->super_twiddles, ncfft);
    return st;
}

void rfft_forward(void *setup, const float *in, float *out) {
    ne10_fft_r2c_1d_float32(reinterpret_cast<ne10_fft_cpx_float32_t *>(out), const_cast<float *>(in),
                            static_cast<ne10_fft_r2c_cfg_float32_t>(setup));
}

void rfft_inverse(void *setup, const float *in, float *out) {
    // Ne10's inverse already includes the factor 1/n.
    ne10_fft_c2r_1d_float32(out, reinterpret_cast<ne10_fft_cpx_float32_t *>(const_cast<float *>(in)),
                            static_cast<ne10_fft_r2c_cfg_float32_t>(setup));
}
