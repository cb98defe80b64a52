// ovnaudio demo on a short scene: it writes its files, prints the table, and
// the beamformer raises the SNR over microphone 0 in modes 0 and 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "cli_support.h"

namespace {

using clitest::run_cli;
using clitest::TempDir;

// Holds the two figures the tests compare for one signal of scores.csv, both in decibels.
struct Score {
    double snr_db;
    double si_sdr_db;
};

// Keys each row of scores.csv by its first column, so the tests can look a signal up by its
// printed name. The split is on bare commas with no quoting, so a name that held a comma would
// shift the figures into the wrong columns. If a name came twice, the later row would win.
std::map<std::string, Score> read_scores(const std::string &path) {
    std::map<std::string, Score> scores;
    std::istringstream in(clitest::read_text(path));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // The second column is read only to step past it to the figures.
        std::string name, file, snr, sdr;
        std::getline(fields, name, ',');
        std::getline(fields, file, ',');
        std::getline(fields, snr, ',');
        std::getline(fields, sdr, ',');
        // std::stod throws on an empty or non-numeric field, so a malformed row ends the test
        // instead of scoring as zero.
        scores[name] = {std::stod(snr), std::stod(sdr)};
    }
    return scores;
}

TEST(CliDemo, BeamformingRaisesTheSnrOverMicrophoneZero) {
    TempDir dir;
    const std::string out = dir.file("demo");
    const auto r = run_cli({"demo", "--out", out, "--duration", "2"});
    std::cout << r.out << std::flush;  // the table, for the log
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("SI-SDR"), std::string::npos);
    EXPECT_EQ(r.out.find("[BF]"), std::string::npos) << "library lines are hidden in the demo";
    for (const char *f : {"scene.wav", "reference.wav", "target.wav", "mode0.wav", "mode1.wav", "mode3.wav",
                          "adaptive.wav", "suppress.wav",
                          "beampattern.svg", "beampattern.csv", "scores.csv"}) {
        EXPECT_TRUE(clitest::file_exists(out + "/" + f)) << f;
    }
    const clitest::Sound scene = clitest::read_sound(out + "/scene.wav");
    EXPECT_EQ(scene.channels, 4);
    EXPECT_EQ(scene.rate, 16000);
    // Two seconds at 16000 Hz make 32000 frames, and the beamformed file must keep that length.
    EXPECT_EQ(scene.frames(), 32000u);
    EXPECT_EQ(clitest::read_sound(out + "/mode0.wav").frames(), 32000u);

    const std::map<std::string, Score> scores = read_scores(out + "/scores.csv");
    // These counts stop the test with the missing name before the at() calls below can throw.
    ASSERT_EQ(scores.count("microphone 0"), 1u);
    ASSERT_EQ(scores.count("mode 0 (adaptive MVDR)"), 1u);
    ASSERT_EQ(scores.count("mode 1 (fixed superdirective)"), 1u);
    ASSERT_EQ(scores.count("mode 3 (MVDR + post-filter)"), 1u);
    const double mic0 = scores.at("microphone 0").snr_db;
    // Both modes must gain more than 1 dB over the raw microphone, while the SI-SDR further down
    // only has to be higher.
    EXPECT_GT(scores.at("mode 0 (adaptive MVDR)").snr_db, mic0 + 1.0);
    EXPECT_GT(scores.at("mode 1 (fixed superdirective)").snr_db, mic0 + 1.0);
    EXPECT_GT(scores.at("mode 0 (adaptive MVDR)").si_sdr_db, scores.at("microphone 0").si_sdr_db);
    // The tuned presets beside the defaults: adaptive beats the default mode 0.
    ASSERT_EQ(scores.count("preset adaptive: mode 0 intensity 4"), 1u);
    ASSERT_EQ(scores.count("preset suppress: mode 3 intensity 0"), 1u);
    EXPECT_GT(scores.at("preset adaptive: mode 0 intensity 4").si_sdr_db, scores.at("mode 0 (adaptive MVDR)").si_sdr_db);
}

TEST(CliDemo, PrintsTheScoresAsJson) {
    TempDir dir;
    const auto r = run_cli({"demo", "--out", dir.file("demo"), "--duration", "1", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.out.front(), '[') << r.out;
    size_t objects = 0;
    // Each search resumes one character past the last hit, so every object's opening is counted
    // once and the loop ends at npos.
    for (size_t at = r.out.find("{\"signal\": "); at != std::string::npos; at = r.out.find("{\"signal\": ", at + 1)) {
        objects++;
    }
    EXPECT_EQ(objects, 6u) << r.out;  // microphone 0, three modes, two presets
    EXPECT_NE(r.out.find("\"signal\": \"preset suppress: mode 3 intensity 0\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"sir_db\": null"), std::string::npos) << r.out;  // the stems are known
    EXPECT_EQ(r.out.find("SI-SDR dB"), std::string::npos) << "no table with --json";
}

TEST(CliDemo, SaysSoWhenItCannotWriteItsDirectory) {
    TempDir dir;
    // A plain file takes the place of the output directory, so the demo cannot create files under
    // that path.
    clitest::write_text(dir.file("file"), "x");
    const auto r = run_cli({"demo", "--out", dir.file("file"), "--duration", "1"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("is not a directory"), std::string::npos) << r.err;
}

} // namespace
