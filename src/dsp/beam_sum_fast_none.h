// No fast filter-and-sum on this build: it always declines.
#pragma once

namespace beam_sum_fast {

constexpr bool kAvailable = false;

inline bool weighted_sum(const float *const *, const float *const *, int, int, float *) { return false; }

} // namespace beam_sum_fast
