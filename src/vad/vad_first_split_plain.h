// The decimator and first split without a vector unit (vad_first_split.h):
// no group is done here, the scalar loop of vad_features.cpp runs them all.
#pragma once

#include <cstdint>

#include "vad/vad_first_split_state.h"

namespace vad {

inline int vad_decimate_split_groups(const int16_t *, int, VadFrontState *, int16_t *, int16_t *) { return 0; }

} // namespace vad
