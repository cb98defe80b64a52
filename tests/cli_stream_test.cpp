// ovnaudio on streams: "-" for standard input and output, raw PCM, output
// that arrives frame by frame while the input is still open, and
// destinations that are not regular files (a FIFO, /dev/stdout, a symlink).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli_support.h"

namespace {

using clitest::read_sound;
using clitest::run_cli;
using clitest::run_cli_stdin;
using clitest::TempDir;
using clitest::test_signal;
using clitest::write_sound;

std::string as_bytes(const std::vector<int16_t> &samples) {
    std::string bytes(samples.size() * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return bytes;
}

std::vector<int16_t> from_bytes(const std::string &bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const unsigned lo = static_cast<unsigned char>(bytes[2 * i]);
        const unsigned hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    return samples;
}

// The reference: the same input through regular files.
std::vector<int16_t> beamformed_file(const TempDir &dir, const std::vector<std::string> &extra) {
    std::vector<std::string> args = {"beamform", dir.file("in.wav"), dir.file("ref.wav"), "-q"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = run_cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_sound(dir.file("ref.wav")).samples;
}

TEST(CliStream, RawAndWavPipesEqualTheFilePath) {
    TempDir dir;
    const size_t frames = 3000;  // not a whole number of frames
    const std::vector<int16_t> in = test_signal(frames, 4, false, 3000.0);
    write_sound(dir.file("in.wav"), in, 4, 16000);
    clitest::write_text(dir.file("in.raw"), as_bytes(in));
    for (const char *mode : {"0", "1", "3"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        const std::vector<int16_t> ref = beamformed_file(dir, {"--mode", mode});
        ASSERT_EQ(ref.size(), frames);

        // cat in.raw | ovnaudio beamform --raw ... - - > out.raw
        const auto raw = run_cli_stdin(
            {"beamform", "--raw", "--rate", "16000", "--channels", "4", "--mode", mode, "-q", "-", "-"},
            dir.file("in.raw"));
        ASSERT_EQ(raw.exit_code, 0) << raw.err;
        EXPECT_EQ(from_bytes(raw.out), ref);

        // A WAV in and out through the standard streams.
        const auto wav = run_cli_stdin({"beamform", "--mode", mode, "-q", "-", "-"}, dir.file("in.wav"));
        ASSERT_EQ(wav.exit_code, 0) << wav.err;
        clitest::write_text(dir.file("piped.wav"), wav.out);
        const clitest::Sound piped = read_sound(dir.file("piped.wav"));
        EXPECT_EQ(piped.rate, 16000);
        EXPECT_EQ(piped.channels, 1);
        EXPECT_EQ(piped.samples, ref);
    }
}

// A child process with pipes on its standard input and output.
class Piped {
public:
    explicit Piped(const std::vector<std::string> &args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> storage = {OVN_CLI_PATH};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, STDERR_FILENO);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
    }
    ~Piped() {
        close_input();
        if (from_child_ >= 0) close(from_child_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void send(const std::string &bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(to_child_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) throw std::runtime_error("write to the child failed");
            done += static_cast<size_t>(n);
        }
    }
    // Reads until `want` bytes have arrived, or until `stop` appears in them,
    // or 20 s pass; the input stays open meanwhile.
    std::string receive(size_t want, const std::string &stop = "") {
        std::string got;
        while (got.size() < want && (stop.empty() || got.find(stop) == std::string::npos)) {
            pollfd p{from_child_, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) break;
            char buf[4096];
            const ssize_t n = read(from_child_, buf, std::min(sizeof buf, want - got.size()));
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    void close_input() {
        if (to_child_ >= 0) close(to_child_);
        to_child_ = -1;
    }
    int wait_exit() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
};

// With six frames sent and the input left open, the first five frames of
// aligned output (one frame of latency) arrive, equal to the file path's.
TEST(CliStream, OutputArrivesFrameByFrameWhileTheInputIsOpen) {
    TempDir dir;
    const size_t frames = 128 * 10;
    const std::vector<int16_t> in = test_signal(frames, 4, false, 3000.0);
    write_sound(dir.file("in.wav"), in, 4, 16000);
    const std::vector<int16_t> ref = beamformed_file(dir, {});
    Piped tool({"beamform", "--raw", "--rate", "16000", "--channels", "4", "-q", "-", "-"});
    const std::vector<int16_t> six_frames(in.begin(), in.begin() + 6 * 128 * 4);
    tool.send(as_bytes(six_frames));
    const std::vector<int16_t> early = from_bytes(tool.receive(5 * 128 * 2));
    ASSERT_EQ(early.size(), 5u * 128u) << "the output waited for the end of the input";
    EXPECT_TRUE(std::equal(early.begin(), early.end(), ref.begin()));
    tool.send(as_bytes(std::vector<int16_t>(in.begin() + 6 * 128 * 4, in.end())));
    tool.close_input();
    const std::vector<int16_t> rest = from_bytes(tool.receive(frames * 2));
    EXPECT_EQ(tool.wait_exit(), 0);
    ASSERT_EQ(early.size() + rest.size(), frames);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), ref.begin() + static_cast<long>(early.size())));
}

// vad on standard input prints "speech on" once the talker starts, before
// the input ends, and closes the segment at the end.
TEST(CliStream, VadPrintsSpeechChangesAsTheyHappen) {
    TempDir dir;
    ASSERT_EQ(run_cli({"simulate", dir.file("scene.wav"), "--duration", "2", "--interferer", "none",
                       "--no-diffuse", "--no-sensor-noise", "-q"})
                  .exit_code,
              0);
    const std::vector<int16_t> talker = read_sound(dir.file("scene.reference.wav")).samples;
    Piped tool({"vad", "--raw", "--rate", "16000", "--channels", "1", "-q", "-"});
    // The talker starts after 0.3 s of silence; send the first 1.5 s.
    const size_t part = 24000;
    tool.send(as_bytes(std::vector<int16_t>(talker.begin(), talker.begin() + part)));
    const std::string early = tool.receive(1 << 16, "speech on\n");
    double on = -1.0;
    ASSERT_EQ(std::sscanf(early.c_str(), "%lf\tspeech on", &on), 1) << early;
    EXPECT_GT(on, 0.25);
    EXPECT_LT(on, 0.5);
    tool.send(as_bytes(std::vector<int16_t>(talker.begin() + part, talker.end())));
    tool.close_input();
    const std::string rest = early + tool.receive(1 << 16);
    EXPECT_EQ(tool.wait_exit(), 0);
    EXPECT_NE(rest.find("speech off\n"), std::string::npos) << rest;
    EXPECT_NE(rest.find("speech ratio "), std::string::npos) << rest;
}

// Destinations that a rename would destroy are written in place; a symlink
// to a regular file keeps its link, and the file it names is replaced.
TEST(CliStream, WritesInPlaceWhereARenameWouldReplaceTheDestination) {
    TempDir dir;
    write_sound(dir.file("in.wav"), test_signal(2000, 4, false, 3000.0), 4, 16000);
    const std::vector<int16_t> ref = beamformed_file(dir, {});

    // A FIFO: its reader gets the whole WAV, and the FIFO stays a FIFO.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = open(dir.file("fifo").c_str(), O_RDONLY);
        char buf[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
        if (fd >= 0) close(fd);
    });
    const auto r = run_cli({"beamform", dir.file("in.wav"), dir.file("fifo"), "-q"});
    reader.join();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    clitest::write_text(dir.file("from-fifo.wav"), received);
    EXPECT_EQ(read_sound(dir.file("from-fifo.wav")).samples, ref);

    // /dev/stdout: the WAV arrives on standard output.
    const auto d = run_cli({"beamform", dir.file("in.wav"), "/dev/stdout", "-q"});
    ASSERT_EQ(d.exit_code, 0) << d.err;
    clitest::write_text(dir.file("stdout.wav"), d.out);
    EXPECT_EQ(read_sound(dir.file("stdout.wav")).samples, ref);

    // A symlink to a regular file, through a second link.
    clitest::write_text(dir.file("target.wav"), "old\n");
    ASSERT_EQ(symlink("target.wav", dir.file("link1.wav").c_str()), 0);
    ASSERT_EQ(symlink("link1.wav", dir.file("link2.wav").c_str()), 0);
    const auto l = run_cli({"beamform", dir.file("in.wav"), dir.file("link2.wav"), "-q"});
    ASSERT_EQ(l.exit_code, 0) << l.err;
    for (const char *name : {"link1.wav", "link2.wav"}) {
        ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " was replaced";
    }
    EXPECT_EQ(read_sound(dir.file("target.wav")).samples, ref);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "from-fifo.wav", "in.wav", "link1.wav",
                                                       "link2.wav", "ref.wav", "stdout.wav", "target.wav"}));
}

TEST(CliStream, RawNeedsRateAndChannels) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"beamform", "--raw", "--rate", "16000", "-", "-"},
        {"beamform", "--raw", "--channels", "4", "-", "-"},
        {"beamform", "--rate", "16000", "--channels", "4", "-", "-"},
        {"vad", "--raw", "--channels", "1", "-"},
    };
    for (const auto &args : cases) {
        const auto r = run_cli(args);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find("--r"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A raw stream with the wrong channel count gets the usual sentence.
    clitest::write_text(dir.file("two.raw"), as_bytes(test_signal(500, 2, false, 1000.0)));
    const auto r = run_cli_stdin({"beamform", "--raw", "--rate", "16000", "--channels", "2", "-", "-"},
                                 dir.file("two.raw"));
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("has 2 channels, but beamform needs a 4-channel recording"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

} // namespace
