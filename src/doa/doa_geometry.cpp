// Doa_PlanGeometry: the pair vectors, the band of bins the search uses and
// the direction grid.
//
// Band: from kLowestHz up to the spatial aliasing limit c / (2 d_min) of the
// closest pair (no pair's phase wraps inside half a turn there), and no
// higher than kHighestHz or kNyquistShare of the sample rate. When more than
// kMaxBands bins fall inside, every bin_stride-th is used. The bounds are
// computed in double precision from single-precision inputs, so every target
// chooses the same bins.
#include <cmath>

#include "doa/doa_stages.h"

namespace doa {
namespace {

constexpr double kLowestHz = 450.0;    // below: little speech, poor resolution
constexpr double kHighestHz = 4000.0;  // above: little voiced speech energy
constexpr double kNyquistShare = 0.45; // of the sample rate
constexpr double kMinPairMetres = 0.005;
constexpr double kMaxPairMetres = 1.0;     // beyond: not one array's far field
constexpr int kMinBands = 4;
constexpr int kCoarseStride = 9;       // coarse pass every 45 degrees

} // namespace

bool Doa_PlanGeometry(DoaState *s) {
    double closest = 1.0e30;
    double farthest = 0.0;
    for (int p = 0; p < kPairs; p++) {
        const int i = kPairFirst[p];
        const int j = kPairSecond[p];
        s->pair_delta[p][0] = s->mic_positions[j][0] - s->mic_positions[i][0];
        s->pair_delta[p][1] = s->mic_positions[j][1] - s->mic_positions[i][1];
        const double dx = s->pair_delta[p][0];
        const double dy = s->pair_delta[p][1];
        const double d = std::sqrt(dx * dx + dy * dy); // correctly rounded everywhere
        if (d < closest) closest = d;
        if (d > farthest) farthest = d;
    }
    if (!(closest >= kMinPairMetres) || !(farthest <= kMaxPairMetres)) return false;

    const double rate = static_cast<double>(s->analysis_rate);
    const double bin_hz = rate / static_cast<double>(kFftSize);
    double top = static_cast<double>(s->speed_of_sound) / (2.0 * closest);
    if (top > kHighestHz) top = kHighestHz;
    if (top > kNyquistShare * rate) top = kNyquistShare * rate;
    // ceil and floor of positive quotients, without a library call.
    const double lo_q = kLowestHz / bin_hz;
    int lo = static_cast<int>(lo_q);
    if (static_cast<double>(lo) < lo_q) lo++;
    const int hi = static_cast<int>(top / bin_hz);
    if (hi < lo) return false;
    const int all = hi - lo + 1;
    const int stride = (all + kMaxBands - 1) / kMaxBands;
    const int count = (hi - lo) / stride + 1;
    if (count < kMinBands) return false;
    s->bin_first = lo;
    s->bin_stride = stride;
    s->band_count = count;
    s->pair_bands = kPairs * count;

    if (s->array_geometry == kGeometryLine) {
        // A line hears a source and its mirror image in the line alike:
        // directions fold into -90..90.
        // Rows for -90..0; the folded opposite of -a is a.
        s->grid_first_deg = -90;
        s->grid_count = 180 / kGridStepDeg + 1;
        s->row_count = 90 / kGridStepDeg + 1;
        s->grid_circular = 0;
    } else {
        // Rows for -175..0; the opposite of a is a + 180.
        s->grid_first_deg = -180 + kGridStepDeg;
        s->grid_count = kMaxGrid;
        s->row_count = kMaxRows;
        s->grid_circular = 1;
    }
    s->coarse_stride = kCoarseStride;
    return true;
}

} // namespace doa
