// ovnaudio simulate: files, determinism, levels and the direction convention.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cli_support.h"
#include "signals/diffuse_noise.h"
#include "signals/fft.h"
#include "signals/geometry.h"
#include "processing/metrics.h"

namespace {

using clitest::read_sound;
using clitest::run_cli;
using clitest::Sound;
using clitest::TempDir;

TEST(CliSimulate, WritesTheSceneAndTheReference) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char *scene;
        const char *reference;
        int rate;
        size_t frames;
    };
    const Case cases[] = {
        {{"simulate", "{a.wav}", "--duration", "1.5", "-q"}, "a.wav", "a.reference.wav", 16000, 24000},
        {{"simulate", "{b.flac}", "--rate", "48000", "--duration", "0.5", "--layout", "circle",
          "--reference", "{clean.wav}", "-q"},
         "b.flac", "clean.wav", 48000, 24000},
        {{"simulate", "{c.wav}", "--rate", "8000", "--duration", "1", "--interferer", "music", "-q"}, "c.wav",
         "c.reference.wav", 8000, 8000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scene);
        std::vector<std::string> args;
        for (const std::string &a : c.args) args.push_back(a.front() == '{' ? dir.file(a.substr(1, a.size() - 2)) : a);
        const auto r = run_cli(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Sound scene = read_sound(dir.file(c.scene));
        const Sound reference = read_sound(dir.file(c.reference));
        EXPECT_EQ(scene.channels, 4);
        EXPECT_EQ(reference.channels, 1);
        EXPECT_EQ(scene.rate, c.rate);
        EXPECT_EQ(reference.rate, c.rate);
        EXPECT_EQ(scene.frames(), c.frames);
        EXPECT_EQ(reference.frames(), c.frames);
    }
}

TEST(CliSimulate, IsDeterministicPerSeed) {
    TempDir dir;
    for (const char *name : {"one.wav", "two.wav"}) {
        ASSERT_EQ(run_cli({"simulate", dir.file(name), "--duration", "1", "-q"}).exit_code, 0);
    }
    ASSERT_EQ(run_cli({"simulate", dir.file("other.wav"), "--duration", "1", "--seed", "2", "-q"}).exit_code, 0);
    EXPECT_EQ(read_sound(dir.file("one.wav")).samples, read_sound(dir.file("two.wav")).samples);
    EXPECT_NE(read_sound(dir.file("one.wav")).samples, read_sound(dir.file("other.wav")).samples);
}

// The ratios are those at microphone 0 over the whole file.
TEST(CliSimulate, MixesAtTheRequestedRatios) {
    TempDir dir;
    struct Case {
        std::vector<std::string> options;
        double snr_db;
    };
    const Case cases[] = {
        {{"--interferer", "none", "--no-sensor-noise", "--diffuse-snr", "10"}, 10.0},
        {{"--sir", "3", "--no-diffuse", "--no-sensor-noise"}, 3.0},
        {{"--interferer", "music", "--sir", "-2", "--no-diffuse", "--no-sensor-noise"}, -2.0},
        {{"--interferer", "none", "--no-diffuse", "--sensor-snr", "20"}, 20.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.snr_db);
        std::vector<std::string> args = {"simulate", dir.file("s.wav"), "--duration", "2", "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run_cli(args).exit_code, 0);
        const Sound scene = read_sound(dir.file("s.wav"));
        const Sound reference = read_sound(dir.file("s.reference.wav"));
        const std::vector<int16_t> mic0 = scene.channel(0);
        EXPECT_NEAR(ovntool::snr_db(mic0.data(), reference.samples.data(), mic0.size()), c.snr_db, 0.2);
    }
    // Talker alone: microphone 0 is the reference.
    ASSERT_EQ(run_cli({"simulate", dir.file("s.wav"), "--duration", "1", "--interferer", "none", "--no-diffuse",
                       "--no-sensor-noise", "-q"})
                  .exit_code,
              0);
    EXPECT_EQ(read_sound(dir.file("s.wav")).channel(0), read_sound(dir.file("s.reference.wav")).samples);
}

// Lag of b behind a (in samples) at the peak of their cross-correlation.
int lag_of(const std::vector<int16_t> &a, const std::vector<int16_t> &b, int max_lag) {
    int best = 0;
    double best_value = -1e300;
    for (int lag = -max_lag; lag <= max_lag; ++lag) {
        double s = 0.0;
        for (size_t i = static_cast<size_t>(max_lag); i + max_lag < a.size(); ++i) s += double(a[i]) * b[i + lag];
        if (s > best_value) {
            best_value = s;
            best = lag;
        }
    }
    return best;
}

// Angle a points along a + 90 degrees from the x axis towards y; microphones
// further along that direction hear the wave first. On the 4 cm line
// microphone 0 sits at x = -6 cm and microphone 3 at +6 cm: 12 cm apart,
// 16.8 samples at 48 kHz and 343 m/s.
TEST(CliSimulate, FollowsTheDirectionConvention) {
    TempDir dir;
    struct Case {
        const char *angle;
        int mic3_lag;  // samples by which microphone 3 hears the talker after microphone 0
    };
    const Case cases[] = {{"0", 0}, {"90", 17}, {"-90", -17}, {"30", 8}, {"180", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        ASSERT_EQ(run_cli({"simulate", dir.file("s.wav"), "--rate", "48000", "--duration", "1", "--interferer",
                           "none", "--no-diffuse", "--no-sensor-noise", "--talker-angle", c.angle, "-q"})
                      .exit_code,
                  0);
        const Sound s = read_sound(dir.file("s.wav"));
        EXPECT_EQ(lag_of(s.channel(0), s.channel(3), 30), c.mic3_lag);
    }
}

// The coherence of two channels at a frequency, estimated over many segments,
// against sin(kd)/(kd) for microphones d apart (4 and 12 cm).
TEST(CliSimulate, DiffuseNoiseHasTheCoherenceOfAnIsotropicField) {
    const int rate = 16000;
    const size_t len = 16 * rate;
    const ovntool::MicPositions mics = ovntool::mic_positions_m(ovntool::ArrayLayout{}, 4.0);
    const double c = ovntool::speed_of_sound(20.0);
    const ovntool::FourChannels noise = ovntool::render_diffuse_noise(len, mics, c, rate, 99);
    const size_t seg = 512;
    for (int pair : {1, 3}) {
        const double d = 0.04 * pair;
        for (size_t bin : {16u, 48u, 96u}) {  // 500, 1500, 3000 Hz
            SCOPED_TRACE("distance " + std::to_string(d) + " m, bin " + std::to_string(bin));
            std::complex<double> cross = 0.0;
            double pa = 0.0, pb = 0.0;
            for (size_t start = 0; start + seg <= len; start += seg) {
                ovntool::Spectrum a(seg), b(seg);
                for (size_t i = 0; i < seg; ++i) {
                    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / seg);
                    a[i] = w * noise[0][start + i];
                    b[i] = w * noise[pair][start + i];
                }
                ovntool::fft(a, false);
                ovntool::fft(b, false);
                cross += a[bin] * std::conj(b[bin]);
                pa += std::norm(a[bin]);
                pb += std::norm(b[bin]);
            }
            const double coherence = cross.real() / std::sqrt(pa * pb);
            const double x = 2.0 * M_PI * (bin * double(rate) / seg) * d / c;
            EXPECT_NEAR(coherence, std::sin(x) / x, 0.12);
        }
    }
}

// A speech-like recording at 44.1 kHz: a vowel-like harmonic series on a
// gliding pitch, in syllables, plus a little breath noise.
std::vector<int16_t> recording(double seconds, int rate) {
    std::vector<int16_t> x(static_cast<size_t>(seconds * rate));
    uint32_t r = 7;
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2.0 * M_PI * (120.0 + 30.0 * std::sin(2.0 * M_PI * 0.7 * t)) / rate;
        double v = 0.0;
        for (int h = 1; h <= 30; ++h) v += std::sin(h * phase) / h;
        r = r * 1664525u + 1013904223u;
        const double breath = (static_cast<double>(r >> 8) / 16777216.0 - 0.5) * 0.2;
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t);
        x[i] = static_cast<int16_t>(std::lround(6000.0 * envelope * (v + breath)));
    }
    return x;
}

double json_field(const std::string &json, const std::string &name) {
    const size_t at = json.find("\"" + name + "\": ");
    if (at == std::string::npos || json.compare(at + name.size() + 4, 4, "null") == 0) return NAN;
    return std::stod(json.substr(at + name.size() + 4));
}

// The user's talker, resampled and placed at 0 and 60 degrees, comes back
// through a fixed beam steered at it: against the talker at the array centre
// the output scores at least 20 dB SI-SDR (against microphone 0, off-axis
// talkers would be scored down for the arrival time alone).
TEST(CliSimulate, UserTalkerRoundTripsThroughTheBeam) {
    TempDir dir;
    clitest::write_sound(dir.file("talker.wav"), recording(2.0, 44100), 1, 44100);
    for (const char *angle : {"0", "60"}) {
        SCOPED_TRACE(angle);
        const auto sim = run_cli({"simulate", dir.file("s.wav"), "--talker", dir.file("talker.wav"), "--talker-angle",
                                  angle, "--interferer", "none", "--no-diffuse", "--no-sensor-noise", "-q"});
        ASSERT_EQ(sim.exit_code, 0) << sim.err;
        const Sound target = read_sound(dir.file("s.target.wav"));
        EXPECT_EQ(target.rate, 16000);
        EXPECT_NEAR(static_cast<double>(target.frames()), 32000.0, 2.0);  // the recording's length
        const auto bf = run_cli({"beamform", dir.file("s.wav"), dir.file("out.wav"), "--mode", "1", "--angle", angle, "-q"});
        ASSERT_EQ(bf.exit_code, 0) << bf.err;
        const auto score = run_cli({"score", dir.file("s.target.wav"), dir.file("out.wav"), "--json"});
        ASSERT_EQ(score.exit_code, 0) << score.err;
        EXPECT_GE(json_field(score.out, "si_sdr_db"), 20.0) << score.out;
        EXPECT_EQ(json_field(score.out, "delay_samples"), 0.0) << score.out;
    }
}

// Recorded interferers go where they are told at their own levels: with two
// of them, 6 and 12 dB below the talker at microphone 0, and the interferer
// stem carries them.
TEST(CliSimulate, UserInterferersAtTheirAnglesAndLevels) {
    TempDir dir;
    clitest::write_sound(dir.file("talker.wav"), recording(1.0, 22050), 1, 22050);
    clitest::write_sound(dir.file("other.wav"), clitest::test_signal(48000, 1, true, 8000.0, 3), 1, 48000);
    const auto sim = run_cli({"simulate", dir.file("s.wav"), "--talker", dir.file("talker.wav"), "--interferer",
                              dir.file("other.wav"), "--interferer", "music", "--interferer-angle", "-45",
                              "--interferer-angle", "90", "--sir", "6", "--sir", "12", "--no-diffuse",
                              "--no-sensor-noise", "-q"});
    ASSERT_EQ(sim.exit_code, 0) << sim.err;
    const Sound scene = read_sound(dir.file("s.wav"));
    const Sound reference = read_sound(dir.file("s.reference.wav"));
    const Sound interference = read_sound(dir.file("s.interferer.wav"));
    ASSERT_EQ(scene.frames(), 16000u);
    // Two interferers 6 and 12 dB below the talker: 4.97 dB together.
    std::vector<int16_t> mic0 = scene.channel(0);
    EXPECT_NEAR(ovntool::snr_db(mic0.data(), reference.samples.data(), mic0.size()), 4.97, 0.3);
    // More interferer values than interferers are refused.
    const auto bad = run_cli({"simulate", dir.file("t.wav"), "--sir", "3", "--sir", "4", "-q"});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_NE(bad.err.find("more --interferer-angle or --sir values than interferers"), std::string::npos) << bad.err;
    double p = 0.0;
    for (int16_t v : interference.samples) p += static_cast<double>(v) * v;
    EXPECT_GT(p, 0.0);
}

// In a room a burst rings on after it stops, for about the reverberation
// time: 60 dB down after rt60, far from it half-way; in free field it stops.
// A source outside the room is refused.
TEST(CliSimulate, RoomEchoesDecayWithTheReverberationTime) {
    TempDir dir;
    std::vector<int16_t> burst(16000, 0);
    const std::vector<int16_t> noise = clitest::test_signal(4000, 1, true, 8000.0, 5);
    std::copy(noise.begin(), noise.end(), burst.begin());
    clitest::write_sound(dir.file("burst.wav"), burst, 1, 16000);
    auto level_db = [](const std::vector<int16_t> &x, size_t from, size_t to) {
        double s = 0.0;
        for (size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
        return 10.0 * std::log10(s / static_cast<double>(to - from) + 1e-12);
    };
    const std::vector<std::string> common = {"--talker", dir.file("burst.wav"), "--interferer", "none",
                                             "--no-diffuse", "--no-sensor-noise", "-q"};
    std::vector<std::string> room = {"simulate", dir.file("room.wav"), "--room", "6x5x3", "--rt60", "0.4"};
    std::vector<std::string> free = {"simulate", dir.file("free.wav")};
    room.insert(room.end(), common.begin(), common.end());
    free.insert(free.end(), common.begin(), common.end());
    ASSERT_EQ(run_cli(room).exit_code, 0);
    ASSERT_EQ(run_cli(free).exit_code, 0);
    const std::vector<int16_t> in_room = read_sound(dir.file("room.wav")).channel(0);
    const std::vector<int16_t> in_free = read_sound(dir.file("free.wav")).channel(0);
    const double burst_db = level_db(in_room, 1000, 4000);
    // 0.1 s after the end (a quarter of rt60): about 15 dB down; 0.5 s after: gone.
    EXPECT_GT(level_db(in_room, 5600, 6400), burst_db - 25.0);
    EXPECT_LT(level_db(in_room, 5600, 6400), burst_db - 8.0);
    EXPECT_LT(level_db(in_room, 13000, 16000), burst_db - 50.0);
    EXPECT_LT(level_db(in_free, 5600, 6400), burst_db - 60.0);

    const auto outside = run_cli({"simulate", dir.file("x.wav"), "--room", "3x3x3", "--distance", "5", "-q"});
    EXPECT_NE(outside.exit_code, 0);
    EXPECT_NE(outside.err.find("outside the room"), std::string::npos) << outside.err;
}

TEST(CliSimulate, RefusesBadOptionsAndLeavesNothing) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"simulate", dir.file("s.wav"), "--rate", "44100"},
        {"simulate", dir.file("s.wav"), "--interferer", "choir"},
        {"simulate", dir.file("s.wav"), "--layout", "1,2,3"},
        {"simulate", dir.file("missing/s.wav")},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args.back());
        const auto r = run_cli(args);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(dir.entries().empty());
    }
}

} // namespace
