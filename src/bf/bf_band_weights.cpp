// Bf_WeightDirectionalGain: three band weights that follow how well whole
// bands agree with the look direction, multiplied into dir_gain (run in mode 3
// only, bf_mode.h).
//
// Each weight is a first-order recursion towards the logistic value of its
// band's mean match. The recursion keeps its own mix of single and double
// precision: the means and the products with 0.8 are single, the exponential,
// the quotient and the sums are double, and the weights are stored as single.
#include <cmath>

#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {
namespace {

// Bins averaged for the low band and for the whole voice band.
constexpr int kLowMeanFirst = 16;
constexpr int kLowMeanCount = 16;
constexpr float kLowMeanScale = 0.0625f;        // 1/16
constexpr int kAllMeanFirst = 16;
constexpr int kAllMeanCount = 72;
constexpr float kAllMeanScale = 0.013888889f;   // 1/72

// Bins scaled by the low, mid and high weight.
constexpr int kLowFirst = 0;
constexpr int kLowCount = 8;
constexpr int kMidFirst = 8;
constexpr int kMidCount = 24;
constexpr int kHighFirst = 32;
constexpr int kHighCount = 97;

constexpr float kKeep = 0.8f;        // share of the old weight
constexpr float kNewShare = 0.2f;    // share of the logistic target, widened to double
constexpr double kMidNewShare = 0.2; // share of the geometric mean in the mid weight

// Sum of count (a multiple of four) values as four running sums, one per
// position within each group of four, combined as (0 + 2) + (1 + 3).
float grouped_sum(const float *values, int count) {
    float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count; i += 4) {
        for (int j = 0; j < 4; j++) acc[j] += values[i + j];
    }
    return (acc[0] + acc[2]) + (acc[1] + acc[3]);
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

void Bf_WeightDirectionalGain(BfState *s) {
    const float m_low = grouped_sum(s->dir_match + kLowMeanFirst, kLowMeanCount) * kLowMeanScale;
    const float m_all = grouped_sum(s->dir_match + kAllMeanFirst, kAllMeanCount) * kAllMeanScale;

    s->band_weight_low = follow(s->band_weight_low, weighted_target(m_low, s->dir_bias, s->dir_slope));
    s->band_weight_high = follow(s->band_weight_high, weighted_target(m_all, s->dir_bias, s->dir_slope));

    const float product = s->band_weight_low * s->band_weight_high;
    const float kept_mid = kKeep * s->band_weight_mid;
    s->band_weight_mid = static_cast<float>(static_cast<double>(kept_mid) +
                                            kMidNewShare * std::sqrt(static_cast<double>(product)));

    vec_scale(s->dir_gain + kLowFirst, kLowCount, s->band_weight_low);
    vec_scale(s->dir_gain + kMidFirst, kMidCount, s->band_weight_mid);
    vec_scale(s->dir_gain + kHighFirst, kHighCount, s->band_weight_high);
}

} // namespace bf
