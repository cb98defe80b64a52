// The portable real transform behind the backend seam, for every target
// without Ne10: its work space is the set-up, inside the caller's area. It
// gives the bits of the Ne10 backend, and only its size (256 points).
#include "dsp/rfft_backend.h"

#include <cstdint>

#include "dsp/rfft_portable.h"

namespace {

constexpr std::uintptr_t kAlign = alignof(rfft_portable::Work);

} // namespace

int rfft_select_kernels() { return 0; }

void *rfft_setup(void *area, std::size_t area_size, int n) {
    if (n != rfft_portable::kSize) return nullptr;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t at = (base + kAlign - 1) & ~(kAlign - 1);
    if (at - base + sizeof(rfft_portable::Work) > area_size) return nullptr;
    return reinterpret_cast<void *>(at);
}

void rfft_forward(void *setup, const float *in, float *out) {
    rfft_portable::forward(static_cast<rfft_portable::Work *>(setup), in, out);
}

void rfft_inverse(void *setup, const float *in, float *out) {
    rfft_portable::inverse(static_cast<rfft_portable::Work *>(setup), in, out);
}
