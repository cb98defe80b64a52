// ovnaudio under a hostile command line and hostile files: numbers that are
// NaN or out of range, parse errors, float samples that are not numbers, WAV
// files that hold less than their header announces, and outputs that would
// replace an input.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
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

// Reads a whole file without newline translation, so two calls can be compared byte for byte. A
// file that cannot be opened gives an empty string rather than an error.
std::string read_bytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces the whole content of the file. The length comes from the string's size, so zero bytes
// in a WAV header or in samples are written like any others.
void write_bytes(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Counts newline characters, so a last line without one is not counted. The tests use it to
// require that an error is a single, finished line.
size_t lines_in(const std::string &text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Replaces IN, OUT and DIR/ in the arguments.
std::vector<std::string> expand(const std::vector<std::string> &args, const TempDir &dir) {
    std::vector<std::string> out;
    // Each argument is copied, so the shared case table keeps its placeholders.
    for (std::string a : args) {
        if (a == "IN") a = dir.file("in.wav");
        if (a == "OUT") a = dir.file("out.wav");
        // Only the four characters of the prefix are dropped: DIR/p.svg becomes p.svg in the
        // temporary directory. IN and OUT must match the whole argument, so ordinary text that
        // merely contains them is left alone.
        if (a.rfind("DIR/", 0) == 0) a = dir.file(a.substr(4));
        out.push_back(a);
    }
    return out;
}

// A command line with placeholders for expand, and the message it must produce. One test compares
// the message in full, the other two only its beginning, so their sentences may stop before the
// variable part.
struct OptionCase {
    std::vector<std::string> args;
    std::string sentence;  // what stderr says after "ovnaudio: "
};

// Covers values refused while the options are parsed. NaN needs its own cases because every
// ordered comparison with it is false, so a check written as "below the minimum or above the
// maximum" would let it through.
TEST(CliMisuse, NumericOptionsRefuseNaNAndValuesOutOfRangeWithStatus2) {
    const OptionCase cases[] = {
        {{"beamform", "IN", "OUT", "--angle", "nan"}, "--angle: needs a number from -360 to 360 or 'auto', not 'nan'"},
        {{"beamform", "IN", "OUT", "--angle", "-inf"}, "--angle: needs a number from -360 to 360 or 'auto', not '-inf'"},
        {{"beamform", "IN", "OUT", "--angle", "1e30"}, "--angle: needs a number from -360 to 360 or 'auto', not '1e30'"},
        {{"beamform", "IN", "OUT", "--output-gain", "nan"}, "--output-gain: needs a number from 0 to 100, not 'nan'"},
        {{"beamform", "IN", "OUT", "--output-gain", "-0.5"}, "--output-gain: needs a number from 0 to 100, not '-0.5'"},
        {{"beamform", "IN", "OUT", "--spacing", "nan"}, "--spacing: needs a number from 0.1 to 100, not 'nan'"},
        {{"beamform", "IN", "OUT", "--temperature", "nan"}, "--temperature: needs a number from 0 to 100, not 'nan'"},
        {{"beamform", "IN", "OUT", "--noise-threshold", "nan"}, "--noise-threshold: needs a number from -80 to 0, not 'nan'"},
        {{"beamform", "IN", "OUT", "--intensity", "inf"}, "--intensity: needs a number from 0 to 4, not 'inf'"},
        {{"beamform", "IN", "OUT", "--diagonal-loading", "nan"}, "--diagonal-loading: needs a number from 1 to 100, not 'nan'"},
        {{"beamform", "IN", "OUT", "--mode", "nan"}, "--mode: needs one of 0, 1, 3, not 'nan'"},
        {{"beamform", "IN", "OUT", "--vad-enable", "2"}, "--vad-enable: needs one of 0, 1, not '2'"},
        {{"simulate", "OUT", "--rate", "nan"}, "--rate: needs one of 8000, 16000, 32000, 48000, not 'nan'"},
        {{"simulate", "OUT", "--duration", "nan"}, "--duration: needs a number from 0.1 to 600, not 'nan'"},
        {{"simulate", "OUT", "--talker-angle", "nan"}, "--talker-angle: needs a number from -360 to 360, not 'nan'"},
        {{"simulate", "OUT", "--interferer-angle", "inf"}, "--interferer-angle: needs a number from -360 to 360, not 'inf'"},
        {{"simulate", "OUT", "--diffuse-snr", "-1e30"}, "--diffuse-snr: needs a number from -100 to 100, not '-1e30'"},
        {{"simulate", "OUT", "--sir", "nan"}, "--sir: needs a number from -100 to 100, not 'nan'"},
        {{"simulate", "OUT", "--sensor-snr", "inf"}, "--sensor-snr: needs a number from -100 to 100, not 'inf'"},
        {{"simulate", "OUT", "--level", "nan"}, "--level: needs a number from -80 to -3, not 'nan'"},
        {{"beampattern", "--svg", "DIR/p.svg", "--angle", "nan"}, "--angle: needs a number from -360 to 360, not 'nan'"},
        {{"beampattern", "--svg", "DIR/p.svg", "--noise-angle", "1e9"}, "--noise-angle: needs a number from -360 to 360, not '1e9'"},
        {{"demo", "--out", "DIR/demo", "--duration", "nan"}, "--duration: needs a number from 1 to 60, not 'nan'"},
    };
    TempDir dir;
    write_sound(dir.file("in.wav"), test_signal(1000, 4, false, 1000.0), 4, 16000);
    // The listing is taken after the input is written, so any further name in the directory comes
    // from the command under test.
    const std::vector<std::string> before = dir.entries();
    for (const OptionCase &c : cases) {
        // The trace names the subcommand and the last two arguments, which are the option and its
        // value in this table; a case needs at least two arguments.
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 2] + " " + c.args.back());
        const auto r = run_cli(expand(c.args, dir));
        EXPECT_EQ(r.exit_code, 2);
        // Standard error is compared whole, so an extra usage text or a second line would fail as
        // well.
        EXPECT_EQ(r.err, "ovnaudio: " + c.sentence + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.entries(), before) << "a file was written";
    }
}

// These values pass as text or as paths and turn out to be unusable only when the subcommand looks
// at them. The message therefore starts with the program and the subcommand, without a colon
// between them, but the status is still 2.
TEST(CliMisuse, ValuesFoundUnusableAfterParsingExitWithStatus2) {
    // In the last two cases both options expand to the same path, so one output would overwrite
    // the other.
    const OptionCase cases[] = {
        {{"beamform", "IN", "OUT", "--layout", "1,2,nan,4,5,6,7,8"}, "beamform: the layout '1,2,nan,4,5,6,7,8'"},
        {{"beamform", "IN", "OUT", "--band-edges", "6,48,nan,100,110,128", "--band-intensities", "1,1,1,1,1,1,1"},
         "beamform: --band-edges needs 6 comma-separated whole numbers"},
        {{"beampattern", "--svg", "DIR/p.svg", "--freq", "500,nan"}, "beampattern: --freq needs comma-separated"},
        {{"simulate", "OUT", "--reference", "OUT"}, "simulate: --reference '"},
        {{"beampattern", "--svg", "DIR/p.svg", "--csv", "DIR/p.svg"}, "beampattern: --csv '"},
    };
    TempDir dir;
    write_sound(dir.file("in.wav"), test_signal(1000, 4, false, 1000.0), 4, 16000);
    const std::vector<std::string> before = dir.entries();
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const auto r = run_cli(expand(c.args, dir));
        EXPECT_EQ(r.exit_code, 2);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(r.err.rfind("ovnaudio " + c.sentence, 0), 0u) << r.err;
        EXPECT_EQ(lines_in(r.err), 1u) << r.err;
        EXPECT_EQ(dir.entries(), before) << "a file was written";
    }
}

// Covers errors the parser finds by itself: missing or unknown subcommands, arguments and options,
// and values it cannot convert.
TEST(CliMisuse, ParseErrorsNameTheProgramAndExitWithStatus2) {
    const OptionCase cases[] = {
        {{}, "A subcommand is required"},
        {{"transmogrify"}, "A subcommand is required"},
        {{"beamform", "IN"}, "OUT is required"},
        {{"beamform", "IN", "OUT", "--no-such-option"}, "The following argument was not expected: --no-such-option"},
        {{"simulate", "OUT", "--seed", "nan"}, "Could not convert: --seed = nan"},
        {{"vad", "IN", "--sensitivity", "extreme"}, "--sensitivity: extreme not in {low,mid,high}"},
    };
    // No input file is created here, so the parse error has to be reported before the recording is
    // looked for.
    TempDir dir;
    for (const OptionCase &c : cases) {
        // The first case has no arguments, and back() must not be called on an empty vector.
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
        const auto r = run_cli(expand(c.args, dir));
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err.rfind("ovnaudio: " + c.sentence, 0), 0u) << r.err;
        EXPECT_EQ(lines_in(r.err), 1u) << r.err;
    }
    // Help and version are no errors.
    EXPECT_EQ(run_cli({"--help"}).exit_code, 0);
    // Asking for a subcommand's help must work without its required arguments, which would
    // otherwise be a parse error.
    EXPECT_EQ(run_cli({"beamform", "--help"}).exit_code, 0);
    EXPECT_EQ(run_cli({"--version"}).exit_code, 0);
}

// Float samples that are NaN or infinite become 0 and are counted with the
// clipped ones; the output is that of the same file with zeros in their place.
TEST(CliMisuse, NonFiniteFloatSamplesBecomeZeroAndAreReported) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TempDir dir;
    // The samples are interleaved: 2000 frames of 4 channels make 8000 values, so the positions
    // used below reach into the late part of the file.
    const std::vector<int16_t> base = test_signal(2000, 4, false, 3000.0);
    std::vector<double> poisoned(base.size());
    std::vector<int16_t> zeroed = base;
    // Dividing by 32768 is exact, and a 32-bit float has enough precision for any 16-bit value, so
    // every untouched sample converts back to the original integer.
    for (size_t i = 0; i < base.size(); i++) poisoned[i] = base[i] / 32768.0;
    // The first three positions lie below 4000 and the other two above it; the shorter stereo file
    // further down relies on that for its count.
    const size_t bad[] = {5, 900, 901, 4444, 7001};
    const double values[] = {nan, inf, -inf, -nan, nan};
    // Both signals are changed at the same positions, which makes the second one the expected
    // result of reading the first.
    for (size_t k = 0; k < 5; k++) {
        poisoned[bad[k]] = values[k];
        zeroed[bad[k]] = 0;
    }
    // A finite value out of range is a different case: it becomes the largest sample, not 0, and
    // is counted separately from the five others.
    poisoned[333] = 1.5;  // beyond full scale: clipped
    zeroed[333] = 32767;
    clitest::write_sound_double(dir.file("nan.wav"), poisoned, 4, 16000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    write_sound(dir.file("zeroed.wav"), zeroed, 4, 16000);

    const auto r = run_cli({"beamform", dir.file("nan.wav"), dir.file("a.wav"), "--mode", "3", "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The note appears in spite of -q, which does not silence it.
    EXPECT_EQ(r.err, "ovnaudio beamform: note: 1 input samples were clipped to 16 bits and 5 input samples were "
                     "not numbers (NaN or infinite) and were read as 0.\n");
    ASSERT_EQ(run_cli({"beamform", dir.file("zeroed.wav"), dir.file("b.wav"), "--mode", "3", "-q"}).exit_code, 0);
    // The two outputs must agree in every sample, since both runs should have processed identical
    // integers. A single NaN that got into the adaptive state would spread to later output.
    EXPECT_TRUE(read_sound(dir.file("a.wav")).samples == read_sound(dir.file("b.wav")).samples);

    // The detector reads two channels of the same samples.
    std::vector<double> stereo(poisoned.begin(), poisoned.begin() + 4000);
    // The first 4000 values are written as 2000 stereo frames. They hold positions 5, 900, 901 and
    // 333, which gives three non-finite samples and one clipped sample.
    clitest::write_sound_double(dir.file("nan2.wav"), stereo, 2, 16000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto v = run_cli({"vad", dir.file("nan2.wav"), "-q"});
    ASSERT_EQ(v.exit_code, 0) << v.err;
    EXPECT_EQ(v.err, "ovnaudio vad: note: 1 input samples were clipped to 16 bits and 3 input samples were not "
                     "numbers (NaN or infinite) and were read as 0.\n");
}

// The data chunk's size field of a WAV file written by libsndfile.
size_t data_size_offset(const std::string &bytes) { return bytes.find("data") + 4; }

// Damages the file in three ways and runs each twice: the first run processes what is there with a
// warning, the second refuses it under --strict. The description of the damage is the same in both
// messages; only the ending and the exit status change.
TEST(CliMisuse, AWavThatHoldsLessThanItsHeaderAnnouncesIsNamedAndStrictRefusesIt) {
    struct Case {
        const char *name;
        const char *command;
        int channels;
        std::string warning;  // after "ovnaudio COMMAND: warning: 'PATH' is cut short: "
    };
    // With four channels of 16 bits a frame takes 8 bytes, so 4803 bytes are 600 frames and 3
    // bytes of another. In mono a frame takes 2 bytes, so 6000 announced bytes are 3000 frames
    // while 2000 bytes hold 1000.
    const Case cases[] = {
        {"data cut short", "beamform", 4,
         "its header announces 1000 sample frames (8000 bytes of data), but the file holds 600 sample frames and "
         "part of another (4803 bytes of data)"},
        {"header claims more", "vad", 1,
         "its header announces 3000 sample frames (6000 bytes of data), but the file holds 1000 sample frames "
         "(2000 bytes of data)"},
        {"file size claims more", "vad", 1, "its header announces a file of 2544 bytes, but it holds 2044"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file("in.wav");
        write_sound(in, test_signal(1000, c.channels, false, 2000.0), c.channels, 16000);
        std::string bytes = read_bytes(in);
        const size_t at = data_size_offset(bytes);
        if (std::string(c.name) == "data cut short") {
            // The samples start 4 bytes after the size field. Cutting there leaves the field at
            // 8000, so header and content disagree.
            bytes.resize(at + 4 + 4803);
        } else if (std::string(c.name) == "header claims more") {
            const uint32_t claimed = 6000;
            // WAV size fields are little-endian, so the lowest byte goes first.
            for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
        } else {
            // The RIFF size at offset 4 leaves out the first 8 bytes of the file. For 2044 bytes
            // this writes 2044 + 500 - 8 = 2536, which announces a file of 2544. The data chunk's
            // own size stays correct, so only the file size is reported.
            const uint32_t riff = static_cast<uint32_t>(bytes.size()) + 500 - 8;
            for (int i = 0; i < 4; i++) bytes[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
        }
        write_bytes(in, bytes);
        std::vector<std::string> args = {c.command, in};
        // Only beamform takes an output path; vad is given just the recording.
        if (std::string(c.command) == "beamform") args.push_back(dir.file("out.wav"));
        args.push_back("-q");

        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "ovnaudio " + std::string(c.command) + ": warning: '" + in + "' is cut short: " + c.warning +
                             "; processing what is there.\n");

        // The arguments are those of the first run plus one, so the different result can come only
        // from --strict.
        args.push_back("--strict");
        // After a beamform case this listing already holds out.wav from the first run; the check
        // below is that no further name appears.
        const std::vector<std::string> before = dir.entries();
        const auto s = run_cli(args);
        // The command line is valid and the file is at fault, hence status 1 rather than the 2 of
        // the option errors.
        EXPECT_EQ(s.exit_code, 1);
        EXPECT_EQ(s.err, "ovnaudio " + std::string(c.command) + ": '" + in + "' is cut short: " + c.warning +
                             "; without --strict what is there would be processed.\n");
        EXPECT_EQ(dir.entries(), before);
    }
    // A complete file gives no warning, with or without --strict.
    TempDir dir;
    write_sound(dir.file("in.wav"), test_signal(1000, 1, false, 2000.0), 1, 16000);
    const auto ok = run_cli({"vad", dir.file("in.wav"), "-q", "--strict"});
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.err, "");
}

// Tries several ways of naming one file twice. Comparing the paths as text would find only the
// identical spelling, so the program has to recognise the file itself, and it has to do so before
// it opens the output, since opening would already empty the input.
TEST(CliMisuse, AnOutputThatIsTheInputIsRefusedAndTheInputKept) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string message;
    };
    TempDir dir;
    write_sound(dir.file("in.wav"), test_signal(1000, 4, false, 1000.0), 4, 16000);
    write_sound(dir.file("mono.wav"), test_signal(1000, 1, false, 1000.0), 1, 16000);
    // The track has to be a valid one, so that the refusal is about the output path and not about
    // its content.
    clitest::write_text(dir.file("track.txt"), "0 0\n1 10\n");
    ASSERT_EQ(symlink(dir.file("in.wav").c_str(), dir.file("soft.wav").c_str()), 0);
    // A hard link is a second name for the same file with no link to follow, so resolving paths
    // does not reveal it.
    ASSERT_EQ(link(dir.file("in.wav").c_str(), dir.file("hard.wav").c_str()), 0);
    // The directory must exist for the path through sub/.. to resolve.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    const std::string in_again = dir.path() + "/sub/../in.wav";
    // The first case gives the whole message; the others give only the part that says which input
    // would be lost, because the message is searched for and not compared.
    const Case cases[] = {
        {"the same path", {"beamform", dir.file("in.wav"), dir.file("in.wav")},
         "ovnaudio beamform: the output '" + dir.file("in.wav") + "' is the input recording '" + dir.file("in.wav") +
             "' itself (the same file), which would be overwritten; choose another output path.\n"},
        {"another spelling", {"beamform", dir.file("in.wav"), in_again}, "is the input recording"},
        {"a symbolic link", {"beamform", dir.file("in.wav"), dir.file("soft.wav")}, "is the input recording"},
        {"a hard link", {"beamform", dir.file("hard.wav"), dir.file("in.wav")}, "is the input recording"},
        {"the angle track", {"beamform", dir.file("in.wav"), dir.file("track.txt"), "--angle-track", dir.file("track.txt")},
         "is the angle track"},
        {"the detector's labels", {"vad", dir.file("mono.wav"), "--labels", dir.file("mono.wav")}, "is the input recording"},
    };
    // The contents are kept from before the first case, and every case checks all three files
    // against them, so damage is reported in the case that caused it.
    const std::string in_bytes = read_bytes(dir.file("in.wav"));
    const std::string mono_bytes = read_bytes(dir.file("mono.wav"));
    const std::string track_bytes = read_bytes(dir.file("track.txt"));
    const std::vector<std::string> before = dir.entries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(lines_in(r.err), 1u) << r.err;
        EXPECT_EQ(read_bytes(dir.file("in.wav")), in_bytes);
        EXPECT_EQ(read_bytes(dir.file("mono.wav")), mono_bytes);
        EXPECT_EQ(read_bytes(dir.file("track.txt")), track_bytes);
        // Names alone would not show an overwritten file, which the byte comparisons cover; this
        // adds that no new file, such as a temporary one, is left behind.
        EXPECT_EQ(dir.entries(), before);
    }
    // A different file is written as usual.
    EXPECT_EQ(run_cli({"beamform", dir.file("in.wav"), dir.file("out.wav"), "-q"}).exit_code, 0);
}

} // namespace
