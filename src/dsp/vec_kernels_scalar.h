// The scalar path of the kernel table: plain IEEE single-precision code over
// the elements the four-lane path leaves over. Compiled once and shared by
// every lane type, so the remainder of a kernel is the same machine code
// whichever table runs it (down to which NaN operand a product passes on).
// Counts are those of the remainder: elements for real arrays, floats for
// complex ones, complex elements for cvec_pack.
#pragma once

namespace vk_scalar {

void vec_add(const float *a, const float *b, float *out, int n);
void vec_mul(const float *a, const float *b, float *out, int n);
void vec_div(const float *a, const float *b, float *out, int n);
void vec_fill(float *out, int n, float c);
void vec_scale(float *x, int n, float c);
void vec_max_scalar(const float *a, float *out, int n, float c);
void vec_blend(const float *x, const float *y, float *out, int n, float t, float u);
void vec_blend_weighted(const float *x, const float *y, const float *w, float *out, int n);
void vec_exp(const float *a, float *out, int n);
void vec_sqrt(const float *a, float *out, int n);

// sum + a[0]*b[0] + a[1]*b[1] + ..., one product at a time.
float accumulate_products(const float *a, const float *b, int n, float sum);

void cvec_power(const float *a, float *out, int n);
void cvec_mul_re(const float *a, const float *b, float *out, int n, int conj);
void cvec_mul_im(const float *a, const float *b, float *out, int n, int conj);
void cvec_mul_real(const float *a, const float *g, float *out, int n);
void cvec_div_real(const float *a, const float *d, float *out, int n);
void cvec_scale(const float *a, float *out, int n, float s);
void cvec_pack(const float *re, const float *im, float *out, int m);

} // namespace vk_scalar
