// The floor tracker's insertion in NEON registers (vad_floor_insert.h): the
// sixteen entries of each array in two registers, the place as the smallest
// index of an entry above v, and the predecessors by a one-word extract
// across both registers.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "vad/vad_core.h"

namespace vad {

inline bool vad_floor_insert(int16_t *value, int16_t *age, int16_t v) {
    static_assert(kFloorEntries == 16, "two registers of eight entries");
    const int16x8_t v0 = vld1q_s16(value);
    const int16x8_t v1 = vld1q_s16(value + 8);
    const int16x8_t a0 = vld1q_s16(age);
    const int16x8_t a1 = vld1q_s16(age + 8);
    const int16x8_t x = vdupq_n_s16(v);

    // The place: the smallest index whose entry exceeds v (the last one does).
    const int16x8_t index0 = {0, 1, 2, 3, 4, 5, 6, 7};
    const int16x8_t index1 = {8, 9, 10, 11, 12, 13, 14, 15};
    const int16x8_t last = vdupq_n_s16(kFloorEntries - 1);
    const int16x8_t candidate = vminq_s16(vbslq_s16(vcgtq_s16(v0, x), index0, last),
                                          vbslq_s16(vcgtq_s16(v1, x), index1, last));
    int16x4_t p = vmin_s16(vget_low_s16(candidate), vget_high_s16(candidate));
    p = vpmin_s16(p, p);
    p = vpmin_s16(p, p);
    const int16x8_t place = vdupq_lane_s16(p, 0);

    // Entry j - 1 in place j; the first word of the lower register is not used.
    const int16x8_t zero = vdupq_n_s16(0);
    const uint16x8_t after0 = vcgtq_s16(index0, place);
    const uint16x8_t after1 = vcgtq_s16(index1, place);
    const uint16x8_t here0 = vceqq_s16(index0, place);
    const uint16x8_t here1 = vceqq_s16(index1, place);
    const int16x8_t one = vdupq_n_s16(1);
    vst1q_s16(value, vbslq_s16(here0, x, vbslq_s16(after0, vextq_s16(zero, v0, 7), v0)));
    vst1q_s16(value + 8, vbslq_s16(here1, x, vbslq_s16(after1, vextq_s16(v0, v1, 7), v1)));
    vst1q_s16(age, vbslq_s16(here0, one, vbslq_s16(after0, vextq_s16(zero, a0, 7), a0)));
    vst1q_s16(age + 8, vbslq_s16(here1, one, vbslq_s16(after1, vextq_s16(a0, a1, 7), a1)));
    return true;
}

} // namespace vad
