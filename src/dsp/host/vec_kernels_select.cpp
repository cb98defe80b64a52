// Without the NEON unit the kernel table runs on the portable lanes.
#include "dsp/vec_kernels.h"

#include "dsp/vec_kernels_portable.h"

#define VK_SELECT(ret, name, params, args, out, count) \
    ret name params { return vk_portable::name args; }
VK_KERNELS(VK_SELECT)
#undef VK_SELECT
