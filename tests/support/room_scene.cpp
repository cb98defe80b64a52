// The simulated scenes of the direction-finder tests: the implementation of
// room_scene.h. Every path is rendered with a 16-tap Hann-windowed sinc
// fractional delay; the moving talker sample by sample along its path.
#include "support/room_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testsupport {
namespace {

// Renders a talker-plus-noise recording for four microphones from a RoomScene, as interleaved
// 16-bit samples. A dry voice is synthesised per talker, then placed at the microphones either
// along a moving direction or as a set of mirrored sources, into two parallel sets of buffers: the
// full sound and the direct sound alone. The direct sound at microphone 0 is the yardstick: its
// power sets the output gain and, through the signal-to-noise ratios, the level of both noises.
// Scaling, noise and quantisation therefore have to follow after all talkers are summed.
// Randomness comes from seeds in the scene, so a scene repeats exactly on the same standard
// library.
constexpr double kPi = 3.14159265358979323846;
constexpr int kMics = 4;
constexpr int kFrame = 128;
constexpr int kTaps = 16;          // fractional-delay interpolator length
constexpr double kRoom[3] = {6.0, 4.5, 2.8};
constexpr double kArray[3] = {2.4, 1.9, 1.2};
// In add_static a talker stands this far from the array. With the array at y = 1.9 the talker's y
// ranges from 0.4 to 3.4, inside the 4.5 m room; a distance above 1.9 would put some directions
// behind the wall y = 0 and break the image geometry.
constexpr double kSourceDistance = 1.5;

// Hann-windowed sinc taps for a delay of `frac` (0..1) samples; tap i sits
// at offset i - kTaps/2 + 1.
void fractional_taps(double frac, double *taps) {
    for (int i = 0; i < kTaps; i++) {
        const double x = static_cast<double>(i - kTaps / 2 + 1) - frac;
        // The limit sinc(0) = 1 is spelled out because the formula would divide zero by zero when
        // frac is 0.
        const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        // The window is centred on the delayed position, not on the tap grid, and reaches zero at
        // |x| = 8. For frac = 0.5, taps 7 and 8 lie at x = -0.5 and 0.5 and both get about 0.637 *
        // 0.990 = 0.631.
        const double w = 0.5 + 0.5 * std::cos(kPi * x / (kTaps / 2));
        taps[i] = sinc * w;
    }
}

// out[t] += gain * src(t - delay) for a constant delay in samples.
void add_delayed(std::vector<double> &out, const std::vector<double> &src, double delay, double gain) {
    // floor keeps the remainder in 0..1 for negative delays too, which occur when a microphone
    // hears the wave early: -1.25 becomes whole = -2 and a fraction of 0.75.
    const double whole = std::floor(delay);
    double taps[kTaps];
    fractional_taps(delay - whole, taps);
    const long shift = static_cast<long>(whole);
    const long n = static_cast<long>(out.size());
    const long ns = static_cast<long>(src.size());
    for (long t = 0; t < n; t++) {
        double acc = 0.0;
        for (int i = 0; i < kTaps; i++) {
            // The offset is subtracted because a larger delay reads older input. Source samples
            // outside the buffer count as silence, so a delayed tail past the end is cut off.
            const long k = t - shift - (i - kTaps / 2 + 1);
            if (k >= 0 && k < ns) acc += taps[i] * src[static_cast<size_t>(k)];
        }
        out[static_cast<size_t>(t)] += gain * acc;
    }
}

// A speech-like voice: syllables of a glottal pulse train on a gliding pitch
// through two formant resonators, with a little breath noise, separated by
// short gaps and longer pauses; silent outside [start, end).
std::vector<double> voice(const Talker &tk, int rate, size_t len) {
    // The noise below draws from the same generator once per sample, so the syllables after the
    // first depend on the sample rate as well as on the seed.
    std::mt19937 rng(tk.seed);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> out(len, 0.0);
    const double fs = static_cast<double>(rate);
    // Times are in seconds, clipped to the buffer at both ends; a talker who starts at or after
    // the clipped end yields pure silence.
    double t = std::max(0.0, tk.start_s);
    const double end = std::min(tk.end_s, static_cast<double>(len) / fs);
    while (t < end) {
        const double dur = 0.12 + 0.16 * uni(rng);
        const double f1 = 350.0 + 500.0 * uni(rng), f2 = 1000.0 + 1600.0 * uni(rng);
        const double f0 = tk.f0_hz * (0.85 + 0.3 * uni(rng));
        const size_t a = static_cast<size_t>(t * fs);
        const size_t b = std::min(len, static_cast<size_t>(std::min(t + dur, end) * fs));
        // Two-pole resonators in cascade.
        const double r1 = std::exp(-kPi * 90.0 / fs), r2 = std::exp(-kPi * 140.0 / fs);
        const double c1 = 2.0 * r1 * std::cos(2.0 * kPi * f1 / fs), c2 = 2.0 * r2 * std::cos(2.0 * kPi * f2 / fs);
        // Filter memory and pitch phase restart with each syllable. The envelope is zero at the
        // first sample, so the restart makes no click.
        double y1a = 0, y1b = 0, y2a = 0, y2b = 0, phase = 0.0;
        for (size_t i = a; i < b; i++) {
            const double u = static_cast<double>(i - a) / static_cast<double>(std::max<size_t>(1, b - a));
            const double env = std::sin(kPi * u);
            // The pitch rises through the syllable from 0.96 to 1.04 times f0.
            const double f = f0 * (1.0 + 0.08 * (u - 0.5));
            phase += f / fs;
            double excitation = 0.0;
            if (phase >= 1.0) {
                // Subtracting 1 instead of clearing the phase carries the leftover fraction into
                // the next period, so rounding to whole samples does not shift the average pitch.
                phase -= 1.0;
                excitation = 1.0;
            }
            excitation += 0.04 * gauss(rng);
            const double y1 = excitation + c1 * y1a - r1 * r1 * y1b;
            y1b = y1a;
            y1a = y1;
            const double y2 = y1 + c2 * y2a - r2 * r2 * y2b;
            y2b = y2a;
            y2a = y2;
            out[i] = env * (y1 * 0.3 + y2);
        }
        // One gap in five is a long pause of 0.25 to 0.5 s; the others last 0.04 to 0.12 s. Adding
        // the full dur, even for a clipped syllable, makes the loop end.
        t += dur + (uni(rng) < 0.2 ? 0.25 + 0.25 * uni(rng) : 0.04 + 0.08 * uni(rng));
    }
    return out;
}

double mean_square(const std::vector<double> &x) {
    double s = 0.0;
    for (double v : x) s += v * v;
    return x.empty() ? 0.0 : s / static_cast<double>(x.size());
}

// Seconds by which microphone m hears a wave arriving along the unit vector
// (ux, uy, uz) (pointing from the array towards the source) before the origin.
double lead_of(const MicLayout &mics, int m, double ux, double uy, double speed) {
    // The microphones lie in one plane, so the wave's height matters only by shortening (ux, uy).
    // A microphone at x = 0.02 m leads by 0.02 / 343 s, about 0.93 samples at 16 kHz, for a wave
    // from +x.
    return (mics.x[m] * ux + mics.y[m] * uy) / speed;
}

// A talker rendered sample by sample along its moving direction.
void add_moving(std::vector<std::vector<double>> &out, const RoomScene &sc, const Talker &tk,
                const std::vector<double> &src) {
    const double fs = sc.rate;
    const long n = static_cast<long>(src.size());
    // The movement is spread over the part of the speech that fits the buffer, so angle_end is
    // reached by the end of the clip. The floor prevents a division by zero.
    const double span = std::max(1e-9, std::min(tk.end_s, n / fs) - tk.start_s);
    for (int m = 0; m < kMics; m++) {
        for (long t = 0; t < n; t++) {
            const double time = t / fs;
            double f = (time - tk.start_s) / span;
            f = std::min(1.0, std::max(0.0, f));
            const double ang = tk.angle_start + f * (tk.angle_end - tk.angle_start);
            // The caller's 0 degrees is the +y axis, hence the quarter turn: +90 points along -x
            // and -90 along +x. add_static uses the same conversion.
            const double th = (ang + 90.0) * kPi / 180.0;
            // The delay changes with t, so the taps have to be recomputed per sample and
            // fractional_taps with one fixed delay cannot be reused through add_delayed.
            const double delay = -lead_of(sc.mics, m, std::cos(th), std::sin(th), sc.speed_of_sound) * fs;
            const double pos = static_cast<double>(t) - delay;
            const double whole = std::floor(pos);
            const double frac = pos - whole;
            double acc = 0.0;
            for (int i = 0; i < kTaps; i++) {
                // sinc centred on pos: sample whole + j has weight sinc(j - frac).
                const int j = i - kTaps / 2 + 1;
                const long k = static_cast<long>(whole) + j;
                if (k < 0 || k >= n) continue;
                const double x = static_cast<double>(j) - frac;
                const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
                const double w = 0.5 + 0.5 * std::cos(kPi * x / (kTaps / 2));
                acc += sinc * w * src[static_cast<size_t>(k)];
            }
            out[m][static_cast<size_t>(t)] += acc;
        }
    }
}

// A static talker with its image sources in the shoebox (order 0: only the
// direct path). Every path is a far-field wave from its image's direction,
// attenuated by 1/r and by `reflection` per wall it met, delayed by r/c
// relative to the direct path.
void add_static(std::vector<std::vector<double>> &out, const RoomScene &sc, const Talker &tk,
                const std::vector<double> &src, int order) {
    const double th = (tk.angle_start + 90.0) * kPi / 180.0;
    const double source[3] = {kArray[0] + kSourceDistance * std::cos(th), kArray[1] + kSourceDistance * std::sin(th),
                              kArray[2]};
    const double fs = sc.rate;
    // An image with index l on an axis has met at least |l| walls, so searching -order..order
    // misses none that pass the test below.
    const int reach = order;
    for (int lx = -reach; lx <= reach; lx++)
        for (int ux = 0; ux <= 1; ux++)
            for (int ly = -reach; ly <= reach; ly++)
                for (int uy = 0; uy <= 1; uy++)
                    for (int lz = -reach; lz <= reach; lz++)
                        for (int uz = 0; uz <= 1; uz++) {
                            const int l[3] = {lx, ly, lz}, u[3] = {ux, uy, uz};
                            int reflections = 0;
                            double d[3];
                            for (int a = 0; a < 3; a++) {
                                // Per axis, u = 1 mirrors the source and l shifts it by whole
                                // double room lengths. l = 0, u = 1 is one bounce off the wall at
                                // 0; l = 1, u = 1 is one off the far wall; l = 1, u = 0 takes two.
                                reflections += std::abs(l[a] - u[a]) + std::abs(l[a]);
                                const double img = (1 - 2 * u[a]) * source[a] + 2.0 * l[a] * kRoom[a];
                                d[a] = img - kArray[a];
                            }
                            if (reflections > order) continue;
                            const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                            // The direct path has r = kSourceDistance, hence gain 1 and base 0,
                            // matching add_moving. For a talker at -90 degrees (x = 3.9), the
                            // far-wall image is at 12 - 3.9 = 8.1, so r = 5.7: with reflection
                            // 0.75 the gain is about 0.197 and the base delay at 16 kHz about 196
                            // samples.
                            const double gain = std::pow(sc.reflection, reflections) * kSourceDistance / r;
                            const double base = (r - kSourceDistance) / sc.speed_of_sound * fs;
                            for (int m = 0; m < kMics; m++) {
                                const double lead = lead_of(sc.mics, m, d[0] / r, d[1] / r, sc.speed_of_sound);
                                add_delayed(out[m], src, base - lead * fs, gain);
                            }
                        }
}

std::vector<double> pinkish_noise(size_t len, std::mt19937 &rng) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> x(len);
    double y = 0.0;
    for (size_t i = 0; i < len; i++) {
        // A one-pole low-pass tilts the noise towards low frequencies, and the white part added
        // below keeps some treble. The absolute level is unimportant, as the caller rescales it.
        y = 0.9 * y + gauss(rng);
        x[i] = y + 0.5 * gauss(rng);
    }
    return x;
}

} // namespace

MicLayout circle_layout(double diameter_m) {
    MicLayout l{};
    const double r = 0.5 * diameter_m;
    // Microphones 0 and 2 face each other on the x axis, 1 and 3 on the y axis. A diameter of 0.08
    // m puts microphone 0 at (-0.04, 0) and microphone 1 at (0, 0.04).
    const double deg[kMics] = {180.0, 90.0, 0.0, 270.0};
    for (int m = 0; m < kMics; m++) {
        l.x[m] = r * std::cos(deg[m] * kPi / 180.0);
        l.y[m] = r * std::sin(deg[m] * kPi / 180.0);
    }
    return l;
}

std::vector<int16_t> render_room_scene(const RoomScene &sc, std::vector<int16_t> *reference) {
    // The cast and the integer division drop a partial frame: 1.01 s at 16 kHz is 16160 samples,
    // which gives 126 frames or 16128 samples.
    const size_t frames = static_cast<size_t>(sc.seconds * sc.rate) / kFrame;
    const size_t len = frames * kFrame;
    std::vector<std::vector<double>> talk(kMics, std::vector<double>(len, 0.0));
    std::vector<std::vector<double>> direct(kMics, std::vector<double>(len, 0.0));
    for (const Talker &tk : sc.talkers) {
        const std::vector<double> src = voice(tk, sc.rate, len);
        // A moving talker gets no reflections even in a reverberant scene, so both buffers receive
        // the same sound.
        if (tk.angle_start != tk.angle_end) {
            add_moving(talk, sc, tk, src);
            add_moving(direct, sc, tk, src);
        } else {
            add_static(talk, sc, tk, src, sc.reverberant ? sc.image_order : 0);
            add_static(direct, sc, tk, src, 0);
        }
    }
    const double direct_power = mean_square(direct[0]);
    // The power is averaged over the whole clip, pauses included. The floor avoids dividing by
    // zero without talkers; talker_power is then 0 and both noises vanish with it.
    const double scale = std::pow(10.0, sc.level_dbfs / 20.0) / std::sqrt(std::max(direct_power, 1e-30));
    std::vector<std::vector<double>> mix(kMics, std::vector<double>(len, 0.0));
    for (int m = 0; m < kMics; m++) {
        for (size_t i = 0; i < len; i++) mix[m][i] = talk[m][i] * scale;
    }
    const double talker_power = direct_power * scale * scale;
    // The diffuse and the sensor noise share this generator, so switching diffuse off also changes
    // the sensor noise samples.
    std::mt19937 rng(sc.noise_seed);
    if (sc.diffuse) {
        // Directions spread evenly over the sphere (a Fibonacci lattice),
        // each carrying its own noise: an approximately isotropic field.
        constexpr int kWaves = 24;
        std::vector<std::vector<double>> noise(kMics, std::vector<double>(len, 0.0));
        for (int w = 0; w < kWaves; w++) {
            const double z = 1.0 - (2.0 * w + 1.0) / kWaves;
            const double rho = std::sqrt(1.0 - z * z);
            const double az = w * kPi * (3.0 - std::sqrt(5.0));
            const std::vector<double> src = pinkish_noise(len, rng);
            for (int m = 0; m < kMics; m++) {
                const double lead = lead_of(sc.mics, m, rho * std::cos(az), rho * std::sin(az), sc.speed_of_sound);
                // The offset of 4 samples is common to all microphones and leaves the time
                // differences between them unchanged.
                add_delayed(noise[m], src, 4.0 - lead * sc.rate, 1.0);
            }
        }
        // One gain, measured at microphone 0, serves all four channels, which preserves the level
        // relations of the field.
        const double g = std::sqrt(talker_power / mean_square(noise[0]) * std::pow(10.0, -sc.diffuse_snr_db / 10.0));
        for (int m = 0; m < kMics; m++)
            for (size_t i = 0; i < len; i++) mix[m][i] += g * noise[m][i];
    }
    if (reference != nullptr) {
        reference->resize(len);
        for (size_t i = 0; i < len; i++) {
            // Full scale 1.0 would become 32768, which int16_t cannot hold, so values are clamped
            // before the cast.
            const double v = std::round(direct[0][i] * scale * 32768.0);
            (*reference)[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
        }
    }
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double sensor = std::sqrt(talker_power * std::pow(10.0, -sc.sensor_snr_db / 10.0));
    std::vector<int16_t> out(len * kMics);
    for (size_t i = 0; i < len; i++) {
        // The noise is drawn in output order, sample by sample and microphone by microphone;
        // swapping the loops would change the scene for a given seed.
        for (int m = 0; m < kMics; m++) {
            const double v = std::round((mix[m][i] + sensor * gauss(rng)) * 32768.0);
            out[i * kMics + static_cast<size_t>(m)] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
        }
    }
    return out;
}

double true_angle_at(const RoomScene &sc, double t) {
    const Talker *now = nullptr;
    for (const Talker &tk : sc.talkers) {
        // With equal start times the later list entry wins. end_s is not checked, so during a
        // pause the last talker's direction still applies.
        if (tk.start_s <= t && (now == nullptr || tk.start_s >= now->start_s)) now = &tk;
    }
    if (now == nullptr) return sc.talkers.empty() ? 0.0 : sc.talkers.front().angle_start;
    const double span = std::max(1e-9, std::min(now->end_s, sc.seconds) - now->start_s);
    double f = (t - now->start_s) / span;
    // The clamp holds angle_end after the talker stops. Moving from 0 to 60 degrees between 1 s
    // and 3 s, the talker is at 30 for t = 2.
    f = std::min(1.0, std::max(0.0, f));
    return now->angle_start + f * (now->angle_end - now->angle_start);
}

} // namespace testsupport
