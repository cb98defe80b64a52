/*
 * Starts the program under test as a child process, collects its output, and supplies the sound
 * files and scratch directories around it. A typical test makes a TempDir, synthesizes samples,
 * writes them through libsndfile, runs the program on that file, then reads the result back to
 * compare. A sound file that cannot be opened throws std::runtime_error, while a failing program
 * is reported through the exit code in RunResult.
 */
#include "cli_support.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sndfile.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {
namespace {

std::string slurp_fd(int fd) {
    std::string text;
    char buf[4096];
    // The child writes through a duplicate of this descriptor, and duplicates share one file
    // offset, so without the seek reading would start at the end of the output.
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

int capture_file() {
    char name[] = "/tmp/ovncli-capture-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // The open descriptor keeps the unnamed file alive, so nothing stays in /tmp once it is
    // closed, even if the test crashes.
    unlink(name);
    return fd;
}

// nftw stops at the first non-zero result, so a failed removal ends the walk.
int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

} // namespace

RunResult run_cli(const std::vector<std::string> &args) { return run_cli_stdin(args, "/dev/null"); }

RunResult run_cli_stdin(const std::vector<std::string> &args, const std::string &stdin_path) {
    // Files rather than pipes: the parent reads only after the child has exited, and a full pipe
    // would block the child forever.
    const int out_fd = capture_file(), err_fd = capture_file();
    std::vector<std::string> argv_storage = {OVN_CLI_PATH};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers refer into argv_storage, which must not change until execv has run.
    for (std::string &a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        const int in_fd = open(stdin_path.c_str(), O_RDONLY);
        if (in_fd >= 0) dup2(in_fd, STDIN_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult r;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gets the shell's convention, for example 139 for signal 11; 127
    // means execv failed.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp_fd(out_fd);
    r.err = slurp_fd(err_fd);
    close(out_fd);
    close(err_fd);
    return r;
}

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ovncli-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

// FTW_DEPTH visits contents before their directory, which must be empty to be removed; FTW_PHYS
// removes symlinks themselves instead of following them.
TempDir::~TempDir() { nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    DIR *d = opendir(path_.c_str());
    if (d == nullptr) return names;
    while (const dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // readdir promises no order, and tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// Frame i starts at i * channels, so channel 1 of frame 3 in a stereo sound is sample 7. The
// caller keeps c within 0 to channels - 1.
std::vector<int16_t> Sound::channel(int c) const {
    std::vector<int16_t> x(frames());
    for (size_t i = 0; i < x.size(); ++i) x[i] = samples[i * channels + c];
    return x;
}

void write_sound(const std::string &path, const std::vector<int16_t> &samples, int channels,
                 int rate, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format != 0 ? format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    // The count is in frames, so trailing samples that do not fill a frame are dropped; channels
    // must not be 0.
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

void write_sound_double(const std::string &path, const std::vector<double> &samples, int channels,
                        int rate, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    // Keep values beyond full scale as they are in float files.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    sf_writef_double(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

Sound read_sound(const std::string &path) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    Sound s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    s.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    // libsndfile converts other sample formats to 16 bits here, so callers can compare integers
    // whatever the file holds.
    sf_readf_short(f, s.samples.data(), info.frames);
    sf_close(f);
    return s;
}

std::vector<int16_t> test_signal(size_t frames, int channels, bool same_on_all, double amplitude,
                                 uint32_t seed) {
    std::vector<int16_t> x(frames * channels);
    uint32_t r = seed * 2654435761u + 1u;
    auto next = [&r] {
        r = r * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value from -0.5 up to, but not including, 0.5.
        return static_cast<double>(r >> 8) / 16777216.0 - 0.5;
    };
    // Tones plus noise: broadband, never silent.
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i);
        // The peak is at most 0.4 + 0.3 + 0.15 = 0.85, so any amplitude up to 32767 fits in
        // int16_t.
        const double common = 0.4 * std::sin(0.05 * t) + 0.3 * std::sin(0.31 * t + 1.0) + 0.3 * next();
        for (int c = 0; c < channels; ++c) {
            const double v = same_on_all ? common : 0.5 * common + 0.5 * next();
            x[i * channels + c] = static_cast<int16_t>(std::lround(v * amplitude));
        }
    }
    return x;
}

// stat follows symlinks, so a dangling link counts as missing.
bool file_exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Zero bytes inside the string are written too, so it also carries raw PCM and whole WAV images.
void write_text(const std::string &path, const std::string &text) {
    std::ofstream out(path);
    out << text;
}

} // namespace clitest
