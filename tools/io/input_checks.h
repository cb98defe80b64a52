// The sentences for input files the tool cannot use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "io/audio_io.h"

namespace ovntool {

// Throws ToolError unless the file's rate is one of `rates`.
void require_rate(const AudioInfo &info, const std::string &path, const char *command,
                  std::initializer_list<int> rates);
// Prints, when there were any, how many input samples were clipped to 16
// bits and how many were NaN or infinite and read as 0.
void report_sample_repairs(const char *command, uint64_t clipped, uint64_t nonfinite);
// Throws ToolError unless the file has one of the channel counts.
void require_channels(const AudioInfo &info, const std::string &path, const char *needs,
                      std::initializer_list<int> counts);

} // namespace ovntool
