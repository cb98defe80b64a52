// Quality figures of an enhanced signal against the clean reference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovntool {

// 10 log10(sum ref^2 / sum (est - ref)^2): everything that is not the
// reference counts as noise.
double snr_db(const int16_t *estimate, const int16_t *reference, size_t n);

// Scale-invariant signal-to-distortion ratio: the reference is scaled to fit
// the estimate best (both made zero-mean first), the rest is distortion.
double si_sdr_db(const int16_t *estimate, const int16_t *reference, size_t n);

} // namespace ovntool
