// The adaptation levels of OvnBf_SetAdaptiveIntensity (noise over-estimation,
// a-priori SNR floor and directional slope per level) and the level a fresh
// handle starts at.
#pragma once

#include <cstdint>

namespace bf {

struct IntensityRow {
    float adapt_scale;
    float adapt_floor;
    float dir_slope;
};

constexpr uint32_t kMaxIntensity = 4;
constexpr IntensityRow kIntensity[kMaxIntensity + 1] = {
    {0.4f, 0.70710677f, -5.0f},
    {0.6f, 0.31622699f, -6.0f},
    {0.8f, 0.1f, -8.0f},
    {1.0f, 0.0316227f, -9.0f},
    {1.2342f, 0.0316227f, -10.0f},
};

// OvnBf_Init and OvnBf_Reset start at level 1.
constexpr uint32_t kDefaultIntensity = 1;

// Bias of the directional logistic gain, every level: e^-3.
constexpr float kDirBias = 0.049787f;

} // namespace bf
