// The NEON lanes of the ARM target being built, the one place where the
// variant is chosen: the 32-bit unit's (lanes_neon.h) on armhf, the A64
// variant with the same lane rules (lanes_neon_a64.h) on aarch64.
#pragma once

#if defined(__aarch64__)
#include "dsp/arm/lanes_neon_a64.h"
#else
#include "dsp/arm/lanes_neon.h"
#endif
