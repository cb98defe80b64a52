// Deterministic sine and cosine: x is reduced by multiples of pi/2 (a
// two-part constant keeps the reduction exact to about 1e-22 per unit of
// quotient), then a Taylor series of degree 21 or 22 on [-pi/4, pi/4],
// evaluated by Horner's rule. Only +, -, * and / of IEEE doubles are used,
// which every target rounds alike.
#include "doa/doa_trig.h"

namespace doa {
namespace {

constexpr double kHalfPiHi = 1.5707963267341256e+00; // pi/2 rounded to 33 bits
constexpr double kHalfPiLo = 6.0771005065061922e-11; // pi/2 - kHalfPiHi
constexpr double kTwoOverPi = 0.63661977236758134308;

// Series for |r| <= pi/4.
double sin_series(double r) {
    const double r2 = r * r;
    double sum = 0.0;
    // 1/(2n+1)! for n = 10 down to 1, as 1/((2n)(2n+1)) steps of Horner.
    for (int n = 10; n >= 1; n--) {
        sum = (1.0 - sum) * r2 / static_cast<double>((2 * n) * (2 * n + 1));
    }
    return r * (1.0 - sum);
}

double cos_series(double r) {
    const double r2 = r * r;
    double sum = 0.0;
    for (int n = 11; n >= 1; n--) {
        sum = (1.0 - sum) * r2 / static_cast<double>((2 * n - 1) * (2 * n));
    }
    return 1.0 - sum;
}

// x = q pi/2 + r with |r| <= pi/4 (about); returns r and sets the quadrant.
double reduce(double x, int *quadrant) {
    const double qf = x * kTwoOverPi;
    // Round to nearest without a library call.
    const long q = static_cast<long>(qf >= 0.0 ? qf + 0.5 : qf - 0.5);
    const double qd = static_cast<double>(q);
    *quadrant = static_cast<int>(q & 3);
    return (x - qd * kHalfPiHi) - qd * kHalfPiLo;
}

} // namespace

double det_sin(double x) {
    int quadrant = 0;
    const double r = reduce(x, &quadrant);
    switch (quadrant) {
    case 0: return sin_series(r);
    case 1: return cos_series(r);
    case 2: return -sin_series(r);
    default: return -cos_series(r);
    }
}

double det_cos(double x) {
    int quadrant = 0;
    const double r = reduce(x, &quadrant);
    switch (quadrant) {
    case 0: return cos_series(r);
    case 1: return -sin_series(r);
    case 2: return -cos_series(r);
    default: return sin_series(r);
    }
}

double det_sin_deg(double degrees) { return det_sin(degrees * (kPi / 180.0)); }
double det_cos_deg(double degrees) { return det_cos(degrees * (kPi / 180.0)); }

} // namespace doa
