// On the ARM target the real 4x4 layer is Ne10's.
#include "dsp/arm/mat4_real_ne10.h"

#define MAT4_SELECT(name, params, args) \
    void mat4_##name params { mat4_ne10::name args; }
MAT4_KERNELS(MAT4_SELECT)
#undef MAT4_SELECT
