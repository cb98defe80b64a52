// Speech segments from per-frame detector decisions: the implementation of
// vad_segments.h.
#include "processing/vad_segments.h"

#include <algorithm>
#include <cstdio>

namespace ovntool {

std::vector<Segment> speech_segments(const std::vector<int> &decisions, size_t frame_samples,
                                     size_t total_samples, int rate) {
    std::vector<Segment> segments;
    const double r = static_cast<double>(rate);
    size_t i = 0;
    while (i < decisions.size()) {
        // Any value other than 1 ends a run, not just 0.
        if (decisions[i] != 1) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < decisions.size() && decisions[j] == 1) ++j;
        // Frames 1 and 2 of 128 samples at 16000 Hz give samples 128 to 384, or 0.008 s to 0.024
        // s.
        const size_t start = i * frame_samples;
        // j is one past the run, so the end is exclusive. The limit matters when the last frame is
        // only partly filled by the signal.
        const size_t end = std::min(j * frame_samples, total_samples);
        segments.push_back({static_cast<double>(start) / r, static_cast<double>(end) / r});
        i = j;
    }
    return segments;
}

std::string audacity_labels(const std::vector<Segment> &segments) {
    std::string text;
    char line[96];
    for (const Segment &s : segments) {
        std::snprintf(line, sizeof line, "%.6f\t%.6f\tspeech\n", s.start_s, s.end_s);
        text += line;
    }
    return text;
}

} // namespace ovntool
