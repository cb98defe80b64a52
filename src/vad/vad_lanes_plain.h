// The detector's integer lanes in plain C++, lane by lane (vad_lanes.h
// describes the operations).
#pragma once

#include <cstdint>

#include "vad/vad_fixed.h"

namespace vad {

// Keeps four int32 values in an array and works on them one at a time, going through the scalar
// helpers of vad_fixed.h where a result could leave its range. Those helpers are needed because
// plain signed overflow is undefined in C++, while the lanes have to wrap. Operands come by value,
// so a result may be assigned over its own input.
struct VadLanes {
    int32_t v[4];
};

inline VadLanes vad_lanes_set(int32_t a, int32_t b, int32_t c, int32_t d) { return {{a, b, c, d}}; }

inline void vad_lanes_get(VadLanes a, int32_t out[4]) {
    for (int i = 0; i < 4; ++i) {
        out[i] = a.v[i];
    }
}

inline VadLanes vad_lanes_load16(const int16_t *p) { return {{p[0], p[1], p[2], p[3]}}; }

inline void vad_lanes_store16(int16_t *p, VadLanes a) {
    for (int i = 0; i < 4; ++i) {
        p[i] = wrap16(a.v[i]);
    }
}

inline void vad_lanes_scatter16(int16_t *p0, int16_t *p1, int16_t *p2, int16_t *p3, VadLanes a) {
    *p0 = wrap16(a.v[0]);
    *p1 = wrap16(a.v[1]);
    *p2 = wrap16(a.v[2]);
    *p3 = wrap16(a.v[3]);
}

inline VadLanes vad_lanes_coeff16(int16_t c0, int16_t c1, int16_t c2, int16_t c3) {
    return {{c0, c1, c2, c3}};
}

inline VadLanes vad_lanes_mul16(VadLanes a, VadLanes k) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        // k is used whole because vad_lanes_coeff16 builds it from int16 values; with a wrapped to
        // 16 bits, the product stays within 2^30 and plain multiplication cannot overflow.
        r.v[i] = wrap16(a.v[i]) * k.v[i];
    }
    return r;
}

inline VadLanes vad_lanes_add(VadLanes a, VadLanes b) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = add32(a.v[i], b.v[i]);
    }
    return r;
}

inline VadLanes vad_lanes_sub(VadLanes a, VadLanes b) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = sub32(a.v[i], b.v[i]);
    }
    return r;
}

template <int n> inline VadLanes vad_lanes_sar(VadLanes a) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = sar32(a.v[i], n);
    }
    return r;
}

template <int n> inline VadLanes vad_lanes_shl(VadLanes a) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = shl32(a.v[i], n);
    }
    return r;
}

inline VadLanes vad_lanes_dup(int32_t a) { return {{a, a, a, a}}; }

inline void vad_lanes_store32(int32_t *p, VadLanes a) {
    for (int i = 0; i < 4; ++i) {
        p[i] = a.v[i];
    }
}

inline VadLanes vad_lanes_mul16x(VadLanes a, VadLanes b) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        // Unlike in vad_lanes_mul16, b is wrapped too, so the upper halves of both operands have
        // no effect: 65537 times 3 gives 3.
        r.v[i] = wrap16(a.v[i]) * wrap16(b.v[i]);
    }
    return r;
}

inline VadLanes vad_lanes_mul32(VadLanes a, VadLanes b) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = mul32(a.v[i], b.v[i]);
    }
    return r;
}

inline VadLanes vad_lanes_wrap16(VadLanes a) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        // Bit 15 becomes the sign of the whole lane, so 65535 turns into -1.
        r.v[i] = wrap16(a.v[i]);
    }
    return r;
}

inline VadLanes vad_lanes_and(VadLanes a, VadLanes b) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = wrap32(static_cast<uint32_t>(a.v[i]) & static_cast<uint32_t>(b.v[i]));
    }
    return r;
}

inline VadLanes vad_lanes_or(VadLanes a, VadLanes b) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = wrap32(static_cast<uint32_t>(a.v[i]) | static_cast<uint32_t>(b.v[i]));
    }
    return r;
}

inline VadLanes vad_lanes_zero_where_greater(VadLanes a, VadLanes b, VadLanes v) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        // Only strictly greater lanes are cleared: where a equals b, v survives, which matches the
        // ex <= kMaxExponent test in gaussian_score.
        r.v[i] = a.v[i] > b.v[i] ? 0 : v.v[i];
    }
    return r;
}

inline VadLanes vad_lanes_shr_or_zero(VadLanes v, VadLanes n) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        // The value goes in unsigned while the count keeps its sign, so that a negative count
        // stays recognisable. A value of 1536 with n = 2 gives 384.
        r.v[i] = static_cast<int32_t>(shr_or_zero(static_cast<uint32_t>(v.v[i]), n.v[i]));
    }
    return r;
}

inline VadLanes vad_lanes_min16(VadLanes a, VadLanes b) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
    }
    return r;
}

inline VadLanes vad_lanes_max16(VadLanes a, VadLanes b) {
    VadLanes r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
    }
    return r;
}

inline VadLanes vad_lanes_butterfly(VadLanes a) {
    // Lanes pair up as (0, 1) and (2, 3), with the difference landing in the even lane and the sum
    // in the odd one; both wrap.
    return {{sub32(a.v[0], a.v[1]), add32(a.v[1], a.v[0]), sub32(a.v[2], a.v[3]), add32(a.v[3], a.v[2])}};
}

} // namespace vad
