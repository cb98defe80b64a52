// The kernel table with NEON lanes (ARM target only).
#pragma once

#include "dsp/vec_kernels_list.h"

namespace vk_neon {

VK_KERNELS(VK_DECLARE)

constexpr VecKernelTable kTable = {VK_KERNELS(VK_TABLE_ENTRY)};

} // namespace vk_neon
