// A deterministic music-like interferer: the implementation of tonal_music.h.
#include "signals/tonal_music.h"

#include <algorithm>
#include <cmath>

#include "signals/rng.h"

namespace ovntool {
namespace {

// Builds a list of overlapping notes first, then adds each one as decaying sine harmonics into a
// single buffer, which is finally scaled to a peak of 1. Chord roots and spacing come from one
// seeded generator, so the order of its draws shapes the result.
struct Note {
    double start_s;
    double frequency;
    double gain;
};

constexpr int kPentatonic[] = {0, 2, 4, 7, 9};  // semitones
constexpr int kHarmonics = 6;
constexpr double kDecay_s = 0.35;   // amplitude time constant
constexpr double kRing_s = 1.2;     // a note is rendered this long
constexpr double kAttack_s = 0.008;

// The degree must not be negative, or the table index would be too. Degree 7 gives octave 1, step
// 2: 220 * 2^(1 + 4/12), about 554 Hz.
double pitch(int degree) {
    const int octave = degree / 5, step = degree % 5;
    return 220.0 * std::pow(2.0, octave + kPentatonic[step] / 12.0);
}

} // namespace

std::vector<double> synthesize_tonal_music(size_t len, int rate, uint64_t seed) {
    Rng rng(seed);
    const double duration = static_cast<double>(len) / rate;
    std::vector<Note> notes;
    double t = 0.0;
    int chord = 0;
    while (t < duration) {
        const int root = static_cast<int>(rng.uniform() * 8);
        for (int k = 0; k < 3; ++k) notes.push_back({t + 0.012 * k, pitch(root + 2 * k), 1.0 - 0.15 * k});
        // Even-numbered chords gain a bass note; the modulo keeps it in the lowest octave before
        // halving.
        if (chord % 2 == 0) notes.push_back({t, 0.5 * pitch(root % 5), 0.8});
        t += rng.uniform(0.25, 0.5);
        ++chord;
    }
    std::vector<double> out(len, 0.0);
    const double top = 0.45 * rate;
    for (const Note &n : notes) {
        const size_t i0 = static_cast<size_t>(n.start_s * rate);
        // A note starting past the end gets i1 below i0, so its sample loop does not run.
        const size_t i1 = std::min(len, i0 + static_cast<size_t>(kRing_s * rate));
        for (int h = 1; h <= kHarmonics; ++h) {
            const double f = n.frequency * h;
            // Frequencies rise with h, so the remaining harmonics would also be too close to half
            // the rate.
            if (f >= top) break;
            const double a = n.gain / std::pow(h, 1.2);
            const double w = 2.0 * M_PI * f / rate;
            // Higher harmonics die away faster, as on a plucked string.
            const double decay = kDecay_s / (1.0 + 0.3 * (h - 1));
            for (size_t i = i0; i < i1; ++i) {
                const double age = static_cast<double>(i - i0) / rate;
                const double env = std::min(1.0, age / kAttack_s) * std::exp(-age / decay);
                out[i] += a * env * std::sin(w * static_cast<double>(i - i0));
            }
        }
    }
    double peak = 0.0;
    for (double v : out) peak = std::max(peak, std::fabs(v));
    // Empty or silent output has no peak to divide by.
    if (peak > 0.0) {
        for (double &v : out) v /= peak;
    }
    return out;
}

} // namespace ovntool
