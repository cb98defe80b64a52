// Long-term minimum of each band's feature: the 16 smallest values of the last
// 100 analysed frames, kept sorted with their ages, and a smoothed minimum
// that follows a falling floor quickly and a rising one slowly.
#include "vad/vad_core.h"
#include "vad/vad_fixed.h"

namespace vad {

namespace {

constexpr int16_t kWindowFrames = 100; // an entry is dropped at this age
constexpr int16_t kPlaceholderValue = 10000;
constexpr int16_t kPlaceholderAge = 101;
constexpr int32_t kStartMean = 1600;

// Q15 smoothing weights (old, new) for a falling and for a rising minimum.
constexpr int32_t kFallOld = 6554;
constexpr int32_t kFallNew = 26214;
constexpr int32_t kRiseOld = 32440;
constexpr int32_t kRiseNew = 328;

// Drops entry i: later entries move down one place and the last place gets
// the placeholder.
void remove_entry(int16_t *value, int16_t *age, int i) {
    for (int j = i; j < kFloorEntries - 1; ++j) {
        value[j] = value[j + 1];
        age[j] = age[j + 1];
    }
    value[kFloorEntries - 1] = kPlaceholderValue;
    age[kFloorEntries - 1] = kPlaceholderAge;
}

} // namespace

int16_t Vad_TrackFloor(VadCore *core, int band, int16_t v) {
    int16_t *value = core->floor_value[band];
    int16_t *age = core->floor_age[band];

    // Ageing. The entry that moves into place i after a removal is not aged in
    // this pass. Most frames remove nothing, and then every entry simply ages
    // by one (a loop the compiler turns into a few vector instructions).
    // (The test is an OR of lane masks, so that it vectorises too.)
    int16_t expiring = 0;
    for (int i = 0; i < kFloorEntries; ++i) {
        expiring |= static_cast<int16_t>(age[i] == kWindowFrames ? -1 : 0);
    }
    if (expiring == 0) {
        for (int i = 0; i < kFloorEntries; ++i) {
            age[i] = static_cast<int16_t>(static_cast<uint16_t>(age[i]) + 1u);
        }
    } else {
        for (int i = 0; i < kFloorEntries; ++i) {
            if (age[i] == kWindowFrames) {
                remove_entry(value, age, i);
            } else {
                age[i] = wrap16(age[i] + 1);
            }
        }
    }

    // Insertion after any entries equal to v; the last entry falls out.
    if (v < value[kFloorEntries - 1]) {
        int p = 0;
        while (value[p] <= v) {
            ++p;
        }
        for (int j = kFloorEntries - 1; j > p; --j) {
            value[j] = value[j - 1];
            age[j] = age[j - 1];
        }
        value[p] = v;
        age[p] = 1;
    }

    // frame_count is the count before this frame's increment.
    const int32_t count = core->frame_count;
    int32_t minimum = kStartMean;
    if (count > 2) {
        minimum = value[2];
    } else if (count > 0) {
        minimum = value[0];
    }

    const int32_t mean = core->floor_mean[band];
    int32_t smoothed;
    if (count == 0) {
        smoothed = sar32(mean + 32767 * kStartMean + 16384, 15);
    } else if (minimum < mean) {
        smoothed = sar32(kFallOld * mean + kFallNew * minimum + 16384, 15);
    } else {
        smoothed = sar32(kRiseOld * mean + kRiseNew * minimum + 16384, 15);
    }
    core->floor_mean[band] = wrap16(smoothed);
    return core->floor_mean[band];
}

} // namespace vad
