// Doa_UpdateBandWeights: how much each band bin of this frame is worth.
//
// A noise floor N follows the band level L from below: it falls towards a
// quieter frame quickly (floor_fall) and otherwise rises by floor_rise per
// frame, so it sits near the level of the noise between words. The weight
//   w = (1 - kFloorMargin * N / L)^2,  0 where the bracket is negative,
// is 0 for a bin within kFloorMargin of the floor and near 1 for a bin well
// above it: only bins where something much louder than the noise is heard
// move the cross-spectra. (A diffuse field is nearly coherent at low
// frequencies and would pull a line's estimate towards broadside.) The frame
// weight is the mean of the band weights.
#include "doa/doa_stages.h"

namespace doa {
namespace {
constexpr float kFloorMargin = 16.0f;  // 12 dB above the floor before a bin counts
constexpr float kLevelFloor = 1.0e-12f; // far below one LSB of input
} // namespace

void Doa_UpdateBandWeights(DoaState *s) {
    const Rates &r = s->rates;
    float total = 0.0f;
    for (int b = 0; b < s->band_count; b++) {
        float level = s->band_level[b];
        if (level < kLevelFloor) level = kLevelFloor;
        float floor = s->noise_floor[b];
        if (s->frames_seen == 0) {
            floor = level;
        } else if (level < floor) {
            floor = floor + r.floor_fall * (level - floor);
        } else {
            floor = floor * r.floor_rise;
        }
        if (floor < kLevelFloor) floor = kLevelFloor;
        s->noise_floor[b] = floor;
        float w = 1.0f - kFloorMargin * floor / level;
        if (w < 0.0f) w = 0.0f;
        w = w * w;
        s->band_weight[b] = w;
        s->band_gain[b] = r.cross_rate * w;
        total += w;
    }
    s->frame_weight = total / static_cast<float>(s->band_count);
}

} // namespace doa
