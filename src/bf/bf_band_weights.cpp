// Bf_WeightDirectionalGain: three band weights that follow how well whole
// bands agree with the look direction, multiplied into dir_gain (run in mode 3
// only, bf_mode.h).
//
// Each weight is a first-order recursion towards the logistic value of its
// band's mean match. The recursion keeps its own mix of single and double
// precision: the means and the products with 0.8 are single, the exponential,
// the quotient and the sums are double, and the weights are stored as single.
//
// The bands are frequencies, not bins: at 8 and 16 kHz the means cover bins
// 16..31 and 16..87 and the weights scale bins 0..7, 8..31 and 32..128; above
// 16 kHz every inner band edge is scaled by 16000 / rate and rounded to the
// nearest bin, halves up (band_ranges_for_rate, bf_band_ranges.h), so the
// weights follow 1-2 kHz and 1-5.4 kHz at every rate rather than bins that
// lie above the array's spatial aliasing.
#include <cmath>

#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {
namespace {

// The 16 kHz grid: edges of the low mean, the voice-band mean and the scaled bands.
constexpr int kLowMeanFirst = 16;
constexpr int kLowMeanEnd = 32;
constexpr float kLowMeanScale = 0.0625f;        // 1/16
constexpr int kAllMeanFirst = 16;
constexpr int kAllMeanEnd = 88;
constexpr float kAllMeanScale = 0.013888889f;   // 1/72
constexpr int kMidFirst = 8;
constexpr int kHighFirst = 32;
constexpr int32_t kGridRate = 16000;

constexpr float kKeep = 0.8f;        // share of the old weight
constexpr float kNewShare = 0.2f;    // share of the logistic target, widened to double
constexpr double kMidNewShare = 0.2; // share of the geometric mean in the mid weight

// Sum of count values as four running sums, one per position within each
// group of four, combined as (0 + 2) + (1 + 3). A last group of one to three
// values adds them to the first running sums in order, as if the group were
// padded with zeros (48 kHz: the low mean has 6 bins).
float grouped_sum(const float *values, int count) {
    float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int whole = count - count % 4;
    for (int i = 0; i < whole; i += 4) {
        for (int j = 0; j < 4; j++) acc[j] += values[i + j];
    }
    for (int i = whole; i < count; i++) acc[i - whole] += values[i];
    return (acc[0] + acc[2]) + (acc[1] + acc[3]);
}

// A 16 kHz bin edge at the given rate, to the nearest bin, halves up.
int32_t scaled_edge(int32_t edge, int32_t sample_rate) {
    return (edge * kGridRate + sample_rate / 2) / sample_rate;
}

// 0.2 times the logistic value of a band's mean match.
double weighted_target(float mean, float bias, float slope) {
    const float x = (mean - 1.0f) * slope;
    return static_cast<double>(kNewShare) /
           (1.0 + static_cast<double>(bias) * std::exp(static_cast<double>(x)));
}

float follow(float old_weight, double weighted) {
    const float kept = kKeep * old_weight;
    return static_cast<float>(weighted + static_cast<double>(kept));
}

} // namespace

BandRanges band_ranges_for_rate(int32_t sample_rate) {
    BandRanges r{};
    if (sample_rate <= kGridRate) {
        r.low_mean_first = kLowMeanFirst;
        r.low_mean_count = kLowMeanEnd - kLowMeanFirst;
        r.low_mean_scale = kLowMeanScale;
        r.all_mean_first = kAllMeanFirst;
        r.all_mean_count = kAllMeanEnd - kAllMeanFirst;
        r.all_mean_scale = kAllMeanScale;
        r.mid_first = kMidFirst;
        r.high_first = kHighFirst;
        return r;
    }
    r.low_mean_first = scaled_edge(kLowMeanFirst, sample_rate);
    r.low_mean_count = scaled_edge(kLowMeanEnd, sample_rate) - r.low_mean_first;
    r.low_mean_scale = 1.0f / static_cast<float>(r.low_mean_count);
    r.all_mean_first = scaled_edge(kAllMeanFirst, sample_rate);
    r.all_mean_count = scaled_edge(kAllMeanEnd, sample_rate) - r.all_mean_first;
    r.all_mean_scale = 1.0f / static_cast<float>(r.all_mean_count);
    r.mid_first = scaled_edge(kMidFirst, sample_rate);
    r.high_first = scaled_edge(kHighFirst, sample_rate);
    return r;
}

void Bf_WeightDirectionalGain(BfState *s) {
    const BandRanges &r = s->band_ranges;
    const float m_low = grouped_sum(s->dir_match + r.low_mean_first, r.low_mean_count) * r.low_mean_scale;
    const float m_all = grouped_sum(s->dir_match + r.all_mean_first, r.all_mean_count) * r.all_mean_scale;

    s->band_weight_low = follow(s->band_weight_low, weighted_target(m_low, s->dir_bias, s->dir_slope));
    s->band_weight_high = follow(s->band_weight_high, weighted_target(m_all, s->dir_bias, s->dir_slope));

    const float product = s->band_weight_low * s->band_weight_high;
    const float kept_mid = kKeep * s->band_weight_mid;
    s->band_weight_mid = static_cast<float>(static_cast<double>(kept_mid) +
                                            kMidNewShare * std::sqrt(static_cast<double>(product)));

    vec_scale(s->dir_gain, r.mid_first, s->band_weight_low);
    vec_scale(s->dir_gain + r.mid_first, r.high_first - r.mid_first, s->band_weight_mid);
    vec_scale(s->dir_gain + r.high_first, kBins - r.high_first, s->band_weight_high);
}

} // namespace bf
