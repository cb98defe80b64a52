// ovnaudio beamform, driven as a user would: lengths, rates, formats, the
// latency alignment, the angle track, and the refusals.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using clitest::read_sound;
using clitest::run_cli;
using clitest::Sound;
using clitest::TempDir;
using clitest::test_signal;
using clitest::write_sound;

struct RoundTripCase {
    const char *mode;
    int rate;
    size_t frames;  // not always a multiple of the 128-sample frame
};

TEST(CliBeamform, KeepsLengthAndRateInEveryMode) {
    // The lengths hit the edges of the framing: 1280 is exactly ten frames, 129 is one sample more
    // than a frame, 777 leaves 9 samples over, and 1 is far less than a frame. The output must
    // still have exactly as many samples as the input.
    const RoundTripCase cases[] = {
        {"0", 16000, 4000}, {"1", 48000, 1280}, {"3", 8000, 777},
        {"0", 32000, 129},  {"1", 16000, 1},    {"3", 48000, 5000},
    };
    TempDir dir;
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + " at " + std::to_string(c.rate) + " Hz, " +
                     std::to_string(c.frames) + " samples");
        // The same two file names serve every case, so each run also has to replace the output of
        // the run before it.
        write_sound(dir.file("in.wav"), test_signal(c.frames, 4, false, 3000.0), 4, c.rate);
        const auto r = run_cli({"beamform", dir.file("in.wav"), dir.file("out.wav"), "--mode", c.mode, "-q"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Sound out = read_sound(dir.file("out.wav"));
        EXPECT_EQ(out.channels, 1);
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.frames(), c.frames);
        EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }
}

TEST(CliBeamform, ConvertsDeeperSamplesAndKeepsTheContainer) {
    // The expected format joins container and sample type. The samples always come out as 16-bit
    // PCM; the container follows the output name where its extension tells, and otherwise the
    // input, as with "out-as-input", which stays AIFF.
    struct FormatCase {
        const char *in_name;
        int in_format;
        const char *out_name;
        int out_format;
    };
    const FormatCase cases[] = {
        {"in24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"inf.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "out-as-input", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"in24b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    TempDir dir;
    const size_t frames = 2000;
    // Broadside material: in mode 1 towards 0 degrees the output equals the input.
    const std::vector<int16_t> pcm = test_signal(frames, 4, true, 4000.0);
    std::vector<double> scaled(pcm.size());
    // Dividing by 32768 maps the 16-bit range to [-1, 1). Every such value fits exactly into
    // 16-bit, 24-bit and float samples, so storing the input should add no error of its own to the
    // comparison below.
    for (size_t i = 0; i < pcm.size(); ++i) scaled[i] = pcm[i] / 32768.0;
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(std::string(c.in_name) + " -> " + c.out_name);
        clitest::write_sound_double(dir.file(c.in_name), scaled, 4, 16000, c.in_format);
        const auto r = run_cli({"beamform", dir.file(c.in_name), dir.file(c.out_name), "--mode", "1", "-q"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Sound out = read_sound(dir.file(c.out_name));
        EXPECT_EQ(out.format, c.out_format);
        ASSERT_EQ(out.frames(), frames);
        int worst = 0;
        // The input is interleaved, so pcm[4 * i] is channel 0 at time i. Any channel would do as
        // the reference, because a broadside wave reaches the whole line at once. The difference
        // is taken in int and cannot overflow.
        for (size_t i = 0; i < frames; ++i) worst = std::max(worst, std::abs(out.samples[i] - pcm[4 * i]));
        EXPECT_LE(worst, 3);
    }
}

// Output sample n lines up with input sample n; --keep-latency delays it by
// exactly one frame of 128 samples.
TEST(CliBeamform, LatencyIsRemovedUnlessKept) {
    TempDir dir;
    const size_t frames = 3000;
    const std::vector<int16_t> in = test_signal(frames, 4, true, 5000.0);
    write_sound(dir.file("in.wav"), in, 4, 16000);
    for (const char *mode : {"0", "1", "3"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        const auto a = run_cli({"beamform", dir.file("in.wav"), dir.file("aligned.wav"), "--mode", mode, "-q"});
        const auto k = run_cli({"beamform", dir.file("in.wav"), dir.file("kept.wav"), "--mode", mode, "-q",
                                "--keep-latency"});
        ASSERT_EQ(a.exit_code, 0) << a.err;
        ASSERT_EQ(k.exit_code, 0) << k.err;
        const std::vector<int16_t> aligned = read_sound(dir.file("aligned.wav")).samples;
        const std::vector<int16_t> kept = read_sound(dir.file("kept.wav")).samples;
        ASSERT_EQ(aligned.size(), frames);
        ASSERT_EQ(kept.size(), frames);
        // Both files have 3000 samples, so the kept one ends before the last 128 aligned samples,
        // and the loop compares the 2872 they share. The match is exact, since the two runs differ
        // only in where the output starts.
        for (size_t n = 0; n + 128 < frames; ++n) ASSERT_EQ(kept[n + 128], aligned[n]) << "sample " << n;
        // Mode 3 applies a post-filter, so its output need not equal the input even for a
        // broadside wave; only the shift is checked there.
        if (std::string(mode) != "3") {
            // A broadside wave passes modes 0 and 1 unchanged, so the delayed
            // output starts with a frame of silence and the aligned output is
            // the input itself, to within truncation.
            for (size_t n = 0; n < 128; ++n) EXPECT_EQ(kept[n], 0) << "sample " << n;
            int worst = 0;
            // Runs to the very last sample, so it also proves that the aligned file ends with real
            // audio: the final 128 samples leave the library one frame after the input has run
            // out.
            for (size_t n = 0; n < frames; ++n) worst = std::max(worst, std::abs(aligned[n] - in[4 * n]));
            EXPECT_LE(worst, 3);
        }
    }
}

// A jump in the angle track at 0.5 s steers from frame 63 on (the first frame
// whose analysis block is centred at or after 0.5 s at 16 kHz): the output is
// that of a constant angle up to the aligned start of frame 62's output and
// differs within the next 128 samples.
TEST(CliBeamform, AngleTrackSteersAtTheRightFrame) {
    TempDir dir;
    const size_t frames = 16000;
    write_sound(dir.file("in.wav"), test_signal(frames, 4, false, 3000.0), 4, 16000);
    // Two entries share the time 0.5 s: the angle is 0 up to it and 40 from it on, which makes a
    // step and not a ramp. The comment line, the trailing comment and the blank line have to be
    // skipped by the parser.
    clitest::write_text(dir.file("track.txt"), "# time angle\n0 0\n0.5 0   # still ahead\n\n0.5 40\n");
    const size_t first_changed_frame = 63;
    // Sample 8000 is 0.5 s, and 8000 / 128 = 62.5 rounds up to frame 63. The output lags by one
    // frame and the tool removes that lag, so frame 63 first shows at sample 62 * 128 = 7936.
    const size_t boundary = (first_changed_frame - 1) * 128;
    struct ModeCase {
        const char *mode;
        std::vector<std::string> extra;
    };
    // Mode 0 with a 0 dB noise gate adapts on every frame, so the new
    // steering reaches the weights at once; mode 1 redesigns its beam.
    const ModeCase cases[] = {{"0", {"--noise-threshold", "0"}}, {"1", {}}};
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode);
        // Element 2 is the output path, filled in for each of the two runs after the copies are
        // made. The constant run gives no angle, so this test relies on the default matching the 0
        // degrees at the start of the track.
        std::vector<std::string> base = {"beamform", dir.file("in.wav"), "", "--mode", c.mode, "-q"};
        base.insert(base.end(), c.extra.begin(), c.extra.end());
        std::vector<std::string> constant = base, tracked = base;
        constant[2] = dir.file("constant.wav");
        tracked[2] = dir.file("tracked.wav");
        tracked.insert(tracked.end(), {"--angle-track", dir.file("track.txt")});
        ASSERT_EQ(run_cli(constant).exit_code, 0);
        const auto r = run_cli(tracked);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<int16_t> a = read_sound(dir.file("constant.wav")).samples;
        const std::vector<int16_t> b = read_sound(dir.file("tracked.wav")).samples;
        ASSERT_EQ(a.size(), b.size());
        // Starts at the length, which stands for "no difference". If the track had no effect,
        // 16000 would fail the upper bound of 8064 below.
        size_t first_difference = a.size();
        for (size_t n = 0; n < a.size(); ++n) {
            if (a[n] != b[n]) {
                first_difference = n;
                break;
            }
        }
        EXPECT_GE(first_difference, boundary);
        EXPECT_LT(first_difference, boundary + 128);
    }
}

struct BadInputCase {
    const char *name;
    std::vector<std::string> args;  // {IN} and {OUT} are replaced
    const char *message;            // expected in stderr
};

// Replaces a leading "{dir}/" with the path of the case's temporary directory, so "{dir}/ok.wav"
// becomes ok.wav inside it. The prefix is six characters long, hence substr(6). Options and their
// values pass through unchanged, and so would the marker in the middle of an argument.
std::vector<std::string> expand(const std::vector<std::string> &args, const TempDir &dir) {
    std::vector<std::string> out;
    for (const std::string &a : args) {
        // rfind with position 0 looks only at the start of the string, so this is a test for the
        // prefix.
        if (a.rfind("{dir}/", 0) == 0) {
            out.push_back(dir.file(a.substr(6)));
        } else {
            out.push_back(a);
        }
    }
    return out;
}

TEST(CliBeamform, RefusesBadInputWithOneSentenceAndNoOutputFile) {
    // Each row breaks one thing and leaves the rest valid, so the message can be tied to its
    // cause. missing.wav and the directory "nowhere" are never created. In the last row the edge
    // 48 appears twice, which is ascending but not strictly so.
    const BadInputCase cases[] = {
        {"two channels", {"beamform", "{dir}/stereo.wav", "{dir}/out.wav"},
         "has 2 channels, but beamform needs a 4-channel recording"},
        {"44.1 kHz", {"beamform", "{dir}/cd.wav", "{dir}/out.wav"},
         "is sampled at 44100 Hz, but beamform works at 8000, 16000, 32000 or 48000 Hz; resample it first, "
         "e.g. sox"},
        {"missing file", {"beamform", "{dir}/missing.wav", "{dir}/out.wav"}, "No such file or directory"},
        {"not a sound file", {"beamform", "{dir}/text.wav", "{dir}/out.wav"},
         "is not a sound file that libsndfile reads"},
        {"output directory missing", {"beamform", "{dir}/ok.wav", "{dir}/nowhere/out.wav"}, "cannot write"},
        {"output is a directory", {"beamform", "{dir}/ok.wav", "{dir}/subdir"}, "cannot write"},
        {"unknown option", {"beamform", "{dir}/ok.wav", "{dir}/out.wav", "--frobnicate"}, "--frobnicate"},
        {"mode 2", {"beamform", "{dir}/ok.wav", "{dir}/out.wav", "--mode", "2"}, "--mode"},
        {"bad layout", {"beamform", "{dir}/ok.wav", "{dir}/out.wav", "--layout", "triangle"},
         "the layout 'triangle' is not understood"},
        {"bad track", {"beamform", "{dir}/ok.wav", "{dir}/out.wav", "--angle-track", "{dir}/track.txt"},
         "line 2: expected 'time_seconds angle_degrees'"},
        {"half a band table", {"beamform", "{dir}/ok.wav", "{dir}/out.wav", "--band-edges", "6,48,80,100,110,128"},
         "needs both --band-edges and --band-intensities"},
        {"band edges not ascending",
         {"beamform", "{dir}/ok.wav", "{dir}/out.wav", "--band-edges", "6,48,48,100,110,128", "--band-intensities",
          "1,2,3,4,5,6,7"},
         "must be strictly ascending"},
    };
    for (const BadInputCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own directory with all the inputs, so a file left behind by one
        // refusal cannot hide in the listing of the next.
        TempDir dir;
        write_sound(dir.file("stereo.wav"), test_signal(500, 2, false, 1000.0), 2, 16000);
        write_sound(dir.file("cd.wav"), test_signal(500, 4, false, 1000.0), 4, 44100);
        write_sound(dir.file("ok.wav"), test_signal(500, 4, false, 1000.0), 4, 16000);
        clitest::write_text(dir.file("text.wav"), "this is not audio\n");
        clitest::write_text(dir.file("track.txt"), "0 0\n1.0 sideways\n");
        ASSERT_EQ(mkdir(dir.file("subdir").c_str(), 0755), 0);
        // The listing must be taken after the inputs and the subdirectory exist and before the
        // tool runs; anything extra afterwards is then the tool's doing. This also catches an
        // output file that was opened before the refusal.
        const std::vector<std::string> before = dir.entries();
        const auto r = run_cli(expand(c.args, dir));
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir.entries(), before) << "a file was left behind";
        EXPECT_EQ(r.out.find(c.message), std::string::npos) << "the tool's message belongs on stderr";
    }
}

// The library's lines go to standard error (standard output may carry the
// audio), and --quiet silences them and the summary.
TEST(CliBeamform, LibraryLinesGoToStderrUnlessQuiet) {
    TempDir dir;
    write_sound(dir.file("in.wav"), test_signal(1000, 4, false, 2000.0), 4, 16000);
    const auto loud = run_cli({"beamform", dir.file("in.wav"), dir.file("a.wav")});
    ASSERT_EQ(loud.exit_code, 0) << loud.err;
    EXPECT_EQ(loud.out, "");
    EXPECT_NE(loud.err.find("[ALGO_MSG_MSG] [BF] Working buffer size = "), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("wrote"), std::string::npos);
    // Repeats the run with only the output name and --quiet changed. An empty stderr then covers
    // both the library's lines and the "wrote" summary.
    const auto quiet = run_cli({"beamform", dir.file("in.wav"), dir.file("b.wav"), "--quiet"});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

TEST(CliBeamform, EveryTuningOptionReachesTheLibrary) {
    TempDir dir;
    write_sound(dir.file("in.wav"), test_signal(4000, 4, false, 2000.0), 4, 16000);
    struct OptionCase {
        std::vector<std::string> base;     // the setting left at its default
        std::vector<std::string> changed;  // the same with one option changed
    };
    // On this material each option changes the output, so each one is passed on.
    const std::vector<std::string> mode0 = {"--mode", "0"}, mode1 = {"--mode", "1"}, mode3 = {"--mode", "3"};
    // Takes both lists by value, so the shared mode0, mode1 and mode3 lists stay unchanged when
    // options are appended.
    auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each option is tried in a mode where it changes the sound, such as --intensity and --pf-flow
    // with the post-filter of mode 3. A new option belongs here with a value that differs from its
    // default, or the two outputs would be equal. The "=" form of --layout keeps a value that
    // begins with a minus sign attached to its option.
    const OptionCase cases[] = {
        {mode0, mode1},
        {mode0, mode3},
        {mode0, with(mode0, {"--angle", "30"})},
        {mode1, with(mode1, {"--angle", "30"})},
        {mode0, with(mode0, {"--layout", "circle"})},
        {mode0, with(mode0, {"--layout=-6,0,-2,0,2,0,6,1"})},
        {mode1, with(mode1, {"--spacing", "5"})},
        {mode1, with(mode1, {"--temperature", "35"})},
        {mode0, with(mode0, {"--noise-threshold", "-40"})},
        {mode0, with(mode0, {"--vad-enable", "1"})},
        {mode0, with(mode0, {"--noise-estimation", "1"})},
        {mode0, with(mode0, {"--diagonal-loading", "100"})},
        {mode1, with(mode1, {"--output-gain", "1.4"})},
        {mode0, with(mode0, {"--band-edges", "6,20,40,64,100,128", "--band-intensities", "100,50,20,10,5,2,1"})},
        {mode3, with(mode3, {"--intensity", "4"})},
        {mode3, with(mode3, {"--pf-flow", "0"})},
        {mode0, with(mode0, {"--calibration", "1"})},
    };
    for (const OptionCase &c : cases) {
        std::string joined;
        for (const auto &o : c.changed) joined += o + " ";
        SCOPED_TRACE(joined);
        std::vector<std::string> a = {"beamform", dir.file("in.wav"), dir.file("base.wav"), "-q"};
        std::vector<std::string> b = {"beamform", dir.file("in.wav"), dir.file("changed.wav"), "-q"};
        a.insert(a.end(), c.base.begin(), c.base.end());
        b.insert(b.end(), c.changed.begin(), c.changed.end());
        const auto ra = run_cli(a), rb = run_cli(b);
        ASSERT_EQ(ra.exit_code, 0) << ra.err;
        ASSERT_EQ(rb.exit_code, 0) << rb.err;
        // Only the samples are compared, and one difference is enough. This shows that the option
        // takes effect, not that its effect is the right one.
        EXPECT_NE(read_sound(dir.file("base.wav")).samples, read_sound(dir.file("changed.wav")).samples);
    }
}

} // namespace
