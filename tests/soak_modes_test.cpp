// Soak: one handle per mode driven through long stretches of mixed material
// (digital silence, low noise, speech-like bursts, full-scale square waves,
// moving look directions, settings changed between frames). After every
// segment the handle must still behave:
//   - a plane wave from the look direction passes with unit gain (mode 1
//     after its beam is designed for that direction; modes 0 and 3 after
//     adapting to noise from elsewhere), within a tolerance per mode and
//     within 0.5 dB of what a fresh handle gives on the same probe;
//   - on quiet input the output is neither stuck nor saturated and keeps
//     following the input, and digital silence gives exact zeros.
// The number of frames per mode comes from OVN_SOAK_FRAMES (default 2400);
// the long run is OVN_SOAK_FRAMES=1000000.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"
#include "support/plane_wave.h"

namespace {

using testsupport::BfHandle;
using testsupport::PlaneWave;

constexpr int kFrame = 128;
constexpr int kGroup = 4 * kFrame;
constexpr int kSegmentFrames = 200;
constexpr long kDefaultFrames = 2400;
constexpr int kLoopFrames = 64;  // rendered blocks repeat seamlessly after 64 frames
constexpr double kRate = 16000.0;
constexpr float kSpacingCm = 4.0f;

// Look / talker directions the probes and the segments use (caller's degrees).
constexpr double kAngles[] = {-60.0, -30.0, 0.0, 20.0, 45.0, 75.0};
constexpr int kAngleCount = sizeof(kAngles) / sizeof(kAngles[0]);
constexpr double kNoiseOffset = 75.0;  // the probe's noise arrives from look + 75 degrees

long soak_frames() {
    const char *text = std::getenv("OVN_SOAK_FRAMES");
    if (text == nullptr) return kDefaultFrames;
    const long v = std::strtol(text, nullptr, 10);
    return v > 0 ? v : kDefaultFrames;
}

testsupport::Scene scene() { return testsupport::Scene{testsupport::line_layout(0.04), kRate, 331.0}; }

// Signals rendered once: per direction a talker at -14 dBFS (louder than the
// -20 dB noise threshold, so the probe's talker frames do not adapt) and
// noise from look + 75 degrees at -34 dBFS (below it, so every frame adapts).
struct Material {
    std::vector<std::vector<int16_t>> talker;
    std::vector<std::vector<int16_t>> side_noise;

    Material() {
        for (int a = 0; a < kAngleCount; a++) {
            talker.push_back(testsupport::render(scene(), {PlaneWave{kAngles[a], 0.2, 200.0, 7000.0, 100u + a, false}},
                                                 kLoopFrames));
            side_noise.push_back(testsupport::render(
                scene(), {PlaneWave{kAngles[a] + kNoiseOffset, 0.02, 200.0, 7000.0, 200u + a, false}}, kLoopFrames));
        }
    }
    const int16_t *talker_frame(int a, long f) const {
        return &talker[a][static_cast<std::size_t>(f % kLoopFrames) * kGroup];
    }
    const int16_t *noise_frame(int a, long f) const {
        return &side_noise[a][static_cast<std::size_t>(f % kLoopFrames) * kGroup];
    }
};

const Material &material() {
    static const Material m;
    return m;
}

// Per-mode tolerance of the look-direction gain in dB: the beams are
// distortionless; the post-filter of mode 3 may take a little.
struct GainBounds {
    double low;
    double high;
};
GainBounds bounds_for(uint32_t mode) { return mode == 3 ? GainBounds{-3.0, 0.5} : GainBounds{-0.5, 0.5}; }

// How far the soaked handle's gain may drift from a fresh handle's on the
// same probe.
constexpr double kDriftDb = 0.5;

// On the quiet input the beams of modes 0 and 1 pass the talker as they pass
// a loud one. Mode 3's post-filter also suppresses what is stationary, and a
// steady quiet talker is: there the output only has to stay alive (it sits
// about 29 dB down, a few LSB that still follow the input).
struct QuietBounds {
    double low_db;
    double high_db;
    std::size_t distinct_values;
};
QuietBounds quiet_bounds_for(uint32_t mode) {
    return mode == 3 ? QuietBounds{-60.0, 3.0, 3} : QuietBounds{-3.0, 3.0, 20};
}

double rms_of(const std::vector<double> &x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

class Soak {
public:
    explicit Soak(uint32_t mode) : mode_(mode), handle_(16000, kSpacingCm), rng_(1234u + mode) {}

    bool ready() {
        return handle_.make_ready(0) && quiet([&] { return OvnBf_SetMode(h(), mode_, 0.0f); }) == OVNBF_OK;
    }

    // One segment of the given kind. Refused frames and silent frames with
    // output other than zero are counted (refused(), silent_frames_not_zero()).
    void segment(int kind, long first_frame) {
        switch (kind) {
        case 0: silence(); break;
        case 1: low_noise(); break;
        case 2: speech_like(first_frame, false); break;
        case 3: squares(); break;
        case 4: moving(first_frame); break;
        default: speech_like(first_frame, true); break;
        }
    }

    // Restores the probe's settings, lets the beam (re)form toward `angle`
    // and measures the talker's gain from that direction in dB.
    double look_gain_db(int angle_index, long phase) {
        const float look = static_cast<float>(kAngles[angle_index]);
        BfConfig cfg = testsupport::default_config();
        quiet([&] {
            OvnBf_SetConfig(h(), &cfg);
            OvnBf_SetShape(h(), 0);
            OvnBf_SetMode(h(), mode_, look);
            OvnBf_SetPfFlow(h(), 1);
            OvnBf_SetCalibration(h(), 0);
            return OvnBf_SetAdaptiveIntensity(h(), 1);
        });
        const Material &m = material();
        std::vector<double> in0, out;
        if (mode_ == 3) {
            // The post-filter's noise tracker needs pauses: talker bursts of 6
            // frames in every 16, noise from the side in between. Loud frames
            // count once three bursts have passed.
            for (int f = 0; f < 40; f++) run(m.noise_frame(angle_index, phase + f), look);
            std::vector<int16_t> frame(kGroup), previous(kGroup);
            for (int f = 0; f < 96; f++) {
                const double scale = f % 16 < 6 ? 1.0 : 0.03;
                const int16_t *talk = m.talker_frame(angle_index, phase + f);
                for (int i = 0; i < kGroup; i++) frame[i] = static_cast<int16_t>(std::lround(talk[i] * scale));
                const std::vector<int16_t> y = run(frame.data(), look);
                // The output lags the input by one frame.
                if (f >= 48 && (f - 1) % 16 < 6) {
                    for (int i = 0; i < kFrame; i++) {
                        out.push_back(y[i]);
                        in0.push_back(previous[4 * i]);
                    }
                }
                previous = frame;
            }
            return 20.0 * std::log10(std::max(rms_of(out), 1e-9) / rms_of(in0));
        }
        if (mode_ == 0) {
            for (int f = 0; f < 40; f++) run(m.noise_frame(angle_index, phase + f), look);
        }
        for (int f = 0; f < 24; f++) {
            const int16_t *frame = m.talker_frame(angle_index, phase + f);
            const std::vector<int16_t> y = run(frame, look);
            // The output lags the input by one frame: compare in[f - 1] with out[f].
            if (f >= 8) {
                for (int i = 0; i < kFrame; i++) out.push_back(y[i]);
            }
            if (f >= 7 && f < 23) {
                for (int i = 0; i < kFrame; i++) in0.push_back(frame[4 * i]);
            }
        }
        return 20.0 * std::log10(std::max(rms_of(out), 1e-9) / rms_of(in0));
    }

    // Quiet input: the look-direction talker 36 dB down (about -50 dBFS)
    // over a few LSB of independent noise on every microphone. The output
    // must follow it (neither stuck on a value nor far off its level) and
    // must not saturate.
    void check_quiet(int angle_index, long phase, const std::string &where) {
        const float look = static_cast<float>(kAngles[angle_index]);
        std::vector<double> in0, out;
        std::set<int16_t> distinct;
        int peak = 0;
        std::vector<int16_t> frame(kGroup);
        std::uniform_int_distribution<int> sensor(-3, 3);
        for (int f = 0; f < 24; f++) {
            const int16_t *talk = material().talker_frame(angle_index, phase + f);
            for (int i = 0; i < kGroup; i++) frame[i] = static_cast<int16_t>(std::lround(talk[i] / 64.0) + sensor(rng_));
            const std::vector<int16_t> y = run(frame.data(), look);
            if (f >= 8) {
                for (int i = 0; i < kFrame; i++) {
                    out.push_back(y[i]);
                    distinct.insert(y[i]);
                    peak = std::max(peak, std::abs(static_cast<int>(y[i])));
                }
            }
            if (f >= 7 && f < 23) {
                for (int i = 0; i < kFrame; i++) in0.push_back(frame[4 * i]);
            }
        }
        const double gain_db = 20.0 * std::log10(std::max(rms_of(out), 1e-9) / rms_of(in0));
        quiet_lowest_ = std::min(quiet_lowest_, gain_db);
        quiet_highest_ = std::max(quiet_highest_, gain_db);
        const QuietBounds q = quiet_bounds_for(mode_);
        EXPECT_GE(distinct.size(), q.distinct_values) << where << ": output stuck on quiet input";
        EXPECT_LT(peak, 2000) << where << ": output saturated on quiet input";
        EXPECT_GT(gain_db, q.low_db) << where << ": quiet input lost";
        EXPECT_LT(gain_db, q.high_db) << where << ": quiet input amplified";
    }

    double quiet_lowest() const { return quiet_lowest_; }
    double quiet_highest() const { return quiet_highest_; }

    uint32_t refused() const { return refused_; }
    uint32_t silent_frames_not_zero() const { return silent_not_zero_; }

private:
    void *h() { return handle_.handle; }

    template <typename Fn>
    uint32_t quiet(Fn fn) {
        uint32_t code = 0;
        testsupport::capture_stdout([&] { code = fn(); });
        return code;
    }

    std::vector<int16_t> run(const int16_t *frame, float look) {
        std::vector<int16_t> out(kFrame);
        if (OvnBf_Run(h(), frame, out.data(), &look) != OVNBF_OK) refused_++;
        return out;
    }

    void silence() {
        const std::vector<int16_t> zeros(kGroup, 0);
        for (int f = 0; f < kSegmentFrames; f++) {
            const std::vector<int16_t> y = run(zeros.data(), 0.0f);
            // Two frames fill the history with zeros; from then on the
            // frames are silent and the output is exactly zero.
            if (f >= 2 && std::any_of(y.begin(), y.end(), [](int16_t v) { return v != 0; })) silent_not_zero_++;
        }
    }

    void low_noise() {
        std::vector<int16_t> frame(kGroup);
        const int level = std::uniform_int_distribution<int>(1, 300)(rng_);
        std::uniform_int_distribution<int> sample(-level, level);
        for (int f = 0; f < kSegmentFrames; f++) {
            for (int16_t &v : frame) v = static_cast<int16_t>(sample(rng_));
            run(frame.data(), static_cast<float>(kAngles[f % kAngleCount]));
        }
    }

    // Talker bursts (6 of 16 frames loud, pauses 30 dB down) from one
    // direction; with `changes`, settings change between frames.
    void speech_like(long phase, bool changes) {
        const int a = std::uniform_int_distribution<int>(0, kAngleCount - 1)(rng_);
        const float look = static_cast<float>(kAngles[a]);
        std::vector<int16_t> frame(kGroup);
        for (int f = 0; f < kSegmentFrames; f++) {
            const int16_t *src = material().talker_frame(a, phase + f);
            const double scale = (f % 16) < 6 ? 1.0 : 0.03;
            for (int i = 0; i < kGroup; i++) frame[i] = static_cast<int16_t>(std::lround(src[i] * scale));
            if (changes && f % 5 == 0) change_settings();
            run(frame.data(), look);
        }
    }

    void squares() {
        std::vector<int16_t> frame(kGroup);
        int period[4];
        for (int &p : period) p = std::uniform_int_distribution<int>(2, 200)(rng_);
        long t = 0;
        for (int f = 0; f < kSegmentFrames; f++) {
            for (int i = 0; i < kFrame; i++, t++) {
                for (int m = 0; m < 4; m++) frame[4 * i + m] = ((t / period[m]) % 2 == 0) ? INT16_MAX : INT16_MIN;
            }
            run(frame.data(), static_cast<float>(f % 360) - 180.0f);
        }
    }

    // A talker from one direction while the look direction sweeps across
    // and beyond the half plane, plus quieter noise from the side.
    void moving(long phase) {
        const int a = std::uniform_int_distribution<int>(0, kAngleCount - 1)(rng_);
        std::vector<int16_t> frame(kGroup);
        for (int f = 0; f < kSegmentFrames; f++) {
            const int16_t *talk = material().talker_frame(a, phase + f);
            const int16_t *noise = material().noise_frame((a + 2) % kAngleCount, phase + f);
            for (int i = 0; i < kGroup; i++) frame[i] = static_cast<int16_t>(talk[i] / 2 + noise[i]);
            const float look = -400.0f + 4.0f * static_cast<float>(f);
            run(frame.data(), look);
        }
    }

    // Any one of the setters with valid or refused values; the mode may
    // leave this handle's own mode (the probe restores it).
    void change_settings() {
        std::uniform_int_distribution<int> pick(0, 7);
        switch (pick(rng_)) {
        case 0: {
            BfConfig cfg{static_cast<uint32_t>(std::uniform_int_distribution<int>(0, 40)(rng_)),
                         std::uniform_int_distribution<int32_t>(-90, 5)(rng_),
                         static_cast<uint32_t>(std::uniform_int_distribution<int>(0, 1)(rng_)),
                         std::uniform_real_distribution<float>(0.0f, 2.0f)(rng_),
                         static_cast<uint32_t>(std::uniform_int_distribution<int>(0, 1)(rng_)),
                         std::uniform_int_distribution<int32_t>(0, 150)(rng_)};
            quiet([&] { return OvnBf_SetConfig(h(), &cfg); });
            break;
        }
        case 1: {
            const uint32_t modes[] = {0, 1, 2, 3, 4};
            const uint32_t m = modes[std::uniform_int_distribution<int>(0, 4)(rng_)];
            const float angle = std::uniform_real_distribution<float>(-180.0f, 180.0f)(rng_);
            quiet([&] { return OvnBf_SetMode(h(), m, angle); });
            break;
        }
        case 2: quiet([&] { return OvnBf_SetAdaptiveIntensity(h(), std::uniform_int_distribution<uint32_t>(0, 5)(rng_)); }); break;
        case 3: quiet([&] { return OvnBf_SetPfFlow(h(), std::uniform_int_distribution<uint32_t>(0, 1)(rng_)); }); break;
        case 4: quiet([&] { return OvnBf_SetCalibration(h(), std::uniform_int_distribution<uint32_t>(0, 1)(rng_)); }); break;
        case 5: {
            int32_t edges[6];
            int32_t intensities[7];
            int32_t at = 0;
            for (int32_t &e : edges) e = (at += std::uniform_int_distribution<int32_t>(1, 21)(rng_));
            for (int32_t &v : intensities) v = std::uniform_int_distribution<int32_t>(1, 1000)(rng_);
            quiet([&] { return OvnBf_DynamicLoading(h(), edges, intensities, 1); });
            break;
        }
        case 6: quiet([&] { return OvnBf_SetShape(h(), std::uniform_int_distribution<uint32_t>(0, 1)(rng_)); }); break;
        default: {
            BfArbitraryShape square{0, 0, 3, 0, 3, 3, 0, 3};
            quiet([&] { return OvnBf_SetArbitraryShape(h(), &square); });
            break;
        }
        }
    }

    uint32_t mode_;
    BfHandle handle_;
    std::mt19937 rng_;
    uint32_t refused_ = 0;
    uint32_t silent_not_zero_ = 0;
    double quiet_lowest_ = 1e9;
    double quiet_highest_ = -1e9;
};

// The same probe on a handle that has seen nothing else; the probe depends
// only on the direction and on where in the looped material it starts.
double fresh_gain_db(uint32_t mode, int angle_index, long phase) {
    static std::map<long, double> cache;
    const long key = (static_cast<long>(mode) * kAngleCount + angle_index) * kLoopFrames + phase % kLoopFrames;
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    Soak fresh(mode);
    const double gain = fresh.ready() ? fresh.look_gain_db(angle_index, phase) : -1e9;
    cache[key] = gain;
    return gain;
}

class SoakModes : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SoakModes, MixedMaterialKeepsTheBeamHealthy) {
    const uint32_t mode = GetParam();
    const long frames = soak_frames();
    const GainBounds bounds = bounds_for(mode);
    Soak soak(mode);
    ASSERT_TRUE(soak.ready());

    double lowest = 1e9, highest = -1e9, worst_drift = 0.0;
    long done = 0;
    int segment_index = 0;
    while (done < frames) {
        const int kind = segment_index % 6;
        soak.segment(kind, done);
        done += kSegmentFrames;
        const std::string where = "mode " + std::to_string(mode) + ", segment " + std::to_string(segment_index) +
                                  " (kind " + std::to_string(kind) + ")";
        const int angle = segment_index % kAngleCount;
        const double gain = soak.look_gain_db(angle, done);
        const double fresh = fresh_gain_db(mode, angle, done);
        lowest = std::min(lowest, gain);
        highest = std::max(highest, gain);
        worst_drift = std::max(worst_drift, std::abs(gain - fresh));
        ASSERT_GE(gain, bounds.low) << where << ", look " << kAngles[angle];
        ASSERT_LE(gain, bounds.high) << where << ", look " << kAngles[angle];
        ASSERT_NEAR(gain, fresh, kDriftDb) << where << ", look " << kAngles[angle] << ": differs from a fresh handle";
        soak.check_quiet(angle, done, where);
        ASSERT_EQ(soak.refused(), 0u) << where;
        ASSERT_EQ(soak.silent_frames_not_zero(), 0u) << where;
        if (HasFailure()) return;
        segment_index++;
    }
    std::printf("soak mode %u: %ld frames in %d segments, look-direction gain %.3f .. %.3f dB "
                "(at most %.3f dB from a fresh handle), quiet input %.3f .. %.3f dB\n",
                mode, done, segment_index, lowest, highest, worst_drift, soak.quiet_lowest(), soak.quiet_highest());
}

INSTANTIATE_TEST_SUITE_P(Modes, SoakModes, ::testing::Values(0u, 1u, 3u),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return "Mode" + std::to_string(info.param);
                         });

} // namespace
