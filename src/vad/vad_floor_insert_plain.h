// The floor tracker's insertion without a vector unit (vad_floor_insert.h):
// nothing is done here, vad_floor.cpp inserts in plain C++.
#pragma once

#include <cstdint>

namespace vad {

inline bool vad_floor_insert(int16_t *, int16_t *, int16_t) { return false; }

} // namespace vad
