// The sentences for input files the tool cannot use: the implementation of
// input_checks.h.
#include "io/input_checks.h"

#include <cstdio>

#include "tool_error.h"

namespace ovntool {
namespace {

// Turns unusable input into errors a user can act on. The two require functions compare a field of
// AudioInfo with a short list of accepted values, return at the first match and otherwise throw a
// ToolError that names the file and what was found. The repair report only prints a note and lets
// the command go on.
std::string join_or(std::initializer_list<int> values, const char *unit) {
    std::string text;
    size_t i = 0;
    for (int v : values) {
        if (i > 0) text += (i + 1 == values.size()) ? " or " : ", ";
        text += std::to_string(v);
        ++i;
    }
    return text + unit;
}

// "in.wav" -> "in-16k.wav"
std::string resampled_name(const std::string &path, int rate) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // Integer division drops the remainder: 16000 gives "-16k", 22050 would give "-22k".
    const std::string tag = "-" + std::to_string(rate / 1000) + "k";
    // Without an extension in the last path component, "dir.d/in" becomes "dir.d/in-16k.wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + tag + ".wav";
    return path.substr(0, dot) + tag + path.substr(dot);
}

} // namespace

void require_rate(const AudioInfo &info, const std::string &path, const char *command,
                  std::initializer_list<int> rates) {
    for (int r : rates) {
        if (info.rate == r) return;
    }
    throw ToolError("'" + path + "' is sampled at " + std::to_string(info.rate) + " Hz, but " +
                    command + " works at " + join_or(rates, " Hz") +
                    "; resample it first, e.g. sox '" + path + "' -r 16000 '" +
                    resampled_name(path, 16000) + "'.");
}

// Takes the counts that AudioReader or Audio gathered, so call it once reading is finished. Silent
// when both are zero; otherwise one line covers whichever counts are non-zero.
void report_sample_repairs(const char *command, uint64_t clipped, uint64_t nonfinite) {
    if (clipped == 0 && nonfinite == 0) return;
    std::string note;
    if (clipped > 0) note = std::to_string(clipped) + " input samples were clipped to 16 bits";
    if (nonfinite > 0) {
        if (!note.empty()) note += " and ";
        note += std::to_string(nonfinite) + " input samples were not numbers (NaN or infinite) and were read as 0";
    }
    std::fprintf(stderr, "ovnaudio %s: note: %s.\n", command, note.c_str());
}

// `counts` alone decides the outcome, while `needs` is only the closing words of the message, so
// the two must be kept in step by the caller.
void require_channels(const AudioInfo &info, const std::string &path, const char *needs,
                      std::initializer_list<int> counts) {
    for (int c : counts) {
        if (info.channels == c) return;
    }
    throw ToolError("'" + path + "' has " + std::to_string(info.channels) +
                    (info.channels == 1 ? " channel" : " channels") + ", but " + needs + ".");
}

} // namespace ovntool
