// Doa_RatesFor: the frame path's time constants turned into per-frame rates
// for analyses 128 samples apart at the analysis rate (T = 128 / rate s). A
// blend towards a new value with time constant tau uses T / (tau + T); the
// noise floor rises by the factor 1 + kFloorRisePerSecond * T per frame
// (about 3 dB per second). Plain arithmetic only.
#include "doa/doa_stages.h"

namespace doa {
namespace {

constexpr double kCrossSeconds = 0.03;  // memory of the cross-spectra at full weight
constexpr double kFloorFallSeconds = 0.03;
constexpr double kFloorRisePerSecond = 0.7;
constexpr double kTrackSeconds = 0.02;  // smoothing of the track while it follows
constexpr double kJumpSeconds = 0.15;   // a distant peak must persist this long

float blend_rate(double tau, double frame_s) { return static_cast<float>(frame_s / (tau + frame_s)); }

} // namespace

Rates Doa_RatesFor(int32_t analysis_rate) {
    const double frame_s = static_cast<double>(kFrame) / static_cast<double>(analysis_rate);
    Rates r{};
    r.cross_rate = blend_rate(kCrossSeconds, frame_s);
    r.floor_fall = blend_rate(kFloorFallSeconds, frame_s);
    r.floor_rise = static_cast<float>(1.0 + kFloorRisePerSecond * frame_s);
    r.track_rate = blend_rate(kTrackSeconds, frame_s);
    r.jump_frames = static_cast<int32_t>(kJumpSeconds / frame_s + 0.5);
    if (r.jump_frames < 1) r.jump_frames = 1;
    return r;
}

} // namespace doa
