// The frequency smoothing of the post-filter gain: its window and the factors
// that renormalise the bins near both ends of the spectrum.
#pragma once

namespace bf {

constexpr int kSmoothingTaps = 22;       // 21 Hann taps and a zero pad
constexpr int kSmoothingHalfWidth = 10;  // taps on each side of the centre
constexpr int kEdgeBins = 10;            // bins renormalised at each end

extern const float gain_smoothing_window[kSmoothingTaps];
extern const float gain_edge_factors[kEdgeBins];

} // namespace bf
