// Truncating, saturating double-to-int32 conversion spelled out, so that no
// input reaches an out-of-range cast: the reference every variant matches.
#pragma once

#include <cstdint>

inline int32_t trunc_int32_saturating_plain(double v) {
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

#if !defined(__arm__) && !defined(__aarch64__) && !defined(__SSE2__)
inline int32_t trunc_int32_saturating(double v) { return trunc_int32_saturating_plain(v); }
#endif
