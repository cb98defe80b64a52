// Bf_UpdateCovariance: per bin, a noise-only snapshot of the four spectra, its
// outer product normalised to unit trace, averaged into the bin's covariance.
// Four bins are taken at a time: their normalised products lie side by side,
// so one averaging call covers the four covariances (the averaging kernels
// work element by element, so the grouping does not change a bit).
#include <cmath>
#include <cstring>
#include <limits>

#include "bf/bf_stages.h"
#include "dsp/cmat4.h"
#include "dsp/cmat4_batch.h"
#include "dsp/outer_flush.h"
#include "dsp/vec_kernels.h"

namespace bf {
namespace {

constexpr int kMatFloats = 32;            // floats of one CMat4
constexpr int kGroup = 4;                 // bins per pass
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

// The trace t of o and the power |t|^2 whose reciprocal normalises o.
//
// The sums start at the first diagonal element instead of at +0 plus that
// element: the same number, as cmat_outer forms no diagonal element that is
// -0 and no signalling NaN (every element is an arithmetic result). Its
// real part is t1 - t2 with t1 = re*re + 0, at least +0, and
// t2 = (-im)*im + 0, at most +0; its imaginary part a sum x + (-x), or
// +0 + +0 (see normalise).
void trace_and_power(const CMat4 &o, float &t_re, float &t_im, float &power) {
    float re = o.element[re_at(0, 0)];
    float im = o.element[re_at(0, 0) + 1];
    for (int i = 1; i < kMics; i++) {
        re += o.element[re_at(i, i)];
        im += o.element[re_at(i, i) + 1];
    }
    float a = im * im;
    a += re * re;
    // The reciprocal runs on the vector unit, which reads a subnormal power
    // as zero and returns infinity for it; such a power (a snapshot of a few
    // units in the last place) takes the guard as a zero power does, instead
    // of turning the bin's covariance into NaN for good.
    if (a < std::numeric_limits<float>::min()) a = kZeroPowerGuard;
    t_re = re;
    t_im = im;
    power = a;
}

// The outer products with a trace of at least 1 and at most 2^60: see
// normalise.
constexpr float kPlainTraceLow = 1.0f;
constexpr float kPlainTraceHigh = 1152921504606846976.0f; // 2^60

// out = o * conj(t) * r: the outer product divided by its trace.
//
// When o is an outer product z z^H from cmat_outer, its trace is real: the
// imaginary part of each diagonal element is a sum x + (-x), or +0 + +0, so
// t_im is +0 whenever z is finite. With t_im = +0 and 1 <= t_re <= 2^60 the
// terms with t_im drop out without changing a bit: no element of o is
// infinite (each is below 2^62 in size), so o_im * t_im and o_re * t_im are
// zeros, and adding or subtracting a zero leaves o_re * t_re and
// o_im * t_re as they are unless that product is -0. It is not: with
// t_re >= 1 a product is zero only for an element that is zero, and
// cmat_outer forms every element with an addition of +0 or of two such
// sums, so no element is -0. Such bins (nearly all of them) take two
// products per number instead of three operations.
//
// Where the caller may (see Bf_UpdateCovariance), those two products run on
// the vector unit instead. When cmat_outer flushes, no element of o is
// subnormal, so o * t_re (at least as large, below 2^122) is a normal number
// the lanes round as IEEE arithmetic does. Of the second product the lanes
// keep every result that IEEE arithmetic makes larger than 2^-126; the rest
// (subnormals, and 2^-126 itself where the exact product lies below it)
// become zeros of their sign. That changes nothing when the results are read
// only by the averaging blend: it multiplies them by a weight below 1 on its
// lanes, which turns any value of magnitude 2^-126 or less into that same
// zero. Copies, sums and the calibration's scaling read them as they are, so
// those take the scalar products.
inline bool plain_trace(float t_re, float t_im) {
    const bool real_trace = t_im == 0.0f && !std::signbit(t_im);
    return real_trace && t_re >= kPlainTraceLow && t_re <= kPlainTraceHigh;
}

[[gnu::noinline]] void normalise(const float *__restrict o, float t_re, float t_im, float r, float *__restrict out) {
    if (plain_trace(t_re, t_im)) {
        for (int e = 0; e < 16; e++) {
            out[2 * e] = (o[2 * e] * t_re) * r;
            out[2 * e + 1] = (o[2 * e + 1] * t_re) * r;
        }
        return;
    }
    for (int e = 0; e < 16; e++) {
        const float o_re = o[2 * e];
        const float o_im = o[2 * e + 1];
        out[2 * e] = (o_re * t_re + o_im * t_im) * r;
        out[2 * e + 1] = (o_im * t_re - o_re * t_im) * r;
    }
}

// The covariances r of consecutive bins (n floats) with their normalised
// outer products o_n.
void average_into(float *r, const float *o_n, int n, uint16_t count, uint32_t noise_estimation) {
    if (noise_estimation == 1) {
        if (count < kMeanFrames) {
            // Equal weights for the first 25 frames.
            cvec_scale(r, r, n, static_cast<float>(count));
            cvec_add(r, o_n, r, n);
            cvec_scale(r, r, n, 1.0f / static_cast<float>(count + 1));
        } else {
            cvec_blend(o_n, r, r, n, kLateWeight);
        }
        return;
    }
    if (count == 0) {
        std::memcpy(r, o_n, static_cast<size_t>(n) * sizeof(float));
    } else {
        cvec_blend(o_n, r, r, n, kFixedWeight);
    }
}

} // namespace

void Bf_UpdateCovariance(BfState *s) {
    const bool calibrated = s->calibtation_flag == 1;
    const uint16_t count = s->covariance_count;
    // The averaging blends the normalised products straight in (see
    // normalise): every frame but the first of Noise_estimation 0 and the
    // first 25 of Noise_estimation 1, without calibration.
    const bool blended = !calibrated && (s->Noise_estimation == 1 ? count >= kMeanFrames : count > 0);
    const bool lanes = cmat_outer_flushes() && blended;
    CMat4 outer[kGroup];
    CMat4 normalised[kGroup];
    static_assert(sizeof normalised == kGroup * kMatFloats * sizeof(float), "products side by side");
    float power[kGroup] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int k0 = 0; k0 < kBins; k0 += kGroup) {
        const int n = kBins - k0 < kGroup ? kBins - k0 : kGroup;
        float z[2 * kMics];
        float t_re[kGroup];
        float t_im[kGroup];
        for (int b = 0; b < n; b++) {
            snapshot(s, k0 + b, calibrated, z);
            cmat_outer(z, &outer[b]);
            trace_and_power(outer[b], t_re[b], t_im[b], power[b]);
        }
        // The group's reciprocals in one call: each lane is the vector
        // unit's refined estimate of its own power (lanes past the last bin
        // hold earlier powers and are not read).
        float r[kGroup];
        vec_recip_refined(power, r, kGroup);
        for (int b = 0; b < n; b++) {
            if (lanes && plain_trace(t_re[b], t_im[b])) {
                cvec_scale(outer[b].element, normalised[b].element, kMatFloats, t_re[b]);
                cvec_scale(normalised[b].element, normalised[b].element, kMatFloats, r[b]);
            } else {
                normalise(outer[b].element, t_re[b], t_im[b], r[b], normalised[b].element);
            }
            if (calibrated) {
                cvec_scale(normalised[b].element, normalised[b].element, kMatFloats, 1.0f - s->noise_gain[0][k0 + b]);
            }
        }
        average_into(s->covariance[k0].element, normalised[0].element, n * kMatFloats, count, s->Noise_estimation);
    }
    if (s->Noise_estimation == 1) {
        if (count < kMeanFrames) s->covariance_count = static_cast<uint16_t>(count + 1);
    } else if (count == 0) {
        s->covariance_count = 1;
    }
}

} // namespace bf
