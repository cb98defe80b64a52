// The sentences for input files the tool cannot use.
#pragma once

#include <initializer_list>
#include <string>

#include "io/audio_io.h"

namespace ovntool {

// Throws ToolError unless the file's rate is one of `rates`.
void require_rate(const AudioInfo &info, const std::string &path, const char *command,
                  std::initializer_list<int> rates);
// Throws ToolError unless the file has one of the channel counts.
void require_channels(const AudioInfo &info, const std::string &path, const char *needs,
                      std::initializer_list<int> counts);

} // namespace ovntool
