// Element-wise kernels over single-precision arrays. Each processes the bulk of
// its array four lanes at a time with the vector unit's arithmetic (flush to
// zero, default NaN, estimate instructions) and the remainder one element at a
// time with plain IEEE arithmetic:
//   real kernels:    vector path over the first 4*floor(n/4) elements,
//   complex kernels: vector path over the first 8*floor(n/8) floats.
// An output may be the same array as an input. Every kernel returns 0.
#pragma once

#include <cstdint>

int vec_add(const float *a, const float *b, float *out, int n);
int vec_mul(const float *a, const float *b, float *out, int n);
int vec_div(const float *a, const float *b, float *out, int n);
int vec_fill(float *out, int n, float c);
int vec_scale(float *x, int n, float c);
int vec_max_scalar(const float *a, float *out, int n, float c);
int vec_blend(const float *x, const float *y, float *out, int n, float t);
int vec_blend_weighted(const float *x, const float *y, const float *w, float *out, int n);
int vec_exp(const float *a, float *out, int n);
int vec_sqrt(const float *a, float *out, int n);
int vec_dot(const float *a, const float *b, float *out, int n);
int vec_correlate(const float *a, const float *b, int na, int nb, float *out);

// Complex arrays: n counts floats (two per complex element), m complex elements.
int cvec_power(const float *a, float *out, int n);
int cvec_mul_re(const float *a, const float *b, float *out, int n, int conj);
int cvec_mul_im(const float *a, const float *b, float *out, int n, int conj);
int cvec_mul_real(const float *a, const float *g, float *out, int n);
int cvec_div_real(const float *a, const float *d, float *out, int n);
int cvec_add(const float *a, const float *b, float *out, int n);
int cvec_scale(const float *a, float *out, int n, float s);
int cvec_blend(const float *x, const float *y, float *out, int n, float t);
int cvec_pack(const float *re, const float *im, float *out, int m);

// One vector lane of the refined reciprocal: r0 = reciprocal estimate of d,
// r1 = r0*(2 - d*r0), r2 = r1*(2 - d*r1); returns r2 with the lane rules.
// Used where a stage divides by a scalar through the vector unit.
float lane_recip_refined(float d);
