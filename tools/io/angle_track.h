// The look direction of a moving talker: a text file of
// "time_seconds angle_degrees" lines. Between two lines the angle moves
// linearly; two lines with the same time make a jump; before the first and
// after the last line the angle stays put. '#' starts a comment.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace ovntool {

struct AnglePoint {
    double time_s;
    double angle_deg;
};

struct AngleTrack {
    std::vector<AnglePoint> points;  // times non-decreasing, at least one point
};

// Throws ToolError naming the file and line of the first bad line.
AngleTrack parse_angle_track(std::istream &in, const std::string &name);
AngleTrack read_angle_track(const std::string &path);

// The angle in force at time t.
double angle_at(const AngleTrack &track, double t);

// The time at which the beamformer steers a frame: frame i (samples
// 128 i .. 128 i + 127) completes the analysis block centred on sample 128 i.
double frame_time(long frame_index, int rate);

} // namespace ovntool
