// The ARM kernel table under the lane check (OVN_CHECK_LANES): each call runs
// the portable twin too and stops at the first bit that differs
// (dsp/lane_check.h); the caller keeps the NEON result.
#include "dsp/vec_kernels.h"

#include "dsp/arm/vec_kernels_neon.h"
#include "dsp/lane_check.h"
#include "dsp/vec_kernels_portable.h"

#define VK_CHECKED(ret, name, params, args, out, count)                                              \
    ret name params {                                                                                \
        return lane_check::run<ret>(                                                                 \
            #name, out, count, [&] { return vk_portable::name args; }, [&] { return vk_neon::name args; }); \
    }
VK_KERNELS(VK_CHECKED)
#undef VK_CHECKED
