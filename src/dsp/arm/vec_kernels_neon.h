// The kernel table with NEON lanes (ARM target only).
#pragma once

namespace vk_neon {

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
int cvec_power(const float *a, float *out, int n);
int cvec_mul_re(const float *a, const float *b, float *out, int n, int conj);
int cvec_mul_im(const float *a, const float *b, float *out, int n, int conj);
int cvec_mul_real(const float *a, const float *g, float *out, int n);
int cvec_div_real(const float *a, const float *d, float *out, int n);
int cvec_add(const float *a, const float *b, float *out, int n);
int cvec_scale(const float *a, float *out, int n, float s);
int cvec_blend(const float *x, const float *y, float *out, int n, float t);
int cvec_pack(const float *re, const float *im, float *out, int m);
float lane_recip_refined(float d);

} // namespace vk_neon
