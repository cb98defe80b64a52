// The lane check (build option OVN_CHECK_LANES): every call of a vector or
// matrix kernel runs the portable twin as well and stops the process on the
// first bit that differs. The kernels' contract allows an output to be one of
// the inputs, so the output array is saved first, the portable twin runs on
// the real arrays, its result is set aside and the output restored; the
// active kernel then runs on exactly the inputs the twin saw, and its result
// is the one the caller keeps. Only the output array is copied: no kernel
// writes anything else. The copies live on the stack (the frame path
// allocates nothing, even in this build).
#pragma once

#include <cstdint>
#include <cstring>

namespace lane_check {

// The largest output the check copies, in floats; a larger one stops the run.
constexpr int kMaxFloats = 4096;

// Print what differs on standard error and abort.
[[noreturn]] void fail_element(const char *kernel, int index, uint32_t portable, uint32_t active);
[[noreturn]] void fail_result(const char *kernel);
[[noreturn]] void fail_size(const char *kernel, int count);

inline uint32_t bits_of(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// What counts as agreement: every bit, or every bit but a NaN's, where the
// portable side is plain IEEE code that passes an operand's NaN on and the
// vector unit gives its default NaN.
enum class Nans { same_bits, any_nan };

inline bool agree(float a, float b, Nans nans) {
    return bits_of(a) == bits_of(b) || (nans == Nans::any_nan && a != a && b != b);
}

// Runs portable() and active(), both writing count floats at out, and
// returns active()'s result once both results agree.
template <class R, class Portable, class Active>
R run(const char *kernel, float *out, int count, Portable portable, Active active, Nans nans = Nans::same_bits) {
    if (count < 0) {
        count = 0;
    }
    if (count > kMaxFloats) {
        fail_size(kernel, count);
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(float);
    float saved[kMaxFloats];
    float want[kMaxFloats];
    if (bytes != 0) {
        std::memcpy(saved, out, bytes);
    }
    const R want_result = portable();
    if (bytes != 0) {
        std::memcpy(want, out, bytes);
        std::memcpy(out, saved, bytes);
    }
    const R result = active();
    for (int i = 0; i < count; ++i) {
        if (!agree(out[i], want[i], nans)) {
            fail_element(kernel, i, bits_of(want[i]), bits_of(out[i]));
        }
    }
    if (std::memcmp(&result, &want_result, sizeof(R)) != 0) {
        fail_result(kernel);
    }
    return result;
}

} // namespace lane_check
