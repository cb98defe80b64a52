// On the ARM target the kernel table runs on the NEON unit.
#include "dsp/vec_kernels.h"

#include "dsp/arm/vec_kernels_neon.h"

#define VK_SELECT(ret, name, params, args, out, count) \
    ret name params { return vk_neon::name args; }
VK_KERNELS(VK_SELECT)
#undef VK_SELECT
