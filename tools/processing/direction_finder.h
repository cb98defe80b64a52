// One direction finder handle driven through the public OvnDoa_* calls, with
// the array settings of the beamformer's command line, and the direction
// track of a whole recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/audio_io.h"
#include "ovnaudio.h"
#include "processing/beamformer.h"

namespace ovntool {

struct DirectionFrame {
    double time_s;      // frame_time of the frame
    float angle;        // the track
    float frame_angle;  // the frame's peak
    float confidence;
    bool speech;
};

class DirectionFinder {
public:
    // Throws ToolError naming what the library refused.
    DirectionFinder(int rate, const BeamformerSettings &settings);
    DirectionFinder(const DirectionFinder &) = delete;
    DirectionFinder &operator=(const DirectionFinder &) = delete;
    // One frame of 128 groups of four interleaved samples.
    DoaResult run(const int16_t *input);

private:
    std::vector<uint64_t> buffer_;
};

// Every frame of a 4-channel recording through a finder (the last frame
// padded with zeros).
std::vector<DirectionFrame> locate_all(AudioReader &reader, const BeamformerSettings &settings);

// The track in the 'time_seconds angle_degrees' format of --angle-track: a
// line where the track starts, then one wherever it has moved by 0.1 degree
// or more; a jump of more than 10 degrees repeats the time with the old angle
// first.
std::string track_text(const std::vector<DirectionFrame> &frames);

// Every frame as JSON.
std::string track_json(const std::vector<DirectionFrame> &frames, int rate, const std::string &layout);

// Direction over time: the track as a line, the frame peaks as dots shaded
// by confidence.
std::string track_svg(const std::vector<DirectionFrame> &frames, bool folded, const std::string &title);

} // namespace ovntool
