// The look direction of a moving talker: the implementation of angle_track.h.
#include "io/angle_track.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "tool_error.h"

namespace ovntool {

// Reads a direction that changes over time from text and interpolates it. parse_angle_track yields
// a track with at least one point and times that never decrease, and angle_at relies on both
// without checking them. read_angle_track opens the file and supplies the name used in error
// messages.
AngleTrack parse_angle_track(std::istream &in, const std::string &name) {
    AngleTrack track;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first)) continue;  // blank or comment only
        // The blank test has consumed the first field, so a second stream reads the line from its
        // start.
        std::istringstream again(line);
        AnglePoint p{};
        std::string rest;
        // Reading a third field must fail: "3.0 45 x" is refused.
        if (!(again >> p.time_s >> p.angle_deg) || (again >> rest) || !std::isfinite(p.time_s) ||
            !std::isfinite(p.angle_deg) || p.time_s < 0.0) {
            throw ToolError(name + " line " + std::to_string(number) +
                            ": expected 'time_seconds angle_degrees' with a time of 0 or more.");
        }
        // Equal times pass, since they mark a jump.
        if (!track.points.empty() && p.time_s < track.points.back().time_s) {
            throw ToolError(name + " line " + std::to_string(number) +
                            ": the times must not go backwards.");
        }
        track.points.push_back(p);
    }
    if (track.points.empty()) throw ToolError(name + " holds no 'time_seconds angle_degrees' line.");
    return track;
}

AngleTrack read_angle_track(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw ToolError("cannot read the angle track '" + path + "'.");
    return parse_angle_track(in, "the angle track '" + path + "'");
}

double angle_at(const AngleTrack &track, double t) {
    const std::vector<AnglePoint> &p = track.points;
    if (t < p.front().time_s) return p.front().angle_deg;
    // The last point whose time is not after t; a jump (equal times) thereby
    // takes effect at its time.
    size_t i = 0;
    while (i + 1 < p.size() && p[i + 1].time_s <= t) ++i;
    if (i + 1 == p.size()) return p[i].angle_deg;
    // The loop stopped because the next time is after t, so span is above zero even beside a jump.
    const double span = p[i + 1].time_s - p[i].time_s;
    // Between 10 degrees at 2 s and 50 degrees at 4 s, t = 3 gives f = 0.5 and 30 degrees.
    const double f = (t - p[i].time_s) / span;
    return p[i].angle_deg + f * (p[i + 1].angle_deg - p[i].angle_deg);
}

double frame_time(long frame_index, int rate) {
    // Frame 125 at 16000 Hz gives 1.0 s.
    return static_cast<double>(frame_index) * 128.0 / static_cast<double>(rate);
}

} // namespace ovntool
