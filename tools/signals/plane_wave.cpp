// Far-field sources: the implementation of plane_wave.h.
#include "signals/plane_wave.h"

#include <algorithm>
#include <cmath>

#include "signals/fft.h"

namespace ovntool {

Point2 direction_of(double angle_deg) {
    const double a = (angle_deg + 90.0) * M_PI / 180.0;
    return {std::cos(a), std::sin(a)};
}

double arrival_lead_s(const Point2 &mic, double angle_deg, double speed_of_sound) {
    const Point2 u = direction_of(angle_deg);
    return (mic.x * u.x + mic.y * u.y) / speed_of_sound;
}

FourChannels render_plane_wave(const std::vector<double> &source, double angle_deg,
                               const MicPositions &mics_m, double speed_of_sound, int rate) {
    const size_t len = source.size();
    // Room for the largest lead or lag on either side, so nothing wraps round.
    const size_t margin = static_cast<size_t>(rate * 0.01) + 64;
    const size_t n = fft_size_for(len + 2 * margin);
    Spectrum spectrum(n);
    for (size_t i = 0; i < len; ++i) spectrum[i + margin] = source[i];
    fft(spectrum, false);

    FourChannels out;
    Spectrum shifted(n);
    for (int m = 0; m < 4; ++m) {
        const double lead = arrival_lead_s(mics_m[m], angle_deg, speed_of_sound);
        for (size_t k = 0; k < n; ++k) {
            // Signed bin frequency; the Nyquist bin cannot carry a fractional
            // shift of a real signal and is dropped.
            if (k == n / 2) {
                shifted[k] = 0.0;
                continue;
            }
            const double f = (k < n / 2 ? static_cast<double>(k) : static_cast<double>(k) - n) *
                             rate / static_cast<double>(n);
            shifted[k] = spectrum[k] * std::polar(1.0, 2.0 * M_PI * f * lead);
        }
        fft(shifted, true);
        out[m].resize(len);
        for (size_t i = 0; i < len; ++i) out[m][i] = shifted[i + margin].real();
    }
    return out;
}

} // namespace ovntool
