// Whether a WAV file holds the data its header announces. A data chunk cut
// short, or a header that claims more than the file holds, is processed as
// far as it goes with a warning; with --strict it is an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovntool {

struct WavShortfall {
    bool whole_file;           // the RIFF size is short, not the data chunk
    uint64_t announced_bytes;  // the size in the header (data chunk or whole file)
    uint64_t present_bytes;    // the bytes the file holds of it
    uint32_t block_bytes;      // bytes per sample frame (0 if the header has none)
};

// The shortfall of a RIFF/WAVE file, or nothing when its data chunk is
// complete, when it is no WAV file, or when it is not a regular file (a pipe).
// A data size of 0xFFFFFFFF (length unknown, as streaming writers leave it)
// is no shortfall.
std::optional<WavShortfall> wav_shortfall(const std::string &path);

// Warns on stderr about a shortfall ("ovnaudio COMMAND: warning: ..."), or
// throws ToolError with the same facts when `strict` is set.
void check_wav_length(const std::string &path, const char *command, bool strict);

} // namespace ovntool
