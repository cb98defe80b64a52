// The six sub-band features of a frame at 8000 Hz: a tree of half-band
// splits (pairs of all-pass sections), a high-pass on the lowest band, and the
// log energy of each band signal.
#include <algorithm>

#include "vad/vad_core.h"
#include "vad/vad_decimator.h"
#include "vad/vad_fixed.h"
#include "vad/vad_lanes.h"
#include "vad/vad_split_groups.h"

namespace vad {

namespace {

// The total-energy indicator stops growing once it is above this.
constexpr int16_t kTotalEnergyLimit = 10;

// One sample through a first-order all-pass section whose accumulator is acc.
inline int16_t allpass_step(int32_t &acc, int32_t x, int16_t g) {
    const int16_t o = wrap16(sar32(add32(acc, g * x), 16));
    acc = shl32(sub32(x * 16384, g * o), 1);
    return o;
}

} // namespace

void Vad_AllPass(const int16_t *v, int stride, int count, int16_t g, int16_t *state, int16_t *out) {
    int32_t acc = shl32(*state, 16);
    for (int i = 0; i < count; ++i) {
        out[i] = allpass_step(acc, v[i * stride], g);
    }
    *state = wrap16(sar32(acc, 16));
}

// The even samples run through the upper section, the odd ones through the
// lower; both sections advance in the same pass and
// each pair of outputs is combined at once into hp (upper - lower) and lp
// (lower + upper). x must not overlap hp or lp.
void Vad_SplitBand(const int16_t *x, int len, int16_t *upper_state, int16_t *lower_state,
                int16_t *hp, int16_t *lp) {
    const int half = sar32(len, 1);
    // Whole groups of two steps in vector registers where the build has
    // them, the rest step by step.
    int32_t acc[2] = {shl32(*upper_state, 16), shl32(*lower_state, 16)};
    const int begin = 2 * vad_split_groups(x, sar32(half, 1), acc, hp, lp);
    int32_t upper = acc[0];
    int32_t lower = acc[1];
    for (int i = begin; i < half; ++i) {
        const int32_t a = allpass_step(upper, x[2 * i], kSplitUpperCoefficient);
        const int32_t c = allpass_step(lower, x[2 * i + 1], kSplitLowerCoefficient);
        hp[i] = wrap16(a - c);
        lp[i] = wrap16(c + a);
    }
    *upper_state = wrap16(sar32(upper, 16));
    *lower_state = wrap16(sar32(lower, 16));
}

namespace {

// The first split of the tree, its outputs laid out for the next level:
// output pair k of hp and lp goes to q[4k .. 4k + 3] as {hp[2k], hp[2k + 1],
// lp[2k], lp[2k + 1]}. A last odd output advances the states and lands in
// q[4k] and q[4k + 2], which the next level does not read. pair(i, even, odd)
// gives input samples 2i and 2i + 1. Steps begin (even) to half - 1 run here,
// on the accumulators of the upper and lower sections.
template <class Pair>
void split_first(Pair pair, int begin, int half, int32_t &upper, int32_t &lower, int16_t *q) {
    for (int i = begin; i < half; ++i) {
        // Steps i and i + 1 go to q[0, 2] and q[1, 3] of the same group.
        int16_t *slot = q + 2 * i;
        int32_t even;
        int32_t odd;
        pair(i, even, odd);
        const int32_t a = allpass_step(upper, even, kSplitUpperCoefficient);
        const int32_t c = allpass_step(lower, odd, kSplitLowerCoefficient);
        slot[0] = wrap16(a - c);
        slot[2] = wrap16(c + a);
        if (++i == half) {
            break;
        }
        pair(i, even, odd);
        const int32_t a1 = allpass_step(upper, even, kSplitUpperCoefficient);
        const int32_t c1 = allpass_step(lower, odd, kSplitLowerCoefficient);
        slot[1] = wrap16(a1 - c1);
        slot[3] = wrap16(c1 + a1);
    }
}

// The two splits of the second level side by side, one section per lane:
// the upper and lower sections of the high half-band H1 (stage 1) and of the
// low half-band L1 (stage 2). q is split_first's layout; step k writes
// band 5, band 4, band 3 and L3 to sample k of out[0], ..., out[3].
void split_second_level(const int16_t *q, int steps, int16_t *upper_state, int16_t *lower_state,
                        int16_t *const out[4]) {
    const VadLanes g = vad_lanes_coeff16(kSplitUpperCoefficient, kSplitLowerCoefficient,
                                         kSplitUpperCoefficient, kSplitLowerCoefficient);
    // Whole groups of four steps in vector registers where the build has
    // them (vad_split_groups.h), the rest in lanes step by step.
    int32_t start[4] = {shl32(upper_state[1], 16), shl32(lower_state[1], 16), shl32(upper_state[2], 16),
                        shl32(lower_state[2], 16)};
    const int begin = 4 * vad_split_second_groups(q, sar32(steps, 2), start, out);
    VadLanes acc = vad_lanes_set(start[0], start[1], start[2], start[3]);
    for (int k = begin; k < steps; ++k) {
        // allpass_step in every lane.
        const VadLanes x = vad_lanes_load16(q + 4 * k);
        const VadLanes o = vad_lanes_sar<16>(vad_lanes_add(acc, vad_lanes_mul16(x, g)));
        acc = vad_lanes_shl<1>(vad_lanes_sub(vad_lanes_shl<14>(x), vad_lanes_mul16(o, g)));
        vad_lanes_scatter16(out[0] + k, out[1] + k, out[2] + k, out[3] + k, vad_lanes_butterfly(o));
    }
    int32_t state[4];
    vad_lanes_get(acc, state);
    upper_state[1] = wrap16(sar32(state[0], 16));
    lower_state[1] = wrap16(sar32(state[1], 16));
    upper_state[2] = wrap16(sar32(state[2], 16));
    lower_state[2] = wrap16(sar32(state[3], 16));
}

} // namespace

void Vad_HighPass(VadCore *core, const int16_t *x, int len, int16_t *y) {
    int16_t *st = core->highpass_state;
    for (int i = 0; i < len; ++i) {
        // Q14 coefficients; the five products of 16-bit values add up to at
        // most 39900 * 32768 in magnitude, so the 32-bit sum cannot overflow.
        const int32_t acc =
            6631 * x[i] - 13262 * st[0] + 6631 * st[1] + 7756 * st[2] - 5620 * st[3];
        const int16_t out = wrap16(sar32(acc, 14));
        y[i] = out;
        st[1] = st[0];
        st[0] = x[i];
        st[3] = st[2];
        st[2] = out;
    }
}

void Vad_LogEnergy(const int16_t *v, int len, int16_t offset, int16_t *total, int16_t *feature) {
    const int bits = significant_bits(static_cast<uint32_t>(len));

    // Largest magnitude, formed in 16 bits: -32768 stays -32768 and never
    // raises the maximum.
    int16_t m = -1;
    for (int i = 0; i < len; ++i) {
        const int32_t s = v[i];
        const int16_t magnitude = wrap16(s < 0 ? -s : s);
        m = std::max(m, magnitude);
    }

    // Scale the squares down so that len of them fit in 32 bits.
    const int32_t m2 = m * m;
    int scale = 0;
    if (m != 0 && norm32(m2) <= bits) {
        scale = bits - norm32(m2);
    }

    uint32_t energy = 0;
    for (int i = 0; i < len; ++i) {
        const int32_t s = v[i];
        energy += static_cast<uint32_t>(sar32(s * s, scale));
    }
    if (energy == 0) {
        *feature = offset;
        return;
    }

    // Normalise to exactly 15 significant bits; t counts the shifts taken out.
    const int r = 17 - leading_zeros(energy);
    const uint32_t en = r < 0 ? (energy << -r) : (energy >> r);
    const int t = scale + r;

    // log2 in Q10 with a linear fraction, then 10 log10 in 1/16 dB:
    // 24660 is 160 log10(2) in Q9.
    const int32_t log2e = 14336 + static_cast<int32_t>((en >> 4) & 1023u);
    const int16_t e = wrap16(sar32(24660 * t, 9) + sar32(24660 * log2e, 19));
    *feature = e >= 0 ? wrap16(offset + e) : offset;

    if (*total <= kTotalEnergyLimit) {
        if (t >= 0) {
            *total = wrap16(*total + 11);
        } else {
            *total = wrap16(*total + static_cast<int32_t>(en >> -t));
        }
    }
}

namespace {

// Bands 5..0 from the first split's output (split_first's layout) of an
// analysis length n, in the order the total-energy indicator counts them.
int16_t features_below_first_split(VadCore *core, const int16_t *first, int n, int16_t features[kBands]) {
    // The second level's four outputs, and two pairs of arrays further down
    // the tree.
    int16_t band5[kMaxAnalysisLength / 4];
    int16_t band4[kMaxAnalysisLength / 4];
    int16_t band3[kMaxAnalysisLength / 4];
    int16_t low3[kMaxAnalysisLength / 4];
    int16_t hp[kMaxAnalysisLength / 8];
    int16_t lp[kMaxAnalysisLength / 8];
    int16_t hp_low[kMaxAnalysisLength / 16];
    int16_t lp_low[kMaxAnalysisLength / 16];
    int16_t *const second[4] = {band5, band4, band3, low3};
    int16_t *split_u = core->split_state_upper;
    int16_t *split_l = core->split_state_lower;
    int16_t total = 0;

    const int n4 = n >> 2;
    const int n8 = n >> 3;
    const int n16 = n >> 4;

    // H1 into 3000-4000 (band 5) and 2000-3000 (band 4), and in the same
    // pass L1 into 1000-2000 (band 3) and L3 (0-1000).
    split_second_level(first, n4, split_u, split_l, second);
    Vad_LogEnergy(band5, n4, kBandOffset[5], &total, &features[5]);
    Vad_LogEnergy(band4, n4, kBandOffset[4], &total, &features[4]);
    Vad_LogEnergy(band3, n4, kBandOffset[3], &total, &features[3]);
    // L3 into 500-1000 (band 2) and L4 (0-500).
    Vad_SplitBand(low3, n4, &split_u[3], &split_l[3], hp, lp);
    Vad_LogEnergy(hp, n8, kBandOffset[2], &total, &features[2]);
    // L4 into 250-500 (band 1) and L5 (0-250).
    Vad_SplitBand(lp, n8, &split_u[4], &split_l[4], hp_low, lp_low);
    Vad_LogEnergy(hp_low, n16, kBandOffset[1], &total, &features[1]);
    // The high-passed part of L5 is band 0.
    Vad_HighPass(core, lp_low, n16, hp_low);
    Vad_LogEnergy(hp_low, n16, kBandOffset[0], &total, &features[0]);
    return total;
}

} // namespace

int16_t Vad_ExtractFeatures(VadCore *core, const int16_t *frame, int n, int16_t features[kBands]) {
    // The scratch holds the band signals of the longest analysis length; a
    // longer n is cut to it so that nothing is written past the arrays.
    n = std::clamp(n, 0, kMaxAnalysisLength);
    // 0-4000 Hz into H1 (2000-4000) and L1 (0-2000), interleaved for the
    // second level.
    int16_t first[kMaxAnalysisLength];
    const auto pair = [frame](int i, int32_t &even, int32_t &odd) {
        even = frame[2 * i];
        odd = frame[2 * i + 1];
    };
    int32_t upper = shl32(core->split_state_upper[0], 16);
    int32_t lower = shl32(core->split_state_lower[0], 16);
    split_first(pair, 0, sar32(n, 1), upper, lower, first);
    core->split_state_upper[0] = wrap16(sar32(upper, 16));
    core->split_state_lower[0] = wrap16(sar32(lower, 16));
    return features_below_first_split(core, first, n, features);
}

int16_t Vad_ExtractWidebandFeatures(VadCore *core, const int16_t *frame, int n, int16_t *work,
                                    int16_t features[kBands]) {
    n = std::clamp(n, 0, 2 * kMaxAnalysisLength);
    const int decimated = sar32(n, 1);
    const int half = sar32(decimated, 1);
    // Whole groups of two split steps in vector registers where the build
    // has them, the rest step by step.
    int16_t first[kMaxAnalysisLength];
    VadFrontState front = {{core->decimator_state[0], core->decimator_state[1]},
                           {shl32(core->split_state_upper[0], 16), shl32(core->split_state_lower[0], 16)}};
    const int begin = 2 * vad_decimate_split_groups(frame, sar32(half, 1), &front, work, first);
    int32_t s0 = front.decimator[0];
    int32_t s1 = front.decimator[1];
    // Each pair the first split takes is two decimator steps.
    const auto pair = [frame, work, &s0, &s1](int i, int32_t &even, int32_t &odd) {
        const int16_t *in = frame + 4 * i;
        even = decimate_step(s0, s1, in[0], in[1]);
        odd = decimate_step(s0, s1, in[2], in[3]);
        work[2 * i] = static_cast<int16_t>(even);
        work[2 * i + 1] = static_cast<int16_t>(odd);
    };
    split_first(pair, begin, half, front.split[0], front.split[1], first);
    core->split_state_upper[0] = wrap16(sar32(front.split[0], 16));
    core->split_state_lower[0] = wrap16(sar32(front.split[1], 16));
    // A last decimated sample that the split leaves unpaired.
    if ((decimated & 1) != 0) {
        const int last = decimated - 1;
        work[last] = decimate_step(s0, s1, frame[2 * last], frame[2 * last + 1]);
    }
    core->decimator_state[0] = s0;
    core->decimator_state[1] = s1;
    return features_below_first_split(core, first, decimated, features);
}

} // namespace vad
