// The floor tracker's insertion in plain C++ (vad_floor_insert.h). Both
// steps run over all sixteen entries without branches, which the compiler
// turns into a few vector instructions: the place is the smallest index
// whose entry exceeds v (the last one does), and every entry after it takes
// its predecessor's.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vad/vad_core.h"

namespace vad {

inline void vad_floor_insert(int16_t *value, int16_t *age, int16_t v) {
    int16_t p = kFloorEntries - 1;
    for (int16_t j = 0; j < kFloorEntries; ++j) {
        p = std::min(p, value[j] > v ? j : static_cast<int16_t>(kFloorEntries - 1));
    }
    // Each array behind one leading slot: old[j] is entry j - 1.
    int16_t old_value[kFloorEntries + 1];
    int16_t old_age[kFloorEntries + 1];
    old_value[0] = 0;
    old_age[0] = 0;
    for (int j = 0; j < kFloorEntries; ++j) {
        old_value[j + 1] = value[j];
        old_age[j + 1] = age[j];
    }
    for (int16_t j = 0; j < kFloorEntries; ++j) {
        // All-ones masks: entry j is after the place, or is the place.
        const int16_t after = static_cast<int16_t>(-static_cast<int16_t>(j > p));
        const int16_t here = static_cast<int16_t>(-static_cast<int16_t>(j == p));
        const int16_t keep = static_cast<int16_t>(~(after | here));
        value[j] = static_cast<int16_t>((old_value[j + 1] & keep) | (old_value[j] & after) | (v & here));
        age[j] = static_cast<int16_t>((old_age[j + 1] & keep) | (old_age[j] & after) | (1 & here));
    }
}

} // namespace vad
