// The estimate tables, constant-initialised from the formulas of
// lane_estimates.h.
#include "dsp/lane_estimates.h"

namespace lane {

constexpr EstimateTables kEstimates = make_estimate_tables();

// Spot checks: the tables are compile-time values, so a slip fails the build.
static_assert(kEstimates.recip[0x00] == 255u << 15, "recip(1.0) = 0.998046875");
static_assert(kEstimates.recip[0x80] == 85u << 15, "recip(1.5) = 0.666015625");
static_assert(kEstimates.rsqrt[0x80] == 255u << 15, "rsqrt(1.0) = rsqrt(4.0) * 2 = 0.998046875");
static_assert(kEstimates.rsqrt[0x00] == 105u << 15, "rsqrt(2.0) = 0.705078125");

} // namespace lane
