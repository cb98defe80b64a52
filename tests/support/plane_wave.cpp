/*
 * Builds four-channel int16 scenes by summing the sources as spectra and inverse transforming each
 * microphone's total, then feeds them to the beamformer frame by frame. A source's components are
 * drawn once and shared by the microphones, which differ only in a phase proportional to frequency
 * and arrival lead. The positions behind that lead come from the scene, filled from an ideal line
 * or from an initialised handle. The remaining helpers split interleaved blocks and measure
 * levels, keeping int16 units throughout.
 */
#include "support/plane_wave.h"

#include <cmath>
#include <complex>
#include <random>

#include "bf/bf_state.h"
#include "ovnaudio.h"

namespace testsupport {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr int kMics = 4;
constexpr int kFrame = 128;
constexpr std::size_t kFftSize = 256; // the beamformer's transform

// In-place radix-2 transform; sign -1 forward, +1 inverse (unscaled).
void fft(std::vector<Complex> &a, int sign) {
    const std::size_t n = a.size();
    // Reorders the input by bit-reversed index, with j counting as the mirror of i; for n = 8, 1
    // trades places with 4 and 3 with 6. Testing i < j swaps each pair once. The length must be a
    // power of two.
    for (std::size_t i = 1, j = 0; i < n; i++) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = sign * 2.0 * kPi / static_cast<double>(len);
        const Complex step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            Complex w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; k++) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

std::size_t block_length(std::size_t samples) {
    // Starting at 256 and doubling keeps n a power of two for fft and a multiple of the
    // beamformer's transform for bin_step: 10 frames are 1280 samples and give 2048.
    std::size_t n = 256;
    while (n < samples) n <<= 1;
    return n;
}

} // namespace

MicLayout line_layout(double spacing_m) {
    MicLayout l{};
    const double offsets[kMics] = {-1.5, -0.5, 0.5, 1.5};
    for (int m = 0; m < kMics; m++) {
        l.x[m] = offsets[m] * spacing_m;
        l.y[m] = 0.0;
    }
    return l;
}

MicLayout layout_of(const void *handle) {
    // The handle is read directly as the library's state record, so its positions must have been
    // set before this call.
    const bf::BfState *s = static_cast<const bf::BfState *>(handle);
    MicLayout l{};
    for (int m = 0; m < kMics; m++) {
        l.x[m] = s->mic_positions[m][0];
        l.y[m] = s->mic_positions[m][1];
    }
    return l;
}

double arrival_lead(const Scene &scene, int m, double angle_deg) {
    // At angle 0 theta is 90 degrees and a line along x has no lead; at angle 90 theta is 180, so
    // a microphone at x = -0.06 leads by 0.06 / c.
    const double theta = (angle_deg + 90.0) * kPi / 180.0;
    return (scene.mics.x[m] * std::cos(theta) + scene.mics.y[m] * std::sin(theta)) / scene.speed_of_sound;
}

std::vector<int16_t> render(const Scene &scene, const std::vector<PlaneWave> &sources, int n_frames) {
    const std::size_t samples = static_cast<std::size_t>(n_frames) * kFrame;
    const std::size_t n = block_length(samples);
    std::vector<std::vector<Complex>> spectra(kMics, std::vector<Complex>(n, Complex(0.0, 0.0)));

    for (const PlaneWave &src : sources) {
        // Components on the positive frequencies of the band: Gaussian on every
        // frequency of the block, or unit phasors on the bin frequencies.
        std::mt19937 rng(src.seed);
        std::normal_distribution<double> gauss(0.0, 1.0);
        std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
        // With n = 2048 the step is 8, so a comb uses components 8, 16, 24 and so on.
        const std::size_t bin_step = n / kFftSize;
        std::vector<Complex> s(n / 2, Complex(0.0, 0.0));
        double power = 0.0;
        for (std::size_t j = 1; j < n / 2; j++) {
            const double f = static_cast<double>(j) * scene.sample_rate / static_cast<double>(n);
            Complex c(0.0, 0.0);
            if (src.bin_tones) {
                if (j % bin_step != 0) continue;
                c = std::polar(1.0, phase(rng));
            } else {
                // Separate statements fix which draw becomes the real part; the evaluation order
                // of constructor arguments is unspecified.
                const double re = gauss(rng);
                const double im = gauss(rng);
                c = Complex(re, im);
            }
            // The band test follows the draw, so changing f_low or f_high does not shift the
            // random sequence: a kept component has the same value before scaling.
            if (f < src.f_low || f > src.f_high) continue;
            s[j] = c;
            power += std::norm(c);
        }
        // A band that holds no component adds silence; going on would divide by zero in the scale.
        if (power == 0.0) continue;
        // x[t] = (2/n) sum_j Re(S_j e^{j 2 pi j t / n}) has mean power 2 sum |S_j|^2 / n^2.
        const double scale = src.rms / std::sqrt(2.0 * power / (static_cast<double>(n) * n));
        for (int m = 0; m < kMics; m++) {
            const double lead = arrival_lead(scene, m, src.angle_deg);
            for (std::size_t j = 1; j < n / 2; j++) {
                if (s[j] == Complex(0.0, 0.0)) continue;
                const double f = static_cast<double>(j) * scene.sample_rate / static_cast<double>(n);
                // Receiving earlier is a time advance: a positive phase.
                spectra[m][j] += scale * s[j] * std::polar(1.0, 2.0 * kPi * f * lead);
            }
        }
    }

    std::vector<int16_t> out(samples * kMics, 0);
    for (int m = 0; m < kMics; m++) {
        std::vector<Complex> &x = spectra[m];
        // Conjugate symmetry makes the inverse transform real. Entries 0 and n/2 stay zero, so the
        // block has no constant offset.
        for (std::size_t j = 1; j < n / 2; j++) x[n - j] = std::conj(x[j]);
        fft(x, +1);
        for (std::size_t t = 0; t < samples; t++) {
            const double v = std::round(x[t].real() / static_cast<double>(n) * 32768.0);
            // Converting an out-of-range double to int16_t is undefined, so a sample of 1.0, which
            // scales to 32768, is first held at 32767.
            const double clipped = v > 32767.0 ? 32767.0 : (v < -32768.0 ? -32768.0 : v);
            out[t * kMics + static_cast<std::size_t>(m)] = static_cast<int16_t>(clipped);
        }
    }
    return out;
}

RunOutput run_frames(void *handle, const std::vector<int16_t> &input, float look_deg) {
    RunOutput r;
    const std::size_t frames = input.size() / (kMics * kFrame);
    r.samples.assign(frames * kFrame, 0);
    for (std::size_t f = 0; f < frames; f++) {
        const uint32_t code =
            OvnBf_Run(handle, input.data() + f * kMics * kFrame, r.samples.data() + f * kFrame, &look_deg);
        // Frames after a failure still run, but only the first code is kept.
        if (code != OVNBF_OK && r.first_error == 0) r.first_error = code;
    }
    return r;
}

std::vector<double> channel(const std::vector<int16_t> &interleaved, int m) {
    std::vector<double> x(interleaved.size() / kMics);
    for (std::size_t i = 0; i < x.size(); i++) x[i] = interleaved[i * kMics + static_cast<std::size_t>(m)];
    return x;
}

std::vector<double> channel_mean(const std::vector<int16_t> &interleaved) {
    std::vector<double> x(interleaved.size() / kMics, 0.0);
    for (std::size_t i = 0; i < x.size(); i++) {
        double sum = 0.0;
        for (int m = 0; m < kMics; m++) sum += interleaved[i * kMics + static_cast<std::size_t>(m)];
        x[i] = 0.25 * sum;
    }
    return x;
}

std::vector<double> as_double(const std::vector<int16_t> &samples) {
    return std::vector<double>(samples.begin(), samples.end());
}

double level_db(const std::vector<double> &x, std::size_t begin, std::size_t end) {
    double sum = 0.0;
    for (std::size_t i = begin; i < end; i++) sum += x[i] * x[i];
    // The range must not be empty, and x is in int16 units: a constant 16384 gives 0.5, about -6
    // dB.
    const double rms = std::sqrt(sum / static_cast<double>(end - begin)) / 32768.0;
    // The floor gives silence a finite level of -6000 dB instead of minus infinity.
    return 20.0 * std::log10(rms > 0.0 ? rms : 1e-300);
}

} // namespace testsupport
