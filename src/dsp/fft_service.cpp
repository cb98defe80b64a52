// The real FFT service: set-up inside fft_area, the in-place transform
// Hrk_rdft and its messages. The transform itself comes from the backend.
#include "dsp/fft_service.h"

#include <cstdio>
#include <cstring>

#include "dsp/rfft_backend.h"

namespace {

// The service's own texts, word for word on every backend (some name Ne10).
const char kMsgSelectFail1[] = "init Ne10 DSP fail";
const char kMsgSelectFail2[] = "ERROR: init dsp failed";
const char kMsgInitNull[] = "[FFT]The handle is NULL";
const char kMsgInitAlready[] = "[FFT]Ne10 has init already";
const char kMsgInitNoArea[] = "[FFT] Please assigned the begining address about FFT workingbuffer in Init.";
const char kMsgInitNoConfig[] = "[Audio] memory malloc failed";
const char kMsgRdftNull[] = "[Audio] Ne10_workingBufPtr is Null in fft";
const char kMsgRdftInputNull[] = "[Audio] input Null in Ne10_workingBufPtr->fft_Ne10_cfg";
const char kMsgRdftAddress[] = "address = %p is NULL in %s\n";
const char kMsgFreeNull[] = "handle is NULL in FFT_Free!\t";

// Expects s itself to be non-null, which Hrk_rdft has checked by then. The address printed is that
// of the set-up, whichever of the four pointers was null.
bool inputs_missing(const FftService *s, const float *a, const void *p, const void *q) {
    if (s->fft_Ne10_cfg != nullptr && a != nullptr && p != nullptr && q != nullptr) return false;
    std::puts(kMsgRdftInputNull);
    std::printf(kMsgRdftAddress, s->fft_Ne10_cfg, "Hrk_rdft");
    return true;
}

} // namespace

// For n = 256 this gives 4608 + 768 + 652 = 6028 bytes; the division truncates, so the middle term
// grows in steps of 32 points.
int32_t FFT_GetAreaSize(int32_t n) { return 18 * n + 96 * (n / 32) + 652; }

int32_t FFT_SelectKernels(void) {
    if (rfft_select_kernels() != 0) {
        std::puts(kMsgSelectFail1);
        std::puts(kMsgSelectFail2);
        return -1;
    }
    return 0;
}

int32_t FFT_Init(FftService *s) {
    if (s == nullptr) {
        std::puts(kMsgInitNull);
        return -1;
    }
    // Only the value 1 counts as set up, so init_flag must hold something else before the first
    // call. A repeat call succeeds and leaves the set-up untouched.
    if (s->init_flag == 1) {
        std::puts(kMsgInitAlready);
        return 0;
    }
    if (s->fft_Ne10_cfg == nullptr) {
        std::puts(kMsgInitNoArea);
        return -1;
    }
    const int32_t area_size = FFT_GetAreaSize(s->size);
    // The caller's buffer must hold at least area_size bytes, and size must be set before this
    // call because the length comes from it.
    std::memset(s->fft_Ne10_cfg, 0, static_cast<std::size_t>(area_size));
    void *setup = rfft_setup(s->fft_Ne10_cfg, static_cast<std::size_t>(area_size), s->size);
    // Stored before the null check: after a failed set-up the pointer is null, and Hrk_rdft then
    // reports missing input and returns.
    s->fft_Ne10_cfg = setup;
    if (setup == nullptr) {
        std::puts(kMsgInitNoConfig);
        return -1;
    }
    s->init_flag = 1;
    return 0;
}

void Hrk_rdft(FftService *s, int32_t n, int32_t direction, float *a, void *p, void *q) {
    if (s == nullptr) {
        std::puts(kMsgRdftNull);
        return;
    }
    // The set-up and the scratch spectrum are sized for the stored transform size.
    if (n != s->size) return;
    // For n = 256 this is 129 bins, 258 floats or 1032 bytes, exactly the size of scratch.
    const std::size_t spectrum_bytes = sizeof(float) * 2 * static_cast<std::size_t>(n / 2 + 1);
    if (direction == 1) {
        if (inputs_missing(s, a, p, q)) return;
        rfft_forward(s->fft_Ne10_cfg, a, s->scratch);
        std::memcpy(a, s->scratch, spectrum_bytes);
    } else if (direction == -1) {
        if (inputs_missing(s, a, p, q)) return;
        std::memcpy(s->scratch, a, spectrum_bytes);
        // The samples take n floats; clearing n + 2 keeps the old bin n/2 from lingering in the
        // last two.
        std::memset(a, 0, sizeof(float) * static_cast<std::size_t>(n + 2));
        rfft_inverse(s->fft_Ne10_cfg, s->scratch, a);
    }
}

void FFT_Free(FftService *s) {
    if (s == nullptr) {
        std::puts(kMsgFreeNull);
        return;
    }
    // No memory is released, since the set-up lives in the caller's buffer.
    s->init_flag = 0;
}
