// Doa_UpdateTrack: the smoothed direction reported to the caller.
//
// A frame moves the track only when it carried evidence: a frame weight of
// at least kActiveWeight and a peak confidence of at least kActiveConfidence.
// Otherwise the track holds. The first such frame places the track; after
// that a peak within kFollowDegrees of the track draws it along (track_rate
// of the difference per frame), and a peak further away must stay within
// kFollowDegrees of itself for jump_frames frames of evidence before the
// track jumps there: another talker has taken over.
#include "doa/doa_stages.h"

namespace doa {
namespace {

constexpr float kActiveWeight = 0.03f;
constexpr float kActiveConfidence = 0.15f;
constexpr float kFollowDegrees = 20.0f;

float wrap_degrees(float a) {
    if (a > 180.0f) return a - 360.0f;
    if (a <= -180.0f) return a + 360.0f;
    return a;
}

// b - a, the short way round on a circular grid.
float difference(const DoaState *s, float a, float b) {
    const float d = b - a;
    return s->grid_circular ? wrap_degrees(d) : d;
}

float magnitude(float x) { return x < 0.0f ? -x : x; }

} // namespace

void Doa_UpdateTrack(DoaState *s) {
    s->frame_active = s->frame_weight >= kActiveWeight && s->peak_confidence >= kActiveConfidence;
    if (!s->frame_active) return;
    const float peak = s->peak_angle;
    s->track_confidence = s->peak_confidence;
    if (!s->track_valid) {
        s->track_valid = 1;
        s->track_angle = peak;
        s->candidate_frames = 0;
        return;
    }
    const float d = difference(s, s->track_angle, peak);
    if (magnitude(d) <= kFollowDegrees) {
        const float moved = s->track_angle + s->rates.track_rate * d;
        s->track_angle = s->grid_circular ? wrap_degrees(moved) : moved;
        s->candidate_frames = 0;
        return;
    }
    if (s->candidate_frames > 0 && magnitude(difference(s, s->candidate_angle, peak)) <= kFollowDegrees) {
        s->candidate_frames++;
    } else {
        s->candidate_frames = 1;
    }
    s->candidate_angle = peak;
    if (s->candidate_frames >= s->rates.jump_frames) {
        s->track_angle = peak;
        s->candidate_frames = 0;
    }
}

} // namespace doa
