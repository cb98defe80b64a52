// Sine and cosine for the tables built at initialisation, in plain double
// arithmetic (no library call), so that every target builds the same tables.
#pragma once

namespace doa {

constexpr double kPi = 3.14159265358979323846;

// sin(x) and cos(x) for |x| up to about 1e6, within a few units in the last
// place of double precision.
double det_sin(double x);
double det_cos(double x);

// sin and cos of an angle in whole or fractional degrees.
double det_sin_deg(double degrees);
double det_cos_deg(double degrees);

} // namespace doa
