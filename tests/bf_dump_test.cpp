// The PCM dump: set-up at OvnBf_Init / OvnBf_Reset, the control that follows
// AUDIO_BF_DUMP at every frame, the writes, and closing. Every test runs in
// its own temporary directory with both variables cleared, and restores the
// working directory and the environment afterwards.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_dump.h"
#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/bf_fixture.h"
#include "support/capture.h"

namespace fs = std::filesystem;
using bf::BfState;
using testsupport::capture_stdout;

namespace {

const char *const kDump = "AUDIO_BF_DUMP";
const char *const kPath = "AUDIO_DUMP_PATH";
const char *const kNames[5] = {"Audio_BF_input_data0.pcm", "Audio_BF_input_data1.pcm", "Audio_BF_input_data2.pcm",
                               "Audio_BF_input_data3.pcm", "Audio_BF_output_data.pcm"};
const std::string kExportError = "[ALGO_MSG_ERR] [BF] [Run] Fail! [OvnBf_Run] Dump export error\t\n";

std::optional<std::string> read_env(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore_env(const char *name, const std::optional<std::string> &value) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

std::string input_line(const char *tag, int mic) {
    return std::string("[ALGO_MSG_ERR] [BF] [") + tag + "] Fail! The dump input file " + std::to_string(mic) +
           " could not be open\n";
}

std::string output_line(const char *tag) {
    return std::string("[ALGO_MSG_ERR] [BF] [") + tag + "] Fail! The dump output file could not be open\n";
}

bool ends_with(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Open descriptors of this process.
int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/fd")) n++;
    return n;
}

std::vector<int16_t> file_samples(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); i++) {
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

class Dump : public ::testing::Test {
protected:
    void SetUp() override {
        saved_dump = read_env(kDump);
        saved_path = read_env(kPath);
        unsetenv(kDump);
        unsetenv(kPath);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
        char pattern[] = "/tmp/ovn_dump_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        buffer.assign(bf::kBufferBytes / 8 + 1, 0);
    }

    void TearDown() override {
        if (handle != nullptr) capture_stdout([&] { OvnBf_Free(handle); });
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        restore_env(kDump, saved_dump);
        restore_env(kPath, saved_path);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // OvnBf_Init on the fixture's buffer; returns what it printed.
    std::string init() {
        BfInit rec{128, 16000, 4.0f, 4};
        return capture_stdout([&] { handle = OvnBf_Init(buffer.data(), &rec); });
    }
    std::string reset() {
        BfInit rec{128, 16000, 4.0f, 4};
        return capture_stdout([&] { handle = OvnBf_Reset(buffer.data(), &rec); });
    }
    // The state record, whether or not the last set-up succeeded.
    BfState *state() { return bf::state_of(buffer.data()); }

    int open_streams() {
        int n = state()->dump_output != nullptr ? 1 : 0;
        for (FILE *f : state()->dump_input) n += f != nullptr ? 1 : 0;
        return n;
    }

    bool control(std::string *printed = nullptr) {
        bool ok = false;
        const std::string out = capture_stdout([&] { ok = bf::dump_control(state()); });
        if (printed) *printed = out;
        return ok;
    }

    // One frame through the dump's write calls: inputs then output, with
    // values that tell frame, microphone and sample apart.
    void write_frame(int frame) {
        BfState *s = state();
        for (int m = 0; m < 4; m++)
            for (int i = 0; i < 128; i++) s->input_frames[m][i] = static_cast<int16_t>(1000 * m + 10 * frame + i - 300);
        int16_t out[128];
        for (int i = 0; i < 128; i++) out[i] = static_cast<int16_t>(-7 * i + frame);
        bf::dump_write_inputs(s);
        bf::dump_write_output(s, out);
    }

    // Sizes of the five files in d (-1 where missing).
    std::vector<long> sizes(const fs::path &d) {
        std::vector<long> r;
        for (const char *n : kNames) {
            std::error_code ec;
            const auto sz = fs::file_size(d / n, ec);
            r.push_back(ec ? -1 : static_cast<long>(sz));
        }
        return r;
    }
    std::vector<long> sizes() { return sizes(dir); }

    static std::vector<long> all(long v) { return std::vector<long>(5, v); }

    std::optional<std::string> saved_dump, saved_path;
    std::string saved_cwd;
    fs::path dir;
    std::vector<uint64_t> buffer;
    void *handle = nullptr;
};

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

TEST_F(Dump, UnsetMeansNoDumpAndNoFiles) {
    state()->dump_level = 5;  // whatever the buffer held before
    init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(state()->dump_level, 0);
    EXPECT_EQ(open_streams(), 0);
    EXPECT_EQ(sizes(), all(-1));
    EXPECT_TRUE(control());
    EXPECT_EQ(open_streams(), 0);
}

struct LevelCase {
    const char *text;
    int32_t level;
    bool dumps;
};

class DumpLevels : public Dump, public ::testing::WithParamInterface<LevelCase> {};

// Base-10 reading; text that is not a number reads 0; any non-zero value
// turns the dump on at set-up.
TEST_P(DumpLevels, SetUpReadsTheVariable) {
    const LevelCase c = GetParam();
    setenv(kDump, c.text, 1);
    init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(state()->dump_level, c.level);
    EXPECT_EQ(open_streams(), c.dumps ? 5 : 0);
    EXPECT_EQ(sizes(), all(c.dumps ? 0 : -1));
}

INSTANTIATE_TEST_SUITE_P(Dump, DumpLevels,
                         ::testing::Values(LevelCase{"1", 1, true}, LevelCase{"0", 0, false},
                                           LevelCase{"abc", 0, false}, LevelCase{"", 0, false},
                                           LevelCase{"2", 2, true}, LevelCase{"-3", -3, true},
                                           LevelCase{"010", 10, true}, LevelCase{"0x1", 0, false},
                                           LevelCase{" 7 frames", 7, true},
                                           LevelCase{"99999999999", 2147483647, true}));

TEST_F(Dump, ThreeFramesGive768BytesPerFileInTheCurrentDirectory) {
    setenv(kDump, "1", 1);
    init();
    ASSERT_NE(handle, nullptr);
    for (int f = 0; f < 3; f++) write_frame(f);
    capture_stdout([&] { OvnBf_Free(handle); });
    handle = nullptr;
    EXPECT_EQ(open_streams(), 0);
    EXPECT_EQ(sizes(), all(768));
    // Microphone m's file holds its frames in order, as little-endian int16.
    for (int m = 0; m < 4; m++) {
        const auto samples = file_samples(dir / kNames[m]);
        ASSERT_EQ(samples.size(), 384u);
        for (int f = 0; f < 3; f++)
            for (int i = 0; i < 128; i++) ASSERT_EQ(samples[128 * f + i], 1000 * m + 10 * f + i - 300);
    }
    const auto out = file_samples(dir / kNames[4]);
    for (int f = 0; f < 3; f++)
        for (int i = 0; i < 128; i++) ASSERT_EQ(out[128 * f + i], -7 * i + f);
}

TEST_F(Dump, FilesGoToTheDumpPath) {
    const fs::path target = dir / "pcm";
    fs::create_directory(target);
    setenv(kDump, "1", 1);
    setenv(kPath, target.c_str(), 1);
    init();
    ASSERT_NE(handle, nullptr);
    write_frame(0);
    bf::dump_close(state());
    EXPECT_EQ(sizes(target), all(256));
    EXPECT_EQ(sizes(), all(-1));
}

class DumpSetUpFailures : public Dump, public ::testing::WithParamInterface<const char *> {
protected:
    std::string set_up() {
        const std::string tag = GetParam();
        if (tag == "Reset") {
            const auto dump = read_env(kDump);
            unsetenv(kDump);
            init();  // a handle without dump to reset
            EXPECT_NE(handle, nullptr);
            restore_env(kDump, dump);
            return reset();
        }
        return init();
    }
};

TEST_P(DumpSetUpFailures, MissingDirectoryIsNamedWithItsSlash) {
    const fs::path missing = dir / "no_such_dir";
    setenv(kDump, "1", 1);
    setenv(kPath, missing.c_str(), 1);
    const std::string out = set_up();
    EXPECT_EQ(handle, nullptr);
    const std::string line = std::string("[ALGO_MSG_ERR] [BF][") + GetParam() + "]Fail! Dump path " +
                             missing.string() + "/ doesn't exist!\t\n";
    EXPECT_TRUE(ends_with(out, line)) << out;
    EXPECT_EQ(open_streams(), 0);
}

// Below a regular file no directory can be opened.
TEST_P(DumpSetUpFailures, PathBelowARegularFileIsNoDirectory) {
    std::ofstream(dir / "plain").put('x');
    const fs::path below = dir / "plain" / "sub";
    setenv(kDump, "2", 1);
    setenv(kPath, below.c_str(), 1);
    const std::string out = set_up();
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(ends_with(out, std::string("[ALGO_MSG_ERR] [BF][") + GetParam() + "]Fail! Dump path " +
                                   below.string() + "/ doesn't exist!\t\n"))
        << out;
}

// A directory standing where a file should be cannot be opened for writing,
// not even by root. The streams opened before it are closed again.
TEST_P(DumpSetUpFailures, UnwritableFileFailsWithItsLine) {
    for (int blocked = 0; blocked < 5; blocked++) {
        const fs::path target = dir / ("blocked" + std::to_string(blocked));
        fs::create_directories(target / kNames[blocked]);
        setenv(kDump, "1", 1);
        setenv(kPath, target.c_str(), 1);
        const int descriptors = open_descriptors();
        const std::string out = set_up();
        EXPECT_EQ(handle, nullptr) << blocked;
        const std::string line = blocked < 4 ? input_line(GetParam(), blocked) : output_line(GetParam());
        EXPECT_TRUE(ends_with(out, line)) << out;
        EXPECT_EQ(open_streams(), 0) << blocked;
        EXPECT_EQ(open_descriptors(), descriptors) << blocked;
        // Streams before the blocked one had been opened (and emptied files).
        for (int i = 0; i < blocked; i++) EXPECT_EQ(fs::file_size(target / kNames[i]), 0u);
    }
}

// The files opened in the current directory without AUDIO_DUMP_PATH fail the
// same way.
TEST_P(DumpSetUpFailures, UnwritableFileInTheCurrentDirectory) {
    fs::create_directory(dir / kNames[3]);
    setenv(kDump, "1", 1);
    const std::string out = set_up();
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(ends_with(out, input_line(GetParam(), 3))) << out;
}

INSTANTIATE_TEST_SUITE_P(Dump, DumpSetUpFailures, ::testing::Values("Init", "Reset"));

// ---------------------------------------------------------------------------
// Names that do not fit their 256-byte buffers
// ---------------------------------------------------------------------------

// An existing directory whose path has exactly `length` characters.
fs::path directory_of_length(const fs::path &base, std::size_t length) {
    fs::path p = base;
    while (p.string().size() + 1 < length) {
        const std::size_t left = length - p.string().size() - 1;
        p /= std::string(std::min<std::size_t>(left, 100), 'd');
    }
    fs::create_directories(p);
    EXPECT_EQ(p.string().size(), length);
    return p;
}


int regular_files_under(const fs::path &p) {
    int n = 0;
    for (const auto &e : fs::recursive_directory_iterator(p)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// The longest names are 25 characters after the path ("/Audio_BF_input_data0.pcm"):
// a path of 230 characters still fits a 256-byte buffer, one of 231 does not.
TEST_F(Dump, LongestPathWhoseNamesFit) {
    const fs::path p = directory_of_length(dir, 230);
    setenv(kDump, "1", 1);
    setenv(kPath, p.c_str(), 1);
    init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(open_streams(), 5);
    EXPECT_EQ(sizes(p), all(0));
}

TEST_F(Dump, PathTooLongForTheNamesIsRefused) {
    const fs::path p = directory_of_length(dir, 231);
    setenv(kDump, "1", 1);
    setenv(kPath, p.c_str(), 1);
    const std::string out = init();
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(ends_with(out, input_line("Init", 0))) << out;
    EXPECT_EQ(regular_files_under(dir), 0);  // nothing created under a cut name
}

// A path too long even for the directory test is refused the same way,
// without a directory line.
TEST_F(Dump, PathTooLongForTheDirectoryIsRefused) {
    const fs::path p = directory_of_length(dir, 400);
    setenv(kDump, "1", 1);
    setenv(kPath, p.c_str(), 1);
    const std::string out = init();
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(ends_with(out, input_line("Init", 0))) << out;
    EXPECT_EQ(out.find("Dump path"), std::string::npos) << out;
    EXPECT_EQ(regular_files_under(dir), 0);
}

// The path fills a %s field only: format directives in it are plain text.
TEST_F(Dump, PathIsNoFormat) {
    const fs::path p = dir / "%s%d%n";
    fs::create_directory(p);
    setenv(kDump, "1", 1);
    setenv(kPath, p.c_str(), 1);
    init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(sizes(p), all(0));
}

// ---------------------------------------------------------------------------
// Control at every frame
// ---------------------------------------------------------------------------

struct ControlCase {
    const char *start;  // AUDIO_BF_DUMP at Init (nullptr: unset)
    const char *now;    // AUDIO_BF_DUMP at the frame (nullptr: unset)
    int32_t level;      // dump_level afterwards
    bool open;          // five streams open afterwards
    bool same_streams;  // the streams of the set-up are kept
    bool export_error;  // the export error line is printed
};

class DumpControl : public Dump, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(DumpControl, FollowsTheVariable) {
    const ControlCase c = GetParam();
    if (c.start) setenv(kDump, c.start, 1);
    init();
    ASSERT_NE(handle, nullptr);
    FILE *first = state()->dump_input[0];
    if (c.now) setenv(kDump, c.now, 1);
    else unsetenv(kDump);

    const int descriptors = open_descriptors();
    std::string out;
    EXPECT_TRUE(control(&out));
    EXPECT_EQ(state()->dump_level, c.level);
    EXPECT_EQ(open_streams(), c.open ? 5 : 0);
    if (c.same_streams) {
        EXPECT_EQ(state()->dump_input[0], first);
    }
    EXPECT_EQ(out, c.export_error ? kExportError : "");
    // Streams closed or reopened, never leaked.
    EXPECT_EQ(open_descriptors(), descriptors + (open_streams() - (first != nullptr ? 5 : 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Dump, DumpControl,
    ::testing::Values(ControlCase{"1", nullptr, 0, false, false, false},  // gone at 1: closed
                      ControlCase{"2", nullptr, 2, true, true, false},    // gone at 2: dump goes on
                      ControlCase{"1", "1", 1, true, true, false},        // same value: nothing
                      ControlCase{"1", "0", 0, false, false, false},      // 0: closed
                      ControlCase{"abc", "1", 1, true, false, false},     // 1: opened
                      ControlCase{nullptr, "1", 1, true, false, false},
                      ControlCase{"2", "3", 3, true, true, true},         // other value: error, kept
                      ControlCase{"1", "-1", -1, true, true, true},
                      ControlCase{nullptr, "3", 3, false, false, true},   // error, still nothing open
                      ControlCase{"2", "1", 1, true, false, false}));     // reopened

// Turning the dump on again starts emptied files; off closes them.
TEST_F(Dump, OnAgainStartsEmptiedFiles) {
    setenv(kDump, "1", 1);
    init();
    ASSERT_NE(handle, nullptr);
    write_frame(0);
    write_frame(1);
    setenv(kDump, "0", 1);
    EXPECT_TRUE(control());
    EXPECT_EQ(open_streams(), 0);
    EXPECT_EQ(sizes(), all(512));
    write_frame(2);  // off: nothing is written
    EXPECT_EQ(sizes(), all(512));
    setenv(kDump, "1", 1);
    EXPECT_TRUE(control());
    EXPECT_EQ(sizes(), all(0));
    write_frame(3);
    bf::dump_close(state());
    EXPECT_EQ(sizes(), all(256));
    EXPECT_EQ(file_samples(dir / kNames[1])[0], 1000 + 30 - 300);
}

// From 2 straight to 1 the streams of 2 are closed first and the files restart.
TEST_F(Dump, SwitchFromTwoToOneReopens) {
    setenv(kDump, "2", 1);
    init();
    ASSERT_NE(handle, nullptr);
    write_frame(0);
    const int descriptors = open_descriptors();
    setenv(kDump, "1", 1);
    EXPECT_TRUE(control());
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(sizes(), all(0));
}

// A stream that cannot be opened at a frame fails it with the Run line; the
// level has already moved, so the next frame with the same value goes on.
TEST_F(Dump, FailedOpeningAtAFrame) {
    init();
    ASSERT_NE(handle, nullptr);
    for (int blocked = 0; blocked < 5; blocked++) {
        const fs::path target = dir / ("blocked" + std::to_string(blocked));
        fs::create_directories(target / kNames[blocked]);
        setenv(kPath, target.c_str(), 1);
        setenv(kDump, "0", 1);
        EXPECT_TRUE(control());
        const int descriptors = open_descriptors();
        setenv(kDump, "1", 1);
        std::string out;
        EXPECT_FALSE(control(&out)) << blocked;
        EXPECT_EQ(out, blocked < 4 ? input_line("Run", blocked) : output_line("Run"));
        EXPECT_EQ(state()->dump_level, 1);
        EXPECT_EQ(open_streams(), 0);
        EXPECT_EQ(open_descriptors(), descriptors);
        EXPECT_TRUE(control(&out));
        EXPECT_EQ(out, "");
    }
}

// At a frame there is no directory test: a path below a regular file fails
// at the first input file; so does a path too long for the names.
TEST_F(Dump, FramePathsThatCannotHoldFiles) {
    init();
    ASSERT_NE(handle, nullptr);
    std::ofstream(dir / "plain").put('x');
    const fs::path below = dir / "plain" / "sub";
    const fs::path longer = directory_of_length(dir / "long", 231);
    for (const fs::path &p : {below, longer}) {
        setenv(kDump, "0", 1);
        EXPECT_TRUE(control());
        setenv(kPath, p.c_str(), 1);
        setenv(kDump, "1", 1);
        std::string out;
        EXPECT_FALSE(control(&out));
        EXPECT_EQ(out, input_line("Run", 0));
    }
    EXPECT_EQ(regular_files_under(dir / "long"), 0);
}

// ---------------------------------------------------------------------------
// Writes and closing
// ---------------------------------------------------------------------------

// A level without streams (an other value reached from 0) writes nothing.
TEST_F(Dump, WritesGoOnlyToOpenStreams) {
    init();
    ASSERT_NE(handle, nullptr);
    setenv(kDump, "4", 1);
    EXPECT_TRUE(control());
    EXPECT_EQ(state()->dump_level, 4);
    write_frame(0);
    EXPECT_EQ(sizes(), all(-1));
    bf::dump_write_output(state(), nullptr);
}

TEST_F(Dump, ResetClosesAndStartsAgain) {
    setenv(kDump, "1", 1);
    init();
    ASSERT_NE(handle, nullptr);
    write_frame(0);
    const int descriptors = open_descriptors();
    reset();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(sizes(), all(0));
    unsetenv(kDump);
    reset();
    EXPECT_EQ(open_descriptors(), descriptors - 5);
    EXPECT_EQ(open_streams(), 0);
}

TEST_F(Dump, FreeClosesOnceAndIsHarmlessAgain) {
    setenv(kDump, "1", 1);
    const int descriptors = open_descriptors();
    init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(open_descriptors(), descriptors + 5);
    write_frame(0);
    capture_stdout([&] { OvnBf_Free(handle); });
    EXPECT_EQ(open_streams(), 0);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(sizes(), all(256));
    capture_stdout([&] { OvnBf_Free(handle); });
    handle = nullptr;
    EXPECT_EQ(open_descriptors(), descriptors);
}

// ---------------------------------------------------------------------------
// Through OvnBf_Run
// ---------------------------------------------------------------------------

class RunDump : public Dump {
protected:
    // OvnBf_Init, then configuration and geometry.
    void init_ready() {
        init();
        ASSERT_NE(handle, nullptr);
        BfConfig cfg = testsupport::default_config();
        uint32_t config = 1, shape = 1;
        capture_stdout([&] {
            config = OvnBf_SetConfig(handle, &cfg);
            shape = OvnBf_SetShape(handle, 0);
        });
        ASSERT_EQ(config, OVNBF_OK);
        ASSERT_EQ(shape, OVNBF_OK);
    }

    // Frame f of a loud pseudo-random input, four interleaved channels.
    static std::vector<int16_t> input(int f) {
        std::vector<int16_t> x(512);
        uint32_t state = 2463534242u + 977u * static_cast<uint32_t>(f);
        for (auto &v : x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v = static_cast<int16_t>(static_cast<int32_t>(state % 8001u) - 4000);
        }
        return x;
    }

    uint32_t run(const std::vector<int16_t> &in, int16_t *out, std::string *printed = nullptr) {
        const float look = 0.0f;
        uint32_t code = 0;
        const std::string text = capture_stdout([&] { code = OvnBf_Run(handle, in.data(), out, &look); });
        if (printed) *printed = text;
        return code;
    }
};

TEST_F(RunDump, ThreeFramesGive768BytesOfInputsAndOutput) {
    setenv(kDump, "1", 1);
    init_ready();
    std::vector<int16_t> outputs;
    std::vector<std::vector<int16_t>> inputs;
    for (int f = 0; f < 3; f++) {
        inputs.push_back(input(f));
        int16_t out[128];
        ASSERT_EQ(run(inputs.back(), out), OVNBF_OK);
        outputs.insert(outputs.end(), out, out + 128);
    }
    capture_stdout([&] { OvnBf_Free(handle); });
    handle = nullptr;
    EXPECT_EQ(sizes(), all(768));
    for (int m = 0; m < 4; m++) {
        const auto samples = file_samples(dir / kNames[m]);
        for (int f = 0; f < 3; f++)
            for (int i = 0; i < 128; i++) ASSERT_EQ(samples[128 * f + i], inputs[f][4 * i + m]) << m;
    }
    EXPECT_EQ(file_samples(dir / kNames[4]), outputs);
}

TEST_F(RunDump, SilentFramesAreDumpedToo) {
    setenv(kDump, "1", 1);
    init_ready();
    int16_t out[128];
    for (int f = 0; f < 2; f++) ASSERT_EQ(run(std::vector<int16_t>(512, 0), out), OVNBF_OK);
    bf::dump_close(state());
    EXPECT_EQ(sizes(), all(512));
    EXPECT_EQ(file_samples(dir / kNames[4]), std::vector<int16_t>(256, 0));
}

TEST_F(RunDump, FramesFollowTheVariable) {
    init_ready();
    int16_t out[128];
    ASSERT_EQ(run(input(0), out), OVNBF_OK);
    EXPECT_EQ(sizes(), all(-1));

    setenv(kDump, "1", 1);  // on between frames
    for (int f = 1; f < 3; f++) ASSERT_EQ(run(input(f), out), OVNBF_OK);
    setenv(kDump, "0", 1);  // off: closed
    ASSERT_EQ(run(input(3), out), OVNBF_OK);
    EXPECT_EQ(open_streams(), 0);
    EXPECT_EQ(sizes(), all(512));

    setenv(kDump, "1", 1);  // on again: emptied files
    ASSERT_EQ(run(input(4), out), OVNBF_OK);
    unsetenv(kDump);        // gone at 1: closed, dump stops
    ASSERT_EQ(run(input(5), out), OVNBF_OK);
    EXPECT_EQ(state()->dump_level, 0);
    EXPECT_EQ(open_streams(), 0);
    ASSERT_EQ(run(input(6), out), OVNBF_OK);
    EXPECT_EQ(sizes(), all(256));
    EXPECT_EQ(file_samples(dir / kNames[2])[5], input(4)[4 * 5 + 2]);
}

TEST_F(RunDump, OtherValueLaterPrintsTheExportErrorAndDumpsOn) {
    setenv(kDump, "2", 1);
    init_ready();
    int16_t out[128];
    std::string printed;
    ASSERT_EQ(run(input(0), out, &printed), OVNBF_OK);
    EXPECT_EQ(printed, "");
    setenv(kDump, "3", 1);
    ASSERT_EQ(run(input(1), out, &printed), OVNBF_OK);
    EXPECT_EQ(printed, kExportError);
    ASSERT_EQ(run(input(2), out, &printed), OVNBF_OK);
    EXPECT_EQ(printed, "");
    bf::dump_close(state());
    EXPECT_EQ(sizes(), all(768));
}

TEST_F(RunDump, FailedOpeningSkipsTheFrame) {
    init_ready();
    int16_t out[128];
    ASSERT_EQ(run(input(0), out), OVNBF_OK);
    fs::create_directory(dir / kNames[4]);
    setenv(kDump, "1", 1);
    const std::vector<int16_t> before(&state()->input_frames[0][0], &state()->input_frames[0][0] + 512);
    for (auto &v : out) v = 12345;
    std::string printed;
    EXPECT_EQ(run(input(1), out, &printed), 0xFFFFFFFFu);
    EXPECT_EQ(printed, output_line("Run"));
    EXPECT_EQ(std::vector<int16_t>(&state()->input_frames[0][0], &state()->input_frames[0][0] + 512), before);
    for (int16_t v : out) ASSERT_EQ(v, 12345);
    EXPECT_EQ(open_streams(), 0);
    // Same value at the next frame: no new attempt, the frame runs.
    EXPECT_EQ(run(input(2), out, &printed), OVNBF_OK);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(sizes()[0], 0);
}

} // namespace
