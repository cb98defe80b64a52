// The state the vector front (vad_split_groups.h) carries on between its
// groups and hands back to the scalar loop.
#pragma once

#include <cstdint>

namespace vad {

struct VadFrontState {
    int32_t decimator[2]; // the decimator's even and odd branches
    int32_t split[2];     // the first split's upper and lower accumulators
};

} // namespace vad
