// KissFFT's real transform with both configurations (forward and inverse)
// built inside caller memory. KissFFT leaves the inverse unscaled; the 1/n
// factor is applied here so the layout and scaling match the Ne10 backend.
#include "dsp/rfft_backend.h"

#include <cstdint>

#include <kissfft/kiss_fftr.h>

namespace {

// Sits at the start of the area, followed by the forward and then the inverse configuration.
struct KissSetup {
    kiss_fftr_cfg forward;
    kiss_fftr_cfg inverse;
    int n;
};

constexpr std::size_t kAlign = 8;

// The mask works because kAlign is a power of two: 20 becomes 24, and 24 stays 24.
std::size_t align_up(std::size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

} // namespace

int rfft_select_kernels() { return 0; }

void *rfft_setup(void *area, std::size_t area_size, int n) {
    // KissFFT's real transform runs as a complex one of half the length, so n must be even.
    if (n < 2 || (n & 1) != 0) return nullptr;
    auto *base = static_cast<unsigned char *>(area);
    const std::size_t header = align_up(sizeof(KissSetup));
    if (area_size < header) return nullptr;

    std::size_t forward_bytes = area_size - header;
    // On entry forward_bytes is the room left; KissFFT replaces it with the bytes it needs and
    // returns null if they do not fit.
    kiss_fftr_cfg forward = kiss_fftr_alloc(n, 0, base + header, &forward_bytes);
    if (forward == nullptr) return nullptr;
    const std::size_t inverse_at = header + align_up(forward_bytes);
    // Without this check the unsigned subtraction below could wrap to a huge size.
    if (inverse_at > area_size) return nullptr;

    std::size_t inverse_bytes = area_size - inverse_at;
    kiss_fftr_cfg inverse = kiss_fftr_alloc(n, 1, base + inverse_at, &inverse_bytes);
    if (inverse == nullptr) return nullptr;

    auto *setup = reinterpret_cast<KissSetup *>(base);
    setup->forward = forward;
    setup->inverse = inverse;
    setup->n = n;
    return setup;
}

void rfft_forward(void *setup, const float *in, float *out) {
    const auto *kiss = static_cast<const KissSetup *>(setup);
    kiss_fftr(kiss->forward, in, reinterpret_cast<kiss_fft_cpx *>(out));
}

void rfft_inverse(void *setup, const float *in, float *out) {
    const auto *kiss = static_cast<const KissSetup *>(setup);
    kiss_fftri(kiss->inverse, reinterpret_cast<const kiss_fft_cpx *>(in), out);
    // For n = 256 each sample is multiplied by 1/256, cancelling the gain of a forward and inverse
    // pass.
    const float scale = 1.0f / static_cast<float>(kiss->n);
    for (int t = 0; t < kiss->n; t++) out[t] *= scale;
}
