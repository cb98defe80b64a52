// ovnaudio locate and beamform --angle auto, driven as a user would, on
// scenes of the tool's own generator (anechoic, diffuse noise at 10 dB SNR):
// the track file is a valid --angle-track near the talker, the JSON and the
// picture are written, refusals are clear, and steering by the finder's track
// scores within 0.5 dB SI-SDR of steering with the true angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "io/angle_track.h"
#include "processing/metrics.h"

namespace {

using clitest::read_sound;
using clitest::run_cli;
using clitest::TempDir;

// One simulated scene. Layout and spacing stay text because they go straight onto the command
// line, while the angles are also used in arithmetic.
struct SceneCase {
    const char *layout;
    const char *spacing;
    int rate;
    double angle;
    double folded;  // the angle a line reports
};

// Writes a four-second scene with one talker and no interferer, under a fixed seed. The run also
// leaves the reference recording beside it, which the scoring reads as scene.reference.wav. The
// function returns void because ASSERT_EQ needs that, and a failed assertion leaves only this
// helper, not the calling test.
void simulate(const TempDir &dir, const SceneCase &c, const std::string &name) {
    const auto r = run_cli({"simulate", dir.file(name), "--layout", c.layout, "--spacing", c.spacing, "--rate",
                            std::to_string(c.rate), "--talker-angle", std::to_string(c.angle), "--interferer",
                            "none", "--duration", "4", "--seed", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Scores an output against the reference with the first second left out, so the time the
// beamformer and the finder need to settle does not count. Both files are cut to the shorter
// length. They must last longer than one second, because n - skip is unsigned.
double si_sdr_after_first_second(const std::string &out, const std::string &reference, int rate) {
    const clitest::Sound e = read_sound(out), ref = read_sound(reference);
    const size_t n = std::min(e.samples.size(), ref.samples.size());
    // One second is rate samples only because both files are read as single-channel.
    const size_t skip = static_cast<size_t>(rate);
    return ovntool::si_sdr_db(e.samples.data() + skip, ref.samples.data() + skip, n - skip);
}

TEST(CliLocate, TrackNearTheTalkerAndAutoSteeringScoresLikeTheTrueAngle) {
    const SceneCase cases[] = {
        {"circle", "6", 16000, -60.0, -60.0},
        {"circle", "6", 48000, 75.0, 75.0},
        {"line", "4", 16000, 30.0, 30.0},
        {"line", "4", 16000, 150.0, 30.0},  // behind the line: folds to 30
    };
    TempDir dir;
    for (const SceneCase &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.rate) + " Hz at " + std::to_string(c.angle));
        // Each round overwrites the files of the one before under the same names, so the order of
        // simulate, locate and beamform matters.
        simulate(dir, c, "scene.wav");
        const auto r = run_cli({"locate", dir.file("scene.wav"), "--layout", c.layout, "--spacing", c.spacing,
                                "--track", dir.file("track.txt"), "--svg", dir.file("track.svg")});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Reading the track back with the tool's own parser also proves that locate wrote a file
        // the parser accepts; it throws otherwise.
        const ovntool::AngleTrack track = ovntool::read_angle_track(dir.file("track.txt"));
        // The angle in force over the last three seconds.
        std::vector<double> errors;
        // Samples the track every 50 ms, about 60 times. The comparison is with the folded angle,
        // since a line cannot tell front from back: a talker at 150 degrees is reported at 180 -
        // 150 = 30. The difference is not wrapped at 360 degrees, which is enough for angles as
        // far from 180 as these.
        for (double t = 1.0; t < 4.0; t += 0.05) errors.push_back(std::fabs(ovntool::angle_at(track, t) - c.folded));
        std::sort(errors.begin(), errors.end());
        // This is the median, so short stretches with a wrong angle are tolerated as long as half
        // of the samples lie within 5 degrees.
        EXPECT_LT(errors[errors.size() / 2], 5.0);
        const std::string svg = clitest::read_text(dir.file("track.svg"));
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        EXPECT_NE(svg.find("<polyline"), std::string::npos);

        // Both runs share these options, so the scores can differ only through the steering.
        const std::vector<std::string> common = {"--layout", c.layout, "--spacing", c.spacing, "--mode", "0", "-q"};
        // The true run gets the unfolded angle, 150 degrees for the talker behind the line.
        std::vector<std::string> truth = {"beamform", dir.file("scene.wav"), dir.file("true.wav"), "--angle",
                                          std::to_string(c.angle)};
        std::vector<std::string> automatic = {"beamform", dir.file("scene.wav"), dir.file("auto.wav"), "--angle",
                                              "auto"};
        truth.insert(truth.end(), common.begin(), common.end());
        automatic.insert(automatic.end(), common.begin(), common.end());
        ASSERT_EQ(run_cli(truth).exit_code, 0);
        const auto a = run_cli(automatic);
        ASSERT_EQ(a.exit_code, 0) << a.err;
        const std::string ref = dir.file("scene.reference.wav");
        const double with_truth = si_sdr_after_first_second(dir.file("true.wav"), ref, c.rate);
        const double with_auto = si_sdr_after_first_second(dir.file("auto.wav"), ref, c.rate);
        std::printf("%s %d Hz %.0f degrees: SI-SDR true angle %.2f dB, auto %.2f dB\n", c.layout, c.rate, c.angle,
                    with_truth, with_auto);
        // Automatic steering may score better without limit but may lose at most half a decibel.
        EXPECT_GT(with_auto, with_truth - 0.5);
    }
}

TEST(CliLocate, JsonHasEveryFrame) {
    TempDir dir;
    simulate(dir, {"circle", "6", 16000, 30.0, 30.0}, "scene.wav");
    const auto r = run_cli({"locate", dir.file("scene.wav"), "--layout", "circle", "--spacing", "6", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    size_t frames = 0;
    for (size_t at = r.out.find("\"time\""); at != std::string::npos; at = r.out.find("\"time\"", at + 1)) frames++;
    // Four seconds at 16000 Hz are 64000 samples, or 500 frames of 128, and each frame carries one
    // time key.
    EXPECT_EQ(frames, static_cast<size_t>(4 * 16000 / 128));
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_NE(r.out.find("\"confidence\""), std::string::npos);
    EXPECT_NE(r.out.find("\"speech\": true"), std::string::npos);
}

TEST(CliLocate, RefusesWhatItCannotUse) {
    TempDir dir;
    // Two channels are one way to be unusable; the message must say how many are needed.
    clitest::write_sound(dir.file("stereo.wav"), clitest::test_signal(1000, 2, false, 1000.0), 2, 16000);
    auto r = run_cli({"locate", dir.file("stereo.wav")});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("4-channel"), std::string::npos) << r.err;
    // This file has the right number of channels, so the next refusals come from the options and
    // not from the recording.
    clitest::write_sound(dir.file("four.wav"), clitest::test_signal(1000, 4, false, 1000.0), 4, 16000);
    r = run_cli({"locate", dir.file("four.wav"), "--spacing", "90"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("spacing"), std::string::npos) << r.err;
    // The angle is either a number or one fixed word, and the message has to offer that word.
    r = run_cli({"beamform", dir.file("four.wav"), dir.file("o.wav"), "--angle", "north"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("'auto'"), std::string::npos) << r.err;
    r = run_cli({"locate", dir.file("missing.wav")});
    EXPECT_NE(r.exit_code, 0);
}

} // namespace
