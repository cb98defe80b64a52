// A shoebox room by the image-source method: the impulse responses from a
// point source to the four microphones and to the array centre, with every
// wall reflecting the same share of the energy, set from the reverberation
// time by Sabine's formula. The array lies horizontally at a given point of
// the room; the source sits in the array's plane at a distance and a
// direction (the beamformer's convention).
#pragma once

#include <vector>

#include "signals/plane_wave.h"

namespace ovntool {

struct RoomConfig {
    bool enabled = false;
    double size_m[3] = {6.0, 5.0, 3.0};       // length (x), width (y), height (z)
    double rt60_s = 0.5;                      // reverberation time
    double array_m[3] = {2.7, 2.1, 1.2};      // the array centre in the room
    double distance_m = 1.5;                  // from the array centre to each source
};

struct RoomRender {
    FourChannels mics;                 // the source at each microphone, direct sound and echoes
    std::vector<double> centre;        // the same at the array centre
    std::vector<double> centre_direct; // the direct sound alone at the array centre
};

// The source rendered in the room (all signals as long as the source);
// throws ToolError when the source or a microphone is outside the room or
// the reverberation time cannot be reached (walls would need to absorb more
// than everything).
RoomRender render_in_room(const std::vector<double> &source, double angle_deg, const MicPositions &mics_m,
                          const RoomConfig &room, double speed_of_sound, int rate);

// "6x5x3" or "6,5,3" into three numbers; throws ToolError.
void parse_triple(const std::string &text, double out[3], const char *what);

} // namespace ovntool
