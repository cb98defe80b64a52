// The array's measured response: the implementation of beampattern.h.
#include "processing/beampattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "io/audio_io.h"
#include "signals/diffuse_noise.h"
#include "signals/plane_wave.h"
#include "signals/rng.h"
#include "io/svg.h"

namespace ovntool {
namespace {

// Measures the beamformer's directional gain by feeding it synthetic plane waves.
// measure_beampattern probes a fixed beam, then a second beamformer that adapt_to_noise has first
// exposed to directional noise. probe_directions sends a tone from each angle and gets its output
// level from tone_amplitude. A running sample clock, shared by reference, keeps time going from
// one step to the next. pattern_csv and pattern_svg format the finished result.
constexpr double kProbeAmplitude = 0.3;   // loud enough never to count as a noise frame
constexpr double kNoiseRms = 0.02;        // well under the -20 dBFS noise gate
// 150 frames of 128 samples are 19200 samples, or 1.2 s at 16 kHz.
constexpr int kAdaptFrames = 150;
constexpr int kWarmupFrames = 3;          // history and overlap-add settle
constexpr int kMeasureFrames = 4;
constexpr double kFloorDb = -50.0;

// Amplitude of the sinusoid at f in y, by least squares on sine and cosine.
double tone_amplitude(const std::vector<double> &y, double f, int rate, size_t t0) {
    // Sums for the normal equations of y = a sin(w) + b cos(w). Solving for both parts makes the
    // amplitude independent of the phase: a pure 0.3 sin(w) gives a = 0.3, b = 0 and the result
    // 0.3.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double w = 2.0 * M_PI * f * static_cast<double>(t0 + i) / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y[i] * s;
        yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    // The two parts cannot be told apart when the sine is zero at all samples, as at f = 0 or at
    // half the sample rate, nor when y is empty.
    if (std::fabs(det) < 1e-12) return 0.0;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

// Gain of the beamformer, in dB, for a tone at f from every direction.
std::vector<double> probe_directions(Beamformer &bf, const PatternConfig &c, const MicPositions &mics,
                                     double f, const std::vector<double> &angles, long &clock) {
    const double speed = speed_of_sound(c.settings.temperature);
    std::vector<double> gains;
    std::vector<int16_t> in(kFrame * kMics), out(kFrame);
    std::vector<double> measured;
    for (double angle : angles) {
        double lead[kMics];
        for (int m = 0; m < kMics; ++m) lead[m] = arrival_lead_s(mics[m], angle, speed);
        measured.clear();
        size_t measure_start = 0;
        for (int frame = 0; frame < kWarmupFrames + kMeasureFrames; ++frame) {
            for (int i = 0; i < kFrame; ++i) {
                // Time runs on across frames and directions, so the tone is continuous within a
                // direction. The phase jump on changing direction falls into the warm-up frames,
                // which are not measured.
                const double t = static_cast<double>(clock + i) / c.rate;
                for (int m = 0; m < kMics; ++m) {
                    in[i * kMics + m] = to_int16(kProbeAmplitude * std::sin(2.0 * M_PI * f * (t + lead[m])));
                }
            }
            // The beamformer keeps looking at look_angle while the source moves round; that
            // difference is what the pattern shows.
            bf.run(in.data(), out.data(), static_cast<float>(c.look_angle));
            // Taken before the clock advances, so it is the time of the first measured input
            // sample. The fit then covers 4 * 128 = 512 samples.
            if (frame == kWarmupFrames) measure_start = static_cast<size_t>(clock);
            if (frame >= kWarmupFrames) {
                for (int i = 0; i < kFrame; ++i) measured.push_back(out[i] / 32768.0);
            }
            clock += kFrame;
        }
        // The output lags by one frame; the fit is insensitive to the phase.
        const double gain = tone_amplitude(measured, f, c.rate, measure_start) / kProbeAmplitude;
        // The inner limit avoids the logarithm of 0, the outer one caps the depth at -50 dB. A
        // measured amplitude of 0.15 is a gain of 0.5, or about -6 dB.
        gains.push_back(std::max(kFloorDb, 20.0 * std::log10(std::max(gain, 1e-9))));
    }
    return gains;
}

// Runs noise from the noise direction through a mode 0 beamformer until its
// weights have settled on it.
void adapt_to_noise(Beamformer &bf, const PatternConfig &c, const MicPositions &mics, long &clock) {
    const size_t len = static_cast<size_t>(kAdaptFrames) * kFrame;
    Rng rng(7);
    std::vector<double> noise(len);
    for (double &v : noise) v = rng.gaussian();
    const FourChannels wave =
        render_plane_wave(noise, c.noise_angle, mics, speed_of_sound(c.settings.temperature), c.rate);
    double power = 0.0;
    for (double v : wave[0]) power += v * v;
    // Scales by the power at the first microphone. One factor for all four channels keeps the
    // differences between them that carry the direction.
    const double gain = kNoiseRms / std::sqrt(power / len);
    std::vector<int16_t> in(kFrame * kMics), out(kFrame);
    for (int frame = 0; frame < kAdaptFrames; ++frame) {
        for (int i = 0; i < kFrame; ++i) {
            const size_t n = static_cast<size_t>(frame) * kFrame + i;
            for (int m = 0; m < kMics; ++m) {
                // A little uncorrelated noise per microphone, 40 dB down.
                in[i * kMics + m] = to_int16(gain * wave[m][n] + 0.01 * kNoiseRms * rng.gaussian());
            }
        }
        bf.run(in.data(), out.data(), static_cast<float>(c.look_angle));
        clock += kFrame;
    }
}

} // namespace

PatternResult measure_beampattern(const PatternConfig &c) {
    PatternResult r;
    r.frequencies = c.frequencies;
    r.look_angle = c.look_angle;
    r.noise_angle = c.noise_angle;
    // step_deg must be above 0 for the loop to end. A step of 5 gives 72 angles, 0 to 355.
    for (int a = 0; a < 360; a += c.step_deg) r.angles.push_back(a);
    const MicPositions mics = mic_positions_m(c.settings.layout, c.settings.spacing_cm);

    BeamformerSettings fixed = c.settings;
    fixed.mode = 1;
    fixed.angle = static_cast<float>(c.look_angle);
    BeamformerSettings adaptive = c.settings;
    adaptive.mode = 0;
    adaptive.angle = static_cast<float>(c.look_angle);
    // The level gate decides which frames adapt: the noise is under it, the
    // probe tones above it.
    adaptive.vad_enable = 0;
    // Noise at 0.02 RMS is about -34 dBFS, while a tone of amplitude 0.3 has an RMS of about -13.5
    // dBFS, so the gate lies between them.
    adaptive.noise_threshold_db = -20;

    long clock = 0;
    Beamformer fixed_bf(c.rate, fixed);
    for (double f : c.frequencies) r.fixed_db.push_back(probe_directions(fixed_bf, c, mics, f, r.angles, clock));

    clock = 0;
    Beamformer adaptive_bf(c.rate, adaptive);
    // Must come before the probing, which measures the weights learned here. The same handle
    // serves all frequencies for that reason.
    adapt_to_noise(adaptive_bf, c, mics, clock);
    for (double f : c.frequencies) {
        r.adapted_db.push_back(probe_directions(adaptive_bf, c, mics, f, r.angles, clock));
    }
    return r;
}

std::string pattern_csv(const PatternResult &r) {
    std::string text = "angle_deg";
    char cell[64];
    for (const char *mode : {"mode1", "mode0"}) {
        for (double f : r.frequencies) {
            std::snprintf(cell, sizeof cell, ",%s_%gHz_dB", mode, f);
            text += cell;
        }
    }
    text += "\n";
    for (size_t a = 0; a < r.angles.size(); ++a) {
        std::snprintf(cell, sizeof cell, "%g", r.angles[a]);
        text += cell;
        // The table order must match the mode order of the header loop, or the columns would carry
        // the wrong names.
        for (const auto *table : {&r.fixed_db, &r.adapted_db}) {
            for (const auto &row : *table) {
                std::snprintf(cell, sizeof cell, ",%.2f", row[a]);
                text += cell;
            }
        }
        text += "\n";
    }
    return text;
}

std::string pattern_svg(const PatternResult &r, const std::string &caption) {
    static const char *kColors[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};
    PolarPlot plot;
    plot.angles = r.angles;
    plot.floor_db = -40.0;
    // MVDR sidelobes may rise above the look direction's 0 dB: make room.
    double highest = 0.0;
    for (const auto *table : {&r.fixed_db, &r.adapted_db}) {
        for (const auto &row : *table) {
            for (double g : row) highest = std::max(highest, g);
        }
    }
    // Rounds up to a multiple of 10 so that the rings fall on round values, 0 dB included: a peak
    // of 3.2 dB gives 10, and a peak of 0 stays 0.
    plot.top_db = 10.0 * std::ceil(highest / 10.0);
    plot.caption = caption;
    char title[96];
    for (int panel = 0; panel < 2; ++panel) {
        PolarPanel p;
        if (panel == 0) {
            std::snprintf(title, sizeof title, "mode 1: fixed beam towards %g\u00b0", r.look_angle);
        } else {
            std::snprintf(title, sizeof title, "mode 0: adapted to noise from %g\u00b0", r.noise_angle);
        }
        p.title = title;
        p.markers.push_back({r.look_angle, "#333333", "look"});
        if (panel == 1) p.markers.push_back({r.noise_angle, "#d62728", "noise"});
        const auto &table = panel == 0 ? r.fixed_db : r.adapted_db;
        for (size_t k = 0; k < r.frequencies.size(); ++k) {
            char label[32];
            std::snprintf(label, sizeof label, "%g Hz", r.frequencies[k]);
            // The colour follows the frequency index, so a frequency looks the same in both
            // panels; after six the colours repeat.
            p.curves.push_back({label, kColors[k % 6], table[k]});
        }
        plot.panels.push_back(p);
    }
    return polar_svg(plot);
}

} // namespace ovntool
