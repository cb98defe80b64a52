// ovnaudio score against fixtures with known answers: a scaled copy, a known
// delay either way, noise added at a known SNR, an interferer stem at a known
// SIR through a short filter; and the inputs it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using clitest::run_cli;
using clitest::TempDir;
using clitest::write_sound;

constexpr int kRate = 16000;
constexpr size_t kLength = 32000;

// Broadband noise, about -16 dBFS RMS.
std::vector<double> noise(uint32_t seed, size_t n = kLength) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 0.15);
    std::vector<double> x(n);
    for (double &v : x) v = g(rng);
    return x;
}

std::vector<int16_t> to_pcm(const std::vector<double> &x) {
    std::vector<int16_t> pcm(x.size());
    for (size_t i = 0; i < x.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(x[i] * 32768.0));
    return pcm;
}

double power(const std::vector<int16_t> &x) {
    double s = 0.0;
    for (int16_t v : x) s += static_cast<double>(v) * v;
    return s;
}

// A number field of score's JSON line; NaN for null.
double field(const std::string &json, const std::string &name) {
    std::smatch m;
    const std::regex re("\"" + name + "\": (null|-?[0-9.]+)");
    if (!std::regex_search(json, m, re)) {
        ADD_FAILURE() << name << " missing in " << json;
        return NAN;
    }
    return m[1] == "null" ? NAN : std::stod(m[1]);
}

std::string score(const std::vector<std::string> &args) {
    std::vector<std::string> all{"score"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--json");
    const auto r = run_cli(all);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

TEST(CliScore, ScaledAndDelayedCopies) {
    TempDir dir;
    const std::vector<double> ref = noise(1);
    write_sound(dir.file("ref.wav"), to_pcm(ref), 1, kRate);
    struct Case {
        const char *name;
        double gain;
        long delay;  // output lags the reference by this much
    };
    for (const Case &c : {Case{"half", 0.5, 0}, Case{"late", 0.9, 37}, Case{"early", 0.8, -25}}) {
        SCOPED_TRACE(c.name);
        std::vector<double> out(kLength, 0.0);
        for (size_t i = 0; i < kLength; ++i) {
            const long j = static_cast<long>(i) - c.delay;
            if (j >= 0 && j < static_cast<long>(kLength)) out[i] = c.gain * ref[static_cast<size_t>(j)];
        }
        write_sound(dir.file("out.wav"), to_pcm(out), 1, kRate);
        const std::string j = score({dir.file("ref.wav"), dir.file("out.wav")});
        EXPECT_EQ(field(j, "delay_samples"), c.delay) << j;
        EXPECT_NEAR(field(j, "delay_ms"), c.delay * 1000.0 / kRate, 1e-3) << j;
        EXPECT_EQ(field(j, "overlap_samples"), kLength - std::labs(c.delay)) << j;
        EXPECT_GT(field(j, "si_sdr_db"), 60.0) << j;  // only the 16-bit rounding differs
        EXPECT_NEAR(field(j, "target_gain_db"), 20.0 * std::log10(c.gain), 0.01) << j;
        EXPECT_TRUE(std::isnan(field(j, "sir_db"))) << j;  // no stems
    }
    // The very same file: nothing differs at all.
    const std::string same = score({dir.file("ref.wav"), dir.file("ref.wav")});
    EXPECT_TRUE(std::isnan(field(same, "si_sdr_db"))) << same;  // infinite
    const auto text = run_cli({"score", dir.file("ref.wav"), dir.file("ref.wav")});
    EXPECT_NE(text.out.find("SI-SDR       inf"), std::string::npos) << text.out;
}

// Noise added at 10 dB: SNR and SI-SDR read 10 dB; with the noise as a stem
// the noise SNR does too, and an interferer stem delayed by three samples
// and scaled to 15 dB below the talker reads 15 dB SIR.
TEST(CliScore, KnownSnrAndSirFromStems) {
    TempDir dir;
    const std::vector<int16_t> ref = to_pcm(noise(2));
    std::vector<int16_t> n = to_pcm(noise(3));
    const double n_gain = std::sqrt(power(ref) / power(n) / 10.0);
    for (int16_t &v : n) v = static_cast<int16_t>(std::lround(v * n_gain));
    const std::vector<int16_t> interferer = to_pcm(noise(4));
    std::vector<int16_t> heard(kLength, 0);  // the interferer 3 samples late, at 15 dB SIR
    const double i_gain = std::sqrt(power(ref) / power(interferer) / std::pow(10.0, 1.5));
    for (size_t i = 3; i < kLength; ++i) heard[i] = static_cast<int16_t>(std::lround(interferer[i - 3] * i_gain));

    std::vector<int16_t> noisy(kLength), both(kLength);
    for (size_t i = 0; i < kLength; ++i) {
        noisy[i] = static_cast<int16_t>(ref[i] + n[i]);
        both[i] = static_cast<int16_t>(ref[i] + n[i] + heard[i]);
    }
    const double true_snr = 10.0 * std::log10(power(ref) / power(n));
    const double true_sir = 10.0 * std::log10(power(ref) / power(heard));
    ASSERT_NEAR(true_snr, 10.0, 0.01);
    ASSERT_NEAR(true_sir, 15.0, 0.05);
    write_sound(dir.file("ref.wav"), ref, 1, kRate);
    write_sound(dir.file("noisy.wav"), noisy, 1, kRate);
    write_sound(dir.file("both.wav"), both, 1, kRate);
    write_sound(dir.file("noise.wav"), n, 1, kRate);
    write_sound(dir.file("interferer.wav"), interferer, 1, kRate);

    const std::string plain = score({dir.file("ref.wav"), dir.file("noisy.wav")});
    EXPECT_NEAR(field(plain, "snr_db"), true_snr, 0.1) << plain;
    EXPECT_NEAR(field(plain, "si_sdr_db"), true_snr, 0.1) << plain;
    EXPECT_NEAR(field(plain, "target_gain_db"), 0.0, 0.05) << plain;

    const std::string stems = score({dir.file("ref.wav"), dir.file("both.wav"), "--noise", dir.file("noise.wav"),
                                     "--interferer", dir.file("interferer.wav")});
    EXPECT_NEAR(field(stems, "noise_snr_db"), true_snr, 0.1) << stems;
    EXPECT_NEAR(field(stems, "sir_db"), true_sir, 0.1) << stems;
    EXPECT_EQ(field(stems, "delay_samples"), 0) << stems;
}

// A reference named OUT.target.wav brings its scene's stems along.
TEST(CliScore, FindsTheStemsOfASimulatedScene) {
    TempDir dir;
    ASSERT_EQ(run_cli({"simulate", dir.file("s.wav"), "--duration", "1", "--sir", "5", "--diffuse-snr", "12",
                       "--sensor-snr", "60", "-q"})
                  .exit_code,
              0);
    // Microphone 0 of a broadside talker equals the centre: the ratios as mixed.
    const clitest::Sound scene = clitest::read_sound(dir.file("s.wav"));
    write_sound(dir.file("mic0.wav"), scene.channel(0), 1, scene.rate);
    const std::string j = score({dir.file("s.target.wav"), dir.file("mic0.wav")});
    EXPECT_NEAR(field(j, "sir_db"), 5.0, 0.3) << j;
    EXPECT_NEAR(field(j, "noise_snr_db"), 12.0, 0.3) << j;
    const auto text = run_cli({"score", dir.file("s.target.wav"), dir.file("mic0.wav")});
    EXPECT_NE(text.out.find("noise stem: " + dir.file("s.noise.wav")), std::string::npos) << text.out;
}

TEST(CliScore, RefusesWhatItCannotCompare) {
    TempDir dir;
    write_sound(dir.file("mono.wav"), to_pcm(noise(5, 1600)), 1, kRate);
    write_sound(dir.file("mono8k.wav"), to_pcm(noise(5, 800)), 1, 8000);
    write_sound(dir.file("stereo.wav"), to_pcm(noise(6, 3200)), 2, kRate);
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"score", dir.file("stereo.wav"), dir.file("mono.wav")}, "has 2 channels; a mono file is needed"},
        {{"score", dir.file("mono.wav"), dir.file("mono8k.wav")}, "is at 8000 Hz, the reference at 16000 Hz"},
        {{"score", dir.file("mono.wav"), dir.file("missing.wav")}, "missing.wav"},
        {{"score", dir.file("mono.wav"), dir.file("mono.wav"), "--interferer", dir.file("mono8k.wav")},
         "is at 8000 Hz"},
    };
    for (const Case &c : cases) {
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
