// Helpers for the tests that drive the built ovnaudio program: running it,
// temporary directories, and sound files through libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clitest {

struct RunResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the program with the arguments (no shell involved).
RunResult run_cli(const std::vector<std::string> &args);
// The same with standard input read from a file.
RunResult run_cli_stdin(const std::vector<std::string> &args, const std::string &stdin_path);

// A fresh directory, removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Names of the entries, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

struct Sound {
    int rate = 0;
    int channels = 0;
    int format = 0;                 // libsndfile format word
    std::vector<int16_t> samples;   // interleaved
    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    std::vector<int16_t> channel(int c) const;
};

// Writes 16-bit samples in the given libsndfile format (default WAV PCM 16).
void write_sound(const std::string &path, const std::vector<int16_t> &samples, int channels,
                 int rate, int format = 0);
// Writes samples given as fractions of full scale (float or 24-bit files).
void write_sound_double(const std::string &path, const std::vector<double> &samples, int channels,
                        int rate, int format);
Sound read_sound(const std::string &path);

// Deterministic noise-like test material, interleaved, `channels` per frame;
// with `same_on_all` every channel carries the same signal (a wave from the
// broadside direction, 0 degrees).
std::vector<int16_t> test_signal(size_t frames, int channels, bool same_on_all, double amplitude,
                                 uint32_t seed = 1);

bool file_exists(const std::string &path);
std::string read_text(const std::string &path);
void write_text(const std::string &path, const std::string &text);

} // namespace clitest
