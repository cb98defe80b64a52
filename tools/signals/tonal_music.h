// A deterministic music-like interferer: plucked chords on a pentatonic
// scale, each note a few decaying harmonics, playing without pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovntool {

std::vector<double> synthesize_tonal_music(size_t len, int rate, uint64_t seed);

} // namespace ovntool
