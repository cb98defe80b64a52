// Ne10's NEON matrix routines behind the real 4x4 layer's signatures, with the
// meaning of mat4_real.h (ARM target only).
#pragma once

#include "dsp/mat4_real_list.h"

namespace mat4_ne10 {

MAT4_KERNELS(MAT4_DECLARE)

} // namespace mat4_ne10
