// Reading and writing sound files through libsndfile. Samples are handled as
// interleaved 16-bit integers: 24-bit and floating-point input is converted
// (rounded, clipped at full scale). Output is written atomically.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/atomic_file.h"

namespace ovntool {

struct AudioInfo {
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;     // sample frames in the file (0 if unknown)
    int major_format = 0;   // libsndfile container of the file (SF_FORMAT_WAV, ...)
};

class AudioReader {
public:
    // Throws ToolError with the reason when the file cannot be read.
    explicit AudioReader(const std::string &path);
    ~AudioReader();
    AudioReader(const AudioReader &) = delete;
    AudioReader &operator=(const AudioReader &) = delete;

    const AudioInfo &info() const { return info_; }
    const std::string &path() const { return path_; }
    // Reads up to `frames` sample frames into `out` (interleaved, channels
    // per frame) and returns how many were read; 0 at the end.
    size_t read(int16_t *out, size_t frames);
    // Input samples that had to be clipped so far (float input beyond ±1).
    uint64_t clipped() const { return clipped_; }

private:
    std::string path_;
    void *file_ = nullptr;  // SNDFILE*
    AudioInfo info_;
    std::vector<double> scratch_;
    uint64_t clipped_ = 0;
};

class AudioWriter {
public:
    // Opens a temporary file beside `path`. The container follows the
    // extension of `path` when it names one; otherwise `preferred_major`
    // (the input's container) when it can hold 16-bit samples; otherwise WAV.
    AudioWriter(const std::string &path, int channels, int rate, int preferred_major = 0);
    ~AudioWriter();
    AudioWriter(const AudioWriter &) = delete;
    AudioWriter &operator=(const AudioWriter &) = delete;

    void write(const int16_t *samples, size_t frames);
    // Finishes the file and moves it into place.
    void commit();

private:
    std::string path_;
    std::unique_ptr<AtomicFile> file_;
    void *sndfile_ = nullptr;  // SNDFILE*
    int channels_;
};

struct Audio {
    AudioInfo info;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return info.channels > 0 ? samples.size() / info.channels : 0; }
};

Audio read_audio(const std::string &path);
void write_audio(const std::string &path, const int16_t *samples, size_t frames, int channels,
                 int rate, int preferred_major = 0);

// Converts one sample in [-1, 1) to 16 bits, rounding and clipping.
int16_t to_int16(double x, bool *clipped = nullptr);

} // namespace ovntool
