// Whether a WAV file holds the data its header announces: the implementation
// of wav_length.h. Only the chunk headers are read: "RIFF" size "WAVE", then
// chunks of a four-letter id and a little-endian 32-bit size, padded to even
// lengths, up to the "data" chunk.
#include "io/wav_length.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "tool_error.h"

namespace ovntool {
namespace {

// Compares the sizes a WAV header announces with the size of the file on disk. wav_shortfall walks
// the chunk list by seeking from header to header, remembers the frame size from the format chunk,
// and decides at the first data chunk. check_wav_length turns a shortfall into a sentence, with
// data_text wording the amounts, and either throws it or prints it as a warning.
uint32_t le32(const unsigned char *b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// Closes the file on each return path of wav_shortfall; unique_ptr does not call it for a null
// pointer.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// "1000 sample frames (4000 bytes of data)"
std::string data_text(uint64_t bytes, uint32_t block) {
    std::string text;
    if (block != 0) {
        text = std::to_string(bytes / block) + " sample frames";
        // With 4-byte frames, 4002 bytes read as 1000 sample frames and part of another.
        if (bytes % block != 0) text += " and part of another";
        text += " (";
    }
    text += std::to_string(bytes) + " bytes of data";
    return block != 0 ? text + ")" : text;
}

} // namespace

std::optional<WavShortfall> wav_shortfall(const std::string &path) {
    struct stat st {};
    if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::nullopt;
    unsigned char head[12];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    const uint64_t file_size = static_cast<uint64_t>(st.st_size);
    const uint32_t riff_size = le32(head + 4);
    uint64_t at = sizeof head;
    uint32_t block = 0;
    unsigned char chunk[8];
    // Ends when fewer than 8 bytes remain. The 64-bit position cannot wrap when a 32-bit chunk
    // size is added.
    while (at + sizeof chunk <= file_size) {
        if (std::fseek(f.get(), static_cast<long>(at), SEEK_SET) != 0 ||
            std::fread(chunk, 1, sizeof chunk, f.get()) != sizeof chunk) {
            return std::nullopt;
        }
        const uint32_t size = le32(chunk + 4);
        const uint64_t body = at + sizeof chunk;
        // The block size is at offset 12 of the format chunk, so 14 bytes are needed. If they
        // cannot be read, block stays 0 and the message gives bytes alone.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 14) {
            unsigned char fmt[14];
            if (std::fread(fmt, 1, sizeof fmt, f.get()) == sizeof fmt) block = fmt[12] | fmt[13] << 8;
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            // Cannot go below zero, as the loop condition guarantees that the chunk header fits in
            // the file.
            const uint64_t present = file_size - body;
            if (size != 0xFFFFFFFFu && size > present) return WavShortfall{false, size, present, block};
            // The RIFF size leaves out its own first 8 bytes. Widening before adding them keeps a
            // size near the 32-bit limit from wrapping.
            if (riff_size != 0xFFFFFFFFu && uint64_t{riff_size} + 8 > file_size) {
                return WavShortfall{true, uint64_t{riff_size} + 8, file_size, block};
            }
            return std::nullopt;
        }
        // An odd chunk is followed by a pad byte: 5 bytes starting at 20 put the next header at
        // 26.
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

void check_wav_length(const std::string &path, const char *command, bool strict) {
    const std::optional<WavShortfall> s = wav_shortfall(path);
    if (!s) return;
    const std::string facts =
        s->whole_file ? "'" + path + "' is cut short: its header announces a file of " +
                            std::to_string(s->announced_bytes) + " bytes, but it holds " +
                            std::to_string(s->present_bytes)
                      : "'" + path + "' is cut short: its header announces " +
                            data_text(s->announced_bytes, s->block_bytes) + ", but the file holds " +
                            data_text(s->present_bytes, s->block_bytes);
    if (strict) throw ToolError(facts + "; without --strict what is there would be processed.");
    std::fprintf(stderr, "ovnaudio %s: warning: %s; processing what is there.\n", command, facts.c_str());
}

} // namespace ovntool
