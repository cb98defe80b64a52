// The kernel table instantiated with the portable four-lane type.
#include "dsp/vec_kernels_portable.h"

#include "dsp/lanes_portable.h"
#include "dsp/vec_kernels_body.h"

namespace vk_portable {

#define VK_PORTABLE(ret, name, params, args, out, count) \
    ret name params { return vk_body::name<PortableLanes> args; }
VK_KERNELS(VK_PORTABLE)
#undef VK_PORTABLE

} // namespace vk_portable
