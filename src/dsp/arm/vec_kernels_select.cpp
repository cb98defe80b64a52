// On the ARM target the kernel table runs on the NEON unit.
#include "dsp/vec_kernels.h"

#include "dsp/arm/vec_kernels_neon.h"

int vec_add(const float *a, const float *b, float *out, int n) {
    return vk_neon::vec_add(a, b, out, n);
}

int vec_mul(const float *a, const float *b, float *out, int n) {
    return vk_neon::vec_mul(a, b, out, n);
}

int vec_div(const float *a, const float *b, float *out, int n) {
    return vk_neon::vec_div(a, b, out, n);
}

int vec_fill(float *out, int n, float c) {
    return vk_neon::vec_fill(out, n, c);
}

int vec_scale(float *x, int n, float c) {
    return vk_neon::vec_scale(x, n, c);
}

int vec_max_scalar(const float *a, float *out, int n, float c) {
    return vk_neon::vec_max_scalar(a, out, n, c);
}

int vec_blend(const float *x, const float *y, float *out, int n, float t) {
    return vk_neon::vec_blend(x, y, out, n, t);
}

int vec_blend_weighted(const float *x, const float *y, const float *w, float *out, int n) {
    return vk_neon::vec_blend_weighted(x, y, w, out, n);
}

int vec_exp(const float *a, float *out, int n) {
    return vk_neon::vec_exp(a, out, n);
}

int vec_sqrt(const float *a, float *out, int n) {
    return vk_neon::vec_sqrt(a, out, n);
}

int vec_dot(const float *a, const float *b, float *out, int n) {
    return vk_neon::vec_dot(a, b, out, n);
}

int vec_correlate(const float *a, const float *b, int na, int nb, float *out) {
    return vk_neon::vec_correlate(a, b, na, nb, out);
}

int cvec_power(const float *a, float *out, int n) {
    return vk_neon::cvec_power(a, out, n);
}

int cvec_mul_re(const float *a, const float *b, float *out, int n, int conj) {
    return vk_neon::cvec_mul_re(a, b, out, n, conj);
}

int cvec_mul_im(const float *a, const float *b, float *out, int n, int conj) {
    return vk_neon::cvec_mul_im(a, b, out, n, conj);
}

int cvec_mul_real(const float *a, const float *g, float *out, int n) {
    return vk_neon::cvec_mul_real(a, g, out, n);
}

int cvec_div_real(const float *a, const float *d, float *out, int n) {
    return vk_neon::cvec_div_real(a, d, out, n);
}

int cvec_add(const float *a, const float *b, float *out, int n) {
    return vk_neon::cvec_add(a, b, out, n);
}

int cvec_scale(const float *a, float *out, int n, float s) {
    return vk_neon::cvec_scale(a, out, n, s);
}

int cvec_blend(const float *x, const float *y, float *out, int n, float t) {
    return vk_neon::cvec_blend(x, y, out, n, t);
}

int cvec_pack(const float *re, const float *im, float *out, int m) {
    return vk_neon::cvec_pack(re, im, out, m);
}

float lane_recip_refined(float d) {
    return vk_neon::lane_recip_refined(d);
}
