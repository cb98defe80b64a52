// A deterministic speech-like talker: voiced harmonics on a moving pitch,
// shaped by gliding vowel formants, grouped into syllables, words and
// phrases with pauses, and some fricative noise at syllable onsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovntool {

struct VoiceParams {
    double f0_hz = 120.0;          // mean pitch
    double lead_silence_s = 0.3;   // silence before the first syllable
    uint64_t seed = 1;
};

// `len` samples at `rate`, peak level about 1 (scaled by the caller).
std::vector<double> synthesize_speech_like(size_t len, int rate, const VoiceParams &voice);

} // namespace ovntool
