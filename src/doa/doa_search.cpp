// Doa_Search: the peak of the steered response over the grid.
//
// Grid point g and its opposite share a steering row: with the kernel
// layer's dot products (the same on every target) A of the real parts and
// cosines and B of the imaginary parts and sines, the row's own direction
// responds A + B and the opposite one A - B; one evaluation fills both. A coarse pass visits every coarse_stride-th point; the
// points within two steps of the coarse maximum follow, and one more step if
// the best of them lies at the edge. A parabola through the best point and
// its two neighbours places the peak between grid points:
//   delta = (y- - y+) / (2 (y- - 2 y0 + y+)),  clamped to +-0.5 steps.
// Confidence: the peak over the largest response the evidence allows,
// kPairs * sum of band_fill, clamped to 0..1.
#include "doa/doa_stages.h"
#include "dsp/vec_kernels.h"

namespace doa {
namespace {

constexpr int kFineReach = 3;

// Grid index i moved by `step` points: wrapped on a circular grid, -1 past
// the ends of the half-plane grid.
int neighbour(const DoaState *s, int i, int step) {
    int j = i + step;
    if (s->grid_circular) {
        if (j < 0) j += s->grid_count;
        if (j >= s->grid_count) j -= s->grid_count;
        return j;
    }
    return (j < 0 || j >= s->grid_count) ? -1 : j;
}

// The grid point opposite row r: r + 180 degrees on the circle, -a for the
// line's row at a.
int opposite_of_row(const DoaState *s, int r) {
    return s->grid_circular ? r + s->row_count : (s->grid_count - 1) - r;
}

float evaluate(DoaState *s, int g) {
    if (!s->evaluated[g]) {
        const bool own = g < s->row_count;
        const int r = own ? g : (s->grid_circular ? g - s->row_count : (s->grid_count - 1) - g);
        const float *row = s->steering[r];
        float a = 0.0f, b = 0.0f;
        vec_dot(s->cross, row, &a, s->pair_bands);
        vec_dot(s->cross + s->pair_bands, row + s->pair_bands, &b, s->pair_bands);
        const int opposite = opposite_of_row(s, r);
        s->response[r] = a + b;
        s->evaluated[r] = 1;
        s->response[opposite] = a - b;
        s->evaluated[opposite] = 1;
    }
    return s->response[g];
}

// The best of g and its neighbours within `reach` steps (first wins ties).
int best_near(DoaState *s, int g, int reach) {
    int best = g;
    float best_value = evaluate(s, g);
    for (int step = -reach; step <= reach; step++) {
        const int j = neighbour(s, g, step);
        if (j < 0 || j == g) continue;
        const float v = evaluate(s, j);
        if (v > best_value) {
            best_value = v;
            best = j;
        }
    }
    return best;
}

float wrap_degrees(float a) {
    if (a > 180.0f) return a - 360.0f;
    if (a <= -180.0f) return a + 360.0f;
    return a;
}

} // namespace

void Doa_Search(DoaState *s) {
    for (int g = 0; g < s->grid_count; g++) s->evaluated[g] = 0;

    int coarse = 0;
    for (int g = 0; g < s->grid_count; g += s->coarse_stride) {
        if (evaluate(s, g) > evaluate(s, coarse)) coarse = g;
    }
    int best = best_near(s, coarse, kFineReach);
    if (best != coarse) best = best_near(s, best, 1);

    const float y0 = evaluate(s, best);
    const int lo = neighbour(s, best, -1);
    const int hi = neighbour(s, best, 1);
    float delta = 0.0f;
    if (lo >= 0 && hi >= 0) {
        const float ym = evaluate(s, lo);
        const float yp = evaluate(s, hi);
        const float curvature = (ym - 2.0f * y0) + yp;
        if (curvature < 0.0f) {
            delta = 0.5f * (ym - yp) / curvature;
            if (delta > 0.5f) delta = 0.5f;
            if (delta < -0.5f) delta = -0.5f;
        }
    }
    const float angle = static_cast<float>(s->grid_first_deg) +
                        static_cast<float>(kGridStepDeg) * (static_cast<float>(best) + delta);
    s->peak_angle = s->grid_circular ? wrap_degrees(angle) : angle;

    float yardstick = 0.0f;
    for (int b = 0; b < s->band_count; b++) yardstick += s->band_fill[b];
    yardstick *= static_cast<float>(kPairs);
    float confidence = 0.0f;
    if (yardstick > 0.0f && y0 > 0.0f) confidence = y0 / yardstick;
    if (confidence > 1.0f) confidence = 1.0f;
    s->peak_confidence = confidence;
}

} // namespace doa
