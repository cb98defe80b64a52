// Speech segments from per-frame detector decisions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ovntool {

struct Segment {
    double start_s;
    double end_s;
};

// Joins runs of speech frames (decision 1) into segments; a frame covers
// frame_samples samples, and the last segment ends at total_samples at most.
std::vector<Segment> speech_segments(const std::vector<int> &decisions, size_t frame_samples,
                                     size_t total_samples, int rate);

// The Audacity label track: "start\tend\tspeech" per segment.
std::string audacity_labels(const std::vector<Segment> &segments);

} // namespace ovntool
