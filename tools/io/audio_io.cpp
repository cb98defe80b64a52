// Reading and writing sound files through libsndfile: the implementation of
// audio_io.h.
#include "io/audio_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <strings.h>
#include <unistd.h>

#include "tool_error.h"

namespace ovntool {
namespace {

// Decodes sound files to interleaved 16-bit samples and encodes them back, with libsndfile doing
// most of the container work. Reading pulls doubles from libsndfile and passes each through
// to_int16, which also tells the reader what to count as clipped or non-finite. Writing first
// settles a format, then opens an AtomicFile and takes one of two paths for the writer's lifetime:
// a libsndfile handle on its descriptor, or hand-written little-endian bytes when sndfile_ stays
// null. Either way commit() must come last, because destroying an uncommitted writer abandons the
// temporary file.
std::string quoted(const std::string &s) { return "'" + s + "'"; }

// libsndfile's messages, without their own closing full stop.
std::string reason(const char *text) {
    // Callers embed the result in a sentence of their own and add the punctuation, so trailing
    // stops, spaces and newlines all go: "Bad header. \n" becomes "Bad header". A null text still
    // yields a usable phrase.
    std::string r = text ? text : "unknown error";
    while (!r.empty() && (r.back() == '.' || r.back() == ' ' || r.back() == '\n')) r.pop_back();
    return r;
}

SNDFILE *as_sndfile(void *p) { return static_cast<SNDFILE *>(p); }

// The reason a path cannot be opened for reading, or empty when it can.
std::string open_problem(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return {};
}

struct ExtensionFormat {
    const char *extension;
    int major;
    int subtype;
};

// Matched by a linear scan, so several spellings can share one container. The Ogg names carry a
// codec as subtype instead of PCM, which is why the subtype is stored per entry.
const ExtensionFormat kExtensionFormats[] = {
    {"wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},    {"wave", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
    {"flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},  {"aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_16},
    {"aiff", SF_FORMAT_AIFF, SF_FORMAT_PCM_16},  {"au", SF_FORMAT_AU, SF_FORMAT_PCM_16},
    {"snd", SF_FORMAT_AU, SF_FORMAT_PCM_16},     {"caf", SF_FORMAT_CAF, SF_FORMAT_PCM_16},
    {"w64", SF_FORMAT_W64, SF_FORMAT_PCM_16},    {"rf64", SF_FORMAT_RF64, SF_FORMAT_PCM_16},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},    {"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
};

const ExtensionFormat *format_of_extension(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "takes.d/out" has no extension, while
    // "takes.d/out.WAV" gives "WAV", which matches regardless of case.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    const std::string ext = path.substr(dot + 1);
    for (const ExtensionFormat &f : kExtensionFormats) {
        if (strcasecmp(ext.c_str(), f.extension) == 0) return &f;
    }
    return nullptr;
}

bool format_ok(int format, int channels, int rate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

// The container and sample format of an output file (see AudioWriter).
int output_format(const std::string &path, int channels, int rate, int preferred_major) {
    // A recognised extension is binding: if libsndfile cannot encode it with this channel count
    // and rate, the call throws instead of quietly writing another container under that name.
    if (const ExtensionFormat *f = format_of_extension(path)) {
        const int format = f->major | f->subtype;
        if (!format_ok(format, channels, rate)) {
            throw ToolError("cannot write " + quoted(path) + ": this libsndfile cannot write ." +
                            f->extension + " files with " + std::to_string(channels) +
                            " channel(s) at " + std::to_string(rate) + " Hz.");
        }
        return format;
    }
    // The input's container is reused only if it accepts 16-bit PCM. An Ogg input with an
    // extensionless output name fails that test, since Ogg holds no PCM here, and ends up as WAV.
    if (preferred_major != 0) {
        const int pcm16 = preferred_major | SF_FORMAT_PCM_16;
        if (format_ok(pcm16, channels, rate)) return pcm16;
    }
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

} // namespace

// Scales by 32768 and rounds before the range test, so a value just under full scale can still
// clip: the largest 24-bit sample, 8388607/8388608, scales to about 32767.996, rounds to 32768 and
// is stored as 32767 with *clipped set. -1.0 gives exactly -32768 and is not clipped. Both flags
// are written on every path when their pointers are given, and a non-finite sample never counts as
// clipped.
int16_t to_int16(double x, bool *clipped, bool *nonfinite) {
    if (nonfinite) *nonfinite = !std::isfinite(x);
    if (!std::isfinite(x)) {
        if (clipped) *clipped = false;
        return 0;
    }
    const double v = std::nearbyint(x * 32768.0);
    if (v > 32767.0 || v < -32768.0) {
        if (clipped) *clipped = true;
        return v > 0 ? int16_t{32767} : int16_t{-32768};
    }
    if (clipped) *clipped = false;
    return static_cast<int16_t>(v);
}

// Opens the source and fills info_ from what libsndfile reports. file_ is set only after the open
// succeeds; a throwing constructor runs no destructor, so nothing may be left open before that
// point.
AudioReader::AudioReader(const std::string &path, const RawFormat &raw) : path_(path) {
    const bool from_stdin = path == "-";
    if (!from_stdin) {
        const std::string problem = open_problem(path);
        if (!problem.empty()) throw ToolError("cannot read " + quoted(path) + ": " + problem + ".");
    }
    SF_INFO info{};
    // libsndfile detects the format of files with a header and wants a zeroed SF_INFO for them;
    // headerless data has nothing to detect, so rate, channels and encoding must be supplied
    // beforehand.
    if (raw.enabled) {
        info.samplerate = raw.rate;
        info.channels = raw.channels;
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    }
    // SF_FALSE keeps sf_close from closing standard input, which this object does not own.
    SNDFILE *f = from_stdin ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE)
                            : sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        throw ToolError("cannot read " + quoted(path) +
                        ": it is not a sound file that libsndfile reads (" + reason(sf_strerror(nullptr)) +
                        ").");
    }
    file_ = f;
    info_.rate = info.samplerate;
    info_.channels = info.channels;
    // SF_COUNT_MAX is libsndfile's mark for a length it cannot know, as on a pipe; it is turned
    // into the 0 that AudioInfo uses for unknown.
    info_.frames = info.frames == SF_COUNT_MAX ? 0 : info.frames;
    info_.major_format = info.format & SF_FORMAT_TYPEMASK;
}

AudioReader::~AudioReader() {
    if (file_) sf_close(as_sndfile(file_));
}

// `out` must have room for frames * channels samples. The scratch buffer only grows, so repeated
// calls with the same block size allocate once.
size_t AudioReader::read(int16_t *out, size_t frames) {
    const size_t n = frames * static_cast<size_t>(info_.channels);
    if (scratch_.size() < n) scratch_.resize(n);
    // Doubles carry 16-bit, 24-bit and float samples exactly (integer formats
    // scaled to [-1, 1)); the conversion to 16 bits is ours.
    const sf_count_t got = sf_readf_double(as_sndfile(file_), scratch_.data(),
                                           static_cast<sf_count_t>(frames));
    if (got < 0) throw ToolError("cannot read " + quoted(path_) + ": " + reason(sf_strerror(as_sndfile(file_))) + ".");
    const size_t samples = static_cast<size_t>(got) * static_cast<size_t>(info_.channels);
    for (size_t i = 0; i < samples; ++i) {
        bool clipped = false;
        bool nonfinite = false;
        out[i] = to_int16(scratch_[i], &clipped, &nonfinite);
        clipped_ += clipped ? 1 : 0;
        nonfinite_ += nonfinite ? 1 : 0;
    }
    // A count of zero means either the end of the data or a failure, and only the handle's error
    // state tells them apart.
    if (got == 0 && sf_error(as_sndfile(file_)) != SF_ERR_NO_ERROR) {
        throw ToolError("cannot read " + quoted(path_) + ": " + reason(sf_strerror(as_sndfile(file_))) + ".");
    }
    return static_cast<size_t>(got);
}

// The format is chosen before the AtomicFile exists, so an extension that cannot be written fails
// before the destination is touched. If opening libsndfile throws later, the already built file_
// member is destroyed and takes the temporary file with it.
AudioWriter::AudioWriter(const std::string &path, int channels, int rate, int preferred_major, bool raw)
    : path_(path), channels_(channels) {
    const int format = raw ? 0 : output_format(path, channels, rate, preferred_major);
    file_ = std::make_unique<AtomicFile>(path);
    // A stream cannot be rewound to fill in the WAV sizes, which libsndfile
    // needs: raw PCM and WAV in place are written here, frame by frame. In
    // place, a name without a known extension means WAV.
    const bool wav = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV || format_of_extension(path) == nullptr;
    // A destination such as "-" has no extension and is streamed as WAV, whatever container the
    // input had. An in-place name ending in ".flac" still goes through libsndfile.
    if (raw || (file_->in_place() && wav)) {
        start_stream(!raw, rate);
        return;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // SF_FALSE leaves the descriptor with AtomicFile, which still needs it after sf_close and
    // closes it in its own commit().
    SNDFILE *f = sf_open_fd(file_->fd(), SFM_WRITE, &info, SF_FALSE);
    if (f == nullptr) {
        throw ToolError("cannot write " + quoted(path) + ": " + reason(sf_strerror(nullptr)) + ".");
    }
    sndfile_ = f;
}

namespace {

// Shifting out one byte at a time makes the result independent of the host's byte order: 0x1234 in
// 2 bytes is stored as 34 12.
void put_le(unsigned char *p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Both sizes of a streamed WAV header say "unknown" until they are known.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
// 12 bytes of RIFF/WAVE preamble, 8 + 16 for the fmt chunk and 8 for the data chunk's header.
constexpr size_t kWavHeaderBytes = 44;

} // namespace

void AudioWriter::start_stream(bool wav_header, int rate) {
    wav_header_ = wav_header;
    if (!wav_header) return;
    // The position is recorded, not assumed to be 0, because an inherited descriptor may already
    // stand partway into a file. On a pipe lseek returns -1, which later tells commit() to leave
    // the sizes unknown.
    header_offset_ = lseek(file_->fd(), 0, SEEK_CUR);
    unsigned char h[kWavHeaderBytes];
    const uint32_t block = 2u * static_cast<uint32_t>(channels_);
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, kUnknownSize, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);                                    // fmt chunk size
    put_le(h + 20, 1, 2);                                     // PCM
    put_le(h + 22, static_cast<uint32_t>(channels_), 2);
    put_le(h + 24, static_cast<uint32_t>(rate), 4);
    // At 16000 Hz with 2 channels a block is 4 bytes, giving 64000 bytes per second.
    put_le(h + 28, static_cast<uint32_t>(rate) * block, 4);   // bytes per second
    put_le(h + 32, block, 2);
    put_le(h + 34, 16, 2);                                    // bits per sample
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, kUnknownSize, 4);
    file_->write_all(h, sizeof h);
}

void AudioWriter::write_stream(const int16_t *samples, size_t frames) {
    const size_t n = frames * static_cast<size_t>(channels_);
    bytes_.resize(2 * n);
    // The cast to uint16_t keeps the two's complement bit pattern: -2 becomes 0xFFFE and goes out
    // as FE FF.
    for (size_t i = 0; i < n; ++i) put_le(&bytes_[2 * i], static_cast<uint16_t>(samples[i]), 2);
    file_->write_all(bytes_.data(), bytes_.size());
    // Counts sample bytes only, not the header; commit() derives both WAV sizes from this total.
    data_bytes_ += bytes_.size();
}

AudioWriter::~AudioWriter() {
    // This runs before file_ is destroyed, so the descriptor is still open while libsndfile
    // finishes. The handle is non-null only if commit() was never reached.
    if (sndfile_) sf_close(as_sndfile(sndfile_));
}

void AudioWriter::write(const int16_t *samples, size_t frames) {
    if (frames == 0) return;
    if (sndfile_ == nullptr) {
        write_stream(samples, frames);
        return;
    }
    const sf_count_t n = sf_writef_short(as_sndfile(sndfile_), samples, static_cast<sf_count_t>(frames));
    if (n != static_cast<sf_count_t>(frames)) {
        throw ToolError("cannot write " + quoted(path_) + ": " + reason(sf_strerror(as_sndfile(sndfile_))) + ".");
    }
}

void AudioWriter::commit() {
    if (sndfile_ == nullptr) {
        // A streamed WAV that landed somewhere seekable (standard output
        // redirected to a file) gets its sizes filled in.
        if (wav_header_ && header_offset_ >= 0 && data_bytes_ <= kUnknownSize - (kWavHeaderBytes - 8)) {
            unsigned char size[4];
            // The RIFF size leaves out its own 8-byte chunk header but includes the other 36
            // header bytes: 2000 bytes of samples give 2036 here and 2000 in the data chunk. The
            // guard above keeps this sum within 32 bits; longer streams keep the unknown marks.
            put_le(size, static_cast<uint32_t>(data_bytes_ + kWavHeaderBytes - 8), 4);
            const bool ok = pwrite(file_->fd(), size, 4, header_offset_ + 4) == 4;
            put_le(size, static_cast<uint32_t>(data_bytes_), 4);
            if (!ok || pwrite(file_->fd(), size, 4, header_offset_ + 40) != 4) {
                throw ToolError("cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
            }
        }
        file_->commit();
        return;
    }
    SNDFILE *f = as_sndfile(sndfile_);
    // Cleared before closing, so that a throw below does not make the destructor close the handle
    // a second time.
    sndfile_ = nullptr;
    sf_write_sync(f);
    // Closing completes the file's header, so it has to succeed before the rename makes the file
    // visible.
    const int rc = sf_close(f);
    if (rc != 0) {
        throw ToolError("cannot write " + quoted(path_) + ": " + reason(sf_error_number(rc)) + ".");
    }
    file_->commit();
}

Audio read_audio(const std::string &path) {
    AudioReader reader(path);
    Audio audio;
    audio.info = reader.info();
    const size_t channels = static_cast<size_t>(audio.info.channels);
    constexpr size_t kBlock = 4096;
    std::vector<int16_t> block(kBlock * channels);
    for (;;) {
        const size_t got = reader.read(block.data(), kBlock);
        if (got == 0) break;
        audio.samples.insert(audio.samples.end(), block.begin(), block.begin() + got * channels);
    }
    // The count of samples actually decoded replaces the header's figure, which may be 0 for
    // unknown.
    audio.info.frames = static_cast<int64_t>(audio.frames());
    audio.clipped = reader.clipped();
    audio.nonfinite = reader.nonfinite();
    return audio;
}

void write_audio(const std::string &path, const int16_t *samples, size_t frames, int channels,
                 int rate, int preferred_major) {
    // If write() throws, commit() is skipped and the writer's destructor discards the temporary
    // file.
    AudioWriter writer(path, channels, rate, preferred_major);
    writer.write(samples, frames);
    writer.commit();
}

} // namespace ovntool
