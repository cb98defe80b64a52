// mat4_batch.h without the ARM matrix routines: column c of each product as
// four IEEE lanes over the rows, the sum over k = 0..3 in order of
// a(r, k) * b(k, c), entry by entry as in the portable layer.
#include "dsp/mat4_batch.h"

void mat4_mul_x4(const Mat4 a[4], const Mat4 b[4], Mat4 dst[4]) {
    typedef float V __attribute__((vector_size(16)));
    for (int i = 0; i < 4; ++i) {
        V col[4];
        __builtin_memcpy(col, a[i].m, sizeof col);
        for (int c = 0; c < 4; ++c) {
            const float *bc = b[i].m + 4 * c;
            V sum = col[0] * V{bc[0], bc[0], bc[0], bc[0]};
            sum = sum + col[1] * V{bc[1], bc[1], bc[1], bc[1]};
            sum = sum + col[2] * V{bc[2], bc[2], bc[2], bc[2]};
            sum = sum + col[3] * V{bc[3], bc[3], bc[3], bc[3]};
            __builtin_memcpy(dst[i].m + 4 * c, &sum, sizeof sum);
        }
    }
}
