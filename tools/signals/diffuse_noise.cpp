// Diffuse noise at four microphones: the implementation of diffuse_noise.h.
#include "signals/diffuse_noise.h"

#include <cmath>

#include "signals/fft.h"
#include "signals/rng.h"

namespace ovntool {
namespace {

using Matrix4 = double[4][4];

// Lower-triangular L with L L^T = a for a symmetric positive semi-definite a;
// columns whose pivot vanishes (coherence near 1 at low frequencies) are
// left zero.
void cholesky_psd(const Matrix4 &a, Matrix4 &l) {
    // The caller reuses l for each frequency, so old entries must go; skipped columns also rely on
    // these zeros.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) l[i][j] = 0.0;
    }
    for (int j = 0; j < 4; ++j) {
        double pivot = a[j][j];
        for (int k = 0; k < j; ++k) pivot -= l[j][k] * l[j][k];
        // The diagonal of the coherence matrix is 1, so this limit is relative to full power.
        // Skipping the column avoids dividing by a root that is nearly zero or not real.
        if (pivot <= 1e-12) continue;
        l[j][j] = std::sqrt(pivot);
        for (int i = j + 1; i < 4; ++i) {
            double v = a[i][j];
            for (int k = 0; k < j; ++k) v -= l[i][k] * l[j][k];
            l[i][j] = v / l[j][j];
        }
    }
}

// The limit at 0 is needed for the diagonal, where the distance is 0 and the quotient would be 0 /
// 0.
double sinc(double x) { return std::fabs(x) < 1e-9 ? 1.0 : std::sin(x) / x; }

// Amplitude per frequency: flat to 200 Hz, then falling 3 dB per octave.
double pink_amplitude(double f) { return f < 200.0 ? 1.0 : std::sqrt(200.0 / f); }

} // namespace

FourChannels render_diffuse_noise(size_t len, const MicPositions &mics_m, double speed_of_sound,
                                  int rate, uint64_t seed) {
    const size_t n = fft_size_for(len);
    double dist[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            dist[i][j] = std::hypot(mics_m[i].x - mics_m[j].x, mics_m[i].y - mics_m[j].y);
        }
    }
    Rng rng(seed);
    std::array<Spectrum, 4> spectra;
    for (auto &s : spectra) s.assign(n, 0.0);
    Matrix4 gamma, l;
    // Bin 0 and bin n / 2 stay zero, so the noise has no constant part, and each remaining bin has
    // a distinct mirror at n - k.
    for (size_t k = 1; k < n / 2; ++k) {
        const double f = static_cast<double>(k) * rate / static_cast<double>(n);
        const double wave_number = 2.0 * M_PI * f / speed_of_sound;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) gamma[i][j] = sinc(wave_number * dist[i][j]);
        }
        cholesky_psd(gamma, l);
        std::complex<double> g[4];
        // Four independent draws are made at each bin, even where cholesky_psd left a column zero.
        for (auto &v : g) v = {rng.gaussian(), rng.gaussian()};
        // At 800 Hz, two octaves above the corner, the amplitude is 0.5, or 6 dB down.
        const double a = pink_amplitude(f);
        for (int m = 0; m < 4; ++m) {
            std::complex<double> x = 0.0;
            // Mixing independent values through l gives the microphones the coherence gamma, since
            // l times its transpose is gamma.
            for (int j = 0; j <= m; ++j) x += l[m][j] * g[j];
            spectra[m][k] = a * x;
            // The conjugate mirror makes the inverse transform real, so taking the real part below
            // loses only rounding error.
            spectra[m][n - k] = std::conj(a * x);
        }
    }
    FourChannels out;
    for (int m = 0; m < 4; ++m) {
        // The inverse transform divides by n and no level is set afterwards, so the loudness
        // depends on the transform size.
        fft(spectra[m], true);
        out[m].resize(len);
        for (size_t i = 0; i < len; ++i) out[m][i] = spectra[m][i].real();
    }
    return out;
}

} // namespace ovntool
