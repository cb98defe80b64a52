// The real 4x4 layer of the ARM target (mat4_ne10): Ne10's NEON matrix routines, called
// directly (no run-time dispatch, which would need Ne10's initialisation).
// Ne10 reads a matrix as four columns of four floats, the view mat4_real.h
// describes. Ne10's sources are not const-qualified; it does not write them.
#include "dsp/arm/mat4_real_ne10.h"

#include <NE10.h>

namespace {

ne10_mat4x4f_t *as_ne10(Mat4 *m) { return reinterpret_cast<ne10_mat4x4f_t *>(m->m); }
ne10_mat4x4f_t *as_ne10(const Mat4 *m) { return as_ne10(const_cast<Mat4 *>(m)); }
ne10_vec4f_t *as_vec4(Mat4 *m) { return reinterpret_cast<ne10_vec4f_t *>(m->m); }
ne10_vec4f_t *as_vec4(const Mat4 *m) { return as_vec4(const_cast<Mat4 *>(m)); }

// The sum and difference run over the 16 floats as four four-float vectors.
constexpr ne10_uint32_t kVectorsPerMatrix = 4;

} // namespace

namespace mat4_ne10 {

void inv(const Mat4 *src, Mat4 *dst) { ne10_invmat_4x4f_neon(as_ne10(dst), as_ne10(src), 1); }

void mul(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    ne10_mulmat_4x4f_neon(as_ne10(dst), as_ne10(a), as_ne10(b), 1);
}

void add(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    ne10_add_vec4f_neon(as_vec4(dst), as_vec4(a), as_vec4(b), kVectorsPerMatrix);
}

void sub(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    ne10_sub_vec4f_neon(as_vec4(dst), as_vec4(a), as_vec4(b), kVectorsPerMatrix);
}

} // namespace mat4_ne10
