// Quality figures of an enhanced signal against the clean reference: the
// implementation of metrics.h.
#include "processing/metrics.h"

#include <cmath>
#include <limits>

namespace ovntool {
namespace {

// Noise is tested first, so two zero sums give +infinity. The guards keep the division and log10
// away from zero; a ratio of 100 gives 20 dB.
double ratio_db(double signal, double noise) {
    if (noise <= 0.0) return std::numeric_limits<double>::infinity();
    if (signal <= 0.0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(signal / noise);
}

double mean(const int16_t *x, size_t n) {
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) s += x[i];
    return n > 0 ? s / static_cast<double>(n) : 0.0;
}

} // namespace

// No scale is fitted, so a plain gain change counts as noise: a reference of 100 with an estimate
// of 110 throughout gives 20 dB.
double snr_db(const int16_t *estimate, const int16_t *reference, size_t n) {
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double r = reference[i];
        const double e = static_cast<double>(estimate[i]) - r;
        signal += r * r;
        noise += e * e;
    }
    return ratio_db(signal, noise);
}

double si_sdr_db(const int16_t *estimate, const int16_t *reference, size_t n) {
    const double me = mean(estimate, n), mr = mean(reference, n);
    double dot = 0.0, rr = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double r = reference[i] - mr;
        dot += (estimate[i] - me) * r;
        rr += r * r;
    }
    // A constant or empty reference has no energy once its mean is removed, and alpha would divide
    // by zero.
    if (rr <= 0.0) return -std::numeric_limits<double>::infinity();
    // The least-squares scale of the reference: an estimate at exactly half the reference gives
    // 0.5 and no distortion.
    const double alpha = dot / rr;
    double target = 0.0, distortion = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = alpha * (reference[i] - mr);
        const double e = (estimate[i] - me) - t;
        target += t * t;
        distortion += e * e;
    }
    return ratio_db(target, distortion);
}

} // namespace ovntool
