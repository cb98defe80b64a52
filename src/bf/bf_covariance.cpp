// Bf_UpdateCovariance: per bin, a noise-only snapshot of the four spectra, its
// outer product normalised to unit trace, averaged into the bin's covariance.
#include <cstring>
#include <limits>

#include "bf/bf_stages.h"
#include "dsp/cmat4.h"
#include "dsp/cmat4_batch.h"
#include "dsp/vec_kernels.h"

namespace bf {
namespace {

constexpr int kMatFloats = 32;            // floats of one CMat4
constexpr float kFixedWeight = 0.1f;      // Noise_estimation 0
constexpr float kLateWeight = 0.041666668f; // Noise_estimation 1 after 25 frames: 1/24
constexpr uint16_t kMeanFrames = 25;      // Noise_estimation 1: frames averaged with equal weights
constexpr float kZeroPowerGuard = 0.000001f;

// z_m = X_m(k) * 256, and without calibration also * (1 - G_m(k)) in double
// precision; with calibration the gain is applied to the normalised product.
void snapshot(const BfState *s, int k, bool calibrated, float z[2 * kMics]) {
    for (int m = 0; m < kMics; m++) {
        const float re = s->spectra[m][2 * k];
        const float im = s->spectra[m][2 * k + 1];
        if (calibrated) {
            z[2 * m] = re * 256.0f;
            z[2 * m + 1] = im * 256.0f;
        } else {
            // (x * 256) * keep with both products in double is x * (256 * keep):
            // scaling by 256 is exact there, so either way one rounding of the
            // same product.
            const double keep256 = (1.0 - static_cast<double>(s->noise_gain[m][k])) * 256.0;
            z[2 * m] = static_cast<float>(static_cast<double>(re) * keep256);
            z[2 * m + 1] = static_cast<float>(static_cast<double>(im) * keep256);
        }
    }
}

// O = z z^H: the product of z in column 0 and z^H in row 0.
void outer_product(BfState *s, const float z[2 * kMics]) { cmat_outer(z, &s->solve_t); }

// out = o * conj(t) / |t|^2 with t the trace of o: the outer product divided
// by its trace. The reciprocal is the vector unit's refined estimate.
void normalise_by_trace(const CMat4 *o, CMat4 *out) {
    float t_re = 0.0f;
    float t_im = 0.0f;
    for (int i = 0; i < kMics; i++) {
        t_re += o->element[re_at(i, i)];
        t_im += o->element[re_at(i, i) + 1];
    }
    float a = t_im * t_im;
    a += t_re * t_re;
    // The reciprocal runs on the vector unit, which reads a subnormal power
    // as zero and returns infinity for it; such a power (a snapshot of a few
    // units in the last place) takes the guard as a zero power does, instead
    // of turning the bin's covariance into NaN for good.
    if (a < std::numeric_limits<float>::min()) a = kZeroPowerGuard;
    const float r = lane_recip_refined(a);
    for (int e = 0; e < 16; e++) {
        // A compiler barrier every row: the row's elements are loaded where
        // they are scaled instead of all at once and spilled.
        if (e % 4 == 0) asm volatile("" ::: "memory");
        const float o_re = o->element[2 * e];
        const float o_im = o->element[2 * e + 1];
        out->element[2 * e] = (o_re * t_re + o_im * t_im) * r;
        out->element[2 * e + 1] = (o_im * t_re - o_re * t_im) * r;
    }
}

void average_into(float *r, const float *o_n, uint16_t count, uint32_t noise_estimation) {
    if (noise_estimation == 1) {
        if (count < kMeanFrames) {
            // Equal weights for the first 25 frames.
            cvec_scale(r, r, kMatFloats, static_cast<float>(count));
            cvec_add(r, o_n, r, kMatFloats);
            cvec_scale(r, r, kMatFloats, 1.0f / static_cast<float>(count + 1));
        } else {
            cvec_blend(o_n, r, r, kMatFloats, kLateWeight);
        }
        return;
    }
    if (count == 0) {
        std::memcpy(r, o_n, kMatFloats * sizeof(float));
    } else {
        cvec_blend(o_n, r, r, kMatFloats, kFixedWeight);
    }
}

} // namespace

void Bf_UpdateCovariance(BfState *s) {
    const bool calibrated = s->calibtation_flag == 1;
    const uint16_t count = s->covariance_count;
    float z[2 * kMics];
    for (int k = 0; k < kBins; k++) {
        snapshot(s, k, calibrated, z);
        outer_product(s, z);
        normalise_by_trace(&s->solve_t, &s->solve_v);
        if (calibrated) cvec_scale(s->solve_v.element, s->solve_v.element, kMatFloats, 1.0f - s->noise_gain[0][k]);
        average_into(s->covariance[k].element, s->solve_v.element, count, s->Noise_estimation);
    }
    if (s->Noise_estimation == 1) {
        if (count < kMeanFrames) s->covariance_count = static_cast<uint16_t>(count + 1);
    } else if (count == 0) {
        s->covariance_count = 1;
    }
}

} // namespace bf
