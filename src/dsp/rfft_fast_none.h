// No fast stages for the real transform on this build: every check fails,
// so the transform runs its lane stages alone (and the stages below are
// never called).
#pragma once

namespace rfft_fast {

constexpr bool kAvailable = false;

inline bool forward_input_safe(const float *) { return false; }
inline bool inverse_input_safe(const float *) { return false; }

template <bool kInverse>
bool radix8(const float *, float *) {
    return false;
}
template <bool kInverse, bool kScale, bool kLast>
bool radix4(const float *, float *, const float *, const float *, int) {
    return false;
}
inline void split_forward(const float *, float *, const float *, const float *) {}
inline bool split_inverse(const float *, float *, const float *, const float *) { return false; }

} // namespace rfft_fast
