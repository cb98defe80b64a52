// Start values of the core and the four threshold sets.
#include "vad/vad_core.h"

#include <cstring>

namespace vad {

// In the features' 1/16 dB steps: 368 is 23 dB, 272 is 17 dB and 176 is 11 dB.
const int16_t kBandOffset[kBands] = {368, 368, 272, 176, 176, 176};

namespace {

// Model start values (Q7): component 0 of bands 0..5, then component 1.
constexpr int16_t kNoiseMeanStart[kModelSize] = {6738, 4892, 7065, 6715, 6771, 3369,
                                                 7646, 3863, 7820, 7266, 5020, 4362};
// Component 1 of band 2 is entry 2 + 6 = 8, here 10879, or about 85 in Q7.
constexpr int16_t kSpeechMeanStart[kModelSize] = {8306, 10085, 10078, 11823, 11843, 6309,
                                                  9473, 9571,  10879, 7581,  8180,  7483};
// Some entries, such as 378, lie below the minimum deviation of 384 in vad_decision.cpp; the first
// noise frame that adapts this model lifts them to at least that.
constexpr int16_t kNoiseStdStart[kModelSize] = {378, 1064, 493, 582, 688, 593,
                                                474, 697,  475, 688, 421, 455};
constexpr int16_t kSpeechStdStart[kModelSize] = {555, 505, 567, 524,  585,  1231,
                                                 509, 828, 492, 1540, 1079, 850};

// Large, so that lower features displace these entries from the list of smallest values; equal
// entries also satisfy its ascending order.
constexpr int16_t kFloorPlaceholder = 10000;
constexpr int16_t kFloorMeanStart = 1600;

// One row per aggressiveness 0..3; each array has an entry per length class
// (analysis length 80, 160, other).
struct ThresholdSet {
    // Loaded while the run of speech frames is at most 6; a longer run loads hangover_long.
    int16_t hangover_short[kLengthClasses];
    int16_t hangover_long[kLengthClasses];
    // Compared with four times a band's log2 ratio, which must exceed it: 24 needs a ratio of 7,
    // 94 one of 24.
    int16_t band_threshold[kLengthClasses];
    // Compared with the weighted sum over the bands, where reaching the value is enough.
    int16_t global_threshold[kLengthClasses];
};

// Hangovers count frames, so shorter frames get more: 8 frames of 80 samples and 4 of 160 both
// last 80 ms at 8000 Hz.
constexpr ThresholdSet kThresholdSets[4] = {
    {{8, 4, 3}, {14, 7, 5}, {24, 21, 24}, {57, 48, 57}},
    {{8, 4, 3}, {14, 7, 5}, {37, 32, 37}, {100, 80, 100}},
    {{6, 3, 2}, {9, 5, 3}, {82, 78, 82}, {285, 260, 285}},
    {{6, 3, 2}, {9, 5, 3}, {94, 94, 94}, {1100, 1050, 1100}},
};

} // namespace

int Vad_InitCore(VadCore *core) {
    if (core == nullptr) {
        return -1;
    }
    core->decimator_state[0] = 0;
    core->decimator_state[1] = 0;
    std::memcpy(core->noise_mean, kNoiseMeanStart, sizeof(core->noise_mean));
    std::memcpy(core->speech_mean, kSpeechMeanStart, sizeof(core->speech_mean));
    std::memcpy(core->noise_std, kNoiseStdStart, sizeof(core->noise_std));
    std::memcpy(core->speech_std, kSpeechStdStart, sizeof(core->speech_std));
    core->frame_count = 0;
    core->hangover = 0;
    core->speech_run = 0;
    for (int b = 0; b < kBands; ++b) {
        for (int i = 0; i < kFloorEntries; ++i) {
            core->floor_age[b][i] = 0;
            core->floor_value[b][i] = kFloorPlaceholder;
        }
        core->floor_mean[b] = kFloorMeanStart;
    }
    std::memset(core->split_state_upper, 0, sizeof(core->split_state_upper));
    std::memset(core->split_state_lower, 0, sizeof(core->split_state_lower));
    std::memset(core->highpass_state, 0, sizeof(core->highpass_state));
    // Comes after the null test above, as Vad_SetAggressiveness does not test core itself.
    return Vad_SetAggressiveness(core, 0);
}

// Touches just the four threshold arrays, so a change between frames keeps the models, and a
// hangover already running keeps its count.
int Vad_SetAggressiveness(VadCore *core, int a) {
    if (a < 0 || a > 3) {
        return -1;
    }
    const ThresholdSet &set = kThresholdSets[a];
    std::memcpy(core->hangover_short, set.hangover_short, sizeof(core->hangover_short));
    std::memcpy(core->hangover_long, set.hangover_long, sizeof(core->hangover_long));
    std::memcpy(core->band_threshold, set.band_threshold, sizeof(core->band_threshold));
    std::memcpy(core->global_threshold, set.global_threshold, sizeof(core->global_threshold));
    return 0;
}

} // namespace vad
