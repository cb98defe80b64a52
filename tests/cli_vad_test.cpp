// ovnaudio vad: segments, speech ratio, the label track, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using clitest::read_sound;
using clitest::run_cli;
using clitest::TempDir;
using clitest::write_sound;

struct Parsed {
    std::vector<std::pair<double, double>> segments;
    // Stays -1 when no ratio line was printed, which keeps that case apart from a reported 0.
    double ratio = -1.0;
};

// Tries both patterns on every line. A segment line starts with a number and fails the literal
// "speech", leaving the ratio alone; the ratio line yields no leading number and adds no segment.
Parsed parse_vad_output(const std::string &out) {
    Parsed p;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        double a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%lf\t%lf", &a, &b) == 2) p.segments.push_back({a, b});
        std::sscanf(line.c_str(), "speech ratio %lf", &p.ratio);
    }
    return p;
}

// A clean speech-like talker from the simulator (it starts after 0.3 s of
// silence), as mono and as two channels.
class CliVad : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can rely on talker
    // being loaded. The simulator writes the reference file next to the scene it was asked for.
    void SetUp() override {
        ASSERT_EQ(run_cli({"simulate", dir.file("scene.wav"), "--duration", "3", "--interferer", "none",
                           "--no-diffuse", "--no-sensor-noise", "-q"})
                      .exit_code,
                  0);
        talker = read_sound(dir.file("scene.reference.wav")).samples;
    }
    // googletest builds a new fixture for each test, so files from one test are not seen by
    // another.
    TempDir dir;
    std::vector<int16_t> talker;
};

TEST_F(CliVad, FindsTheSpeechAndWritesALabelTrack) {
    // Only the rate in the header changes; the samples are the same.
    for (int rate : {16000, 8000}) {
        SCOPED_TRACE(rate);
        write_sound(dir.file("mono.wav"), talker, 1, rate);
        const auto r = run_cli({"vad", dir.file("mono.wav"), "--labels", dir.file("labels.txt"), "-q"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Parsed p = parse_vad_output(r.out);
        ASSERT_FALSE(p.segments.empty()) << r.out;
        // At 8 kHz the same samples last twice as long.
        const double scale = 16000.0 / rate;
        // Speech starts at 0.3 s, or 0.6 s at 8 kHz, so the bounds of 0.25 s and 0.5 s leave a
        // little room for an early onset.
        EXPECT_GE(p.segments.front().first, 0.25 * scale) << "speech found in the leading silence";
        const double duration = talker.size() / static_cast<double>(rate);
        double covered = 0.0, previous_end = 0.0;
        // Segments must be non-empty, in time order, without overlap and inside the file; the 1e-9
        // only absorbs rounding.
        for (const auto &s : p.segments) {
            EXPECT_LT(s.first, s.second);
            EXPECT_GE(s.first, previous_end);
            EXPECT_LE(s.second, duration + 1e-9);
            covered += s.second - s.first;
            previous_end = s.second;
        }
        EXPECT_GT(p.ratio, 0.2);
        EXPECT_LT(p.ratio, 0.95);
        // Ties the printed ratio to the printed segments: their summed length over the duration
        // must agree within 0.02.
        EXPECT_NEAR(covered / duration, p.ratio, 0.02);
        // The label track: one "start<TAB>end<TAB>speech" line per segment.
        std::istringstream labels(clitest::read_text(dir.file("labels.txt")));
        std::string line;
        size_t count = 0;
        while (std::getline(labels, line)) {
            double a = 0, b = 0;
            char word[16] = {};
            // The width 15 leaves room for the terminator in word.
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t%lf\t%15s", &a, &b, word), 3) << line;
            EXPECT_STREQ(word, "speech");
            // Guards the indexing below when the track has more lines than there are segments; the
            // count check after the loop catches fewer.
            ASSERT_LT(count, p.segments.size());
            EXPECT_NEAR(a, p.segments[count].first, 0.001);
            EXPECT_NEAR(b, p.segments[count].second, 0.001);
            ++count;
        }
        EXPECT_EQ(count, p.segments.size());
    }
}

TEST_F(CliVad, TwoChannelsAreMixedDownAndSilenceHasNoSpeech) {
    std::vector<int16_t> stereo;
    // Both channels are equal, so their average is the mono signal itself and the printed text
    // must match exactly.
    for (int16_t v : talker) stereo.insert(stereo.end(), {v, v});
    write_sound(dir.file("mono.wav"), talker, 1, 16000);
    write_sound(dir.file("stereo.wav"), stereo, 2, 16000);
    const auto mono = run_cli({"vad", dir.file("mono.wav"), "-q"});
    const auto two = run_cli({"vad", dir.file("stereo.wav"), "-q"});
    ASSERT_EQ(two.exit_code, 0) << two.err;
    EXPECT_EQ(two.out, mono.out);

    write_sound(dir.file("silence.wav"), std::vector<int16_t>(16000, 0), 1, 16000);
    const auto silent = run_cli({"vad", dir.file("silence.wav"), "-q"});
    ASSERT_EQ(silent.exit_code, 0) << silent.err;
    const Parsed p = parse_vad_output(silent.out);
    EXPECT_TRUE(p.segments.empty());
    // An exact 0 also proves that the ratio line was printed, since the parser's default is -1.
    EXPECT_EQ(p.ratio, 0.0);
}

TEST_F(CliVad, SensitivityChangesHowMuchCountsAsSpeech) {
    // Talker in noise: a more sensitive detector calls at least as much speech.
    ASSERT_EQ(run_cli({"simulate", dir.file("noisy.wav"), "--duration", "3", "-q"}).exit_code, 0);
    const clitest::Sound noisy = read_sound(dir.file("noisy.wav"));
    // vad takes at most two channels, so a single microphone is cut out of the simulated
    // recording.
    write_sound(dir.file("mic0.wav"), noisy.channel(0), 1, 16000);
    double ratio[3];
    const char *levels[3] = {"low", "mid", "high"};
    for (int i = 0; i < 3; ++i) {
        const auto r = run_cli({"vad", dir.file("mic0.wav"), "--sensitivity", levels[i], "-q"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ratio[i] = parse_vad_output(r.out).ratio;
    }
    EXPECT_LE(ratio[0], ratio[1]);
    EXPECT_LE(ratio[1], ratio[2]);
    // The two checks above would also pass if the option had no effect and all ratios were equal;
    // this one would not.
    EXPECT_LT(ratio[0], ratio[2]);
}

// A refusal means a non-zero exit, a message naming the cause, and no label file left behind. The
// directory is shared by the cases, so a stray label file would fail the later ones as well.
TEST_F(CliVad, RefusesWhatItCannotUse) {
    struct Case {
        const char *file;
        int channels;
        int rate;
        const char *message;
    };
    // Each file breaks one rule only: the first has a usable rate, the other two a usable channel
    // count.
    const Case cases[] = {
        {"four.wav", 4, 16000, "has 4 channels, but vad needs a mono or two-channel file"},
        {"wide.wav", 1, 48000, "is sampled at 48000 Hz, but vad works at 8000 or 16000 Hz; resample it first"},
        {"cd.wav", 2, 44100, "is sampled at 44100 Hz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // 800 frames per file, whatever the channel count.
        write_sound(dir.file(c.file), std::vector<int16_t>(800 * c.channels, 100), c.channels, c.rate);
        const auto r = run_cli({"vad", dir.file(c.file), "--labels", dir.file("labels.txt")});
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(clitest::file_exists(dir.file("labels.txt")));
    }
    // The input is a file vad accepts, so the option value is the only thing left to refuse.
    const auto bad = run_cli({"vad", dir.file("scene.reference.wav"), "--sensitivity", "extreme"});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_NE(bad.err.find("--sensitivity"), std::string::npos) << bad.err;
}

} // namespace
