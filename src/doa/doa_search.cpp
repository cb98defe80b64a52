// Doa_Search: the peak of the steered response over the grid.
//
// Grid point g and its opposite share a steering row: with the kernel
// layer's dot products (the same on every target) A of the real parts and
// cosines and B of the imaginary parts and sines, the row's own direction
// responds A + B and the opposite one A - B; one evaluation fills both.
// A coarse pass visits every coarse_stride-th point. A parabola through the
// coarse maximum and its coarse neighbours predicts the peak to the nearest
// grid point; from there the search climbs to the neighbouring point with
// the larger response until neither neighbour is larger. A parabola through
// that point and its two neighbours places the peak between grid points:
//   delta = (y- - y+) / (2 (y- - 2 y0 + y+)),  clamped to +-0.5 steps.
// Confidence: the peak over the largest response the evidence allows,
// kPairs * sum of band_fill, clamped to 0..1.
#include "doa/doa_stages.h"
#include "dsp/vec_kernels.h"

namespace doa {
namespace {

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

// The vertex of the parabola through (-1, ym), (0, y0), (1, yp), within
// +-0.5; 0 when the three points do not bend downwards.
float vertex(float ym, float y0, float yp) {
    const float curvature = (ym - 2.0f * y0) + yp;
    if (!(curvature < 0.0f)) return 0.0f;
    float delta = 0.5f * (ym - yp) / curvature;
    if (delta > 0.5f) delta = 0.5f;
    if (delta < -0.5f) delta = -0.5f;
    return delta;
}

// From g, to the larger neighbour while one is larger than the point itself.
int climb(DoaState *s, int g) {
    for (int step = 0; step < s->grid_count; step++) {
        const float here = evaluate(s, g);
        const int lo = neighbour(s, g, -1);
        const int hi = neighbour(s, g, 1);
        const float vlo = lo >= 0 ? evaluate(s, lo) : here;
        const float vhi = hi >= 0 ? evaluate(s, hi) : here;
        if (vlo > here && vlo >= vhi) {
            g = lo;
        } else if (vhi > here) {
            g = hi;
        } else {
            break;
        }
    }
    return g;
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
    int start = coarse;
    const int clo = neighbour(s, coarse, -s->coarse_stride);
    const int chi = neighbour(s, coarse, s->coarse_stride);
    if (clo >= 0 && chi >= 0) {
        const float predicted = vertex(evaluate(s, clo), evaluate(s, coarse), evaluate(s, chi)) *
                                static_cast<float>(s->coarse_stride);
        const int offset = static_cast<int>(predicted >= 0.0f ? predicted + 0.5f : predicted - 0.5f);
        start = neighbour(s, coarse, offset);
    }
    const int best = climb(s, start);

    const float y0 = evaluate(s, best);
    const int lo = neighbour(s, best, -1);
    const int hi = neighbour(s, best, 1);
    const float delta = (lo >= 0 && hi >= 0) ? vertex(evaluate(s, lo), y0, evaluate(s, hi)) : 0.0f;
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
