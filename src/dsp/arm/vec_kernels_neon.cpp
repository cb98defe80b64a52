// The kernel table instantiated with the NEON four-lane type.
#include "dsp/arm/vec_kernels_neon.h"

#include "dsp/arm/lanes_neon_target.h"
#include "dsp/vec_kernels_body.h"

namespace vk_neon {

#define VK_NEON(ret, name, params, args, out, count) \
    ret name params { return vk_body::name<NeonLanes> args; }
VK_KERNELS(VK_NEON)
#undef VK_NEON

} // namespace vk_neon
