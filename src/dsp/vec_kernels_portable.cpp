// The kernel table instantiated with the portable four-lane type.
#include "dsp/vec_kernels_portable.h"

#include "dsp/lanes_portable.h"
#include "dsp/vec_kernels_body.h"

namespace vk_portable {

int vec_add(const float *a, const float *b, float *out, int n) {
    return vk_body::vec_add<PortableLanes>(a, b, out, n);
}

int vec_mul(const float *a, const float *b, float *out, int n) {
    return vk_body::vec_mul<PortableLanes>(a, b, out, n);
}

int vec_div(const float *a, const float *b, float *out, int n) {
    return vk_body::vec_div<PortableLanes>(a, b, out, n);
}

int vec_fill(float *out, int n, float c) {
    return vk_body::vec_fill<PortableLanes>(out, n, c);
}

int vec_scale(float *x, int n, float c) {
    return vk_body::vec_scale<PortableLanes>(x, n, c);
}

int vec_max_scalar(const float *a, float *out, int n, float c) {
    return vk_body::vec_max_scalar<PortableLanes>(a, out, n, c);
}

int vec_blend(const float *x, const float *y, float *out, int n, float t) {
    return vk_body::vec_blend<PortableLanes>(x, y, out, n, t);
}

int vec_blend_weighted(const float *x, const float *y, const float *w, float *out, int n) {
    return vk_body::vec_blend_weighted<PortableLanes>(x, y, w, out, n);
}

int vec_exp(const float *a, float *out, int n) {
    return vk_body::vec_exp<PortableLanes>(a, out, n);
}

int vec_sqrt(const float *a, float *out, int n) {
    return vk_body::vec_sqrt<PortableLanes>(a, out, n);
}

int vec_dot(const float *a, const float *b, float *out, int n) {
    return vk_body::vec_dot<PortableLanes>(a, b, out, n);
}

int vec_correlate(const float *a, const float *b, int na, int nb, float *out) {
    return vk_body::vec_correlate<PortableLanes>(a, b, na, nb, out);
}

int cvec_power(const float *a, float *out, int n) {
    return vk_body::cvec_power<PortableLanes>(a, out, n);
}

int cvec_mul_re(const float *a, const float *b, float *out, int n, int conj) {
    return vk_body::cvec_mul_re<PortableLanes>(a, b, out, n, conj);
}

int cvec_mul_im(const float *a, const float *b, float *out, int n, int conj) {
    return vk_body::cvec_mul_im<PortableLanes>(a, b, out, n, conj);
}

int cvec_mul_real(const float *a, const float *g, float *out, int n) {
    return vk_body::cvec_mul_real<PortableLanes>(a, g, out, n);
}

int cvec_div_real(const float *a, const float *d, float *out, int n) {
    return vk_body::cvec_div_real<PortableLanes>(a, d, out, n);
}

int cvec_add(const float *a, const float *b, float *out, int n) {
    return vk_body::cvec_add<PortableLanes>(a, b, out, n);
}

int cvec_scale(const float *a, float *out, int n, float s) {
    return vk_body::cvec_scale<PortableLanes>(a, out, n, s);
}

int cvec_blend(const float *x, const float *y, float *out, int n, float t) {
    return vk_body::cvec_blend<PortableLanes>(x, y, out, n, t);
}

int cvec_pack(const float *re, const float *im, float *out, int m) {
    return vk_body::cvec_pack<PortableLanes>(re, im, out, m);
}

float lane_recip_refined(float d) {
    return vk_body::lane_recip_refined<PortableLanes>(d);
}

} // namespace vk_portable
