// The check every numeric option makes: its text must be a finite number in
// the option's range. NaN, infinities and values outside the range are
// refused while the command line is parsed, with one sentence and exit
// status 2 (see main.cpp).
#pragma once

#include <initializer_list>
#include <string>

namespace CLI {
class Validator;
}

namespace ovntool {

// Accepts a decimal number from lo to hi inclusive, nothing else.
CLI::Validator finite_range(double lo, double hi);

// Accepts the word itself, or a decimal number from lo to hi inclusive.
CLI::Validator finite_range_or_word(double lo, double hi, const std::string &word);

// Accepts a whole number in decimal that is one of those listed, nothing else.
CLI::Validator one_of(std::initializer_list<long> values);

// The range every direction option takes, in degrees.
constexpr double kMinAngle = -360.0;
constexpr double kMaxAngle = 360.0;
// The range of the scene's signal-to-noise and signal-to-interferer ratios, in dB.
constexpr double kMinRatioDb = -100.0;
constexpr double kMaxRatioDb = 100.0;

} // namespace ovntool
