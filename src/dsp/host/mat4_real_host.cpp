// Without the ARM matrix routines the real 4x4 layer is the portable one.
#include "dsp/mat4_real_list.h"
#include "dsp/mat4_real_portable.h"

#define MAT4_SELECT(name, params, args) \
    void mat4_##name params { mat4_portable::name args; }
MAT4_KERNELS(MAT4_SELECT)
#undef MAT4_SELECT
