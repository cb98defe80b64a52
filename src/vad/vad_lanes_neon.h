// The detector's integer lanes in NEON registers (vad_lanes.h describes the
// operations). Integer lane arithmetic wraps exactly like the scalar rules.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace vad {

// Holds four 32-bit integers in one NEON register and maps the lane operations to one or a few
// intrinsics each. 16-bit samples widen with their sign on load, are worked on in 32 bits, and
// lose their upper halves on store. Values pass by copy and no state is shared, so calls depend on
// one another only through their arguments.
struct VadLanes {
    int32x4_t v;
};

inline VadLanes vad_lanes_set(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t lanes[4] = {a, b, c, d};
    return {vld1q_s32(lanes)};
}

inline void vad_lanes_get(VadLanes a, int32_t out[4]) { vst1q_s32(out, a.v); }

inline VadLanes vad_lanes_load16(const int16_t *p) { return {vmovl_s16(vld1_s16(p))}; }

// The narrowing drops the upper halves without saturating, so a lane of 40000 is stored as -25536.
inline void vad_lanes_store16(int16_t *p, VadLanes a) { vst1_s16(p, vmovn_s32(a.v)); }

inline void vad_lanes_scatter16(int16_t *p0, int16_t *p1, int16_t *p2, int16_t *p3, VadLanes a) {
    const int16x4_t low = vmovn_s32(a.v);
    vst1_lane_s16(p0, low, 0);
    vst1_lane_s16(p1, low, 1);
    vst1_lane_s16(p2, low, 2);
    vst1_lane_s16(p3, low, 3);
}

inline VadLanes vad_lanes_coeff16(int16_t c0, int16_t c1, int16_t c2, int16_t c3) {
    return vad_lanes_set(c0, c1, c2, c3);
}

inline VadLanes vad_lanes_mul16(VadLanes a, VadLanes k) {
    // Both operands are narrowed before the widening multiply, so whatever the upper half of a
    // lane holds is ignored and the product, at most 2^30, cannot overflow.
    return {vmull_s16(vmovn_s32(a.v), vmovn_s32(k.v))};
}

inline VadLanes vad_lanes_add(VadLanes a, VadLanes b) { return {vaddq_s32(a.v, b.v)}; }

inline VadLanes vad_lanes_sub(VadLanes a, VadLanes b) { return {vsubq_s32(a.v, b.v)}; }

template <int n> inline VadLanes vad_lanes_sar(VadLanes a) { return {vshrq_n_s32(a.v, n)}; }

template <int n> inline VadLanes vad_lanes_shl(VadLanes a) { return {vshlq_n_s32(a.v, n)}; }

inline VadLanes vad_lanes_dup(int32_t a) { return {vdupq_n_s32(a)}; }

inline void vad_lanes_store32(int32_t *p, VadLanes a) { vst1q_s32(p, a.v); }

inline VadLanes vad_lanes_mul16x(VadLanes a, VadLanes b) {
    return {vmull_s16(vmovn_s32(a.v), vmovn_s32(b.v))};
}

inline VadLanes vad_lanes_mul32(VadLanes a, VadLanes b) { return {vmulq_s32(a.v, b.v)}; }

inline VadLanes vad_lanes_wrap16(VadLanes a) { return {vmovl_s16(vmovn_s32(a.v))}; }

inline VadLanes vad_lanes_and(VadLanes a, VadLanes b) { return {vandq_s32(a.v, b.v)}; }

inline VadLanes vad_lanes_or(VadLanes a, VadLanes b) { return {vorrq_s32(a.v, b.v)}; }

inline VadLanes vad_lanes_zero_where_greater(VadLanes a, VadLanes b, VadLanes v) {
    return {vbicq_s32(v.v, vreinterpretq_s32_u32(vcgtq_s32(a.v, b.v)))};
}

// A register shift by -n (a right shift for n in 0..31); lanes with n
// outside 0..31 are masked to 0.
inline VadLanes vad_lanes_shr_or_zero(VadLanes v, VadLanes n) {
    // The shift reads only the low byte of each count, so n = 256 would leave v unshifted; the
    // range mask below clears such lanes.
    const uint32x4_t shifted = vshlq_u32(vreinterpretq_u32_s32(v.v), vnegq_s32(n.v));
    const uint32x4_t in_range = vandq_u32(vcgeq_s32(n.v, vdupq_n_s32(0)), vcltq_s32(n.v, vdupq_n_s32(32)));
    return {vreinterpretq_s32_u32(vandq_u32(shifted, in_range))};
}

inline VadLanes vad_lanes_min16(VadLanes a, VadLanes b) { return {vminq_s32(a.v, b.v)}; }

inline VadLanes vad_lanes_max16(VadLanes a, VadLanes b) { return {vmaxq_s32(a.v, b.v)}; }

inline VadLanes vad_lanes_butterfly(VadLanes a) {
    const int32x4_t swapped = vrev64q_s32(a.v);
    // All ones in lanes 0 and 2, which take the difference; lanes 1 and 3 take the sum. {5, 3, 10,
    // 4} gives {2, 8, 6, 14}.
    const uint32x4_t even = vreinterpretq_u32_u64(vdupq_n_u64(0xFFFFFFFFull));
    return {vbslq_s32(even, vsubq_s32(a.v, swapped), vaddq_s32(a.v, swapped))};
}

} // namespace vad
