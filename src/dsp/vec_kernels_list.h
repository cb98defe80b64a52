// The one list of the element-wise kernels. Everything that names every
// kernel is generated from it: the declarations of vec_kernels.h and of each
// backend, the backends' definitions over their lane type, the selection of
// the active backend, the table type VecKernelTable and the lane check.
// Adding a kernel means a row here and its body in vec_kernels_body.h.
//
// A row is X(ret, name, params, args, out, count):
//   ret, name, params  the kernel's signature;
//   args               the parameter names in order, for forwarding calls;
//   out, count         the one array the kernel writes and how many floats of
//                      it (nullptr and 0 where it returns its result).
// Counts: n elements of real arrays; n floats of complex arrays (two per
// complex element), m complex elements for cvec_pack.
#pragma once

// clang-format off
#define VK_KERNELS(X) \
    X(int, vec_add, (const float *a, const float *b, float *out, int n), (a, b, out, n), out, n) \
    X(int, vec_mul, (const float *a, const float *b, float *out, int n), (a, b, out, n), out, n) \
    X(int, vec_div, (const float *a, const float *b, float *out, int n), (a, b, out, n), out, n) \
    X(int, vec_fill, (float *out, int n, float c), (out, n, c), out, n) \
    X(int, vec_scale, (float *x, int n, float c), (x, n, c), x, n) \
    X(int, vec_max_scalar, (const float *a, float *out, int n, float c), (a, out, n, c), out, n) \
    X(int, vec_blend, (const float *x, const float *y, float *out, int n, float t), (x, y, out, n, t), out, n) \
    X(int, vec_blend_weighted, (const float *x, const float *y, const float *w, float *out, int n), \
      (x, y, w, out, n), out, n) \
    X(int, vec_exp, (const float *a, float *out, int n), (a, out, n), out, n) \
    X(int, vec_sqrt, (const float *a, float *out, int n), (a, out, n), out, n) \
    X(int, vec_dot, (const float *a, const float *b, float *out, int n), (a, b, out, n), out, 1) \
    X(int, vec_correlate, (const float *a, const float *b, int na, int nb, float *out), (a, b, na, nb, out), \
      out, na + nb - 1) \
    X(int, cvec_power, (const float *a, float *out, int n), (a, out, n), out, n / 2) \
    X(int, cvec_mul_re, (const float *a, const float *b, float *out, int n, int conj), (a, b, out, n, conj), \
      out, n / 2) \
    X(int, cvec_mul_im, (const float *a, const float *b, float *out, int n, int conj), (a, b, out, n, conj), \
      out, n / 2) \
    X(int, cvec_mul_real, (const float *a, const float *g, float *out, int n), (a, g, out, n), out, n) \
    X(int, cvec_div_real, (const float *a, const float *d, float *out, int n), (a, d, out, n), out, n) \
    X(int, cvec_add, (const float *a, const float *b, float *out, int n), (a, b, out, n), out, n) \
    X(int, cvec_scale, (const float *a, float *out, int n, float s), (a, out, n, s), out, n) \
    X(int, cvec_blend, (const float *x, const float *y, float *out, int n, float t), (x, y, out, n, t), out, n) \
    X(int, cvec_pack, (const float *re, const float *im, float *out, int m), (re, im, out, m), out, 2 * m) \
    X(float, lane_recip_refined, (float d), (d), nullptr, 0) \
    X(int, vec_recip_refined, (const float *d, float *out, int n), (d, out, n), out, n)
// clang-format on

// The declaration of one row, for vec_kernels.h and the backends' headers.
#define VK_DECLARE(ret, name, params, args, out, count) ret name params;

// The table type: one pointer per kernel, in the list's order.
#define VK_TABLE_MEMBER(ret, name, params, args, out, count) ret(*name) params;
struct VecKernelTable {
    VK_KERNELS(VK_TABLE_MEMBER)
};

// One initialiser of a VecKernelTable, naming the kernel of the enclosing
// namespace: VecKernelTable t = {VK_KERNELS(VK_TABLE_ENTRY)};
#define VK_TABLE_ENTRY(ret, name, params, args, out, count) name,
