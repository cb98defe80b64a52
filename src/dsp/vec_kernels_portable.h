// The kernel table with portable lanes: plain scalar code that reproduces the
// vector unit lane by lane. Built on every target; the active table on hosts
// without the NEON unit, the reference for the NEON table on ARM.
#pragma once

#include "dsp/vec_kernels_list.h"

namespace vk_portable {

VK_KERNELS(VK_DECLARE)

constexpr VecKernelTable kTable = {VK_KERNELS(VK_TABLE_ENTRY)};

} // namespace vk_portable
