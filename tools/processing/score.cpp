// Scoring an enhanced signal against a clean reference: the implementation of
// score.h.
#include "processing/score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "signals/fft.h"

namespace ovntool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A zero noise sum wins over a zero signal sum, so 0 against 0 gives +infinity. Callers pass
// energies, hence the factor 10.
double ratio_db(double signal, double noise) {
    if (noise <= 0.0) return kInf;
    if (signal <= 0.0) return -kInf;
    return 10.0 * std::log10(signal / noise);
}

double at(const std::vector<double> &x, long i) {
    return i >= 0 && i < static_cast<long>(x.size()) ? x[static_cast<size_t>(i)] : 0.0;
}

// sum over t in [t0, t1) of a(t) b(t + k), samples outside either signal 0.
double correlate_at(const std::vector<double> &a, const std::vector<double> &b, long t0, long t1, long k) {
    // The bounds keep both t and t + k inside their vectors, so the loop needs no test per sample.
    // With k = -3 it starts at t = 3 or later; when nothing overlaps, hi <= lo and the sum is 0.
    const long lo = std::max({t0, -k, 0L});
    const long hi = std::min({t1, static_cast<long>(b.size()) - k, static_cast<long>(a.size())});
    double s = 0.0;
    for (long t = lo; t < hi; ++t) s += a[static_cast<size_t>(t)] * b[static_cast<size_t>(t + k)];
    return s;
}

// Solves the symmetric positive definite system g x = b in place (Cholesky);
// false when g is not positive definite.
bool solve_spd(std::vector<double> &g, std::vector<double> &b, size_t n) {
    // Builds the factor L column by column in the lower triangle of g; the entries above the
    // diagonal are neither read nor changed.
    for (size_t j = 0; j < n; ++j) {
        double d = g[j * n + j];
        for (size_t k = 0; k < j; ++k) d -= g[j * n + k] * g[j * n + k];
        // Written as a negation so that a NaN pivot is refused too. On failure g and b are left
        // partly overwritten.
        if (!(d > 0.0)) return false;
        d = std::sqrt(d);
        g[j * n + j] = d;
        for (size_t i = j + 1; i < n; ++i) {
            double v = g[i * n + j];
            for (size_t k = 0; k < j; ++k) v -= g[i * n + k] * g[j * n + k];
            g[i * n + j] = v / d;
        }
    }
    // Forward substitution, L z = b, with z replacing b from the top down.
    for (size_t i = 0; i < n; ++i) {
        double v = b[i];
        for (size_t k = 0; k < i; ++k) v -= g[i * n + k] * b[k];
        b[i] = v / g[i * n + i];
    }
    // Back substitution with the transpose of L, read from the lower triangle as g[k * n + i]; b
    // ends up holding the solution.
    for (size_t i = n; i-- > 0;) {
        double v = b[i];
        for (size_t k = i + 1; k < n; ++k) v -= g[k * n + i] * b[k];
        b[i] = v / g[i * n + i];
    }
    return true;
}

// The least-squares split of y (on [t0, t1)) into a * s plus each stem
// channel through a kStemTaps-tap filter. The Gram matrix uses correlations
// over the window for every pair of lags (edges of the window aside, exact).
void split_by_stems(const std::vector<double> &y, const std::vector<double> &s, const ScoreStems &stems,
                    long t0, long t1, ScoreResult &r) {
    // The order fixes the column layout that the energies below rely on: the reference first, then
    // the interferer if there is one, then the noise channels.
    std::vector<const std::vector<double> *> signals{&s};
    if (!stems.interferer.empty()) signals.push_back(&stems.interferer);
    for (const auto &ch : stems.noise) signals.push_back(&ch);
    const size_t p_count = signals.size();
    // Without stems there is nothing to separate, and both has_ flags stay false.
    if (p_count < 2) return;
    constexpr long L = kStemTaps;
    constexpr long kHalf = L / 2;
    // One column for the scaled reference and 32 per stem channel: an interferer and four noise
    // channels make 1 + 5 * 32 = 161 unknowns.
    const size_t n = 1 + (p_count - 1) * L;

    // corr[p][q][k + L - 1] = sum_t x_p(t) x_q(t + k), |k| < L, for p <= q.
    std::vector<std::vector<std::vector<double>>> corr(p_count, std::vector<std::vector<double>>(p_count));
    for (size_t p = 0; p < p_count; ++p) {
        for (size_t q = p; q < p_count; ++q) {
            corr[p][q].resize(2 * L - 1);
            for (long k = -(L - 1); k < L; ++k) corr[p][q][k + L - 1] = correlate_at(*signals[p], *signals[q], t0, t1, k);
        }
    }
    // Only pairs with p <= q are stored; the others follow from swapping the signals and negating
    // the lag.
    auto R = [&](size_t p, size_t q, long k) {
        return p <= q ? corr[p][q][k + L - 1] : corr[q][p][-k + L - 1];
    };
    // Column c: signal sig(c) delayed by lag(c) (the target column only at lag 0).
    auto sig = [&](size_t c) { return c == 0 ? size_t{0} : 1 + (c - 1) / L; };
    // Lags run from -16 to 15, so a filter can also reach ahead of its stem. Column 1 is the first
    // stem at lag -16, column 32 the same stem at 15, column 33 the next stem at -16.
    auto lag = [&](size_t c) { return c == 0 ? 0L : static_cast<long>((c - 1) % L) - kHalf; };

    std::vector<double> g(n * n), b(n);
    for (size_t i = 0; i < n; ++i) {
        // Column i holds x(t - lag(i)), so the product of two columns depends only on the
        // difference of their lags, which stays within the stored +-(L - 1).
        for (size_t j = 0; j < n; ++j) g[i * n + j] = R(sig(i), sig(j), lag(i) - lag(j));
        // sum_t y(t) x(t - e)
        const std::vector<double> &x = *signals[sig(i)];
        double v = 0.0;
        // y starts at t0 while the signals keep the reference's own time line, hence the two
        // different indices.
        for (long t = t0; t < t1; ++t) v += y[static_cast<size_t>(t - t0)] * at(x, t - lag(i));
        b[i] = v;
    }
    double top = 0.0;
    for (size_t i = 0; i < n; ++i) top = std::max(top, g[i * n + i]);
    // solve_spd overwrites g with its factor, so the energies need this copy, taken before the
    // diagonal is raised.
    const std::vector<double> gram = g;
    // Silent or duplicate stem channels make the matrix singular. A load relative to the largest
    // diagonal entry keeps the pivots positive with little effect on the solution; the tiny
    // constant covers the case where all signals are zero.
    for (size_t i = 0; i < n; ++i) g[i * n + i] += 1e-10 * top + 1e-300;
    if (!solve_spd(g, b, n)) return;

    // Energy of the part made of the columns [first, last).
    auto energy = [&](size_t first, size_t last) {
        // The quadratic form includes the products between different taps and channels of the
        // block, so correlated noise channels are counted as the sum they form in the output.
        double e = 0.0;
        for (size_t i = first; i < last; ++i) {
            for (size_t j = first; j < last; ++j) e += b[i] * gram[i * n + j] * b[j];
        }
        return e;
    };
    const double target = b[0] * b[0] * gram[0];
    size_t next = 1;
    if (!stems.interferer.empty()) {
        r.has_sir = true;
        r.sir_db = ratio_db(target, energy(next, next + L));
        next += L;
    }
    if (!stems.noise.empty()) {
        // All columns left after the interferer belong to noise, so the channels give one figure
        // together.
        r.has_noise_snr = true;
        r.noise_snr_db = ratio_db(target, energy(next, n));
    }
}

// JSON has no infinity or NaN, so both become null.
std::string number(double v, const char *format) {
    if (!std::isfinite(v)) return "null";
    char buf[48];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string text_db(double v) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f dB", v);
    return buf;
}

} // namespace

long find_delay(const std::vector<double> &reference, const std::vector<double> &output, long max_lag) {
    if (reference.empty() || output.empty()) return 0;
    // The size covers both lengths together, so positive and negative lags do not wrap onto each
    // other in the circular correlation.
    const size_t n = fft_size_for(reference.size() + output.size());
    Spectrum a(n), b(n);
    for (size_t i = 0; i < output.size(); ++i) a[i] = output[i];
    for (size_t i = 0; i < reference.size(); ++i) b[i] = reference[i];
    fft(a, false);
    fft(b, false);
    for (size_t k = 0; k < n; ++k) a[k] *= std::conj(b[k]);
    fft(a, true);
    // a[lag mod n] = sum_t output(t + lag) reference(t)
    const long lo = std::max(-max_lag, -static_cast<long>(reference.size()) + 1);
    // Lags beyond these bounds have no overlapping samples.
    const long hi = std::min(max_lag, static_cast<long>(output.size()) - 1);
    long best = 0;
    double best_value = -kInf;
    for (long lag = lo; lag <= hi; ++lag) {
        // Negative lags sit at the end of the transform: with n = 8, lag -2 is read at index 6.
        const size_t index = static_cast<size_t>(lag >= 0 ? lag : static_cast<long>(n) + lag);
        const double v = a[index].real();
        // The strict comparison keeps the earlier lag on a tie. The signed value is compared, so a
        // strong negative peak from inverted polarity is not chosen.
        if (v > best_value) {
            best_value = v;
            best = lag;
        }
    }
    return best;
}

ScoreResult score_output(const std::vector<double> &reference, const std::vector<double> &output,
                         const ScoreStems &stems, long max_lag) {
    ScoreResult r;
    r.delay = find_delay(reference, output, max_lag);
    // The window is in reference time, and t + delay must be a valid output index. With 1000
    // samples each, a delay of 128 gives [0, 872) and a delay of -5 gives [5, 1000).
    const long t0 = std::max(0L, -r.delay);
    const long t1 = std::min(static_cast<long>(reference.size()), static_cast<long>(output.size()) - r.delay);
    if (t1 <= t0) {
        r.si_sdr_db = r.snr_db = r.target_gain_db = -kInf;
        return r;
    }
    r.overlap = static_cast<size_t>(t1 - t0);
    std::vector<double> y(r.overlap), s(r.overlap);
    double my = 0.0, ms = 0.0;
    for (size_t i = 0; i < r.overlap; ++i) {
        s[i] = reference[static_cast<size_t>(t0) + i];
        y[i] = output[static_cast<size_t>(t0 + r.delay) + i];
        my += y[i];
        ms += s[i];
    }
    my /= static_cast<double>(r.overlap);
    ms /= static_cast<double>(r.overlap);

    double signal = 0.0, difference = 0.0, dot = 0.0, ss = 0.0;
    for (size_t i = 0; i < r.overlap; ++i) {
        signal += s[i] * s[i];
        // The plain SNR uses the samples as they are, with neither means removed nor scale fitted.
        difference += (y[i] - s[i]) * (y[i] - s[i]);
        dot += (y[i] - my) * (s[i] - ms);
        ss += (s[i] - ms) * (s[i] - ms);
    }
    r.snr_db = ratio_db(signal, difference);
    // A constant reference allows no scale to be fitted. The SNR is already set, and the stem
    // split is skipped.
    if (ss <= 0.0) {
        r.si_sdr_db = r.target_gain_db = -kInf;
        return r;
    }
    const double alpha = dot / ss;
    double target = 0.0, distortion = 0.0;
    for (size_t i = 0; i < r.overlap; ++i) {
        const double t = alpha * (s[i] - ms);
        const double e = (y[i] - my) - t;
        target += t * t;
        distortion += e * e;
    }
    r.si_sdr_db = ratio_db(target, distortion);
    // An inverted output has a negative alpha and no gain in dB, though its SI-SDR stays valid
    // because the target is squared. An alpha of 0.5 gives -6.02 dB.
    r.target_gain_db = alpha > 0.0 ? 20.0 * std::log10(alpha) : -kInf;
    // Takes the whole reference instead of s, because the split indexes by reference time and its
    // lags reach outside the window.
    split_by_stems(y, reference, stems, t0, t1, r);
    return r;
}

std::string score_json(const ScoreResult &r, int rate) {
    std::string j = "{\"delay_samples\": " + std::to_string(r.delay) +
                    ", \"delay_ms\": " + number(1000.0 * static_cast<double>(r.delay) / rate, "%.3f") +
                    ", \"overlap_samples\": " + std::to_string(r.overlap) +
                    ", \"si_sdr_db\": " + number(r.si_sdr_db, "%.3f") +
                    ", \"snr_db\": " + number(r.snr_db, "%.3f") +
                    ", \"target_gain_db\": " + number(r.target_gain_db, "%.3f");
    // A figure without its stem, or whose split could not be solved, is written as null so that
    // the keys stay the same; score_text leaves the line out instead.
    j += ", \"sir_db\": " + (r.has_sir ? number(r.sir_db, "%.3f") : std::string("null"));
    j += ", \"noise_snr_db\": " + (r.has_noise_snr ? number(r.noise_snr_db, "%.3f") : std::string("null"));
    return j + "}";
}

std::string score_text(const ScoreResult &r, int rate) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "delay        %ld samples (%.2f ms), %zu samples scored\n", r.delay,
                  1000.0 * static_cast<double>(r.delay) / rate, r.overlap);
    std::string t = buf;
    t += "SI-SDR       " + text_db(r.si_sdr_db) + "\n";
    t += "SNR          " + text_db(r.snr_db) + "  (output minus reference as noise)\n";
    t += "target gain  " + text_db(r.target_gain_db) + "\n";
    if (r.has_sir) t += "SIR          " + text_db(r.sir_db) + "  (interferer stem)\n";
    if (r.has_noise_snr) t += "noise SNR    " + text_db(r.noise_snr_db) + "  (noise stem)\n";
    return t;
}

} // namespace ovntool
