// Values shared by the initialisation and the configuration calls.
#pragma once

#include <cstdint>

namespace bf {

// Q15 amplitude of a level in whole dB: 32767 above 0 dB, 1 below -80 dB,
// trunc(32767 * 10^(dB/20)) in between (the last five rows 4, 3, 2, 1, 1).
int32_t db_to_linear(int32_t level_db);

// 8000, 16000, 32000 or 48000 Hz.
bool is_supported_rate(int32_t sample_rate);

} // namespace bf
