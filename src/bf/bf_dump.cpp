// The PCM dump: AUDIO_BF_DUMP switches it, AUDIO_DUMP_PATH names the directory.
// Five headerless 16-bit files: one per microphone and one for the output.
#include "bf/bf_dump.h"

#include <dirent.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/diag.h"

namespace bf {
namespace {

const char kEnvDump[] = "AUDIO_BF_DUMP";
const char kEnvPath[] = "AUDIO_DUMP_PATH";

const char kMsgDumpPath[] = "[%s] %s[BF][%s]Fail! Dump path %s doesn't exist!\t\n";
const char kMsgInputFile[] = "[%s] %s[BF] [%s] Fail! The dump input file %d could not be open\n";
const char kMsgOutputFile[] = "[%s] %s[BF] [%s] Fail! The dump output file could not be open\n";
const char kMsgExportError[] = "[%s] %s[BF] [Run] Fail! [%s] Dump export error\t\n";

const char kRunTag[] = "Run";
const char kRunName[] = "OvnBf_Run";

constexpr int kNameBytes = 256;

// The path only ever fills a %s field of these fixed names.
const char kDirInPath[] = "%s/";
const char kDirHere[] = "./";
const char kInputInPath[] = "%s/Audio_BF_input_data%d.pcm";
const char kInputHere[] = "./Audio_BF_input_data%d.pcm";
const char kOutputInPath[] = "%s/Audio_BF_output_data.pcm";
const char kOutputHere[] = "./Audio_BF_output_data.pcm";

const char kWriteBinary[] = "wb";

// Base-10 value of the variable; text that is not a number reads 0. The value
// saturates to the int32 range as the 32-bit conversion does on the target.
int32_t dump_value(const char *text) {
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// True when the whole name fitted into the buffer.
bool fits(int written) { return written >= 0 && written < kNameBytes; }

bool directory_name(char (&name)[kNameBytes], const char *path) {
    if (path == nullptr) return fits(std::snprintf(name, kNameBytes, "%s", kDirHere));
    return fits(std::snprintf(name, kNameBytes, kDirInPath, path));
}

bool input_name(char (&name)[kNameBytes], const char *path, int mic) {
    if (path == nullptr) return fits(std::snprintf(name, kNameBytes, kInputHere, mic));
    return fits(std::snprintf(name, kNameBytes, kInputInPath, path, mic));
}

bool output_name(char (&name)[kNameBytes], const char *path) {
    if (path == nullptr) return fits(std::snprintf(name, kNameBytes, "%s", kOutputHere));
    return fits(std::snprintf(name, kNameBytes, kOutputInPath, path));
}

bool directory_exists(const char *name) {
    DIR *dir = opendir(name);
    if (dir == nullptr) return false;
    closedir(dir);
    return true;
}

// A name that does not fit its buffer is refused like a file that cannot be
// opened.
FILE *open_stream(bool name_fits, const char *name) {
    if (!name_fits) return nullptr;
    return std::fopen(name, kWriteBinary);
}

// Opens the four input streams and the output stream in AUDIO_DUMP_PATH (or
// the current directory). On failure prints the line for the stream that
// failed, closes those it did open and returns false.
bool open_streams(BfState *s, const char *call_tag) {
    const char *path = std::getenv(kEnvPath);
    char name[kNameBytes];
    for (int m = 0; m < kMics; m++) {
        s->dump_input[m] = open_stream(input_name(name, path, m), name);
        if (s->dump_input[m] == nullptr) {
            diag::print(diag::kErr, kMsgInputFile, call_tag, m);
            dump_close(s);
            return false;
        }
    }
    s->dump_output = open_stream(output_name(name, path), name);
    if (s->dump_output == nullptr) {
        diag::print(diag::kErr, kMsgOutputFile, call_tag);
        dump_close(s);
        return false;
    }
    return true;
}

void write_frame(FILE *stream, const int16_t *samples, int32_t count) {
    // Write errors are not reported: the dump is for inspection only.
    if (stream != nullptr) std::fwrite(samples, sizeof(int16_t), static_cast<size_t>(count), stream);
}

} // namespace

bool dump_setup(BfState *s, const char *call_tag) {
    const char *text = std::getenv(kEnvDump);
    if (text == nullptr) {
        s->dump_level = 0;
        return true;
    }
    s->dump_level = dump_value(text);
    if (s->dump_level == 0) return true;

    const char *path = std::getenv(kEnvPath);
    char dir[kNameBytes];
    // A directory whose name does not fit cannot hold a file name that fits
    // either: the opening below refuses it.
    if (directory_name(dir, path) && !directory_exists(dir)) {
        diag::print(diag::kErr, kMsgDumpPath, call_tag, dir);
        return false;
    }
    // Streams still open from an earlier set-up are not left behind.
    dump_close(s);
    return open_streams(s, call_tag);
}

bool dump_control(BfState *s) {
    const char *text = std::getenv(kEnvDump);
    if (text == nullptr) {
        if (s->dump_level == 1) {
            dump_close(s);
            s->dump_level = 0;
        }
        return true;
    }
    const int32_t v = dump_value(text);
    if (v == s->dump_level) return true;
    s->dump_level = v;
    if (v == 1) {
        // Turning the dump on again starts new files.
        dump_close(s);
        return open_streams(s, kRunTag);
    }
    if (v == 0) {
        dump_close(s);
        return true;
    }
    diag::print(diag::kErr, kMsgExportError, kRunName);
    return true;
}

void dump_write_inputs(BfState *s) {
    if (s->dump_level == 0) return;
    for (int m = 0; m < kMics; m++) write_frame(s->dump_input[m], s->input_frames[m], s->point_number);
}

void dump_write_output(BfState *s, const int16_t *output) {
    if (s->dump_level == 0 || output == nullptr) return;
    write_frame(s->dump_output, output, s->point_number);
}

void dump_close(BfState *s) {
    for (int m = 0; m < kMics; m++) {
        if (s->dump_input[m] != nullptr) std::fclose(s->dump_input[m]);
        s->dump_input[m] = nullptr;
    }
    if (s->dump_output != nullptr) std::fclose(s->dump_output);
    s->dump_output = nullptr;
}

} // namespace bf
