// The split groups without a vector unit (vad_split_groups.h): no group is
// done here, the scalar loops of vad_features.cpp run them all.
#pragma once

#include <cstdint>

#include "vad/vad_split_groups_state.h"

namespace vad {

inline int vad_decimate_split_groups(const int16_t *, int, VadFrontState *, int16_t *, int16_t *) { return 0; }

inline int vad_split_groups(const int16_t *, int, int32_t *, int16_t *, int16_t *) { return 0; }

inline int vad_split_second_groups(const int16_t *, int, int32_t *, int16_t *const *) { return 0; }

} // namespace vad
