// Reading and writing sound files through libsndfile. Samples are handled as
// interleaved 16-bit integers: 24-bit and floating-point input is converted
// (rounded, clipped at full scale; NaN and infinite samples become 0). Output
// is written atomically, or streamed in place where the destination is not a
// regular file. "-" names standard input or output; raw PCM is signed 16-bit
// little-endian without a header.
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

// Headerless input: the rate and channel count come from the command line.
struct RawFormat {
    bool enabled = false;
    int rate = 0;
    int channels = 0;
};

class AudioReader {
public:
    // Throws ToolError with the reason when the file cannot be read.
    explicit AudioReader(const std::string &path, const RawFormat &raw = {});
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
    // Input samples that were NaN or infinite (float input), read as 0.
    uint64_t nonfinite() const { return nonfinite_; }

private:
    std::string path_;
    void *file_ = nullptr;  // SNDFILE*
    AudioInfo info_;
    std::vector<double> scratch_;
    uint64_t clipped_ = 0;
    uint64_t nonfinite_ = 0;
};

class AudioWriter {
public:
    // Opens a temporary file beside `path` (or the destination itself, see
    // AtomicFile). The container follows the extension of `path` when it
    // names one; otherwise, for a file, `preferred_major` (the input's
    // container) when it can hold 16-bit samples; otherwise WAV. With `raw`
    // the samples go out without a header.
    AudioWriter(const std::string &path, int channels, int rate, int preferred_major = 0,
                bool raw = false);
    ~AudioWriter();
    AudioWriter(const AudioWriter &) = delete;
    AudioWriter &operator=(const AudioWriter &) = delete;

    // Writes the frames; a streamed destination receives them at once.
    void write(const int16_t *samples, size_t frames);
    // Finishes the file and moves it into place.
    void commit();

private:
    void start_stream(bool wav_header, int rate);
    void write_stream(const int16_t *samples, size_t frames);

    std::string path_;
    std::unique_ptr<AtomicFile> file_;
    void *sndfile_ = nullptr;  // SNDFILE*, or null when streaming ourselves
    int channels_;
    // Streaming without libsndfile (raw PCM, or WAV whose sizes are unknown
    // until the end): where the WAV header starts (-1: none, or not seekable).
    bool wav_header_ = false;
    int64_t header_offset_ = -1;
    uint64_t data_bytes_ = 0;
    std::vector<unsigned char> bytes_;
};

struct Audio {
    AudioInfo info;
    std::vector<int16_t> samples;  // interleaved
    uint64_t clipped = 0;          // samples clipped to 16 bits
    uint64_t nonfinite = 0;        // NaN or infinite samples, read as 0
    size_t frames() const { return info.channels > 0 ? samples.size() / info.channels : 0; }
};

Audio read_audio(const std::string &path);
void write_audio(const std::string &path, const int16_t *samples, size_t frames, int channels,
                 int rate, int preferred_major = 0);

// Converts one sample in [-1, 1) to 16 bits, rounding and clipping; a NaN or
// infinite sample becomes 0 and sets *nonfinite.
int16_t to_int16(double x, bool *clipped = nullptr, bool *nonfinite = nullptr);

} // namespace ovntool
