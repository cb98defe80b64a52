// The bins the directional band weights average and scale, per sample rate.
//
// The band weights are defined on a 16 kHz grid: the low mean over
// 1.0-1.9 kHz (bins 16..31), the voice-band mean over 1.0-5.4 kHz (16..87),
// and the three scaled bands below 0.5 kHz (0..7), 0.5-2 kHz (8..31) and from
// 2 kHz up (32..128). At 32 and 48 kHz a bin is 2 and 3 times as wide, so the
// same frequencies lie on fewer bins; band_ranges_for_rate gives them.
#pragma once

#include <cstdint>

namespace bf {

struct BandRanges {
    int32_t low_mean_first;   // bins of the low mean
    int32_t low_mean_count;
    float low_mean_scale;     // 1 / low_mean_count
    int32_t all_mean_first;   // bins of the voice-band mean
    int32_t all_mean_count;
    float all_mean_scale;     // 1 / all_mean_count
    int32_t mid_first;        // the low weight scales bins 0 .. mid_first - 1
    int32_t high_first;       // the mid weight scales mid_first .. high_first - 1,
                              // the high weight high_first .. 128
};

// Up to 16 kHz: the 16 kHz bins and divisors as they are (0.0625, 0.013888889).
// Above: every band edge of the 16 kHz grid (16, 32, 88 for the means; 8 and
// 32 between the scaled bands) times 16000 / rate, rounded to the nearest bin
// (halves up: (edge * 16000 + rate / 2) / rate in integers); the scaled bands
// still start at bin 0 and end at the last bin; the divisors are
// 1.0f / count in single precision. 32 kHz: means 8..15 and 8..43, bands
// 0..3, 4..15, 16..128. 48 kHz: means 5..10 and 5..28, bands 0..2, 3..10,
// 11..128.
BandRanges band_ranges_for_rate(int32_t sample_rate);

} // namespace bf
