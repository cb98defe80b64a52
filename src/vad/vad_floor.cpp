// Long-term minimum of each band's feature: the 16 smallest values of the last
// 100 analysed frames, kept sorted with their ages, and a smoothed minimum
// that follows a falling floor quickly and a rising one slowly.
#include <algorithm>

#include "vad/vad_core.h"
#include "vad/vad_fixed.h"
#include "vad/vad_floor_insert.h"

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

// Ages band b's entries by one pass. The entry that moves into place i after
// a removal is not aged in this pass.
void age_with_removals(int16_t *value, int16_t *age) {
    for (int i = 0; i < kFloorEntries; ++i) {
        if (age[i] == kWindowFrames) {
            remove_entry(value, age, i);
        } else {
            age[i] = wrap16(age[i] + 1);
        }
    }
}

// Whether any of count ages reaches the window, as an OR of lane masks so
// that the compiler turns the loop into a few vector instructions.
bool any_expiring(const int16_t *age, int count) {
    int16_t expiring = 0;
    for (int i = 0; i < count; ++i) {
        expiring |= static_cast<int16_t>(age[i] == kWindowFrames ? -1 : 0);
    }
    return expiring != 0;
}

void age_all(int16_t *age, int count) {
    for (int i = 0; i < count; ++i) {
        age[i] = static_cast<int16_t>(static_cast<uint16_t>(age[i]) + 1u);
    }
}

// One band's entries a frame older: most frames remove nothing, and then
// every entry simply ages by one.
void age_band(VadCore *core, int band) {
    if (any_expiring(core->floor_age[band], kFloorEntries)) {
        age_with_removals(core->floor_value[band], core->floor_age[band]);
    } else {
        age_all(core->floor_age[band], kFloorEntries);
    }
}

// Insertion after any entries equal to v, at the first entry above v; the
// last entry falls out. In vector registers where the build has them
// (vad_floor_insert.h); otherwise both steps run over all sixteen entries
// without branches, which the compiler turns into a few vector instructions:
// the place is the smallest index whose entry exceeds v (the last one does),
// and every entry after it takes its predecessor's.
void insert(int16_t *value, int16_t *age, int16_t v) {
    if (v >= value[kFloorEntries - 1] || vad_floor_insert(value, age, v)) {
        return;
    }
    int16_t p = kFloorEntries - 1;
    for (int16_t j = 0; j < kFloorEntries; ++j) {
        p = std::min(p, value[j] > v ? j : static_cast<int16_t>(kFloorEntries - 1));
    }
    // Each array behind one leading slot: old[j] is entry j - 1.
    int16_t old_value[kFloorEntries + 1];
    int16_t old_age[kFloorEntries + 1];
    old_value[0] = 0;
    old_age[0] = 0;
    for (int j = 0; j < kFloorEntries; ++j) {
        old_value[j + 1] = value[j];
        old_age[j + 1] = age[j];
    }
    for (int16_t j = 0; j < kFloorEntries; ++j) {
        // All-ones masks: entry j is after the place, or is the place.
        const int16_t after = static_cast<int16_t>(-static_cast<int16_t>(j > p));
        const int16_t here = static_cast<int16_t>(-static_cast<int16_t>(j == p));
        const int16_t keep = static_cast<int16_t>(~(after | here));
        value[j] = static_cast<int16_t>((old_value[j + 1] & keep) | (old_value[j] & after) | (v & here));
        age[j] = static_cast<int16_t>((old_age[j + 1] & keep) | (old_age[j] & after) | (1 & here));
    }
}

// The band's new smoothed minimum from its updated entries.
int16_t smooth(VadCore *core, int band) {
    const int16_t *value = core->floor_value[band];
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

} // namespace

int16_t Vad_TrackFloor(VadCore *core, int band, int16_t v) {
    age_band(core, band);
    insert(core->floor_value[band], core->floor_age[band], v);
    return smooth(core, band);
}

void Vad_TrackFloors(VadCore *core, const int16_t x[kBands], int16_t floor[kBands]) {
    // The bands share no state: all of them are aged at once unless an entry
    // of some band expires, then band by band.
    int16_t *ages = &core->floor_age[0][0];
    static_assert(sizeof(core->floor_age) == kBands * kFloorEntries * sizeof(int16_t), "the ages are contiguous");
    if (any_expiring(ages, kBands * kFloorEntries)) {
        for (int b = 0; b < kBands; ++b) age_band(core, b);
    } else {
        age_all(ages, kBands * kFloorEntries);
    }
    for (int b = 0; b < kBands; ++b) {
        insert(core->floor_value[b], core->floor_age[b], x[b]);
        floor[b] = smooth(core, b);
    }
}

} // namespace vad
