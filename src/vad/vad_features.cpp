// The six sub-band features of a frame at 8000 Hz: a tree of half-band
// splits (pairs of all-pass sections), a high-pass on the lowest band, and the
// log energy of each band signal.
#include <algorithm>

#include "vad/vad_core.h"
#include "vad/vad_fixed.h"

namespace vad {

namespace {

constexpr int16_t kSplitUpperCoefficient = 20972; // Q15, even samples
constexpr int16_t kSplitLowerCoefficient = 5571;  // Q15, odd samples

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
// lower; both sections advance in the same pass and each pair of outputs is
// combined at once into hp (upper - lower) and lp (lower + upper). x must not
// overlap hp or lp.
void Vad_SplitBand(const int16_t *x, int len, int16_t *upper_state, int16_t *lower_state,
                   int16_t *hp, int16_t *lp) {
    const int half = sar32(len, 1);
    int32_t upper = shl32(*upper_state, 16);
    int32_t lower = shl32(*lower_state, 16);
    for (int i = 0; i < half; ++i) {
        const int32_t a = allpass_step(upper, x[2 * i], kSplitUpperCoefficient);
        const int32_t c = allpass_step(lower, x[2 * i + 1], kSplitLowerCoefficient);
        hp[i] = wrap16(a - c);
        lp[i] = wrap16(c + a);
    }
    *upper_state = wrap16(sar32(upper, 16));
    *lower_state = wrap16(sar32(lower, 16));
}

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

int16_t Vad_ExtractFeatures(VadCore *core, const int16_t *frame, int n, int16_t features[kBands]) {
    // The scratch holds the band signals of the longest analysis length; a
    // longer n is cut to it so that nothing is written past the arrays.
    n = std::clamp(n, 0, kMaxAnalysisLength);

    // Two arrays of n/2 and two of n/4 samples, reused down the tree.
    int16_t hp_wide[kMaxAnalysisLength / 2];
    int16_t lp_wide[kMaxAnalysisLength / 2];
    int16_t hp_narrow[kMaxAnalysisLength / 4];
    int16_t lp_narrow[kMaxAnalysisLength / 4];
    int16_t *split_u = core->split_state_upper;
    int16_t *split_l = core->split_state_lower;
    int16_t total = 0;

    const int n2 = n >> 1;
    const int n4 = n >> 2;
    const int n8 = n >> 3;
    const int n16 = n >> 4;

    // 0-4000 Hz into H1 (2000-4000) and L1 (0-2000).
    Vad_SplitBand(frame, n, &split_u[0], &split_l[0], hp_wide, lp_wide);
    // H1 into 3000-4000 (band 5) and 2000-3000 (band 4).
    Vad_SplitBand(hp_wide, n2, &split_u[1], &split_l[1], hp_narrow, lp_narrow);
    Vad_LogEnergy(hp_narrow, n4, kBandOffset[5], &total, &features[5]);
    Vad_LogEnergy(lp_narrow, n4, kBandOffset[4], &total, &features[4]);
    // L1 into 1000-2000 (band 3) and L3 (0-1000).
    Vad_SplitBand(lp_wide, n2, &split_u[2], &split_l[2], hp_narrow, lp_narrow);
    Vad_LogEnergy(hp_narrow, n4, kBandOffset[3], &total, &features[3]);
    // L3 into 500-1000 (band 2) and L4 (0-500).
    Vad_SplitBand(lp_narrow, n4, &split_u[3], &split_l[3], hp_wide, lp_wide);
    Vad_LogEnergy(hp_wide, n8, kBandOffset[2], &total, &features[2]);
    // L4 into 250-500 (band 1) and L5 (0-250).
    Vad_SplitBand(lp_wide, n8, &split_u[4], &split_l[4], hp_narrow, lp_narrow);
    Vad_LogEnergy(hp_narrow, n16, kBandOffset[1], &total, &features[1]);
    // The high-passed part of L5 is band 0.
    Vad_HighPass(core, lp_narrow, n16, hp_wide);
    Vad_LogEnergy(hp_wide, n16, kBandOffset[0], &total, &features[0]);
    return total;
}

} // namespace vad
