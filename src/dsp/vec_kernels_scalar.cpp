// The scalar path of the kernel table. Each element is read before its
// output is written, so in-place calls are safe.
#include "dsp/vec_kernels_scalar.h"

#include <cmath>

namespace vk_scalar {

void vec_add(const float *a, const float *b, float *out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] + b[i];
    }
}

void vec_mul(const float *a, const float *b, float *out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] * b[i];
    }
}

// Divisors are not tested: by IEEE rules a zero in b gives an infinity, or NaN where a[i] is zero
// or NaN too.
void vec_div(const float *a, const float *b, float *out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] / b[i];
    }
}

void vec_fill(float *out, int n, float c) {
    for (int i = 0; i < n; ++i) {
        out[i] = c;
    }
}

void vec_scale(float *x, int n, float c) {
    for (int i = 0; i < n; ++i) {
        x[i] = x[i] * c;
    }
}

// Equal values keep a[i]; a NaN a[i] fails the test and gives c.
void vec_max_scalar(const float *a, float *out, int n, float c) {
    for (int i = 0; i < n; ++i) {
        const float ai = a[i];
        out[i] = ai >= c ? ai : c;
    }
}

// t*x first, then (1 - t)*y added; u = 1 - t as the caller formed it.
void vec_blend(const float *x, const float *y, float *out, int n, float t, float u) {
    for (int i = 0; i < n; ++i) {
        const float tx = t * x[i];
        out[i] = tx + u * y[i];
    }
}

void vec_blend_weighted(const float *x, const float *y, const float *w, float *out, int n) {
    for (int i = 0; i < n; ++i) {
        const float wi = w[i];
        // The complement of the weight: wi = 0.25 gives 0.75, so x counts for a quarter and y for
        // the rest.
        const float ui = 1.0f + (-1.0f) * wi;
        out[i] = wi * x[i] + ui * y[i];
    }
}

void vec_exp(const float *a, float *out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = std::exp(a[i]);
    }
}

void vec_sqrt(const float *a, float *out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = std::sqrt(a[i]);
    }
}

// Takes the caller's running sum and adds in index order. Float addition is not associative, so
// another order can change the last bits. With n = 0 the sum comes back as passed.
float accumulate_products(const float *a, const float *b, int n, float sum) {
    for (int i = 0; i < n; ++i) {
        sum += a[i] * b[i];
    }
    return sum;
}

void cvec_power(const float *a, float *out, int n) {
    // Steps by (re, im) pairs; a trailing odd float is left out. For n = 5 the pairs at 0 and 2
    // are used and out[0] and out[1] written.
    for (int i = 0; i + 1 < n; i += 2) {
        const float re = a[i];
        const float im = a[i + 1];
        out[i / 2] = re * re + im * im;
    }
}

void cvec_mul_re(const float *a, const float *b, float *out, int n, int conj) {
    for (int i = 0; i + 1 < n; i += 2) {
        const float rr = a[i] * b[i];
        const float ii = a[i + 1] * b[i + 1];
        // Nonzero conj gives the real part of a * b, zero that of a times the conjugate of b. For
        // a = 1 + 2i and b = 3 + 4i, rr = 3 and ii = 8, so -5 or 11.
        out[i / 2] = conj != 0 ? rr - ii : rr + ii;
    }
}

void cvec_mul_im(const float *a, const float *b, float *out, int n, int conj) {
    for (int i = 0; i + 1 < n; i += 2) {
        const float ri = a[i] * b[i + 1];
        const float ir = a[i + 1] * b[i];
        // Same sense of conj as in cvec_mul_re: with the same numbers ri = 4 and ir = 6, so 10 for
        // nonzero and 2 for zero.
        out[i / 2] = conj != 0 ? ri + ir : ir - ri;
    }
}

// One real gain per pair, n / 2 in all. out may be a itself but not g: the first pair would
// overwrite g[1] before it is read.
void cvec_mul_real(const float *a, const float *g, float *out, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        const float gk = g[i / 2];
        const float re = a[i];
        const float im = a[i + 1];
        out[i] = re * gk;
        out[i + 1] = im * gk;
    }
}

void cvec_div_real(const float *a, const float *d, float *out, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        const float dk = d[i / 2];
        const float re = a[i];
        const float im = a[i + 1];
        out[i] = re / dk;
        out[i + 1] = im / dk;
    }
}

void cvec_scale(const float *a, float *out, int n, float s) {
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] * s;
    }
}

// Writes 2 * m floats. out must not start at re or im, since the first pair already covers their
// element 1.
void cvec_pack(const float *re, const float *im, float *out, int m) {
    for (int k = 0; k < m; ++k) {
        out[2 * k] = re[k];
        out[2 * k + 1] = im[k];
    }
}

} // namespace vk_scalar
