// mat4_batch.h on the ARM target: Ne10's NEON product over four matrices in
// one call; Ne10 runs the same instructions on every matrix of a batch, the
// ones mat4_mul gets for one.
#include "dsp/mat4_batch.h"

#include <NE10.h>

namespace {

ne10_mat4x4f_t *as_ne10(const Mat4 *m) { return reinterpret_cast<ne10_mat4x4f_t *>(const_cast<float *>(m->m)); }

constexpr ne10_uint32_t kBatch = 4;

} // namespace

void mat4_mul_x4(const Mat4 a[4], const Mat4 b[4], Mat4 dst[4]) {
    ne10_mulmat_4x4f_neon(as_ne10(dst), as_ne10(a), as_ne10(b), kBatch);
}
